// A one-line progress bar on standard error for long decodes.
#pragma once

#include <chrono>
#include <string>

#include <SdkTypes.h>

namespace vornak {

// Whether standard error is a terminal, where a progress bar belongs.
bool StandardErrorIsTerminal();
// Whether standard output is a terminal, where a reader follows it line by line.
bool StandardOutputIsTerminal();

class ProgressBar {
  public:
    // Draws nothing unless enabled; stays quiet for the first moment so that
    // quick runs leave no trace. `stage` says what is being done ("reading",
    // "framing", "exporting"); a total of 0 is a stage whose end cannot be
    // told, shown with its time so far.
    ProgressBar(bool enabled, U64 total, std::string stage = "decoding");
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Redraws at most a few times a second.
    void Update(U64 done);
    // Removes the bar from the terminal line.
    void Clear();

  private:
    using Clock = std::chrono::steady_clock;
    bool mEnabled;
    U64 mTotal;
    std::string mStage;
    Clock::time_point mStart;
    Clock::time_point mLastDraw;
    bool mDrawn = false;
};

} // namespace vornak
