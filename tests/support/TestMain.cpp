// The main of the test programs. CTest runs each case as a process of its
// own, side by side with the others of its program; each process gets a
// scratch folder of its own under TEST_TMPDIR (::testing::TempDir()), so
// that two cases writing a file of the same name never meet. It goes with
// the process, whatever the cases left in it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const char* given = std::getenv("TEST_TMPDIR");
    const fs::path base = given != nullptr && *given != '\0' ? fs::path(given) : fs::temp_directory_path();
    const fs::path mine = base / ("case." + std::to_string(getpid()));
    std::error_code error;
    fs::remove_all(mine, error);
    fs::create_directories(mine, error);
    if (error) {
        std::fprintf(stderr, "cannot make the scratch folder %s: %s\n", mine.c_str(),
                     error.message().c_str());
        return 1;
    }
    setenv("TEST_TMPDIR", (mine.string() + "/").c_str(), 1);
    ::testing::InitGoogleMock(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Folders a case left without write permission are opened again first
    // (folders only: a link is never followed out of the scratch folder).
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(mine, error))
        if (!entry.is_symlink(error) && entry.is_directory(error))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(mine, error);
    return status;
}
