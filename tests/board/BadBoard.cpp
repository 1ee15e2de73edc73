/*
 * Accepts connections on a loopback port and spoils the answer to each in the chosen manner. The
 * port is known before the accepting thread starts, so Url works once the constructor returns.
 * That thread gives each connection a thread of its own, which reads the head, misbehaves and
 * closes the socket. They all watch stopping_, and Stop also shuts the sockets down to wake
 * threads blocked in recv or send.
 */
#include "BadBoard.h"

#include <chrono>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zirks::board::testing {

BadBoard::BadBoard(Manner manner) : manner_(manner) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is still 0 here, so bind lets the kernel pick a free one and getsockname reads it
    // back.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("the bad board cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    serving_ = std::thread([this] { Serve(); });
}

BadBoard::~BadBoard() {
    Stop();
    // The accepting thread goes first: it alone adds to answering_, which must not grow during the
    // loop below.
    serving_.join();
    for (std::thread& thread : answering_)
        thread.join();
    ::close(listener_);
}

void BadBoard::Stop() {
    // Set before the lock is taken: a socket listed too late for the loop belongs to a thread that
    // will find stopping_ true.
    stopping_ = true;
    const std::lock_guard lock(mutex_);
    for (const int socket : sockets_)
        ::shutdown(socket, SHUT_RDWR);
}

void BadBoard::Serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // Wakes every 50 ms at the latest, so that Stop is noticed with no connection coming.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        ++connections_;
        const std::lock_guard lock(mutex_);
        sockets_.push_back(socket);
        answering_.emplace_back([this, socket] {
            Answer(socket);
            ::close(socket);
        });
    }
}

bool BadBoard::Write(int socket, const std::string& bytes) {
    if (stopping_)
        return false;
    // MSG_NOSIGNAL turns a client's hanging up into a failed send; SIGPIPE would end the test's
    // process.
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0)
        written_ += sent;
    return sent == static_cast<ssize_t>(bytes.size());
}

void BadBoard::Answer(int socket) {
    // The request's head, whatever follows it.
    std::string head;
    char byte = 0;
    while (!stopping_ && head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 &&
           ::recv(socket, &byte, 1, 0) == 1)
        head += byte;
    const auto tenth = std::chrono::milliseconds(100);
    switch (manner_) {
    case Manner::Trickles:
        // A head that would end at last, were it not so slow.
        for (const char c : std::string("HTTP/1.1 200 OK\r\nX-Slow: ")) {
            if (!Write(socket, std::string(1, c)))
                return;
            std::this_thread::sleep_for(tenth);
        }
        while (Write(socket, "a"))
            std::this_thread::sleep_for(tenth);
        break;
    case Manner::Endless: {
        if (!Write(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n"))
            break;
        // The size is in hex: 1000 is the 4096 spaces, so a chunk takes 4104 bytes with its
        // framing.
        const std::string chunk = "1000\r\n" + std::string(4096, ' ') + "\r\n";
        // written_ counts for all connections together, so the 256 MiB are the board's, not each
        // answer's.
        while (written_ < (std::int64_t{256} << 20) && Write(socket, chunk)) {
        }
        break;
    }
    case Manner::Busy:
        Write(socket, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                      "Connection: close\r\n\r\n");
        break;
    case Manner::Silent:
        while (!stopping_)
            std::this_thread::sleep_for(tenth);
        break;
    }
}

} // namespace zirks::board::testing
