/*
 * Turns the held state of left and right into presses, with Held giving the first and setting the
 * deadline that Repeat acts on and moves forward.
 */
#include "hosts/common/HeldMoves.h"

namespace zirks::hosts {

using platform::Action;

void HeldMoves::Held(Action move, bool held, Clock::time_point now, std::vector<Action>& pressed) {
    Move& m = moves_[Index(move)];
    if (held && !m.held) {
        pressed.push_back(move);
        m.next = now + delay_;
    }
    m.held = held;
}

void HeldMoves::Repeat(Clock::time_point now, std::vector<Action>& pressed) {
    for (Action move : {Action::Left, Action::Right}) {
        Move& m = moves_[Index(move)];
        if (!m.held || now < m.next)
            continue;
        // After a long wait one repeat comes, not all that were missed.
        pressed.push_back(move);
        // With a 50 ms interval, a repeat due at 200 and seen at 210 sets the next to 250; seen
        // only at 400, it sets 450.
        m.next += interval_;
        if (m.next <= now)
            m.next = now + interval_;
    }
}

std::optional<HeldMoves::Clock::time_point> HeldMoves::NextRepeat() const {
    std::optional<Clock::time_point> next;
    for (const Move& m : moves_)
        if (m.held && (!next || m.next < *next))
            next = m.next;
    return next;
}

} // namespace zirks::hosts
