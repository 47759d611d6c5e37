// A small HTTP/1.1 server of GET requests on one address, made to hold up
// against clients that mean harm: every request's header is bounded in
// bytes and in fields before it is kept, a request must arrive whole
// within a deadline and its answer be taken within another, and the
// connections are bounded in number, the longest idle closed first to make
// room. One thread reads and writes every connection (none is held by a
// client that sends nothing); answers are made on a few threads of their
// own, so a slow one keeps no other connection waiting. Only GET is served;
// every other method, HEAD too, is answered 405.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/io/StopToken.h"

namespace vornak::view {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string path;                          // percent-decoded, without the query
    std::map<std::string, std::string> params; // the query's, decoded; the first of a name repeated
    std::string host;                          // the Host header as sent ("" without one)
};

struct HttpAnswer {
    int status = 200;
    std::string type; // Content-Type
    std::string body;
    HttpHeaders headers;
};

struct HttpLimits {
    std::size_t headerBytes = 32 * 1024; // the request line and every header field together
    std::size_t headerFields = 100;
    std::chrono::milliseconds request{10000}; // from a request's first byte to its last
    std::chrono::milliseconds write{30000};   // for an answer to be taken whole
    std::size_t connections = 64;
    unsigned workers = 0; // threads making answers; 0: as suits the machine
};

class HttpServer {
  public:
    using Handler = std::function<HttpAnswer(const HttpRequest&)>;

    // Listens on address:port (0: a free one), alone: a port another socket
    // listens on is refused (bad input), never shared. `always` go with
    // every answer, refusals included. The handler is called from several
    // threads at once.
    HttpServer(const std::string& address, int port, const HttpLimits& limits, HttpHeaders always,
               Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const;
    // Serves until the token is raised, then closes every connection at
    // once, whatever its client is doing, and returns when the answers
    // being made are done.
    void Run(const StopToken& stop);

  private:
    friend class HttpConnection;
    struct Core;
    std::unique_ptr<Core> mCore;
};

// Percent-decoding; in a query, '+' is a space too. A '%' without two hex
// digits after it stays as it is.
std::string DecodeUrl(std::string_view text, bool query);

// A request target split into its decoded path and query parameters.
void SplitTarget(std::string_view target, HttpRequest& request);

} // namespace vornak::view
