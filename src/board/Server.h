#pragma once
// The board on HTTP (Boost.Beast on asio): the routes under /v1/, /healthz, /readyz, /metrics and,
// when asked, the browser edition's site on the same origin. A few threads read and write
// every connection; the routes, which may wait on the database, run on a pool of their own,
// so that a slow store never keeps a connection from being read or a new one accepted.

#include "board/Board.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zirks::board {

struct ServeOptions {
    std::string Host = "127.0.0.1";
    int Port = 8080;
    // The folder of the browser edition's site, or empty.
    std::string Site;
    // Threads that run the routes (which may wait on the database).
    int Threads = 64;
    // Threads that read and write the connections; 0: a few, by the processors.
    int IoThreads = 0;
    // Behind a proxy (nginx) every request comes from the proxy: on a connection from
    // this address (empty: none) the client's address is the last one the proxy wrote
    // into X-Forwarded-For. From any other address the header is not believed.
    std::string BehindProxy;
    // Connections open at once: past it the longest idle kept-alive ones are closed for new
    // ones, and a new one is refused when none is idle.
    int MaxConnections = 10000;
    // Connections open at once from one address (the proxy's are not counted).
    int ConnectionsPerAddress = 64;
    // Seconds for a whole request's header once its first byte has come, for its whole
    // body, for an answer to be taken, and for a kept-alive connection to stay idle.
    int HeaderSeconds = 10;
    int BodySeconds = 20;
    int WriteSeconds = 10;
    int IdleSeconds = 5;
    // A request's header: at most this many bytes, and this many fields.
    int HeaderBytes = 16 * 1024;
    int HeaderFields = 100;
    // Origins (scheme://host[:port]) besides the board's own that may send it requests that
    // change it.
    std::vector<std::string> AllowOrigins;
    // One JSON line for each request on stderr.
    bool AccessLog = true;
    // Addresses ("ADDRESS" or "ADDRESS/PREFIX") that may read /metrics.
    std::vector<std::string> MetricsFrom = {"127.0.0.1", "::1"};
    // More of /metrics (the board's own figures), in the text exposition format.
    std::function<std::string()> ExtraMetrics;
};

class HttpServer {
public:
    // Throws std::runtime_error for options it cannot take (a site that is no folder, an
    // address of --metrics-from that is no address).
    HttpServer(Board& board, const ServeOptions& options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Takes the address (port 0: any free one) and returns the port; throws
    // std::runtime_error when it cannot.
    int Bind();
    // Serves until Stop(); on its return every connection is closed.
    void Run();
    // From any thread, once.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zirks::board
