#include "host/session/view/HttpServer.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <optional>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "host/io/Cores.h"
#include "host/io/Errors.h"

namespace vornak::view {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// How often the serving loop looks at the stop token: Ctrl-C ends the
// server well within a second.
constexpr std::chrono::milliseconds kStopPoll{50};
// Bytes read from a socket at a time.
constexpr std::size_t kReadChunk = 4096;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

unsigned Workers(unsigned asked) {
    if (asked > 0) return asked;
    return std::clamp(UsableCores(), 2u, 8u);
}

// A connection is idle between requests, reading from a request's first
// byte to its last, answering until its answer is taken.
enum class Phase { Idle, Reading, Answering, Closed };

} // namespace

std::string DecodeUrl(std::string_view text, bool query) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && query) {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

void SplitTarget(std::string_view target, HttpRequest& request) {
    const std::size_t mark = target.find('?');
    request.path = DecodeUrl(target.substr(0, mark), false);
    if (mark == std::string_view::npos) return;
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        if (!pair.empty())
            request.params.emplace(DecodeUrl(pair.substr(0, eq), true),
                                   eq == std::string_view::npos ? "" : DecodeUrl(pair.substr(eq + 1), true));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
}

class HttpConnection;

struct HttpServer::Core {
    Core(const HttpLimits& l, HttpHeaders a, Handler h)
        : limits(l), always(std::move(a)), handler(std::move(h)), workers(Workers(l.workers)) {}
    ~Core() { workers.join(); }

    void Accept();
    // Closes the listening socket and every connection, and admits none.
    void Shut();
    void Admit(tcp::socket socket);
    void Forget(const HttpConnection* connection);
    std::shared_ptr<HttpConnection> Oldest(Phase phase) const;

    // Declared first, destroyed last: the connections' sockets and timers
    // are closed before it goes.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer retry{io};
    HttpLimits limits;
    HttpHeaders always;
    Handler handler;
    std::list<std::shared_ptr<HttpConnection>> open; // touched on the I/O thread only
    bool shut = false;
    asio::thread_pool workers;
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
  public:
    HttpConnection(HttpServer::Core& core, tcp::socket socket)
        : mCore(core), mSocket(std::move(socket)), mTimer(core.io) {}

    Phase State() const { return mPhase; }
    Clock::time_point Since() const { return mSince; }

    void NextRequest() {
        mPhase = Phase::Idle;
        mSince = Clock::now();
        mParser.emplace();
        mParser->header_limit(static_cast<std::uint32_t>(mCore.limits.headerBytes));
        mParser->body_limit(0);
        mParser->eager(true);
        // A pipelined request may already be here.
        if (mBuffer.size() > 0) return Received();
        ReadSome();
    }

    void Close() {
        if (mPhase == Phase::Closed) return;
        mPhase = Phase::Closed;
        beast::error_code ignored;
        mSocket.shutdown(tcp::socket::shutdown_both, ignored);
        mSocket.close(ignored);
        mTimer.cancel();
        mCore.Forget(this);
    }

  private:
    void ReadSome() {
        // The bytes held are the header's unparsed rest; a line longer than
        // the header may be is refused, not kept.
        const std::size_t room = mCore.limits.headerBytes + kReadChunk - mBuffer.size();
        mSocket.async_read_some(mBuffer.prepare(std::min(kReadChunk, room)),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (self->mPhase == Phase::Closed) return;
                                    if (ec) return self->Close();
                                    self->mBuffer.commit(n);
                                    self->Received();
                                });
    }

    void Received() {
        if (mPhase == Phase::Idle) {
            mPhase = Phase::Reading;
            mSince = Clock::now();
            Arm(mCore.limits.request);
        }
        beast::error_code ec;
        while (!mParser->is_done()) {
            mBuffer.consume(mParser->put(mBuffer.data(), ec));
            if (ec == http::error::need_more) {
                if (mBuffer.size() >= mCore.limits.headerBytes) return Refuse(431, "header too large");
                return ReadSome();
            }
            if (ec == http::error::header_limit) return Refuse(431, "header too large");
            if (ec == http::error::body_limit || ec == http::error::unexpected_body)
                return Refuse(413, "a GET request carries no body");
            if (ec) return Refuse(400, "bad request");
        }
        const auto& message = mParser->get();
        if (static_cast<std::size_t>(std::distance(message.begin(), message.end())) >
            mCore.limits.headerFields)
            return Refuse(431, "too many header fields");
        Disarm();
        mPhase = Phase::Answering;
        const bool keep = message.keep_alive();
        // No body: the answer to a HEAD has none, and a client would read
        // one as the start of the next answer.
        if (message.method() != http::verb::get) return Send({405, "", "", {{"Allow", "GET"}}}, keep);
        HttpRequest request;
        SplitTarget(std::string_view(message.target().data(), message.target().size()), request);
        const auto host = message.find(http::field::host);
        if (host != message.end()) request.host = std::string(host->value());
        asio::post(mCore.workers, [self = shared_from_this(), request = std::move(request), keep]() mutable {
            HttpAnswer answer;
            try {
                answer = self->mCore.handler(request);
            } catch (const std::exception&) {
                answer = {500, "text/plain", "the answer could not be made\n", {}};
            }
            // The connection goes back to the I/O thread whole: it is never
            // let go, and so never closed, on this one.
            asio::io_context& io = self->mCore.io;
            asio::post(io, [self = std::move(self), answer = std::move(answer), keep]() mutable {
                if (self->mPhase != Phase::Closed) self->Send(std::move(answer), keep);
            });
        });
    }

    // Answers and closes: what is left of the request is never read.
    void Refuse(int status, const char* why) {
        Disarm();
        mPhase = Phase::Answering;
        Send({status, "text/plain", std::string(why) + "\n", {}}, false);
    }

    void Send(HttpAnswer answer, bool keep) {
        mResponse = {};
        mResponse.version(11);
        mResponse.result(static_cast<unsigned>(answer.status));
        for (const auto& [name, value] : mCore.always)
            mResponse.set(name, value);
        for (const auto& [name, value] : answer.headers)
            mResponse.set(name, value);
        if (!answer.type.empty()) mResponse.set(http::field::content_type, answer.type);
        mResponse.body() = std::move(answer.body);
        mResponse.keep_alive(keep);
        mResponse.prepare_payload();
        Arm(mCore.limits.write);
        http::async_write(mSocket, mResponse,
                          [self = shared_from_this(), keep](beast::error_code ec, std::size_t) {
                              if (self->mPhase == Phase::Closed) return;
                              self->Disarm();
                              if (ec || !keep) return self->Close();
                              self->NextRequest();
                          });
    }

    // One deadline at a time; a later Arm or Disarm makes an earlier one's
    // expiry a no-op.
    void Arm(std::chrono::milliseconds within) {
        const unsigned armed = ++mArmed;
        mTimer.expires_after(within);
        mTimer.async_wait([self = shared_from_this(), armed](beast::error_code ec) {
            if (!ec && armed == self->mArmed) self->Close();
        });
    }
    void Disarm() {
        ++mArmed;
        mTimer.cancel();
    }

    HttpServer::Core& mCore;
    tcp::socket mSocket;
    asio::steady_timer mTimer;
    unsigned mArmed = 0;
    Phase mPhase = Phase::Idle;
    Clock::time_point mSince = Clock::now();
    beast::flat_buffer mBuffer;
    std::optional<http::request_parser<http::empty_body>> mParser;
    http::response<http::string_body> mResponse;
};

void HttpServer::Core::Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (ec) {
            // Out of descriptors, say: try again shortly rather than spin.
            retry.expires_after(std::chrono::milliseconds(100));
            retry.async_wait([this](beast::error_code waited) {
                if (!waited) Accept();
            });
            return;
        }
        Admit(std::move(socket));
        if (!shut) Accept();
    });
}

void HttpServer::Core::Shut() {
    shut = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    retry.cancel();
    for (const auto& c : std::list<std::shared_ptr<HttpConnection>>(open))
        c->Close();
}

void HttpServer::Core::Admit(tcp::socket socket) {
    if (shut) return;
    beast::error_code ignored;
    // Small answers one after another: Nagle's wait for an acknowledgement
    // would add tens of milliseconds to each.
    socket.set_option(tcp::no_delay(true), ignored);
    if (open.size() >= limits.connections) {
        std::shared_ptr<HttpConnection> victim = Oldest(Phase::Idle);
        if (!victim) victim = Oldest(Phase::Reading);
        if (!victim) return; // every connection is being answered: this one is closed unserved
        victim->Close();
    }
    open.push_back(std::make_shared<HttpConnection>(*this, std::move(socket)));
    open.back()->NextRequest();
}

std::shared_ptr<HttpConnection> HttpServer::Core::Oldest(Phase phase) const {
    std::shared_ptr<HttpConnection> oldest;
    for (const auto& c : open)
        if (c->State() == phase && (!oldest || c->Since() < oldest->Since())) oldest = c;
    return oldest;
}

void HttpServer::Core::Forget(const HttpConnection* connection) {
    open.remove_if([connection](const std::shared_ptr<HttpConnection>& c) { return c.get() == connection; });
}

HttpServer::HttpServer(const std::string& address, int port, const HttpLimits& limits, HttpHeaders always,
                       Handler handler)
    : mCore(std::make_unique<Core>(limits, std::move(always), std::move(handler))) {
    beast::error_code ec;
    const tcp::endpoint at(asio::ip::make_address(address, ec), static_cast<unsigned short>(port));
    // SO_REUSEADDR lets a port be had again while old connections to it
    // linger; on Linux it never lets two sockets listen on one port, and
    // SO_REUSEPORT, which would, is never set.
    if (!ec) mCore->acceptor.open(at.protocol(), ec);
    if (!ec) mCore->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) mCore->acceptor.bind(at, ec);
    if (!ec) mCore->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        BadInput("cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message() +
                 (port == 0 ? "" : " (is the port in use? --port 0 takes a free one)"));
}

HttpServer::~HttpServer() = default;

int HttpServer::Port() const { return mCore->acceptor.local_endpoint().port(); }

void HttpServer::Run(const StopToken& stop) {
    mCore->Accept();
    std::atomic<bool> ended{false};
    std::thread io([this, &ended] {
        mCore->io.run();
        ended = true;
    });
    while (!stop.Requested())
        std::this_thread::sleep_for(kStopPoll);
    // Every connection is closed now, whatever its client is doing, and so
    // is one accepted but not yet admitted; the I/O thread then runs out of
    // work. It is stopped outright if it has not within a few polls.
    asio::post(mCore->io, [core = mCore.get()] { core->Shut(); });
    for (int polls = 0; polls < 5 && !ended; ++polls)
        std::this_thread::sleep_for(kStopPoll);
    mCore->io.stop();
    io.join();
    mCore->Shut();
    mCore->workers.join();
}

} // namespace vornak::view
