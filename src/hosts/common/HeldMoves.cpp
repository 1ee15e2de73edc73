/*
 * Turns held moves into presses: Held adds the first and sets when a repeat is due, Repeat adds
 * the later ones, and NextRepeat gives the earliest due time.
 */
#include "hosts/common/HeldMoves.h"

namespace zirks::hosts {

using platform::Action;

void HeldMoves::Held(Action move, bool held, Clock::time_point now, std::vector<Action>& pressed) {
    Move& m = moves_[Index(move)];
    if (held && !m.Held) {
        pressed.push_back(move);
        m.Next = now + delay_;
    }
    m.Held = held;
}

void HeldMoves::Repeat(Clock::time_point now, std::vector<Action>& pressed) {
    for (Action move : {Action::Left, Action::Right}) {
        Move& m = moves_[Index(move)];
        if (!m.Held || now < m.Next)
            continue;
        // After a long wait one repeat comes, not all that were missed.
        pressed.push_back(move);
        // Stepping from the due time keeps the beat: with a 50 ms interval, due at 300 and called
        // at 310 gives 350. Called at 420, 350 is already past, so 470 is next.
        m.Next += interval_;
        if (m.Next <= now)
            m.Next = now + interval_;
    }
}

std::optional<HeldMoves::Clock::time_point> HeldMoves::NextRepeat() const {
    std::optional<Clock::time_point> next;
    for (const Move& m : moves_)
        if (m.Held && (!next || m.Next < *next))
            next = m.Next;
    return next;
}

} // namespace zirks::hosts
