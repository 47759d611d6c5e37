/*
 * Runs a capture reader on its own thread, so that the capture can be used while it is still being
 * read. The constructor waits for the feed to start, the feed carries progress and failure between
 * the threads, and Finish joins the reader and rethrows the error it stored.
 */
#include "host/capture/CaptureStream.h"

#include <chrono>

#include "host/capture/CaptureError.h"
#include "host/capture/Delivery.h"

namespace vornak {

namespace {
// How long a reader that was asked to give up is waited for.
constexpr auto kGiveUpWait = std::chrono::milliseconds(200);
} // namespace

CaptureStream::CaptureStream(const std::string& path, const ReadOptions& options)
    : mState(std::make_shared<State>()) {
    mState->capture = std::make_shared<sdkhost::Capture>();
    mState->feed = std::make_shared<sdkhost::CaptureFeed>();
    mState->capture->feed = mState->feed;
    // The thread shares ownership of the state and copies its arguments, so they outlast this
    // object if the reader is detached.
    mThread = std::thread([state = mState, path, options] {
        try {
            ReadCaptureInto(path, options, *state->capture);
        } catch (const ReadAbandoned&) {
            state->feed->Fail("abandoned");
        } catch (const std::exception& e) {
            state->error = std::current_exception();
            state->feed->Fail(e.what());
        } catch (...) {
            state->error = std::current_exception();
            state->feed->Fail("the reader failed");
        }
    });
    // Nothing of the capture may be looked at before its header is there.
    if (mState->feed->WaitStarted().failed) Finish();
}

CaptureStream::~CaptureStream() {
    if (!mThread.joinable()) return;
    mState->feed->Abandon();
    const auto deadline = std::chrono::steady_clock::now() + kGiveUpWait;
    while (!mState->feed->Now().complete && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (mState->feed->Now().complete)
        mThread.join();
    else
        mThread.detach();
}

const std::shared_ptr<sdkhost::Capture>& CaptureStream::Capture() const { return mState->capture; }

void CaptureStream::Finish() {
    // Joined before the error is read, because the reader writes it. A throw out of the
    // constructor also needs this, as destroying a joinable thread ends the program.
    if (mThread.joinable()) mThread.join();
    if (mState->error) std::rethrow_exception(mState->error);
}

} // namespace vornak
