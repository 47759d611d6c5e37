// The outputs of one decoding: each written by a job of its own, on a thread
// that follows the results while the worker is still writing them (or one
// after another once it has ended), and all committed together when every
// job is done.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <host/AnalyzerHost.h>

#include "host/io/OutputFile.h"

namespace vornak {

class OutputRun {
  public:
    // With `follow`, jobs follow the running worker, each on a thread of its
    // own: those added before Go start there, later ones at once. Each is
    // announced to the results as it is added (they exist by then).
    OutputRun(sdkhost::AnalyzerHost& host, bool follow);
    // Waits for jobs still running; outputs not committed leave no file.
    ~OutputRun();
    OutputRun(const OutputRun&) = delete;
    OutputRun& operator=(const OutputRun&) = delete;

    bool Following() const { return mFollow; }

    // Makes an output now, before any work, so that one that cannot be made
    // fails first; the job that writes it names it when it is added.
    // `keepCut`: written in place (standard output, a pipe) up to Ctrl-C, it
    // keeps those lines; a file is never replaced by a run cut short.
    OutputFile& Output(const std::string& path, bool keepCut);

    // A job writes `outputs` and answers false when Ctrl-C cut it short.
    void Add(std::function<bool()> job, const std::vector<OutputFile*>& outputs);
    // A job that walks the run's frames in order also tells, in `walked`,
    // how many it read. One that ran to its end must have read them all:
    // one that stopped short wrote less than the run produced, and Finish
    // then commits nothing and fails as an internal error naming `what`
    // (the output, as the user named it) and both counts.
    using WalkingJob = std::function<bool(U64& walked)>;
    void Add(const std::string& what, WalkingJob job, const std::vector<OutputFile*>& outputs);

    // Once the worker runs: starts the jobs added so far.
    void Go();

    // Runs or waits for every job; throws the first failure (nothing is
    // committed then); commits every output, or, when a job was cut short,
    // only those written in place, and ends as interrupted.
    void Finish();

  private:
    struct Walk {
        std::string what;
        U64 walked = 0;
    };
    void AddJob(std::function<bool()> job, Walk* walk, const std::vector<OutputFile*>& outputs);
    void Run(std::size_t index);
    void Join();
    // Every walk that ran to its end read every frame of the run.
    void CheckWalks() const;

    static constexpr std::size_t kUnbound = ~std::size_t{0};
    sdkhost::AnalyzerHost& mHost;
    const bool mFollow;
    struct Made {
        std::unique_ptr<OutputFile> file;
        bool keepCut;
        std::size_t job = kUnbound;
    };
    std::deque<Made> mOutputs;
    std::vector<std::function<bool()>> mJobs;
    std::deque<Walk> mWalks;
    std::vector<Walk*> mWalkOf; // by job; null for a job that does not walk
    std::vector<std::thread> mThreads;
    bool mGoing = false;
    std::mutex mMutex;
    std::vector<std::exception_ptr> mErrors; // by job
    std::vector<char> mRan;                  // by job: it ran
    std::vector<char> mFinished;             // by job: it ran to its end
};

} // namespace vornak
