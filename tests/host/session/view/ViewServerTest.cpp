// The served view's server under clients that mean harm, over real sockets
// on the loopback address: floods of header lines, idle and slow
// connections past the server's bound, a stop while all of them hang on,
// a second server on a taken port, and methods other than GET. Every wait
// is bounded; the bounds are generous and tell an end from a hang only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "host/cli/RangeOptions.h"
#include "host/cli/SessionSetup.h"
#include "host/cli/SettingsOptions.h"
#include "host/io/Errors.h"
#include "host/session/DecodeSession.h"
#include "host/session/view/ServedReport.h"
#include "host/session/view/ViewServer.h"

namespace vornak::view {
namespace {

using namespace std::chrono_literals;

constexpr auto kEnds = 10s; // far more than any of the waits below takes when nothing hangs

// One client connection; every read waits at most `within`.
class Client {
  public:
    explicit Client(int port) : mFd(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<uint16_t>(port));
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        mConnected = connect(mFd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    }
    ~Client() { close(mFd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return mConnected; }
    // False once the server has closed or reset the connection.
    bool Send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(mFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Whatever arrives until the server closes the connection, an answer
    // is whole (by its Content-Length: what follows it is kept for the
    // next call) or `within` passes.
    std::string Read(std::chrono::milliseconds within = kEnds) {
        std::string got = std::move(mPending);
        mPending.clear();
        const auto until = std::chrono::steady_clock::now() + within;
        for (;;) {
            const std::size_t whole = WholeLength(got);
            if (whole != 0) {
                mPending = got.substr(whole);
                got.resize(whole);
                return got;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{mFd, POLLIN, 0};
            if (left.count() < 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return got;
            char buffer[65536];
            const ssize_t n = recv(mFd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                mClosed = true;
                return got;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Whether the server closed the connection within `within`.
    bool Closed(std::chrono::milliseconds within) {
        Read(within);
        return mClosed;
    }

  private:
    // The length of the first whole answer in `got`; 0 while there is none.
    static std::size_t WholeLength(const std::string& got) {
        const std::size_t end = got.find("\r\n\r\n");
        if (end == std::string::npos) return 0;
        const std::size_t length = got.find("Content-Length: ");
        const std::size_t body =
            length == std::string::npos || length > end ? 0 : std::stoul(got.substr(length + 16));
        return got.size() >= end + 4 + body ? end + 4 + body : 0;
    }

    int mFd;
    bool mConnected = false;
    bool mClosed = false;
    std::string mPending;
};

std::string Status(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// The bundled example decoded, and the served view of it running on a
// thread of its own under small bounds, so that the attacks are quick.
class Served : public testing::Test {
  protected:
    static HttpLimits Small() {
        HttpLimits limits;
        limits.headerBytes = 8 * 1024;
        limits.headerFields = 50;
        limits.request = 500ms;
        limits.write = 2s;
        limits.connections = 8;
        limits.workers = 2;
        return limits;
    }

    void SetUp() override {
        const std::string capture = std::string(VORNAK_SOURCE_DIR) + "/examples/trf7970a-iso14443a-reqa.sr";
        PrepareSession(mSession, {capture, ReadOptions(), RangeOptions(), SettingsOptions(), std::nullopt});
        mSession.Run(false);
        mReport = std::make_unique<ServedReport>(mSession.Host(), ReportOptions());
        mReport->Wait();
        mServer = std::make_unique<ViewServer>(*mReport, 0, Small());
        mRunning = std::async(std::launch::async, [this] { mServer->Run(mStop); });
    }
    void TearDown() override {
        if (mRunning.valid()) {
            ASSERT_TRUE(Stop()) << "the server did not stop";
        }
    }

    // Raises the token; whether the server then ended in time.
    bool Stop() {
        mStop.Request();
        const bool ended = mRunning.wait_for(kEnds) == std::future_status::ready;
        if (ended) mRunning.get();
        return ended;
    }

    int Port() const { return mServer->Port(); }
    std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(Port()) + "\r\n"; }
    std::string Get(const std::string& what, const std::string& method = "GET") const {
        const std::string url = mServer->Url();
        return method + " " + url.substr(url.find('/', 7)) + what + " HTTP/1.1\r\n" + Host() + "\r\n";
    }
    // A real request on a new connection: its status line.
    std::string Ask(const std::string& what = "api/summary") {
        Client c(Port());
        EXPECT_TRUE(c.Connected());
        c.Send(Get(what));
        return Status(c.Read());
    }

    DecodeSession mSession{std::string(VORNAK_BIN_DIR) + "/libvornak.so"};
    std::unique_ptr<ServedReport> mReport;
    std::unique_ptr<ViewServer> mServer;
    StopToken mStop;
    std::future<void> mRunning;
};

TEST_F(Served, AnswersGetOnlyAndKeepsTheConnectionForTheNext) {
    Client c(Port());
    // Two requests in one write: both answered, in order, on one connection.
    ASSERT_TRUE(c.Send(Get("api/summary") + Get("api/rows?q=fi%20fo&from=0&count=1")));
    EXPECT_EQ(Status(c.Read()), "HTTP/1.1 200 OK");
    const std::string rows = c.Read();
    EXPECT_EQ(Status(rows), "HTTP/1.1 200 OK");
    EXPECT_NE(rows.find("\"query\":\"fi fo\""), std::string::npos) << rows;
    for (const char* method : {"HEAD", "POST", "OPTIONS", "DELETE"}) {
        Client other(Port());
        other.Send(Get("", method));
        const std::string answer = other.Read();
        EXPECT_EQ(Status(answer), "HTTP/1.1 405 Method Not Allowed") << method;
        EXPECT_NE(answer.find("Allow: GET\r\n"), std::string::npos) << method;
    }
    EXPECT_EQ(Ask(""), "HTTP/1.1 200 OK");
    EXPECT_EQ(Ask("api/nosuch"), "HTTP/1.1 404 Not Found");
}

TEST_F(Served, RefusesAHeaderFloodBeforeKeepingIt) {
    // A header just past the bound, sent at once: refused as too large.
    Client large(Port());
    ASSERT_TRUE(
        large.Send("GET /no-token/ HTTP/1.1\r\n" + Host() + "X-Big: " + std::string(9000, 'a') + "\r\n\r\n"));
    EXPECT_EQ(Status(large.Read()), "HTTP/1.1 431 Request Header Fields Too Large");
    // Lines of 100 bytes to a path without the token, as long as the server
    // reads them: it must refuse within its bound, long before 64 MiB (what
    // the kernel's buffers took before the refusal arrived counts too).
    Client flood(Port());
    ASSERT_TRUE(flood.Send("GET /no-token/ HTTP/1.1\r\n" + Host()));
    const std::string line = "X-Filler: " + std::string(88, 'a') + "\r\n";
    std::string block;
    for (int i = 0; i < 100; ++i)
        block += line;
    std::size_t sent = 0;
    while (sent < (std::size_t{64} << 20) && flood.Send(block))
        sent += block.size();
    EXPECT_LT(sent, std::size_t{16} << 20) << "the server read " << sent << " bytes of header";
    // Many small fields within the bytes allowed are refused too.
    Client fields(Port());
    std::string request = Get("api/summary");
    std::string many;
    for (int i = 0; i < 60; ++i)
        many += "X" + std::to_string(i) + ": 1\r\n";
    request.insert(request.size() - 2, many);
    ASSERT_TRUE(fields.Send(request));
    EXPECT_EQ(Status(fields.Read()), "HTTP/1.1 431 Request Header Fields Too Large");
    // A body on a GET is never read.
    Client body(Port());
    request = Get("api/summary");
    request.insert(request.size() - 2, "Content-Length: 1000000000\r\n");
    ASSERT_TRUE(body.Send(request));
    EXPECT_EQ(Status(body.Read()), "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(Ask(), "HTTP/1.1 200 OK");
}

TEST_F(Served, ClosesTheOldestIdleConnectionsToAnswerANewOne) {
    // Twice the connections the server keeps, all idle: a real request is
    // answered at once, and the oldest idle ones made room for it.
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 16; ++i) {
        idle.push_back(std::make_unique<Client>(Port()));
        ASSERT_TRUE(idle.back()->Connected());
    }
    EXPECT_EQ(Ask(), "HTTP/1.1 200 OK");
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_TRUE(idle[i]->Closed(kEnds)) << "idle connection " << i << " is still open";
    for (std::size_t i = 9; i < idle.size(); ++i)
        EXPECT_FALSE(idle[i]->Closed(0ms)) << "idle connection " << i << " was closed before older ones";
}

TEST_F(Served, SlowClientsAreCutAtTheDeadlineAndStallNoOne) {
    // Clients that send a byte of a request every 100 ms, more of them than
    // the server keeps: real requests meanwhile are answered, and each slow
    // one is closed once its request passes the deadline.
    std::vector<std::unique_ptr<Client>> slow;
    for (int i = 0; i < 12; ++i)
        slow.push_back(std::make_unique<Client>(Port()));
    const std::string request = Get("api/summary");
    const auto until = std::chrono::steady_clock::now() + kEnds;
    std::size_t open = slow.size();
    for (std::size_t byte = 0; open > 0 && std::chrono::steady_clock::now() < until; ++byte) {
        open = 0;
        for (auto& c : slow)
            if (c->Send(request.substr(byte % request.size(), 1))) ++open;
        if (byte % 5 == 0) {
            EXPECT_EQ(Ask(), "HTTP/1.1 200 OK") << "after " << byte << " slow bytes";
        }
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(open, 0u) << "slow clients still held connections after " << kEnds.count() << " s";
}

TEST_F(Served, StopsAtOnceWhateverTheClientsDo) {
    Client idle(Port()), partial(Port()), flood(Port());
    ASSERT_TRUE(partial.Send("GET /"));
    ASSERT_TRUE(flood.Send("GET /x HTTP/1.1\r\n"));
    std::thread flooding([&flood] {
        while (flood.Send("X-A: b\r\n"))
            std::this_thread::sleep_for(10ms);
    });
    EXPECT_TRUE(Stop());
    EXPECT_TRUE(idle.Closed(kEnds));
    EXPECT_TRUE(partial.Closed(kEnds));
    flooding.join();
}

TEST_F(Served, APortTakenIsRefusedNotShared) {
    try {
        ViewServer second(*mReport, Port(), Small());
        ADD_FAILURE() << "a second server listens on port " << Port();
    } catch (const CommandError& e) {
        EXPECT_EQ(e.Kind(), Failure::BadInput);
        EXPECT_NE(std::string(e.what()).find("cannot listen on 127.0.0.1:" + std::to_string(Port())),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Ask(), "HTTP/1.1 200 OK");
}

TEST(HttpTarget, SplitsAndDecodesPathAndQuery) {
    HttpRequest r;
    SplitTarget("/a%2Fb/c?q=x+y%21&from=3&q=second&flag&bad=%zz%4", r);
    EXPECT_EQ(r.path, "/a/b/c");
    EXPECT_EQ(r.params.at("q"), "x y!");
    EXPECT_EQ(r.params.at("from"), "3");
    EXPECT_EQ(r.params.at("flag"), "");
    EXPECT_EQ(r.params.at("bad"), "%zz%4");
    EXPECT_EQ(DecodeUrl("a+b", false), "a+b");
}

} // namespace
} // namespace vornak::view
