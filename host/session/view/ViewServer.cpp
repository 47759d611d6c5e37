/*
 * Serves one report over HTTP on the loopback address, to requests that carry a random token in
 * their path. The constructor draws the token, binds the port and sets the routes, after which Url
 * gives the full address; Run then answers requests until it is told to stop. Each request first
 * passes the check of its Host and token, and its route then turns the query's parameters into one
 * call of ServedReport. The report is held by reference and must outlive the server.
 */
#include "host/session/view/ViewServer.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include <httplib.h>

#include "host/io/Errors.h"

namespace vornak::view {

namespace {

constexpr const char* kLoopback = "127.0.0.1";

// What every answer says: never stored, never framed, never sniffed, and no
// referrer leaves the page.
const httplib::Headers kHeaders = {{"Cache-Control", "no-store"},
                                   {"X-Content-Type-Options", "nosniff"},
                                   {"X-Frame-Options", "DENY"},
                                   {"Referrer-Policy", "no-referrer"},
                                   {"Cross-Origin-Resource-Policy", "same-origin"}};

// Reads a whole decimal number; a missing, empty or malformed one, such as "12x", gives the
// fallback rather than an error.
U64 Number(const httplib::Request& request, const char* name, U64 fallback = 0) {
    if (!request.has_param(name)) return fallback;
    const std::string text = request.get_param_value(name);
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an older error would otherwise spoil
    // a good number.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // strtoull accepts "-1" and wraps it to the largest value, hence the look at the first
    // character.
    if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-') return fallback;
    return value;
}

double Real(const httplib::Request& request, const char* name) {
    const std::string text = request.has_param(name) ? request.get_param_value(name) : "";
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan" and overflows to infinity; these become 0 like malformed
    // text, so the report gets finite numbers.
    return text.empty() || *end != '\0' || !std::isfinite(value) ? 0.0 : value;
}

std::string Text(const httplib::Request& request, const char* name) {
    return request.has_param(name) ? request.get_param_value(name) : "";
}

void Json(httplib::Response& response, const std::string& body) {
    response.set_content(body, "application/json");
}

} // namespace

// Sixteen random bytes written as 32 hex digits, which need no escaping in a URL.
std::string RandomToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        // A signal can interrupt the call before it gives anything, which is no failure; a short
        // read is made up by the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw std::runtime_error(std::string("no random bytes for the view's token: ") +
                                     std::strerror(errno));
        got += static_cast<std::size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

// The port must be part of the header and match exactly. A request made under another name is
// refused even if that name resolves to this machine.
bool HostAllowed(const std::string& host, int port) {
    const std::string suffix = ":" + std::to_string(port);
    return host == kLoopback + suffix || host == "localhost" + suffix;
}

bool PathCarries(const std::string& path, const std::string& token) {
    // The path must begin with a slash, the token and another slash. The length is checked first
    // so that the reads after it stay in range: a 32-digit token needs at least 34 characters,
    // with the second slash at index 33.
    if (path.size() < token.size() + 2 || path[0] != '/' || path[token.size() + 1] != '/') return false;
    unsigned char differ = 0;
    // Differences are gathered over the whole token instead of stopping at the first, so the time
    // taken does not tell how many digits were right.
    for (std::size_t i = 0; i < token.size(); ++i)
        differ |= static_cast<unsigned char>(path[i + 1] ^ token[i]);
    return differ == 0;
}

ViewServer::ViewServer(ServedReport& report, int port)
    : mReport(report), mServer(std::make_unique<httplib::Server>()), mToken(RandomToken()) {
    mServer->set_default_headers(kHeaders);
    // The routes are all GETs that read only the query, so no request body needs to be taken.
    mServer->set_payload_max_length(0);
    // Small answers, one after another: Nagle's wait for an acknowledgement
    // would add tens of milliseconds to each.
    mServer->set_tcp_nodelay(true);
    // Port 0 lets the system choose, and the chosen port is kept. Binding here rather than in Run
    // means that Url has the real port at once and a port in use is reported before anything is
    // served.
    mPort = port == 0 ? mServer->bind_to_any_port(kLoopback)
                      : (mServer->bind_to_port(kLoopback, port) ? port : -1);
    if (mPort <= 0)
        BadInput("cannot listen on " + std::string(kLoopback) + ":" + std::to_string(port) +
                 (port == 0 ? "" : " (is the port in use? --port 0 takes a free one)"));
    Route();
}

// Defined here, where httplib::Server is a complete type, as the unique_ptr needs to delete it.
ViewServer::~ViewServer() = default;

std::string ViewServer::Url() const {
    return "http://" + std::string(kLoopback) + ":" + std::to_string(mPort) + "/" + mToken + "/";
}

void ViewServer::Route() {
    // Before any route: a foreign Host, or a path without the token, gets
    // nothing but a refusal.
    mServer->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // The handler reads mPort and mToken through `this` at each request, so the ViewServer
        // must stay in place while it serves.
        if (!HostAllowed(request.get_header_value("Host"), mPort)) {
            response.status = 403;
            response.set_content("vornak view: this server answers 127.0.0.1:" + std::to_string(mPort) +
                                     " only\n",
                                 "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!PathCarries(request.path, mToken)) {
            response.status = 403;
            response.set_content("vornak view: open the address vornak printed, token included\n",
                                 "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Unhandled passes the request on to the routes below; Handled ends it with the refusal.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const std::string root = "/" + mToken + "/";
    // The handlers outlive this method; through the local reference they capture the report
    // itself, not the local name.
    ServedReport& report = mReport;
    mServer->Get(root, [&report](const httplib::Request&, httplib::Response& response) {
        // The page may run its inline scripts and styles and call back to this server, but load
        // nothing from elsewhere.
        response.set_header("Content-Security-Policy",
                            "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                            "img-src data:; connect-src 'self'; frame-ancestors 'none'");
        response.set_content(report.Page(), "text/html; charset=utf-8");
    });
    mServer->Get(root + "api/summary", [&report](const httplib::Request&, httplib::Response& response) {
        Json(response, report.Summary());
    });
    mServer->Get(root + "api/window", [&report](const httplib::Request& q, httplib::Response& response) {
        // The width is capped at 65536 before it is narrowed to U32; 4294967297 would otherwise
        // wrap to 1.
        Json(response, report.Window(Real(q, "start"), Real(q, "end"),
                                     static_cast<U32>(std::min<U64>(Number(q, "width", 1), 1u << 16))));
    });
    mServer->Get(root + "api/rows", [&report](const httplib::Request& q, httplib::Response& response) {
        // Without a count the page gets 100 rows; Rows caps larger ones itself.
        Json(response, report.Rows(Text(q, "q"), Number(q, "from"), Number(q, "count", 100)));
    });
    mServer->Get(root + "api/select", [&report](const httplib::Request& q, httplib::Response& response) {
        // A missing or malformed row reads as 0 and so selects the first row; the frame and packet
        // numbers below behave alike.
        Json(response, report.Select(Number(q, "row"), Text(q, "q")));
    });
    mServer->Get(root + "api/frame", [&report](const httplib::Request& q, httplib::Response& response) {
        Json(response, report.RowOfFrame(Number(q, "frame"), Text(q, "q")));
    });
    mServer->Get(root + "api/rf", [&report](const httplib::Request& q, httplib::Response& response) {
        Json(response, report.RfRows(Number(q, "from"), Number(q, "count", 100)));
    });
    mServer->Get(root + "api/pick-rf", [&report](const httplib::Request& q, httplib::Response& response) {
        Json(response, report.PickRf(Number(q, "frame"), Text(q, "q")));
    });
    mServer->Get(root + "api/packet", [&report](const httplib::Request& q, httplib::Response& response) {
        Json(response, report.Packet(Number(q, "packet"), Text(q, "q")));
    });
}

void ViewServer::Run(const StopToken& stop) {
    // listen_after_bind blocks while the server runs, so it gets its own thread and this one
    // watches for the stop, looking every 50 ms.
    std::thread listener([this] { mServer->listen_after_bind(); });
    while (!stop.Requested())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The stop must come before the join, since it is what makes the listener return.
    mServer->stop();
    listener.join();
}

} // namespace vornak::view
