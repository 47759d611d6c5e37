/*
 * Draws a one-line progress bar on standard error, redrawn in place at a limited rate. Update
 * stays silent for the first half second, so short work shows nothing, and Clear erases only a bar
 * that was drawn.
 */
#include "host/ProgressBar.h"

#include <cstdio>
#include <string>

namespace vornak {

namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
constexpr int kWidth = 40;

} // namespace

ProgressBar::ProgressBar(bool enabled, U64 total)
    : mEnabled(enabled), mTotal(total), mStart(Clock::now()), mLastDraw(mStart) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::Update(U64 done) {
    if (!mEnabled) return;
    const auto now = Clock::now();
    if (now - mStart < kQuietStart || (mDrawn && now - mLastDraw < kRedrawEvery)) return;
    mLastDraw = now;
    mDrawn = true;
    // done is capped at the total, as a larger value would make the padding count below negative.
    // 50 of 200 gives 0.25: 10 marks and 25%.
    const double fraction =
        mTotal == 0 ? 0.0 : static_cast<double>(done > mTotal ? mTotal : done) / static_cast<double>(mTotal);
    const int filled = static_cast<int>(fraction * kWidth);
    std::string line = "\rdecoding [" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), ' ') + "] ";
    line += std::to_string(static_cast<int>(fraction * 100.0)) + "%";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void ProgressBar::Clear() {
    if (!mDrawn) return;
    mDrawn = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

} // namespace vornak
