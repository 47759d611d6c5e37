// The pipe a writer opens by name (the plug-in's export): whole lines handed
// on in order whatever pieces the writer writes, the last piece at the end,
// a text without line feeds in pieces rather than held whole, and a failure
// to hand on that ends the writer's writes and comes back at Close.
#include "host/io/OutputPipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/io/Errors.h"

namespace {

// What the pipe handed on, call by call.
struct Received {
    std::mutex lock;
    std::vector<std::string> pieces;
    vornak::OutputPipe::Lines Sink() {
        return [this](const char* data, std::size_t size) {
            const std::lock_guard<std::mutex> hold(lock);
            pieces.emplace_back(data, size);
        };
    }
    std::string All() {
        std::string all;
        for (const std::string& p : pieces)
            all += p;
        return all;
    }
};

// Opens the pipe by its name, as the export opens its file, and writes the
// pieces in turn.
void WriteByName(const std::string& path, const std::vector<std::string>& pieces) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    for (const std::string& piece : pieces)
        ASSERT_EQ(write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    close(fd);
}

class OutputPipeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!vornak::OutputPipe::Available()) GTEST_SKIP() << "no /proc/self/fd here";
    }
};

TEST_F(OutputPipeTest, HandsOnWholeLinesInOrderWhateverPiecesTheyComeIn) {
    Received got;
    vornak::OutputPipe pipe(got.Sink());
    WriteByName(pipe.Path(), {"one\ntw", "o\nthr", "ee", "\nfour\n"});
    pipe.Close();
    EXPECT_EQ(got.All(), "one\ntwo\nthree\nfour\n");
    for (const std::string& piece : got.pieces)
        EXPECT_EQ(piece.back(), '\n') << "a line handed on cut: " << piece;
}

TEST_F(OutputPipeTest, TheLastPieceWithoutItsLineFeedComesAtTheEnd) {
    Received got;
    vornak::OutputPipe pipe(got.Sink());
    WriteByName(pipe.Path(), {"whole\n", "cut"});
    pipe.Close();
    ASSERT_FALSE(got.pieces.empty());
    EXPECT_EQ(got.pieces.back(), "cut");
    EXPECT_EQ(got.All(), "whole\ncut");
}

TEST_F(OutputPipeTest, ATextWithoutLineFeedsIsHandedOnInPieces) {
    Received got;
    vornak::OutputPipe pipe(got.Sink());
    const std::string text(std::size_t{5} << 20, 'x');
    WriteByName(pipe.Path(), {text});
    pipe.Close();
    EXPECT_EQ(got.All(), text);
    EXPECT_GT(got.pieces.size(), 1u) << "five MiB without a line feed were held whole";
}

TEST_F(OutputPipeTest, AFailureToHandOnEndsTheWritersWritesAndComesBackAtClose) {
    struct sigaction ignore {
    }, was{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &was);
    vornak::OutputPipe pipe(
        [](const char*, std::size_t) { vornak::WriteFailure("cannot write out.txt", ENOSPC); });
    const int fd = open(pipe.Path().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The writer, told nothing else, finds out at a later write; it never
    // blocks on a pipe nobody reads.
    const std::string line(4096, 'x');
    int error = 0;
    for (int i = 0; i < 100000 && error == 0; ++i)
        if (write(fd, line.data(), line.size()) < 0) error = errno;
    close(fd);
    sigaction(SIGPIPE, &was, nullptr);
    EXPECT_EQ(error, EPIPE);
    try {
        pipe.Close();
        ADD_FAILURE() << "Close did not rethrow the failure";
    } catch (const vornak::CommandError& e) {
        EXPECT_EQ(e.Kind(), vornak::Failure::WriteFailure);
        EXPECT_EQ(std::string(e.what()), "cannot write out.txt: No space left on device");
    }
}

TEST_F(OutputPipeTest, GoneWithoutCloseItNeitherHangsNorThrows) {
    Received got;
    {
        vornak::OutputPipe pipe(got.Sink());
        WriteByName(pipe.Path(), {"a line\n"});
    }
    EXPECT_EQ(got.All(), "a line\n");
}

} // namespace
