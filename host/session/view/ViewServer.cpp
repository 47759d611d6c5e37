/*
 * Serves a report page and its JSON data to a browser on the same machine. The server hands each
 * request to Answer, which checks the Host header, then the token in the path, and only then looks
 * at what is asked. What follows the token picks the answer: nothing for the page, "api/" and a
 * name for an entry of the question table, anything else a 404. Number and Real turn missing or
 * malformed parameters into defaults, so the table's functions don't report bad input themselves.
 */
#include "host/session/view/ViewServer.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "host/io/Errors.h"

namespace vornak::view {

namespace {

constexpr const char* kLoopback = "127.0.0.1";

// What every answer says: never stored, never framed, never sniffed, and no
// referrer leaves the page.
const HttpHeaders kHeaders = {{"Cache-Control", "no-store"},
                              {"X-Content-Type-Options", "nosniff"},
                              {"X-Frame-Options", "DENY"},
                              {"Referrer-Policy", "no-referrer"},
                              {"Cross-Origin-Resource-Policy", "same-origin"}};

// Sent with the page alone. Everything is denied first, then inline scripts and styles, data:
// images and requests back to this server are let through; a page that loads anything else needs a
// change here.
const char* const kPagePolicy = "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                                "img-src data:; connect-src 'self'; frame-ancestors 'none'";

std::string Text(const HttpRequest& request, const char* name) {
    const auto at = request.params.find(name);
    return at == request.params.end() ? "" : at->second;
}

U64 Number(const HttpRequest& request, const char* name, U64 fallback = 0) {
    const std::string text = Text(request, name);
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // strtoull stops quietly at the first odd character and negates after a minus sign, so "12x",
    // "-1", an empty text and a value past 64 bits all give the fallback.
    if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-') return fallback;
    return value;
}

double Real(const HttpRequest& request, const char* name) {
    const std::string text = Text(request, name);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", and overflows to infinity; isfinite turns these into 0.
    return text.empty() || *end != '\0' || !std::isfinite(value) ? 0.0 : value;
}

HttpAnswer Refusal(int status, const std::string& text) { return {status, "text/plain", text, {}}; }

// The page's questions, by the path after "/TOKEN/api/".
using Question = std::string (*)(ServedReport&, const HttpRequest&);
const std::map<std::string, Question> kQuestions = {
    {"summary", [](ServedReport& r, const HttpRequest&) { return r.Summary(); }},
    {"window",
     [](ServedReport& r, const HttpRequest& q) {
         // The width is capped at 65536 while still 64 bits wide: cast first, 4294967297 would
         // wrap to 1.
         return r.Window(Real(q, "start"), Real(q, "end"),
                         static_cast<U32>(std::min<U64>(Number(q, "width", 1), 1u << 16)));
     }},
    {"rows",
     [](ServedReport& r, const HttpRequest& q) {
         return r.Rows(Text(q, "q"), Number(q, "from"), Number(q, "count", 100));
     }},
    {"select",
     [](ServedReport& r, const HttpRequest& q) { return r.Select(Number(q, "row"), Text(q, "q")); }},
    {"frame",
     [](ServedReport& r, const HttpRequest& q) { return r.RowOfFrame(Number(q, "frame"), Text(q, "q")); }},
    {"rf", [](ServedReport& r,
              const HttpRequest& q) { return r.RfRows(Number(q, "from"), Number(q, "count", 100)); }},
    {"pick-rf",
     [](ServedReport& r, const HttpRequest& q) { return r.PickRf(Number(q, "frame"), Text(q, "q")); }},
    {"packet",
     [](ServedReport& r, const HttpRequest& q) { return r.Packet(Number(q, "packet"), Text(q, "q")); }},
};

} // namespace

std::string RandomToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from `got` until all 16 are filled.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw std::runtime_error(std::string("no random bytes for the view's token: ") +
                                     std::strerror(errno));
        got += static_cast<std::size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High half first: byte 0xA7 becomes "a7", so 16 bytes give 32 characters.
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

bool HostAllowed(const std::string& host, int port) {
    const std::string suffix = ":" + std::to_string(port);
    return host == kLoopback + suffix || host == "localhost" + suffix;
}

bool PathCarries(const std::string& path, const std::string& token) {
    // The length check keeps both indexes below in range: a 32-character token needs at least 34
    // characters, with slashes at 0 and 33.
    if (path.size() < token.size() + 2 || path[0] != '/' || path[token.size() + 1] != '/') return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        differ |= static_cast<unsigned char>(path[i + 1] ^ token[i]);
    return differ == 0;
}

// The port is read back from the server, since 0 asks for a free one. The handler holds `this`,
// and the token, declared before the server, outlives it.
ViewServer::ViewServer(ServedReport& report, int port, const HttpLimits& limits)
    : mReport(report), mToken(RandomToken()),
      mServer(std::make_unique<HttpServer>(kLoopback, port, limits, kHeaders,
                                           [this](const HttpRequest& request) { return Answer(request); })),
      mPort(mServer->Port()) {}

ViewServer::~ViewServer() = default;

// The closing slash is needed: PathCarries refuses a path that ends with the token.
std::string ViewServer::Url() const {
    return "http://" + std::string(kLoopback) + ":" + std::to_string(mPort) + "/" + mToken + "/";
}

HttpAnswer ViewServer::Answer(const HttpRequest& request) {
    // Before anything else: a foreign Host, or a path without the token,
    // gets nothing but a refusal.
    if (!HostAllowed(request.host, mPort))
        return Refusal(403,
                       "vornak view: this server answers 127.0.0.1:" + std::to_string(mPort) + " only\n");
    if (!PathCarries(request.path, mToken))
        return Refusal(403, "vornak view: open the address vornak printed, token included\n");
    // Skips both slashes and the token: "/TOKEN/api/rows" leaves "api/rows".
    const std::string rest = request.path.substr(mToken.size() + 2);
    if (rest.empty())
        return {200, "text/html; charset=utf-8", mReport.Page(), {{"Content-Security-Policy", kPagePolicy}}};
    const std::string api = "api/";
    if (rest.compare(0, api.size(), api) == 0) {
        const auto question = kQuestions.find(rest.substr(api.size()));
        if (question != kQuestions.end())
            return {200, "application/json", question->second(mReport, request), {}};
    }
    return Refusal(404, "vornak view: no such page\n");
}

void ViewServer::Run(const StopToken& stop) { mServer->Run(stop); }

} // namespace vornak::view
