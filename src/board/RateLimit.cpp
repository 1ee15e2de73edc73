/*
 * Counts requests per key in buckets that refill with the time passed, worked out only when a key
 * asks, so no timer runs. Take turns the given text into a key, then holds one mutex while it
 * sweeps, refills and spends.
 */
#include "board/RateLimit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <arpa/inet.h>

namespace zirks::board {

std::string AddressKey(const std::string& peer) {
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(AF_INET6, peer.c_str(), bytes.data()) != 1)
        return peer;
    const bool mapped =
        std::all_of(bytes.begin(), bytes.begin() + 10, [](auto b) { return b == 0; }) &&
        bytes[10] == 0xFF && bytes[11] == 0xFF;
    char text[64];
    if (mapped) {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[12], bytes[13], bytes[14], bytes[15]);
        return text;
    }
    // The first 8 bytes in pairs: 0x20 and 0x01 print as 2001. The other 8 are left out.
    std::snprintf(text, sizeof text, "%x:%x:%x:%x::/64", bytes[0] << 8 | bytes[1],
                  bytes[2] << 8 | bytes[3], bytes[4] << 8 | bytes[5], bytes[6] << 8 | bytes[7]);
    return text;
}

std::int64_t RateLimit::Take(const std::string& given, std::int64_t nowMs) {
    const std::string key = AddressKey(given);
    std::lock_guard lock(mutex_);
    // Full buckets say nothing: forget them now and then, so the map stays small.
    if (nowMs - lastSweep_ > 60000) {
        std::erase_if(buckets_, [&](const auto& entry) {
            const Bucket& bucket = entry.second;
            return bucket.Level + static_cast<double>(nowMs - bucket.At) * perMs_ >= burst_;
        });
        lastSweep_ = nowMs;
    }
    auto [found, added] = buckets_.try_emplace(key, Bucket{burst_, nowMs});
    Bucket& bucket = found->second;
    // A clock set back counts as no time passed rather than draining the bucket.
    bucket.Level = std::min(
        burst_,
        bucket.Level + static_cast<double>(std::max<std::int64_t>(0, nowMs - bucket.At)) * perMs_);
    bucket.At = nowMs;
    if (bucket.Level >= 1) {
        bucket.Level -= 1;
        return 0;
    }
    if (perMs_ <= 0)
        return 3600;
    // At 6 a minute, a level of 0.5 waits 5 seconds. Never less than 1, since 0 means go ahead.
    return std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::ceil((1 - bucket.Level) / perMs_ / 1000)));
}

} // namespace zirks::board
