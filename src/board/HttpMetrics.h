#pragma once
// What the board's HTTP side counts, given at /metrics in the text exposition format:
// requests and their latency by route and status, connections open and refused, bytes in
// and out. And the address ranges that may read it.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zirks::board {

class HttpMetrics {
public:
    void Answered(const std::string& route, int status, double seconds);

    std::atomic<std::int64_t> Open{0};
    std::atomic<std::int64_t> Accepted{0};
    // Refused for their address's share, for the server being full; idle ones closed for
    // new ones.
    std::atomic<std::int64_t> RefusedAddress{0};
    std::atomic<std::int64_t> RefusedFull{0};
    std::atomic<std::int64_t> ClosedIdle{0};
    std::atomic<std::int64_t> BytesIn{0};
    std::atomic<std::int64_t> BytesOut{0};

    std::string Text() const;

private:
    static constexpr std::array<double, 12> Bounds = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                      0.1,   0.25,   0.5,   1,    2.5,   10};
    struct Figures {
        std::array<std::int64_t, Bounds.size()> Below{};
        std::int64_t Count = 0;
        double Sum = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, Figures> requests_;
};

// Addresses as "ADDRESS" or "ADDRESS/PREFIX", IPv4 or IPv6.
class AddressRanges {
public:
    // Throws std::runtime_error naming the one that is not an address.
    explicit AddressRanges(const std::vector<std::string>& ranges);
    bool Holds(const std::string& address) const;

private:
    struct Range {
        std::vector<unsigned char> Bytes;
        int Prefix = 0;
    };
    std::vector<Range> ranges_;
};

// The bytes of an IPv4 (4) or IPv6 (16) address, nothing for other text.
std::optional<std::vector<unsigned char>> AddressBytes(const std::string& text);

} // namespace zirks::board
