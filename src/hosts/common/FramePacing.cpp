/*
 * Compares the screen's change count with the counts remembered from earlier calls. Frames, polls,
 * clock reads and button looks each keep their own, so that one kind of call does not upset
 * another's comparison; the one link is that a poll restarts the count of equal clock reads.
 */
#include "hosts/common/FramePacing.h"

#include <algorithm>

namespace zirks::hosts {

bool FramePacing::FramePending(std::uint64_t change) const {
    return windowDirty_ || !shownOnce_ || change != shownChange_;
}

bool FramePacing::FrameDue(std::uint64_t change, Clock::time_point now) const {
    if (!FramePending(change))
        return false;
    return !shownOnce_ || now - lastFrame_ >= frameInterval_;
}

void FramePacing::Presented(std::uint64_t change, Clock::time_point now) {
    lastFrame_ = now;
    shownChange_ = change;
    shownOnce_ = true;
    windowDirty_ = false;
}

std::int64_t FramePacing::IdleMs(std::int64_t untilTickMs, bool canPresent, std::uint64_t change,
                                 Clock::time_point now) const {
    if (!canPresent || !FramePending(change))
        return untilTickMs;
    // Rounded up so that the sleep does not end just short of the frame: 3.2 ms left gives 4. An
    // overdue frame comes out negative and is clamped to 0.
    const auto untilFrame =
        std::chrono::ceil<std::chrono::milliseconds>(lastFrame_ + frameInterval_ - now).count();
    return std::clamp<std::int64_t>(untilFrame, 0, untilTickMs);
}

bool FramePacing::PollFindsNothingDrawn(std::uint64_t change) {
    const bool drew = change != changeAtLastPoll_;
    changeAtLastPoll_ = change;
    // A poll breaks a run of clock reads: the game is not pausing.
    sameReads_ = 0;
    if (pollsBeforeIdling_ > 0) {
        --pollsBeforeIdling_;
        return false;
    }
    return !drew;
}

bool FramePacing::ReadFindsAPause(std::int32_t hundredths, std::uint64_t change) {
    // Compares with what ReadDone stored last, so the host has to call that after a read. The
    // 1000th match in a row answers true, as do further ones until the run breaks.
    if (hundredths == lastHundredths_ && change == changeAtLastRead_)
        return ++sameReads_ >= ReadsBeforeIdling;
    sameReads_ = 0;
    return false;
}

void FramePacing::ReadDone(std::int32_t hundredths, std::uint64_t change) {
    lastHundredths_ = hundredths;
    changeAtLastRead_ = change;
}

bool FramePacing::ButtonLookFindsNothingNew(std::uint64_t stickEvents, std::uint64_t change) {
    const bool nothingNew = stickEvents == stickEventsAtLastLook_ && change == changeAtLastLook_;
    stickEventsAtLastLook_ = stickEvents;
    changeAtLastLook_ = change;
    return nothingNew;
}

} // namespace zirks::hosts
