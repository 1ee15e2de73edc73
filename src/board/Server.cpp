#include "board/Server.h"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

namespace zirks::board {

namespace {

// How many connections may wait for a thread: the library's own is 5.
constexpr int ListenBacklog = 1024;

void Send(httplib::Response& out, const Response& response) {
    out.status = response.Status;
    out.set_content(response.Body, response.Type);
    if (response.RetryAfter > 0)
        out.set_header("Retry-After", std::to_string(response.RetryAfter));
    if (!response.FileName.empty())
        out.set_header("Content-Disposition", "attachment; filename=\"" + response.FileName + "\"");
    out.set_header("Cache-Control", "no-store");
}

// The client's address: the connection's, or, on a connection from the proxy in front,
// the last one that proxy wrote into X-Forwarded-For. Anyone can write the header, so it
// is believed from that proxy only.
std::string PeerOf(const httplib::Request& in, const std::string& proxy) {
    if (!proxy.empty() && in.remote_addr == proxy && in.has_header("X-Forwarded-For")) {
        std::string forwarded = in.get_header_value("X-Forwarded-For");
        const auto comma = forwarded.rfind(',');
        if (comma != std::string::npos)
            forwarded = forwarded.substr(comma + 1);
        const auto first = forwarded.find_first_not_of(' ');
        const auto last = forwarded.find_last_not_of(' ');
        if (first != std::string::npos)
            return forwarded.substr(first, last - first + 1);
    }
    return in.remote_addr;
}

Request From(const httplib::Request& in, const std::string& proxy) {
    Request request;
    request.Authorization = in.get_header_value("Authorization");
    request.ZirksToken = in.get_header_value("X-Zirks-Token");
    request.ContentType = in.get_header_value("Content-Type");
    request.Body = in.body;
    request.Peer = PeerOf(in, proxy);
    for (const auto& [name, value] : in.params)
        request.Query.emplace(name, value);
    return request;
}

const char* StatusWords(int status) {
    switch (status) {
    case 400:
        return "the request cannot be read";
    case 404:
        return "nothing here";
    case 405:
        return "not with this method";
    case 413:
        return "the request is too large";
    case 414:
        return "the address is too long";
    case 431:
        return "the headers are too large";
    default:
        return "the board cannot answer this";
    }
}

} // namespace

struct HttpServer::Impl {
    Impl(Board& b, const ServeOptions& o) : TheBoard(b), Options(o) {}
    Board& TheBoard;
    ServeOptions Options;
    httplib::Server Server;
    std::atomic<int> Listening{-1};
};

HttpServer::HttpServer(Board& board, const ServeOptions& options)
    : impl_(std::make_unique<Impl>(board, options)) {
    httplib::Server& server = impl_->Server;
    const int threads = options.Threads;
    server.new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<std::size_t>(threads));
    };
    // Small answers go out at once instead of waiting for more to send with them.
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(board.Settings().MaxBody);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    server.set_keep_alive_timeout(5);
    server.set_keep_alive_max_count(10000);
    server.set_socket_options([this](int socket) {
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        impl_->Listening = socket;
    });
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"}});

    Board* b = &board;
    const std::string proxy = options.BehindProxy;
    const auto From = [proxy](const httplib::Request& in) { return board::From(in, proxy); };
    server.set_pre_routing_handler([b, proxy](const httplib::Request& in, httplib::Response& out) {
        if (const auto refused = b->Admit(PeerOf(in, proxy))) {
            Send(out, *refused);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& out) {
        if (out.body.empty() || out.get_header_value("Content-Type") != "application/json")
            Send(out, ErrorResponse(out.status == 500 ? 503 : out.status, StatusWords(out.status)));
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
            Send(out, ErrorResponse(503, "the board failed to answer; try again later"));
        });

    server.Post("/v1/players", [b, From](const httplib::Request& in, httplib::Response& out) {
        Send(out, b->AddPlayer(From(in)));
    });
    server.Post(R"(/v1/boards/([^/]+)/tokens)",
                [b, From](const httplib::Request& in, httplib::Response& out) {
                    Send(out, b->AddToken(From(in), in.matches[1]));
                });
    server.Post("/v1/games", [b, From](const httplib::Request& in, httplib::Response& out) {
        Send(out, b->Submit(From(in)));
    });
    server.Get(R"(/v1/games/([^/]+))", [b](const httplib::Request& in, httplib::Response& out) {
        Send(out, b->GameInfo(in.matches[1]));
    });
    server.Get(R"(/v1/games/([^/]+)/recording)",
               [b](const httplib::Request& in, httplib::Response& out) {
                   Send(out, b->Recording(in.matches[1]));
               });
    server.Get(R"(/v1/boards/([^/]+))",
               [b, From](const httplib::Request& in, httplib::Response& out) {
                   Send(out, b->Rows(From(in), in.matches[1]));
               });
    server.Get("/healthz",
               [b](const httplib::Request&, httplib::Response& out) { Send(out, b->Health()); });
    if (!options.Site.empty()) {
        if (!std::filesystem::is_directory(options.Site) ||
            !server.set_mount_point("/", options.Site))
            throw std::runtime_error("--site: " + options.Site + " is not a folder");
        server.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
        server.set_file_extension_and_mimetype_mapping("webmanifest", "application/manifest+json");
    }
}

HttpServer::~HttpServer() = default;

int HttpServer::Bind() {
    httplib::Server& server = impl_->Server;
    int port = impl_->Options.Port;
    if (port == 0) {
        port = server.bind_to_any_port(impl_->Options.Host);
        if (port < 0)
            throw std::runtime_error("cannot listen on " + impl_->Options.Host);
    } else if (!server.bind_to_port(impl_->Options.Host, port)) {
        throw std::runtime_error("cannot listen on " + impl_->Options.Host + ":" +
                                 std::to_string(port));
    }
    if (impl_->Listening >= 0)
        ::listen(impl_->Listening, ListenBacklog);
    return port;
}

void HttpServer::Run() {
    impl_->Server.listen_after_bind();
}

void HttpServer::Stop() {
    impl_->Server.stop();
}

} // namespace zirks::board
