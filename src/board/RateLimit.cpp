#include "board/RateLimit.h"

#include <algorithm>
#include <cmath>

namespace zirks::board {

std::int64_t RateLimit::Take(const std::string& key, std::int64_t nowMs) {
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
    return std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::ceil((1 - bucket.Level) / perMs_ / 1000)));
}

} // namespace zirks::board
