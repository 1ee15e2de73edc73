#pragma once
// Left and right held on a pad (on the D-pad or its stick) repeat as a held key does: the
// move once when it starts to be held, a first repeat after a delay, then steady ones.
// The host says what is held as its events come; this says when the moves are pressed.

#include "platform/Controls.h"

#include <array>
#include <chrono>
#include <optional>
#include <vector>

namespace zirks::hosts {

class HeldMoves {
public:
    using Clock = std::chrono::steady_clock;

    HeldMoves(std::chrono::milliseconds delay, std::chrono::milliseconds interval)
        : delay_(delay), interval_(interval) {}

    // Whether `move` (Left or Right) is held now; a move that starts to be held is
    // appended to `pressed`.
    void Held(platform::Action move, bool held, Clock::time_point now,
              std::vector<platform::Action>& pressed);
    // The repeats that have come due by `now`: one each, however long since the last.
    void Repeat(Clock::time_point now, std::vector<platform::Action>& pressed);
    // When the next repeat is due, if a move is held.
    std::optional<Clock::time_point> NextRepeat() const;

private:
    struct Move {
        bool Held = false;
        Clock::time_point Next{};
    };
    static std::size_t Index(platform::Action move) {
        return move == platform::Action::Left ? 0 : 1;
    }

    std::chrono::milliseconds delay_;
    std::chrono::milliseconds interval_;
    std::array<Move, 2> moves_{}; // left, right
};

} // namespace zirks::hosts
