#pragma once
// A board out of order, on 127.0.0.1 in the test's process: it reads each request's head
// and then answers one way, badly, until the test ends it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zirks::board::testing {

class BadBoard {
public:
    enum class Manner {
        // Its head a byte at a time, a byte every tenth of a second, for ever.
        Trickles,
        // 200 and a chunked body that never ends (up to 256 MiB).
        Endless,
        // 503 at once.
        Busy,
        // Never a byte.
        Silent,
    };

    explicit BadBoard(Manner manner);
    ~BadBoard();
    BadBoard(const BadBoard&) = delete;
    BadBoard& operator=(const BadBoard&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The connections taken so far.
    int Connections() const { return connections_; }
    // The bytes of answers written so far.
    std::int64_t Written() const { return written_; }
    // Ends every answer and connection.
    void Stop();

private:
    void Serve();
    void Answer(int socket);
    bool Write(int socket, const std::string& bytes);

    Manner manner_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<std::int64_t> written_{0};
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> answering_;
    std::thread serving_;
};

} // namespace zirks::board::testing
