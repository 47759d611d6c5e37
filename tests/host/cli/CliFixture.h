// Running the built vornak as a user would: in a folder of its own, with
// its standard streams caught in files, and a way to see whether it left
// anything behind in that folder.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/ZipFile.h"

namespace clitest {

struct Outcome {
    // The exit status; 256 + the signal for a command a signal ended, which
    // no exit status can be (a shell would show 128 + the signal for both).
    int status = -1;
    std::string out, err;
    bool hung = false; // killed after the hang guard
};

// Where the child's standard streams go; empty paths are files of the
// fixture's own (read back into the Outcome).
struct Streams {
    std::string in = "/dev/null";
    std::string out;
    int errFd = -1;                      // standard error onto this descriptor (a terminal, say)
    int outFd = -1;                      // standard output onto this descriptor (a pipe, say)
    std::string tmpdir;                  // TMPDIR for the command, where it stages standard output
    unsigned long long addressSpace = 0; // bytes of address space the command may map; 0: no limit
    // Run as this user and group (by a test running as root): -1, as the test.
    long uid = -1, gid = -1;
    // Not a measure of speed: how long a command may run before it counts
    // as hung, is killed and fails the test.
    int hangGuardSeconds = 300;
};

// Whether this build runs under a sanitizer, which maps far more address
// space than a limit on it allows.
bool UnderSanitizer();

// Every file and folder under a folder, by relative path, with its bytes.
using Snapshot = std::map<std::string, std::string>;
Snapshot Take(const std::string& folder);

using testsupport::ReadFile;
using testsupport::WriteFile;
using testsupport::WriteZip;

class Cli : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The folder the command runs in, and a path in it.
    const std::string& Work() const { return mWork; }
    std::string InWork(const std::string& name) const { return mWork + "/" + name; }

    // Starts `vornak ARGS...` in Work(); Finish waits for it.
    pid_t Start(const std::vector<std::string>& args, const Streams& streams = Streams());
    Outcome Finish(pid_t child, const Streams& streams = Streams());
    Outcome Run(const std::vector<std::string>& args, const Streams& streams = Streams()) {
        return Finish(Start(args, streams), streams);
    }

  private:
    std::string mRoot, mWork, mIo;
};

} // namespace clitest
