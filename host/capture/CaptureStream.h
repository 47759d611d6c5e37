// A capture read on a thread of its own while it is decoded: the reader
// hands its transitions over through the capture's feed as it goes.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <thread>

#include <host/Capture.h>

#include "host/capture/CaptureReader.h"

namespace vornak {

class CaptureStream {
  public:
    // Starts the reader and returns once the capture's header and first
    // levels are known. Throws as ReadCapture when the file cannot be read
    // that far.
    CaptureStream(const std::string& path, const ReadOptions& options);
    // Asks a reader still at work to give up. One that waits on a stream
    // which brings nothing more is left to end with the process.
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    const std::shared_ptr<sdkhost::Capture>& Capture() const;
    // Waits for the end of the read; throws its failure.
    void Finish();

  private:
    // Shared with the reader's thread, which may outlive this object.
    struct State {
        std::shared_ptr<sdkhost::Capture> capture;
        std::shared_ptr<sdkhost::CaptureFeed> feed;
        std::exception_ptr error;
    };
    std::shared_ptr<State> mState;
    std::thread mThread;
};

} // namespace vornak
