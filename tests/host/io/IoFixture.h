// A scratch folder of each test's own for the file and stream tests of
// host/io, the files left in it, and a way to run a piece of a test as a
// user whom the folders' modes bind (root writes anywhere).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/io/Errors.h"
#include "support/Cases.h"
#include "support/Files.h"

namespace iotest {

namespace fs = std::filesystem;

class IoTest : public ::testing::Test {
  public:
    IoTest();
    ~IoTest() override;

    // An absolute path in the folder.
    std::string In(const std::string& name) const { return (mFolder / name).string(); }
    const fs::path& Folder() const { return mFolder; }
    // Every entry under the folder, by relative path, folders too.
    std::vector<std::string> Entries() const;

  private:
    fs::path mFolder;
};

// What a call throws: the failure's kind and message; `thrown` false when it
// returned.
struct Thrown {
    bool thrown = false;
    vornak::Failure kind = vornak::Failure::Internal;
    std::string message;
};
Thrown ThrownBy(const std::function<void()>& call);

// Runs `call` in a child process as the user nobody where the test runs as
// root, as the test's user otherwise, and answers what it threw. `skip` is
// set, and nothing run, where no such user can reach `folder`.
Thrown ThrownAsUser(const std::function<void()>& call, const fs::path& folder, std::string& skip);

using testsupport::ReadFile;
using testsupport::WriteFile;

} // namespace iotest
