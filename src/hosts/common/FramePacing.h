#pragma once
// When a host shows a frame and when it may sleep: the bookkeeping alone, with no
// window, no page and no clock of its own. The host tells it what the game has drawn (the
// screen's change count), what the time is, and what the game has just asked for;
// it answers whether to show the screen now and whether the game is only waiting.
//
// Frames: at most one per display refresh, and only when something has changed.
// Idling: the game waits in three ways, each a loop that asks again and again. A key
// poll with nothing drawn since the previous poll is the main loop waiting for a fall
// step or a key; a long run of clock reads that find the same time with nothing drawn
// is a pause; a look at the stick's button with nothing new from the stick and nothing
// drawn is a wait on the button. In each, nothing the game could see changes before the
// next input or clock tick, so the host may sleep until then.

#include <chrono>
#include <cstdint>

namespace zirks::hosts {

class FramePacing {
public:
    using Clock = std::chrono::steady_clock;

    // Clock reads in a row that find the same time with nothing drawn before the game is
    // taken to be pausing: far more than the few reads a run of re-seeded draws makes
    // within one tick.
    static constexpr int ReadsBeforeIdling = 1000;

    // A host that paces its frames itself (the page, by the browser's animation frames)
    // uses only the idling.
    FramePacing() = default;
    explicit FramePacing(Clock::duration frameInterval) : frameInterval_(frameInterval) {}

    // The window was exposed, resized or lost its contents: the next frame is due anyway.
    void WindowChanged() { windowDirty_ = true; }
    // Whether a frame would show something new.
    bool FramePending(std::uint64_t change) const;
    // Whether to show a frame now.
    bool FrameDue(std::uint64_t change, Clock::time_point now) const;
    void Presented(std::uint64_t change, Clock::time_point now);
    // How long an idle may last when the next clock tick is `untilTickMs` away: no longer
    // than until a pending frame is due, when one can be shown.
    std::int64_t IdleMs(std::int64_t untilTickMs, bool canPresent, std::uint64_t change,
                        Clock::time_point now) const;

    // A key poll. True when nothing was drawn since the previous poll and the poll does
    // not follow closely on a key.
    bool PollFindsNothingDrawn(std::uint64_t change);
    // The poll handed out a key. What a key sets off may draw nothing at once (Space only
    // brings the fall step forward, Down starts the drop on the next pass), so the polls
    // straight after it, the flush and the next pass's look, go on without idling: the
    // fall step comes in the same clock tick, as on a machine that never slept. Those two
    // polls are counted whether or not they find something drawn: a key whose move draws
    // at once has no later effect to wait for.
    void KeyHandedOut() { pollsBeforeIdling_ = PollsAfterAKey; }
    static constexpr int PollsAfterAKey = 2;
    // A clock read, before the time is read: true when nothing was drawn since the
    // previous read, so the screen is whole (not in the middle of a move) and may be shown.
    bool ReadFollowsNoDrawing(std::uint64_t change) const { return change == changeAtLastRead_; }
    // A clock read that found `hundredths`: true when the game has been pausing long
    // enough to idle. Then the host idles, reads the time again and tells ReadDone.
    bool ReadFindsAPause(std::int32_t hundredths, std::uint64_t change);
    void ReadDone(std::int32_t hundredths, std::uint64_t change);
    // A look at the stick's button: true when nothing came from the stick and nothing
    // was drawn since the previous look.
    bool ButtonLookFindsNothingNew(std::uint64_t stickEvents, std::uint64_t change);

private:
    // What has been shown, and when.
    Clock::duration frameInterval_{};
    std::uint64_t shownChange_ = 0;
    bool shownOnce_ = false;
    bool windowDirty_ = true;
    Clock::time_point lastFrame_{};

    // What the previous poll, clock read and button look saw.
    std::uint64_t changeAtLastPoll_ = 0;
    std::uint64_t changeAtLastRead_ = 0;
    std::int32_t lastHundredths_ = -1;
    int sameReads_ = 0;
    int pollsBeforeIdling_ = 0;
    std::uint64_t stickEventsAtLastLook_ = 0;
    std::uint64_t changeAtLastLook_ = 0;
};

} // namespace zirks::hosts
