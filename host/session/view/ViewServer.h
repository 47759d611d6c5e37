// The served view's HTTP server, on the loopback address only. Every
// request must carry the random token the printed URL holds, and a Host
// header naming that address and port (a page elsewhere that points a name
// of its own at 127.0.0.1 is refused); only the page and its data are
// served.
#pragma once

#include <memory>
#include <string>

#include "host/io/StopToken.h"
#include "host/session/view/HttpServer.h"
#include "host/session/view/ServedReport.h"

namespace vornak::view {

class ViewServer {
  public:
    // Binds 127.0.0.1:port (0: a free port); a port that cannot be had,
    // another server's included, is refused (bad input).
    ViewServer(ServedReport& report, int port, const HttpLimits& limits = HttpLimits());
    ~ViewServer();
    ViewServer(const ViewServer&) = delete;
    ViewServer& operator=(const ViewServer&) = delete;

    int Port() const { return mPort; }
    // The page's address, token included: print it once, log it nowhere.
    std::string Url() const;
    // Answers requests until the token is raised (Ctrl-C), and ends well
    // within a second of it whatever the clients do.
    void Run(const StopToken& stop);

  private:
    HttpAnswer Answer(const HttpRequest& request);

    ServedReport& mReport;
    std::string mToken;
    std::unique_ptr<HttpServer> mServer;
    int mPort = 0;
};

// 128 bits from the kernel's random source, in hexadecimal.
std::string RandomToken();

// Whether a request's Host header names the server: 127.0.0.1:PORT or
// localhost:PORT, nothing else.
bool HostAllowed(const std::string& host, int port);

// Whether a path carries the token as its first segment ("/TOKEN/..."),
// compared in time that does not depend on where it differs.
bool PathCarries(const std::string& path, const std::string& token);

} // namespace vornak::view
