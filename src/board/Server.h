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
    // The address of the proxy in front of the board (nginx), or empty: a request from it
    // counts against the limits of the client it names in X-Forwarded-For.
    std::string Proxy;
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
