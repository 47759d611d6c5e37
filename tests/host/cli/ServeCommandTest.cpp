// vornak view --serve as a user runs it: Ctrl-C ends it at once whatever
// its clients do, a port another server holds is refused, and a server
// whose address cannot be printed ends instead of serving no one. Every
// wait is bounded, generously: the bounds tell an end from a hang only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CliFixture.h"
#include "host/cli/RangeOptions.h"
#include "host/cli/SessionSetup.h"
#include "host/cli/SettingsOptions.h"
#include "host/session/DecodeSession.h"
#include "host/session/view/ServedReport.h"

namespace clitest {
namespace {

using namespace std::chrono_literals;

constexpr auto kEnds = 15s;
const std::string kExample = std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-iso14443a-reqa.sr";

bool EndedWithin(pid_t child, std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class Serve : public Cli {
  protected:
    // Starts a server whose address goes to a file, and reads its port from
    // there (0 if it printed none in time).
    pid_t StartServer(const std::vector<std::string>& more, const std::string& address, int& port,
                      std::string* root = nullptr) {
        Streams s;
        s.out = InWork(address);
        std::vector<std::string> args = {"view", kExample, "--serve"};
        args.insert(args.end(), more.begin(), more.end());
        const pid_t child = Start(args, s);
        port = 0;
        const auto until = std::chrono::steady_clock::now() + kEnds;
        while (port == 0 && std::chrono::steady_clock::now() < until && !EndedWithin(child, 10ms)) {
            const std::string text = ReadFile(s.out);
            const std::size_t at = text.find("http://127.0.0.1:");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                port = std::stoi(text.substr(at + 17));
                const std::size_t slash = text.find('/', at + 17);
                if (root != nullptr) *root = text.substr(slash, text.find_first_of(" \n", slash) - slash);
            }
        }
        return child;
    }
    // Ends a child that hung, so that the test fails instead of waiting.
    Outcome FinishWithin(pid_t child, const Streams& s = Streams()) {
        if (!EndedWithin(child, kEnds)) {
            ADD_FAILURE() << "vornak did not end within " << kEnds.count() << " s";
            kill(child, SIGKILL);
        }
        return Finish(child, s);
    }
};

TEST_F(Serve, CtrlCEndsItAtOnceWhateverTheClientsDo) {
    // Once with one Ctrl-C, once with two in a row.
    for (int presses : {1, 2}) {
        int port = 0;
        const pid_t child = StartServer({}, "address.txt", port);
        ASSERT_GT(port, 0);
        // An idle connection, one that sends a byte of a request now and
        // then, and one in the middle of a header.
        const int idle = Connect(port), slow = Connect(port), partial = Connect(port);
        ASSERT_GE(idle, 0);
        (void)!write(partial, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", 33);
        bool sending = true;
        std::thread trickle([&] {
            const std::string request = "GET / HTTP/1.1\r\n";
            for (std::size_t i = 0; sending && i < 600; ++i) {
                if (send(slow, request.data() + i % request.size(), 1, MSG_NOSIGNAL) != 1) break;
                std::this_thread::sleep_for(50ms);
            }
        });
        std::this_thread::sleep_for(200ms);
        for (int p = 0; p < presses; ++p)
            kill(child, SIGINT);
        const Outcome o = FinishWithin(child);
        sending = false;
        trickle.join();
        for (int fd : {idle, slow, partial})
            close(fd);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.err.find("vornak view: stopped"), std::string::npos) << o.err;
    }
}

// A real request, on a connection of its own: the whole response, or what
// came of it within `within`.
std::string Get(int port, const std::string& root, const std::string& path, std::chrono::seconds within) {
    const int fd = Connect(port);
    if (fd < 0) return "";
    const timeval wait{static_cast<time_t>(within.count()), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const std::string request = "GET " + root + path +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    std::string got;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return got;
}

// Whether a request was answered within `within`.
bool Answered(int port, const std::string& root, std::chrono::seconds within) {
    return Get(port, root, "api/summary", within).rfind("HTTP/1.1 200 OK\r\n", 0) == 0;
}

TEST_F(Serve, IdleAndSlowClientsKeepNoRequestWaiting) {
    int port = 0;
    std::string root;
    const pid_t child = StartServer({}, "address.txt", port, &root);
    ASSERT_GT(port, 0);
    // More idle connections than the server keeps, and thirty that send a
    // byte of a request every 200 ms.
    std::vector<int> idle, slow;
    for (int i = 0; i < 100; ++i)
        idle.push_back(Connect(port));
    for (int i = 0; i < 30; ++i)
        slow.push_back(Connect(port));
    bool sending = true;
    std::thread trickle([&] {
        const std::string request = "GET / HTTP/1.1\r\n";
        for (std::size_t i = 0; sending && i < 100; ++i) {
            for (int fd : slow)
                (void)send(fd, request.data() + i % request.size(), 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(200ms);
        }
    });
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Answered(port, root, 5s)) << "request " << i;
    sending = false;
    trickle.join();
    kill(child, SIGINT);
    EXPECT_EQ(FinishWithin(child).status, 0);
    for (int fd : idle)
        close(fd);
    for (int fd : slow)
        close(fd);
}

TEST_F(Serve, APortAnotherServerHoldsIsRefused) {
    int port = 0;
    const pid_t first = StartServer({}, "first.txt", port);
    ASSERT_GT(port, 0);
    const Outcome second = FinishWithin(Start({"view", kExample, "--serve", "--port", std::to_string(port)}));
    EXPECT_EQ(second.status, 2);
    EXPECT_NE(second.err.find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << second.err;
    EXPECT_EQ(second.out, "");
    kill(first, SIGINT);
    EXPECT_EQ(FinishWithin(first).status, 0);
}

TEST_F(Serve, EndsWhenItsAddressCannotBePrinted) {
    struct Case {
        const char* name;
        Streams streams;
    };
    Streams full;
    full.out = "/dev/full";
    Streams closed;
    closed.closeOut = true;
    for (const Case& c : {Case{"full", full}, Case{"closed", closed}}) {
        const Outcome o = FinishWithin(Start({"view", kExample, "--serve"}, c.streams), c.streams);
        EXPECT_EQ(o.status, 1) << c.name << ": " << o.err;
        EXPECT_NE(o.err.find("cannot print the served view's address"), std::string::npos)
            << c.name << ": " << o.err;
    }
}

// The lanes' edges and the markers are kept in TMPDIR, in files without a
// name that nothing outlives; where none can be made, the view fails at once
// as an output that cannot be written, naming the folder.
TEST_F(Serve, KeepsItsSpoolsInTmpdirAndLeavesNothingThere) {
    std::filesystem::create_directories(InWork("tmp"));
    Streams missing;
    missing.tmpdir = InWork("no-such-folder");
    const Outcome refused = FinishWithin(Start({"view", kExample, "--serve"}, missing), missing);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("cannot keep the view's edges in " + missing.tmpdir), std::string::npos)
        << refused.err;
    Streams s;
    s.out = InWork("address.txt");
    s.tmpdir = InWork("tmp");
    const pid_t child = Start({"view", kExample, "--serve"}, s);
    for (auto until = std::chrono::steady_clock::now() + kEnds;
         ReadFile(s.out).find("Ctrl-C") == std::string::npos && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(std::filesystem::is_empty(InWork("tmp"))) << "a spool file has a name";
    kill(child, SIGINT);
    EXPECT_EQ(FinishWithin(child).status, 0);
    EXPECT_TRUE(std::filesystem::is_empty(InWork("tmp")));
}

// The command reads the capture as it frames it, in parts, spooling the
// lanes' edges and the markers and gathering the RF frames behind the
// worker; its answers are those of the view of a plain decode (the capture
// read whole, one worker, everything kept), byte for byte.
TEST_F(Serve, AnswersAsTheViewOfAPlainDecode) {
    const std::vector<std::string> questions = {"api/window?start=0&end=3000000&width=4000",
                                                "api/window?start=-5&end=1e12&width=900",
                                                "api/window?start=2000&end=2900&width=1200",
                                                "api/rows?from=0&count=2000",
                                                "api/rows?q=fifo&from=2&count=40",
                                                "api/rf?from=0&count=2000",
                                                "api/select?row=3&q=irq",
                                                "api/frame?frame=10",
                                                "api/pick-rf?frame=1",
                                                "api/packet?packet=2"};
    for (const char* example : {"trf7970a-iso14443a-reqa.sr", "trf7970a-iso15693-inventory.vcd"}) {
        const std::string capture = std::string(VORNAK_SOURCE_DIR) + "/examples/" + example;
        vornak::DecodeSession plain(std::string(VORNAK_BIN_DIR) + "/libvornak.so");
        vornak::PrepareSession(plain, {capture, vornak::ReadOptions(), vornak::RangeOptions(),
                                       vornak::SettingsOptions(), std::nullopt});
        plain.Run(false);
        vornak::view::ServedReport reference(plain.Host(), {});
        reference.Wait();
        const std::vector<std::string> expected = {reference.Window(0, 3000000, 4000),
                                                   reference.Window(-5, 1e12, 900),
                                                   reference.Window(2000, 2900, 1200),
                                                   reference.Rows("", 0, 2000),
                                                   reference.Rows("fifo", 2, 40),
                                                   reference.RfRows(0, 2000),
                                                   reference.Select(3, "irq"),
                                                   reference.RowOfFrame(10, ""),
                                                   reference.PickRf(1, ""),
                                                   reference.Packet(2, "")};

        Streams s;
        s.out = InWork("address.txt");
        const pid_t child = Start({"view", capture, "--serve", "--workers", "4", "--part-edges", "64"}, s);
        std::string text, root;
        int port = 0;
        for (auto until = std::chrono::steady_clock::now() + kEnds;
             port == 0 && std::chrono::steady_clock::now() < until && !EndedWithin(child, 10ms);) {
            text = ReadFile(s.out);
            const std::size_t at = text.find("http://127.0.0.1:");
            if (at == std::string::npos || text.find('\n', at) == std::string::npos) continue;
            port = std::stoi(text.substr(at + 17));
            const std::size_t slash = text.find('/', at + 17);
            root = text.substr(slash, text.find_first_of(" \n", slash) - slash);
        }
        ASSERT_GT(port, 0) << example;
        auto body = [&](const std::string& path) {
            const std::string got = Get(port, root, path, 10s);
            const std::size_t at = got.find("\r\n\r\n");
            return at == std::string::npos ? got : got.substr(at + 4);
        };
        for (auto until = std::chrono::steady_clock::now() + kEnds;
             body("api/summary").find("\"ready\":true") == std::string::npos &&
             std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(body("api/summary"), reference.Summary()) << example;
        for (std::size_t i = 0; i < questions.size(); ++i)
            EXPECT_EQ(body(questions[i]), expected[i]) << example << ": " << questions[i];
        kill(child, SIGINT);
        EXPECT_EQ(FinishWithin(child).status, 0) << example;
    }
}

} // namespace
} // namespace clitest
