/*
 * Relates recorded time to host time by a straight line through one anchor pair, which Hold and Go
 * move to the present.
 */
#include "record/ReplayPace.h"

#include <algorithm>
#include <limits>

namespace zirks::record {

double ReplayPace::DueAt(std::int64_t ms) const {
    if (held_)
        return std::numeric_limits<double>::infinity();
    return fromNow_ + (static_cast<double>(ms) - fromMs_) / speed_;
}

double ReplayPace::At(double nowMs, std::int64_t shownMs) const {
    const double due = held_ ? fromMs_ : fromMs_ + (nowMs - fromNow_) * speed_;
    return std::min(due, static_cast<double>(shownMs));
}

void ReplayPace::Hold(double nowMs, std::int64_t shownMs) {
    if (held_)
        return;
    fromMs_ = At(nowMs, shownMs);
    fromNow_ = nowMs;
    held_ = true;
}

void ReplayPace::Go(double nowMs, std::int64_t shownMs, double speed) {
    // At reads the old anchor, speed and held flag, so it runs before they change: 500 host ms at
    // speed 2 adds 1000.
    fromMs_ = At(nowMs, shownMs);
    fromNow_ = nowMs;
    speed_ = speed;
    held_ = false;
}

} // namespace zirks::record
