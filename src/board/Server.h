#pragma once
// The board on HTTP (cpp-httplib): the routes under /v1/, /healthz and, when asked, the
// browser edition's site on the same origin.

#include "board/Board.h"

#include <functional>
#include <memory>
#include <string>

namespace zirks::board {

struct ServeOptions {
    std::string Host = "127.0.0.1";
    int Port = 8080;
    // The folder of the browser edition's site, or empty.
    std::string Site;
    // Connections served at once: each keeps one thread while it is open.
    int Threads = 64;
    // Behind a proxy (nginx) every request comes from the proxy: on a connection from
    // this address (empty: none) the client's address is the last one the proxy wrote
    // into X-Forwarded-For. From any other address the header is not believed.
    std::string BehindProxy;
};

class HttpServer {
public:
    HttpServer(Board& board, const ServeOptions& options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Takes the address (port 0: any free one) and returns the port; throws
    // std::runtime_error when it cannot.
    int Bind();
    // Serves until Stop().
    void Run();
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zirks::board
