/*
 * Serves the board over HTTP/1.1: it accepts connections, reads and checks requests, runs their
 * routes and writes the answers. Each Session handles one request at a time in a cycle from idle
 * wait to header, body, route and answer, with its callbacks on a strand of its own. Paths under
 * /v1/ and the health, readiness and metrics paths go to a WorkPool, whose jobs post the reply
 * back to that strand; other answers are made on the I/O thread. Core holds what sessions share,
 * and one mutex guards its connection lists. Bind comes before Run, which returns after Stop.
 */
#include "board/Server.h"

#include "board/Digest.h"
#include "board/HttpMetrics.h"
#include "board/Process.h"
#include "board/SiteFiles.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zirks::board {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;
using Clock = std::chrono::steady_clock;
using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;
// What goes out: the body is one kept elsewhere (the site's file in memory, shared by every
// connection that sends it) or the answer's own.
using OutResponse = http::response<http::span_body<const char>>;

// How many connections may wait to be accepted.
constexpr int ListenBacklog = 4096;
// The largest body of a request that sends JSON.
constexpr std::size_t LargestJson = 64 * 1024;
// After an answer that ends a connection, what the client still sends is read and dropped
// for a moment, so that the answer is not lost to a reset.
constexpr auto DrainTime = std::chrono::seconds(2);
constexpr std::size_t MostDrained = 256 * 1024;
constexpr std::size_t LoggedPath = 256;

const char* StatusWords(int status) {
    switch (status) {
    case 400:
        return "the request cannot be read";
    case 403:
        return "requests that change the board are taken from its own pages only";
    case 404:
        return "nothing here";
    case 405:
        return "not with this method";
    case 408:
        return "the request came too slowly";
    case 413:
        return "the request is too large";
    case 414:
        return "the address is too long";
    case 415:
        return "send the body as application/json";
    case 431:
        return "the headers are too large";
    default:
        return "the board cannot answer this";
    }
}

std::string_view View(beast::string_view text) {
    return {text.data(), text.size()};
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// %XX decoded (and '+' as a space in a query); nothing for a broken escape or a NUL.
std::optional<std::string> Decoded(std::string_view text, bool query) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits are checked before stoi, which would throw on letters such as "zz" and
            // would take a sign or a space as part of a number. In "%4" the index plus 2 reaches
            // the size, so the escape counts as broken.
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
                return std::nullopt;
            c = static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else if (query && c == '+') {
            c = ' ';
        }
        if (c == '\0')
            return std::nullopt;
        out.push_back(c);
    }
    return out;
}

// The connection's peer as text, an IPv4 address carried in IPv6 as IPv4.
std::string AddressText(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

// The share a connection counts against: its address, or for IPv6 its /64, which one
// client usually holds whole.
std::string ShareOf(const asio::ip::address& address, const std::string& text) {
    if (!address.is_v6() || address.to_v6().is_v4_mapped())
        return text;
    auto bytes = address.to_v6().to_bytes();
    // Clearing the last 8 of the 16 bytes leaves the network half, so addresses that differ only
    // in the lower half give the same share.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return asio::ip::make_address_v6(bytes).to_string() + "/64";
}

// A fixed number of threads that run the routes, with a bounded queue: a job that finds it
// full is not taken.
class WorkPool {
public:
    WorkPool(int threads, std::size_t most) : most_(most) {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { Work(); });
    }
    ~WorkPool() { Stop(); }

    // Takes the job or refuses it at once; it does not wait for room. False means the job will not
    // run, and the caller has to answer the client itself, as Session::Handle does with a 503.
    bool TryPost(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || jobs_.size() >= most_)
                return false;
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
        return true;
    }

    // Waits for the jobs running now; those still queued are dropped.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ && threads_.empty())
                return;
            stopping_ = true;
        }
        ready_.notify_all();
        // Must not be reached from a pool thread, which would be joining itself. The mutex is free
        // here, because the threads need it to wake and see stopping_.
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
        // Declared before the lock, so it is destroyed after the lock is released. A dropped job
        // may hold the last reference to a Session, whose destructor then runs here without this
        // mutex held.
        std::deque<std::function<void()>> dropped;
        std::lock_guard lock(mutex_);
        dropped.swap(jobs_);
    }

private:
    // Each thread's loop: sleep until there is a job or a stop, take the oldest job, run it. The
    // stop is looked at first, so queued jobs are left for Stop to drop. The job runs with the
    // mutex released. An exception leaving it would end the process; Session::Answered turns a
    // route's std::exception into a 503 before it gets here.
    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_)
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// What a route gives back to the connection that asked.
struct Reply {
    HttpResponse Message;
    // When set, the body sent in place of the message's own.
    std::shared_ptr<const std::string> Shared;
    // The route's pattern, for the log and the figures.
    std::string Route = "none";
    // The client's address as the proxy gave it.
    std::string Peer;
};

HttpResponse JsonMessage(const Response& response) {
    HttpResponse message;
    message.result(static_cast<unsigned>(response.Status));
    message.set(http::field::content_type, response.Type);
    // A board's rows may be kept a moment and checked again by their validator; every
    // other answer is not to be kept.
    message.set(http::field::cache_control,
                response.CacheControl.empty() ? "no-store" : response.CacheControl);
    if (!response.ETag.empty())
        message.set(http::field::etag, response.ETag);
    if (response.RetryAfter > 0)
        message.set(http::field::retry_after, std::to_string(response.RetryAfter));
    if (!response.FileName.empty())
        message.set(http::field::content_disposition,
                    "attachment; filename=\"" + response.FileName + "\"");
    message.body() = response.Body;
    return message;
}

HttpResponse ErrorMessage(int status) {
    return JsonMessage(ErrorResponse(status, StatusWords(status)));
}

class Session;

// Everything the connections share.
class Core {
public:
    // Builds the shared state before any connection exists. The pool's queue holds 16 jobs a
    // thread but at least 1024: 8 threads give 1024, 100 give 1600. Allowed origins are kept in
    // lower case without a final slash, the form FromAllowedOrigin brings a request's origin to.
    Core(Board& board, const ServeOptions& options)
        : TheBoard(board), Options(options), MetricsFrom(options.MetricsFrom),
          Pool(std::max(1, options.Threads),
               std::max<std::size_t>(1024, static_cast<std::size_t>(options.Threads) * 16)),
          Ioc(std::make_unique<asio::io_context>()) {
        if (!options.Site.empty())
            Site.emplace(options.Site);
        for (const std::string& origin : options.AllowOrigins) {
            std::string lower = Lower(origin);
            while (lower.ends_with('/'))
                lower.pop_back();
            AllowOrigins.push_back(lower);
        }
        const std::string bytes = RandomBytes(4);
        IdPrefix = Hex(bytes);
        // Each connection is a descriptor: past the process's limit accepting fails, so the
        // cap stays below it, with room for the store's files and the verifiers.
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
            // 128 descriptors are kept back. With a limit of 1024 there is room for 896, so a
            // MaxConnections of 10000 becomes 896 while one of 500 stays 500. The room counts as
            // at least 16, however small the limit.
            const auto room = static_cast<long long>(files.rlim_cur) - 128;
            Options.MaxConnections =
                static_cast<int>(std::clamp<long long>(room, 16, Options.MaxConnections));
        }
    }

    // The order matters. The pool goes first, since its jobs post to the io_context. The acceptor
    // and the timer must go before the io_context they belong to. Destroying the io_context then
    // destroys the handlers still waiting in it, and with them the last references to sessions,
    // whose destructors use the metrics, the mutex and the lists of this object.
    ~Core() {
        Pool.Stop();
        Acceptor.reset();
        AcceptPause.reset();
        Ioc.reset();
    }

    Reply Respond(const HttpRequest& request, const std::string& address);
    // Writes one line to standard error. The mutex keeps lines from several threads apart, and the
    // loop carries on after a partial write. When a write fails, the rest of the line is given up.
    void Log(const std::string& line) {
        const std::string whole = line + "\n";
        std::lock_guard lock(LogMutex);
        std::size_t done = 0;
        while (done < whole.size()) {
            const ssize_t wrote = ::write(2, whole.data() + done, whole.size() - done);
            if (wrote <= 0)
                return;
            done += static_cast<std::size_t>(wrote);
        }
    }
    // An id is this run's random prefix followed by a counter in hex, at least eight digits wide:
    // the first request ends in 00000001, the 256th in 00000100.
    std::string NextId() {
        char counter[24];
        std::snprintf(counter, sizeof counter, "%08llx",
                      static_cast<unsigned long long>(NextRequest++));
        return IdPrefix + counter;
    }

    void Accept();
    void Admit(tcp::socket socket);
    void CloseAll();

    // Kept-alive connections with no request in hand, the longest idle first.
    void BecameIdle(const std::shared_ptr<Session>& session);
    void NotIdle(Session& session);
    void Forget(Session& session);

    Board& TheBoard;
    ServeOptions Options;
    AddressRanges MetricsFrom;
    std::vector<std::string> AllowOrigins;
    std::optional<SiteFiles> Site;
    HttpMetrics Metrics;
    WorkPool Pool;
    std::atomic<bool> Stopping{false};
    std::mutex LogMutex;
    std::string IdPrefix;
    std::atomic<std::uint64_t> NextRequest{1};

    // Guards PerAddress, Idle and All, and in each session InIdle and IdleAt. It is not recursive,
    // and ~Session takes it, so the last reference to a session must not be dropped while it is
    // held.
    std::mutex ConnectionsMutex;
    std::unordered_map<std::string, int> PerAddress;
    // New entries go to the back, so the front is the one to close when room is needed. The raw
    // pointer reaches InIdle even when the weak one can no longer be locked.
    std::list<std::pair<Session*, std::weak_ptr<Session>>> Idle;
    // Lets CloseAll reach the sessions without keeping them alive. The key is the raw pointer
    // because a destructor can no longer lock its own weak pointer.
    std::unordered_map<Session*, std::weak_ptr<Session>> All;

    std::unique_ptr<asio::io_context> Ioc;
    std::unique_ptr<tcp::acceptor> Acceptor;
    std::unique_ptr<asio::steady_timer> AcceptPause;

private:
    Reply Routed(const HttpRequest& request, const std::string& peer, Reply& reply);
    std::optional<Reply> FromSite(const HttpRequest& request, const std::string& path);
    bool FromAllowedOrigin(const HttpRequest& request) const;
};

// One connection: read a request (its header, then its body, each by a deadline), run its
// route on the pool, write the answer, and wait idle for the next one.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Core& core, tcp::socket socket, std::string address, std::string share)
        : core_(core), stream_(std::move(socket)), address_(std::move(address)),
          share_(std::move(share)) {}

    ~Session() {
        core_.Metrics.Open--;
        core_.Forget(*this);
        if (!share_.empty()) {
            std::lock_guard lock(core_.ConnectionsMutex);
            const auto found = core_.PerAddress.find(share_);
            if (found != core_.PerAddress.end() && --found->second <= 0)
                core_.PerAddress.erase(found);
        }
    }

    void Start() { WaitIdle(std::chrono::seconds(core_.Options.HeaderSeconds)); }

    // From any thread: the connection ends now.
    void Close() {
        asio::post(stream_.get_executor(), [self = shared_from_this()] {
            ErrorCode ignored;
            self->stream_.socket().close(ignored);
        });
    }
    // Closes on the calling thread. This is right only while no I/O thread runs, as in CloseAll,
    // which HttpServer::Run calls after joining them.
    void CloseNow() {
        ErrorCode ignored;
        stream_.socket().close(ignored);
    }

    // Under the core's ConnectionsMutex.
    bool InIdle = false;
    std::list<std::pair<Session*, std::weak_ptr<Session>>>::iterator IdleAt;

private:
    // Waits for the first bytes of a request. The session is in the idle list only during this
    // wait, so only then can Admit pick it to make room. A wait that fails or runs out ends the
    // connection without an answer. A session lives through the pointer its pending handler holds:
    // returning without starting an operation ends it.
    void WaitIdle(std::chrono::seconds within) {
        if (core_.Stopping)
            return;
        // The client sent its next request before the last answer was written: those bytes are
        // already here, and waiting on the socket for more could wait for nothing.
        if (buffer_.size() > 0)
            return ReadHeader();
        buffer_.shrink_to_fit();
        core_.BecameIdle(shared_from_this());
        stream_.expires_after(within);
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](ErrorCode error, std::size_t got) {
                                    // Done before the error is looked at: a session with a request
                                    // in hand, or about to end, must not be picked as idle.
                                    self->core_.NotIdle(*self);
                                    if (error)
                                        return;
                                    self->buffer_.commit(got);
                                    self->core_.Metrics.BytesIn += static_cast<std::int64_t>(got);
                                    self->ReadHeader();
                                });
    }

    void ReadHeader() {
        if (core_.Stopping)
            return;
        started_ = Clock::now();
        id_ = core_.NextId();
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(core_.Options.HeaderBytes));
        // The parser compares Content-Length with this limit while it reads the header, when the
        // route is not known yet. The larger of the two limits is set here, and OnHeader narrows
        // it once the target can be read.
        parser_->body_limit(
            std::max<std::uint64_t>(core_.TheBoard.Settings().MaxBody, LargestJson));
        stream_.expires_after(std::chrono::seconds(core_.Options.HeaderSeconds));
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](ErrorCode error, std::size_t) { self->OnHeader(error); });
    }

    // The status for a request that cannot be read, 0 for a connection that just ended.
    static int StatusFor(const ErrorCode& error) {
        if (error == beast::error::timeout)
            return 408;
        if (error == http::error::header_limit || error == http::error::buffer_overflow)
            return 431;
        if (error == http::error::body_limit)
            return 413;
        // The category comparison picks out the HTTP parser's own errors. A stream that ended,
        // between messages or partway through one, is left out: it gets 0, and so no answer.
        if (error.category() == http::make_error_code(http::error::bad_method).category() &&
            error != http::error::end_of_stream && error != http::error::partial_message)
            return 400;
        return 0;
    }

    // Whatever the parser let through that a proxy in front might read otherwise: the
    // length twice, a length beside chunks, a coding other than chunked, a control
    // character, too many fields.
    int Refusal() const {
        const auto& header = parser_->get();
        int fields = 0;
        int lengths = 0;
        for (const auto& field : header) {
            ++fields;
            for (const char c : field.value())
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                    return 400;
            if (field.name() == http::field::content_length) {
                ++lengths;
                if (field.value().find(',') != std::string_view::npos)
                    return 400;
            }
        }
        if (fields > core_.Options.HeaderFields)
            return 431;
        const auto coding = header.find(http::field::transfer_encoding);
        if (lengths > 1 || (coding != header.end() && lengths > 0))
            return 400;
        if (coding != header.end() && Lower(Trimmed(View(coding->value()))) != "chunked")
            return 400;
        // Only a target that starts with a slash is taken, such as "/v1/games?x=1". Later code
        // relies on it: PathParts starts after the first character without looking at it.
        if (header.target().empty() || header.target().front() != '/')
            return 400;
        return 0;
    }

    std::size_t BodyLimit() const {
        const auto& header = parser_->get();
        const std::string_view target = View(header.target());
        if (header.method() == http::verb::post &&
            target.substr(0, target.find('?')) == "/v1/games")
            return core_.TheBoard.Settings().MaxBody;
        return LargestJson;
    }

    void OnHeader(ErrorCode error) {
        if (error) {
            if (const int status = StatusFor(error))
                return Refuse(status);
            return;
        }
        if (const int status = Refusal())
            return Refuse(status);
        const std::size_t limit = BodyLimit();
        const auto length = parser_->content_length();
        // A declared length is refused before the rest of the body is read. A chunked body
        // declares none, so for it the limit set below is what stops the reading.
        if (length && *length > limit)
            return Refuse(413);
        parser_->body_limit(limit);
        const auto& header = parser_->get();
        const auto expect = header.find(http::field::expect);
        // The client holds its body back until it is told to go on, so it is told only now, after
        // the size and headers have passed. Reading starts once those bytes are written, and only
        // if that worked. A request without a body skips this.
        if (expect != header.end() && Lower(Trimmed(View(expect->value()))) == "100-continue" &&
            !parser_->is_done()) {
            stream_.expires_after(std::chrono::seconds(core_.Options.WriteSeconds));
            static constexpr std::string_view Continue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(stream_, asio::buffer(Continue.data(), Continue.size()),
                              [self = shared_from_this()](ErrorCode failed, std::size_t) {
                                  if (!failed)
                                      self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        if (parser_->is_done())
            return Handle();
        stream_.expires_after(std::chrono::seconds(core_.Options.BodySeconds));
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](ErrorCode error, std::size_t got) {
                             self->core_.Metrics.BytesIn += static_cast<std::int64_t>(got);
                             if (error) {
                                 if (const int status = StatusFor(error))
                                     return self->Refuse(status);
                                 return;
                             }
                             self->Handle();
                         });
    }

    void Handle() {
        stream_.expires_never();
        auto request = std::make_shared<HttpRequest>(parser_->release());
        parser_.reset();
        method_ = std::string(View(request->method_string()));
        const std::string_view target = View(request->target());
        path_ = std::string(target.substr(0, std::min(target.find('?'), LoggedPath)));
        keepAlive_ = request->keep_alive();
        head_ = request->method() == http::verb::head;
        // The routes of the API may wait on the store: they run on the pool. The site (kept
        // in memory once read) and answers about nothing there are given here at once.
        const std::string_view path = target.substr(0, target.find('?'));
        if (!path.starts_with("/v1/") && path != "/healthz" && path != "/readyz" &&
            path != "/metrics")
            return Send(Answered(*request), false);
        auto self = shared_from_this();
        const bool taken = core_.Pool.TryPost([self, request] {
            // Runs on a pool thread and touches neither the stream nor the session's changing
            // fields: Answered reads only core_ and address_. The reply is posted to the stream's
            // strand, where Send may use them.
            auto reply = std::make_shared<Reply>(self->Answered(*request));
            asio::post(self->stream_.get_executor(),
                       [self, reply] { self->Send(std::move(*reply), false); });
        });
        if (!taken) {
            Reply busy;
            busy.Message =
                JsonMessage(ErrorResponse(503, "the board cannot take this now; try again later"));
            busy.Message.set(http::field::retry_after, "1");
            busy.Peer = address_;
            Send(std::move(busy), false);
        }
    }

    Reply Answered(const HttpRequest& request) {
        try {
            return core_.Respond(request, address_);
        } catch (const std::exception&) {
            Reply reply;
            reply.Message =
                JsonMessage(ErrorResponse(503, "the board failed to answer; try again later"));
            reply.Peer = address_;
            return reply;
        }
    }

    // An answer to a request that could not be read, and the connection ends.
    void Refuse(int status) {
        if (core_.Stopping)
            return;
        const auto& header = parser_ ? &parser_->get() : nullptr;
        if (header && method_.empty() && parser_->is_header_done()) {
            method_ = std::string(View(header->method_string()));
            const std::string_view target = View(header->target());
            path_ = std::string(target.substr(0, std::min(target.find('?'), LoggedPath)));
        }
        parser_.reset();
        Reply reply;
        reply.Message = ErrorMessage(status);
        reply.Peer = address_;
        keepAlive_ = false;
        Send(std::move(reply), true);
    }

    // Puts on every answer the headers they have in common and starts the write. `refused` ends
    // the connection after the answer, because what follows an unreadable request in the stream
    // cannot be told apart from its remains. The session's fields, not the local reply, hold what
    // the write reads until Written clears them.
    void Send(Reply reply, bool refused) {
        if (core_.Stopping)
            return;
        body_ = reply.Shared ? std::move(reply.Shared)
                             : std::make_shared<const std::string>(std::move(reply.Message.body()));
        // The body was taken out above, before the header is moved. The answer holds only a view
        // of body_, so body_ has to last until the write is done.
        answer_.emplace(std::move(reply.Message.base()));
        answer_->body() = {body_->data(), body_->size()};
        route_ = std::move(reply.Route);
        peer_ = reply.Peer.empty() ? address_ : std::move(reply.Peer);
        OutResponse& message = *answer_;
        message.version(11);
        message.set(http::field::server, "zirks-board");
        message.set("X-Content-Type-Options", "nosniff");
        message.set("X-Frame-Options", "DENY");
        message.set("Referrer-Policy", "no-referrer");
        if (message.find("Content-Security-Policy") == message.end())
            message.set("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'");
        message.set("X-Request-Id", id_);
        const bool close = refused || !keepAlive_ || core_.Stopping;
        message.keep_alive(!close);
        const std::size_t size = message.body().size();
        message.prepare_payload();
        // HEAD gets the headers GET would, with no body: a body of 500 bytes leaves Content-Length
        // at 500 though none of it is sent.
        if (head_) {
            message.body() = {};
            if (message.result() != http::status::not_modified)
                message.content_length(size);
        }
        stream_.expires_after(std::chrono::seconds(core_.Options.WriteSeconds));
        http::async_write(stream_, message,
                          [self = shared_from_this(), close](ErrorCode error, std::size_t sent) {
                              self->Written(error, sent, close);
                          });
    }

    void Written(ErrorCode error, std::size_t sent, bool close) {
        core_.Metrics.BytesOut += static_cast<std::int64_t>(sent);
        const int status = static_cast<int>(answer_->result_int());
        const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
        core_.Metrics.Answered(route_, status, seconds);
        if (core_.Options.AccessLog) {
            // Times are rounded to the microsecond and given in milliseconds: 0.0123456 seconds
            // becomes 12346 and then 12.346. The path has no query, since it was cut at the '?'.
            const nlohmann::json line = {{"time", UtcNowText()},
                                         {"id", id_},
                                         {"method", method_.empty() ? "-" : method_},
                                         {"route", route_},
                                         {"path", path_},
                                         {"status", status},
                                         {"bytes", sent},
                                         {"ms", std::round(seconds * 1e6) / 1e3},
                                         {"peer", peer_}};
            // A path may hold bytes that are not UTF-8, on which dump would throw by default;
            // replacing them keeps the line. Escaping by dump also keeps each entry on one line.
            core_.Log(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        }
        answer_.reset();
        body_.reset();
        method_.clear();
        path_.clear();
        head_ = false;
        if (error || core_.Stopping)
            return;
        if (close)
            return Drain();
        WaitIdle(std::chrono::seconds(core_.Options.IdleSeconds));
    }

    // Closes only the sending side, so the client sees the end of the answer while its own data is
    // still taken in. Closing with unread data waiting makes TCP send a reset, which can destroy
    // the answer on its way.
    void Drain() {
        ErrorCode ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        buffer_.clear();
        buffer_.shrink_to_fit();
        scratch_.resize(4096);
        stream_.expires_after(DrainTime);
        DrainSome();
    }

    // Reads up to 4096 bytes a turn and stops after 256 KiB, an error or the deadline. When no new
    // read is started, the last reference goes and the socket closes with the session.
    void DrainSome() {
        if (drained_ >= MostDrained || core_.Stopping)
            return;
        stream_.async_read_some(asio::buffer(scratch_),
                                [self = shared_from_this()](ErrorCode error, std::size_t got) {
                                    self->drained_ += got;
                                    if (!error)
                                        self->DrainSome();
                                });
    }

    Core& core_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<OutResponse> answer_;
    std::shared_ptr<const std::string> body_;
    const std::string address_;
    // What it counts against for the connections of one address; empty: nothing.
    const std::string share_;
    Clock::time_point started_ = Clock::now();
    std::string id_;
    std::string method_;
    std::string path_;
    std::string route_;
    std::string peer_;
    bool keepAlive_ = false;
    bool head_ = false;
    std::size_t drained_ = 0;
    std::vector<char> scratch_;
};

void Core::BecameIdle(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(ConnectionsMutex);
    if (session->InIdle)
        return;
    session->IdleAt = Idle.insert(Idle.end(), {session.get(), session});
    session->InIdle = true;
}

void Core::NotIdle(Session& session) {
    std::lock_guard lock(ConnectionsMutex);
    if (session.InIdle) {
        Idle.erase(session.IdleAt);
        session.InIdle = false;
    }
}

void Core::Forget(Session& session) {
    std::lock_guard lock(ConnectionsMutex);
    if (session.InIdle) {
        Idle.erase(session.IdleAt);
        session.InIdle = false;
    }
    All.erase(&session);
}

void Core::Accept() {
    // One accept waits at a time, and the next starts after Admit returns, so Admit does not run
    // twice at once. Each socket gets a strand of its own, which keeps one connection's handlers
    // from overlapping on the several I/O threads.
    Acceptor->async_accept(asio::make_strand(*Ioc), [this](ErrorCode error, tcp::socket socket) {
        if (Stopping || error == asio::error::operation_aborted)
            return;
        if (error) {
            // Out of descriptors, say: a moment for connections to end, then on.
            AcceptPause->expires_after(std::chrono::milliseconds(50));
            AcceptPause->async_wait([this](ErrorCode failed) {
                if (!failed)
                    Accept();
            });
            return;
        }
        Admit(std::move(socket));
        Accept();
    });
}

// A refusal written at once, as far as the socket takes it without waiting.
void Turn(tcp::socket& socket, int status, const std::string& why) {
    const std::string body = nlohmann::json{{"error", why}}.dump();
    const std::string text =
        "HTTP/1.1 " + std::to_string(status) +
        (status == 429 ? " Too Many Requests" : " Service Unavailable") +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nRetry-After: 1\r\nConnection: close\r\n\r\n" + body;
    ErrorCode ignored;
    // Admit calls this with ConnectionsMutex held, so the write must not wait for a slow client.
    // Whatever does not fit in the socket's buffer is lost, and errors are ignored, as the
    // connection is closed either way.
    socket.non_blocking(true, ignored);
    socket.write_some(asio::buffer(text), ignored);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

// Decides whether a new connection is kept. One past its address's share gets a 429. At
// MaxConnections the longest idle connection is closed to make room, and only when none is idle
// does the new one get a 503. A connection that is kept is counted before its Session exists,
// since the Session's destructor takes the counts back.
void Core::Admit(tcp::socket socket) {
    ErrorCode error;
    const auto peer = socket.remote_endpoint(error);
    if (error)
        return;
    socket.set_option(tcp::no_delay(true), error);
    const std::string address = AddressText(peer.address());
    const std::string share =
        address == Options.BehindProxy ? std::string() : ShareOf(peer.address(), address);
    // Declared outside the block so that its reference is dropped after the lock: if it is the
    // last one, the destructor takes the same mutex.
    std::shared_ptr<Session> oldest;
    {
        std::lock_guard lock(ConnectionsMutex);
        const auto held = share.empty() ? PerAddress.end() : PerAddress.find(share);
        if (held != PerAddress.end() && held->second >= Options.ConnectionsPerAddress) {
            Metrics.RefusedAddress++;
            Turn(socket, 429, "too many connections from this address");
            return;
        }
        if (Metrics.Open >= Options.MaxConnections) {
            // A session on its way out is still whole while it waits for this lock.
            while (!Idle.empty() && !oldest) {
                // Clearing the flag goes with the pop below, so NotIdle and Forget will not erase
                // an entry that is gone. A session that cannot be locked is already ending, so the
                // next one is tried.
                Idle.front().first->InIdle = false;
                oldest = Idle.front().second.lock();
                Idle.pop_front();
            }
            if (!oldest) {
                Metrics.RefusedFull++;
                Turn(socket, 503, "the board has too many connections; try again later");
                return;
            }
            Metrics.ClosedIdle++;
        }
        if (!share.empty())
            ++PerAddress[share];
    }
    if (oldest)
        oldest->Close();
    Metrics.Accepted++;
    Metrics.Open++;
    auto session = std::make_shared<Session>(*this, std::move(socket), address, share);
    {
        std::lock_guard lock(ConnectionsMutex);
        All.emplace(session.get(), session);
    }
    session->Start();
}

void Core::CloseAll() {
    ErrorCode ignored;
    if (Acceptor)
        Acceptor->close(ignored);
    if (AcceptPause)
        AcceptPause->cancel();
    // Strong references are gathered under the lock and used after it. They live until this
    // function ends, past the lock, so no session's destructor can run while the mutex is held.
    std::vector<std::shared_ptr<Session>> open;
    {
        std::lock_guard lock(ConnectionsMutex);
        for (const auto& [key, session] : All)
            if (auto alive = session.lock())
                open.push_back(std::move(alive));
    }
    for (const auto& session : open)
        session->CloseNow();
}

// The client's address: the connection's, or, on a connection from the proxy in front,
// the last one that proxy wrote into X-Forwarded-For. Anyone can write the header, so it
// is believed from that proxy only.
std::string PeerOf(const HttpRequest& in, const std::string& address, const std::string& proxy) {
    if (proxy.empty() || address != proxy)
        return address;
    std::string_view forwarded;
    // A later field replaces an earlier one, and then what follows the last comma is taken: "a, b"
    // in one field and "c, d" in the next give "d". Earlier entries can come from the client
    // itself.
    for (const auto& field : in)
        if (beast::iequals(field.name_string(), "X-Forwarded-For"))
            forwarded = View(field.value());
    const auto comma = forwarded.rfind(',');
    if (comma != std::string_view::npos)
        forwarded = forwarded.substr(comma + 1);
    forwarded = Trimmed(forwarded);
    return forwarded.empty() ? address : std::string(forwarded);
}

bool Core::FromAllowedOrigin(const HttpRequest& request) const {
    const auto origin = request.find(http::field::origin);
    // Browsers send Origin with a POST from another site; programs that are not browsers usually
    // send none and are let through.
    if (origin == request.end())
        return true;
    std::string said = Lower(Trimmed(View(origin->value())));
    while (said.ends_with('/'))
        said.pop_back();
    const auto host = request.find(http::field::host);
    if (host != request.end()) {
        const std::string own = Lower(Trimmed(View(host->value())));
        if (!own.empty() && (said == "http://" + own || said == "https://" + own))
            return true;
    }
    return std::find(AllowOrigins.begin(), AllowOrigins.end(), said) != AllowOrigins.end();
}

std::optional<Reply> Core::FromSite(const HttpRequest& request, const std::string& path) {
    if (!Site)
        return std::nullopt;
    const auto file = Site->Find(path);
    if (!file)
        return std::nullopt;
    Reply reply;
    reply.Route = "site";
    HttpResponse& message = reply.Message;
    const auto accepted = request.find(http::field::accept_encoding);
    const bool gzip =
        !file->Gzipped.empty() && accepted != request.end() && AcceptsGzip(View(accepted->value()));
    // Each form has an ETag of its own, picked before the comparison with If-None-Match, so a
    // cached plain copy is not confirmed by the tag of the packed one.
    const std::string& etag = gzip ? file->GzippedETag : file->ETag;
    message.set(http::field::content_type, file->Type);
    message.set(http::field::etag, etag);
    message.set(http::field::cache_control, "no-cache");
    message.set("Content-Security-Policy", file->Policy);
    if (!file->Gzipped.empty())
        message.set(http::field::vary, "Accept-Encoding");
    const auto match = request.find(http::field::if_none_match);
    if (match != request.end() && NoneMatch(View(match->value()), etag)) {
        message.result(http::status::not_modified);
        return reply;
    }
    if (gzip)
        message.set(http::field::content_encoding, "gzip");
    // Points at one string inside the file but shares ownership of the whole file, so the bytes
    // stay valid while a slow client receives them, and nothing is copied.
    reply.Shared = std::shared_ptr<const std::string>(file, gzip ? &file->Gzipped : &file->Bytes);
    return reply;
}

Reply Core::Respond(const HttpRequest& request, const std::string& address) {
    Reply reply;
    reply.Peer = PeerOf(request, address, Options.BehindProxy);
    return Routed(request, reply.Peer, reply);
}

// The path's parts, each decoded (an encoded '/' stays within its part); nothing for a bad
// escape.
std::optional<std::vector<std::string>> PathParts(std::string_view rawPath) {
    std::vector<std::string> parts;
    // Starts after the leading '/'. The condition is <= so that a final slash gives an empty last
    // part: "/v1/games/" becomes "v1", "games" and "", which RouteOf matches to nothing.
    for (std::size_t at = 1; at <= rawPath.size();) {
        std::size_t end = rawPath.find('/', at);
        if (end == std::string_view::npos)
            end = rawPath.size();
        auto part = Decoded(rawPath.substr(at, end - at), false);
        if (!part)
            return std::nullopt;
        parts.push_back(std::move(*part));
        at = end + 1;
    }
    return parts;
}

enum class Route { None, Players, Tokens, Submit, Game, Recording, Rows, Health, Ready, Figures };

struct Routing {
    Route What = Route::None;
    // Asked with POST (else GET or HEAD).
    bool Post = false;
    // The route's pattern, for the log and the figures.
    const char* Name = "none";
};

Routing RouteOf(const std::vector<std::string>& parts) {
    // "*" stands for any one part that is not empty; other names must match exactly, in upper and
    // lower case too. No path fits two of the patterns below, so their order does not matter.
    const auto is = [&](std::initializer_list<const char*> names) {
        if (parts.size() != names.size())
            return false;
        std::size_t i = 0;
        for (const char* name : names) {
            if (*name != '*' && parts[i] != name)
                return false;
            if (*name == '*' && parts[i].empty())
                return false;
            ++i;
        }
        return true;
    };
    if (is({"v1", "players"}))
        return {Route::Players, true, "/v1/players"};
    if (is({"v1", "boards", "*", "tokens"}))
        return {Route::Tokens, true, "/v1/boards/{board}/tokens"};
    if (is({"v1", "games"}))
        return {Route::Submit, true, "/v1/games"};
    if (is({"v1", "games", "*"}))
        return {Route::Game, false, "/v1/games/{game}"};
    if (is({"v1", "games", "*", "recording"}))
        return {Route::Recording, false, "/v1/games/{game}/recording"};
    if (is({"v1", "boards", "*"}))
        return {Route::Rows, false, "/v1/boards/{board}"};
    if (is({"healthz"}))
        return {Route::Health, false, "/healthz"};
    if (is({"readyz"}))
        return {Route::Ready, false, "/readyz"};
    if (is({"metrics"}))
        return {Route::Figures, false, "/metrics"};
    return {};
}

// The query's pairs, decoded, into `into`; false for a bad escape.
bool ReadQuery(std::string_view query, std::map<std::string, std::string>& into) {
    // Split at '&' and '=' before decoding, so "%26" and "%3D" stay part of a name or value. The
    // first '=' divides a pair: "a=b=c" gives "a" the value "b=c", and "a" alone gives it an empty
    // one.
    for (std::size_t at = 0; at < query.size();) {
        std::size_t end = query.find('&', at);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view pair = query.substr(at, end - at);
        at = end + 1;
        const auto equals = pair.find('=');
        auto name = Decoded(pair.substr(0, equals), true);
        auto value = Decoded(
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
        if (!name || !value)
            return false;
        // emplace leaves an existing entry alone, so of "a=1&a=2" the first value, 1, is kept.
        into.emplace(std::move(*name), std::move(*value));
    }
    return true;
}

// The request's headers the routes read.
void ReadHeaders(const HttpRequest& request, Request& in) {
    if (const auto authorization = request.find(http::field::authorization);
        authorization != request.end())
        in.Authorization = std::string(View(authorization->value()));
    if (const auto token = request.find("X-Zirks-Token"); token != request.end())
        in.ZirksToken = std::string(View(token->value()));
    if (const auto match = request.find(http::field::if_none_match); match != request.end())
        in.IfNoneMatch = std::string(View(match->value()));
}

// parts[2] is there for the four routes that read it, because RouteOf gives those only for paths
// of three or four parts. None and Figures are answered by Routed before this is called.
Response Answer(Board& board, Route route, const Request& in,
                const std::vector<std::string>& parts) {
    switch (route) {
    case Route::Players:
        return board.AddPlayer(in);
    case Route::Tokens:
        return board.AddToken(in, parts[2]);
    case Route::Submit:
        return board.Submit(in);
    case Route::Game:
        return board.GameInfo(parts[2]);
    case Route::Recording:
        return board.Recording(parts[2]);
    case Route::Rows:
        return board.Rows(in, parts[2]);
    case Route::Health:
        return board.Health();
    case Route::Ready:
        return board.Ready();
    case Route::None:
    case Route::Figures:
        break;
    }
    return ErrorResponse(404, StatusWords(404));
}

// Works through the checks in order, each of which can end the request: path, metrics, the board's
// own admission, unknown paths and site files, method, origin, body type and query. What is left
// goes to the board through Answer. The reply is filled in along the way, so the log has the
// route's name even for a refusal that comes after the match.
Reply Core::Routed(const HttpRequest& request, const std::string& peer, Reply& reply) {
    const std::string_view target = View(request.target());
    const auto question = target.find('?');
    const std::string_view rawPath = target.substr(0, question);
    const auto parts = PathParts(rawPath);
    const auto whole = Decoded(rawPath, false);
    if (!parts || !whole) {
        reply.Message = ErrorMessage(400);
        return reply;
    }
    const Routing route = RouteOf(*parts);
    reply.Route = route.Name;
    const http::verb method = request.method();
    const bool reading = method == http::verb::get || method == http::verb::head;

    if (route.What == Route::Figures) {
        if (!reading || !MetricsFrom.Holds(peer)) {
            reply.Message = ErrorMessage(404);
            return reply;
        }
        std::string text = Metrics.Text();
        if (Options.ExtraMetrics)
            text += Options.ExtraMetrics();
        reply.Message.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
        reply.Message.set(http::field::cache_control, "no-store");
        reply.Message.body() = std::move(text);
        return reply;
    }

    if (const auto refused = TheBoard.Admit(peer)) {
        reply.Message = JsonMessage(*refused);
        return reply;
    }
    if (route.What == Route::None) {
        if (reading) {
            if (auto file = FromSite(request, *whole)) {
                file->Peer = reply.Peer;
                return std::move(*file);
            }
        }
        reply.Message = ErrorMessage(404);
        return reply;
    }
    if (route.Post ? method != http::verb::post : !reading) {
        reply.Message = ErrorMessage(405);
        reply.Message.set(http::field::allow, route.Post ? "POST" : "GET, HEAD");
        return reply;
    }
    Request in;
    if (route.Post) {
        if (!FromAllowedOrigin(request)) {
            reply.Message = ErrorMessage(403);
            return reply;
        }
        const auto type = request.find(http::field::content_type);
        in.ContentType = type == request.end() ? std::string() : std::string(View(type->value()));
        const std::string media =
            Lower(Trimmed(in.ContentType.substr(0, in.ContentType.find(';'))));
        // A page of another site may send a form or text/plain without asking first; JSON
        // it may not, so only JSON is taken where JSON is meant.
        if ((route.What == Route::Players || route.What == Route::Tokens) &&
            !request.body().empty() && media != "application/json") {
            reply.Message = ErrorMessage(415);
            return reply;
        }
        in.Body = request.body();
    }
    ReadHeaders(request, in);
    in.Peer = peer;
    if (question != std::string_view::npos && !ReadQuery(target.substr(question + 1), in.Query)) {
        reply.Message = ErrorMessage(400);
        return reply;
    }
    reply.Message = JsonMessage(Answer(TheBoard, route.What, in, *parts));
    return reply;
}

} // namespace

struct HttpServer::Impl : Core {
    using Core::Core;
};

HttpServer::HttpServer(Board& board, const ServeOptions& options)
    : impl_(std::make_unique<Impl>(board, options)) {}

HttpServer::~HttpServer() = default;

// Opens the listening socket and returns its port, which for a configured port of 0 is the one the
// system chose. Throws when the host is not a numeric address or the port cannot be had. Nothing
// is accepted before Run, though the system already queues connections.
int HttpServer::Bind() {
    Core& core = *impl_;
    ErrorCode error;
    const auto address = asio::ip::make_address(core.Options.Host, error);
    if (error)
        throw std::runtime_error("cannot listen on " + core.Options.Host + ": not an address");
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(core.Options.Port));
    const std::string where = core.Options.Host + ":" + std::to_string(core.Options.Port);
    auto acceptor = std::make_unique<tcp::acceptor>(*core.Ioc);
    // Each step runs only if the ones before it worked, so the message names the first failure.
    // reuse_address lets a restarted server bind while old connections still linger.
    acceptor->open(endpoint.protocol(), error);
    if (!error)
        acceptor->set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor->bind(endpoint, error);
    if (!error)
        acceptor->listen(ListenBacklog, error);
    if (error)
        throw std::runtime_error("cannot listen on " + where + " (" + error.message() + ")");
    core.Acceptor = std::move(acceptor);
    core.AcceptPause = std::make_unique<asio::steady_timer>(*core.Ioc);
    return core.Acceptor->local_endpoint().port();
}

// Blocks until Stop is called, with the calling thread as one of the I/O threads. Then the order
// counts: pool jobs use sessions and post to their strands, so the pool ends first, and sockets
// are closed only when no other thread can touch them.
void HttpServer::Run() {
    Core& core = *impl_;
    if (!core.Acceptor)
        throw std::runtime_error("the board's server runs once bound");
    core.Accept();
    int threads = core.Options.IoThreads;
    // Without a setting, a quarter of the hardware threads, between 2 and 4: 8 give 2, 12 give 3,
    // 64 give 4, and an unknown count, reported as 0, gives 2.
    if (threads <= 0)
        threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 4, 2u, 4u));
    std::vector<std::thread> others;
    for (int i = 1; i < threads; ++i)
        others.emplace_back([&core] { core.Ioc->run(); });
    core.Ioc->run();
    for (std::thread& thread : others)
        thread.join();
    // The routes running finish; then every connection is closed and what was waiting on
    // them is told so.
    core.Pool.Stop();
    core.CloseAll();
    // A stopped io_context runs nothing until it is restarted. The cancelled operations then
    // report their errors, and their handlers let go of the sessions. Replies posted late are
    // dropped by Send. The wait ends after about 5 seconds at most.
    core.Ioc->restart();
    core.Ioc->run_for(std::chrono::seconds(5));
}

// The flag is set before the I/O threads are stopped, so handlers that still run start nothing
// new. It does not wait: Run does the cleaning up and returns when it is done.
void HttpServer::Stop() {
    impl_->Stopping = true;
    impl_->Ioc->stop();
}

} // namespace zirks::board
