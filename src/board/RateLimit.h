#pragma once
// Requests allowed per address and per player: a bucket per key that fills at a steady
// rate up to a burst. What is over the rate waits, and is told how long.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zirks::board {

// The key an address is limited by: an IPv4 address whole (an IPv4-mapped IPv6 address as
// that IPv4 address), an IPv6 address by its /64, the block one household or machine is
// given. Anything else as it is.
std::string AddressKey(const std::string& peer);

class RateLimit {
public:
    // `perMinute` requests a minute on average, `burst` at once.
    RateLimit(double perMinute, double burst) : perMs_(perMinute / 60000.0), burst_(burst) {}

    // 0 when `key` may go ahead now (and it is counted), else the seconds to wait. A key
    // that is an address counts by its AddressKey.
    std::int64_t Take(const std::string& key, std::int64_t nowMs);

private:
    struct Bucket {
        double Level = 0;
        std::int64_t At = 0;
    };
    double perMs_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::int64_t lastSweep_ = 0;
};

} // namespace zirks::board
