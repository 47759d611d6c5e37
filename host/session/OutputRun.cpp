/*
 * Pairs outputs with the jobs that write them, runs the jobs, and decides from their combined
 * outcome which files are committed. An output has to be made before the job that names it is
 * added, because the two are matched by pointer at that moment. Each job's error and end state go
 * into vectors indexed by job, under the mutex. Finish reads them without it, once the threads are
 * joined or the jobs have run in turn on its own thread.
 */
#include "host/session/OutputRun.h"

#include <host/Access.h>

#include "host/io/Errors.h"

namespace vornak {

OutputRun::OutputRun(sdkhost::AnalyzerHost& host, bool follow) : mHost(host), mFollow(follow) {}

OutputRun::~OutputRun() { Join(); }

OutputFile& OutputRun::Output(const std::string& path, bool keepCut) {
    mOutputs.push_back({std::make_unique<OutputFile>(path), keepCut});
    return *mOutputs.back().file;
}

void OutputRun::Add(const std::string& what, WalkingJob job, const std::vector<OutputFile*>& outputs) {
    // A deque's elements stay where they are as more are appended, so this pointer remains good
    // for the running job and for CheckWalks.
    Walk* walk = &mWalks.emplace_back(Walk{what, 0});
    AddJob([walk, job = std::move(job)] { return job(walk->walked); }, walk, outputs);
}

void OutputRun::Add(std::function<bool()> job, const std::vector<OutputFile*>& outputs) {
    AddJob(std::move(job), nullptr, outputs);
}

void OutputRun::AddJob(std::function<bool()> job, Walk* walk, const std::vector<OutputFile*>& outputs) {
    for (Made& made : mOutputs)
        for (const OutputFile* output : outputs)
            if (made.file.get() == output) made.job = mJobs.size();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mJobs.push_back(std::move(job));
        mWalkOf.push_back(walk);
        mErrors.emplace_back();
        mFinished.push_back(0);
        mRan.push_back(0);
    }
    if (!mFollow) return;
    if (const AnalyzerResults* results = mHost.GetResults())
        sdkhost::Access::Store(*results).ExpectFollower();
    if (mGoing) mThreads.emplace_back([this, index = mJobs.size() - 1] { Run(index); });
}

void OutputRun::Go() {
    if (!mFollow || mGoing) return;
    mGoing = true;
    for (std::size_t i = 0; i < mJobs.size(); ++i)
        mThreads.emplace_back([this, i] { Run(i); });
}

void OutputRun::Run(std::size_t index) {
    std::function<bool()> job;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Copied under the lock, since a job added meanwhile may make the vector reallocate while
        // this one runs.
        job = mJobs[index];
    }
    if (mFollow) mHost.FollowWorker(true);
    bool finished = false;
    std::exception_ptr error;
    try {
        finished = job();
    } catch (...) {
        // An exception leaving a thread's function would end the program, so it is kept for Finish
        // to rethrow.
        error = std::current_exception();
    }
    if (mFollow) mHost.FollowWorker(false);
    std::lock_guard<std::mutex> lock(mMutex);
    mErrors[index] = error;
    mFinished[index] = finished ? 1 : 0;
    mRan[index] = 1;
}

void OutputRun::CheckWalks() const {
    const AnalyzerResults* results = mHost.GetResults();
    if (results == nullptr) return;
    // Read after the worker has ended, on a thread that does not follow it:
    // every frame the run produced.
    const U64 frames = results->GetNumFrames();
    for (std::size_t i = 0; i < mJobs.size(); ++i) {
        const Walk* walk = mWalkOf[i];
        if (walk == nullptr || walk->walked == frames) continue;
        InternalError(walk->what + " stopped at frame " + std::to_string(walk->walked) + " of the " +
                      std::to_string(frames) + " the run produced; no output was written");
    }
}

void OutputRun::Join() {
    for (std::thread& t : mThreads)
        if (t.joinable()) t.join();
    mThreads.clear();
}

void OutputRun::Finish() {
    Go();
    if (mFollow)
        Join();
    else
        // One after another, the outputs after one cut short are not begun.
        for (std::size_t i = 0; i < mJobs.size(); ++i) {
            Run(i);
            if (mErrors[i] || !mFinished[i]) break;
        }
    // The first in job order, not in time.
    for (const std::exception_ptr& error : mErrors)
        if (error) std::rethrow_exception(error);
    bool cut = false;
    for (std::size_t i = 0; i < mJobs.size(); ++i)
        cut = cut || !mFinished[i];
    if (!cut) CheckWalks();
    // One run's outputs replace their files together or not at all: cut
    // short, no file is replaced, and only what is written in place as it
    // comes (standard output, a pipe) keeps the whole lines it has.
    for (Made& made : mOutputs) {
        // An output that no job named still has kUnbound, which fails the size check and so is not
        // committed.
        const bool ran = made.job < mJobs.size() && mRan[made.job];
        const bool finished = ran && mFinished[made.job];
        // For example, if job 0 finishes a staged file and job 1 is cut while writing an unstaged
        // output with keepCut, only the latter is committed.
        if (cut ? !made.file->Staged() && (finished || (ran && made.keepCut)) : finished) made.file->Commit();
    }
    if (cut) Interrupted();
}

} // namespace vornak
