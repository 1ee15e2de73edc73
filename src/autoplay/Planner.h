#pragma once
// The computer player's thinking: where the falling capsule should come to rest. Every
// placement the keys can reach is tried on a copy of the bottle with the game's own
// rules (runs, clearing, settling), and the results are weighed with the next capsule's
// best reply.

#include "bottle/Bottle.h"
#include "platform/Host.h"
#include "screen/Screen.h"
#include "services/Services.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zirks::autoplay {

// Where a capsule is: the cell of its first half and its orientation (1..4).
struct CapsuleSpot {
    std::int16_t Column = EntryColumn;
    std::int16_t Row = EntryRow;
    std::int16_t Orientation = 1;
    bool operator==(const CapsuleSpot&) const = default;
    bool Lying() const { return Orientation == 1 || Orientation == 3; }
};

// The keys that steer a capsule. Drop is the Down arrow: a fast drop to the landing.
enum class Steer { Left, Right, Turn, Step, Drop };

// The steering rules of the game, read off the bottle: which spot a key leads to.
// Empty when the game would refuse the key.
std::optional<CapsuleSpot> SteerResult(const Grid& colourGrid, CapsuleSpot spot, Steer key);
// Where a capsule comes to rest when it falls straight down from `spot`.
CapsuleSpot LandingSpot(const Grid& colourGrid, CapsuleSpot spot);

// The shortest key sequence (without the final Drop) that brings a capsule from `from`
// to a spot from which it lands at `landing`; empty when no such sequence exists.
// Steps down are allowed only when `allowSteps`.
std::optional<std::vector<Steer>> PathToLanding(const Grid& colourGrid, CapsuleSpot from,
                                                CapsuleSpot landing, bool allowSteps);

// Every landing reachable from `from`, each with its shortest key sequence.
struct Reachable {
    CapsuleSpot Landing;
    std::vector<Steer> Keys;
};
std::vector<Reachable> ReachableLandings(const Grid& colourGrid, CapsuleSpot from, bool allowSteps);

// What a capsule carries: its two colours A and B.
struct CapsuleColours {
    std::int16_t A = 0;
    std::int16_t B = 0;
};

struct BottleCopy {
    Grid Colours;
    Grid Links;
    std::int32_t Score = 0;
    std::int16_t ZirksLeft = 0;
};

// Weights of the judgement of a bottle. The defaults are what the player uses.
struct Weights {
    double Zirk = 1000.0;   // each zirk cleared
    double Cell = 20.0;     // each other piece cleared
    double Height = 6.0;    // the columns' heights, squared, per column
    double TopRows = 120.0; // taken cells near the top, more the nearer the entry
    double Cover = 80.0;    // each piece above a column's top zirk not of its colour
    double Hole = 15.0;     // each empty cell under a piece
    // A column's top zirk with pieces of its colour right above it, the whole open to
    // the top: per zirk, by the length of that stretch (1 to 3).
    double Open1 = 60.0;
    double Open2 = 200.0;
    double Open3 = 450.0;
    // A column top of one colour over no zirk, by its length (2 or 3).
    double Stack2 = 20.0;
    double Stack3 = 50.0;
    // Four cells of a row whose pieces share a colour and whose empty cells a half could
    // land in: by the pieces there (2 or 3), times one plus twice the zirks among them.
    double Row2 = 15.0;
    double Row3 = 60.0;
    double NextShare = 0.9; // how much the next capsule's best reply counts
    int Lookahead = 6;      // how many of the best placements get a reply searched (0: none)
};

struct Decision {
    CapsuleSpot Landing;
    std::vector<Steer> Keys;
    double Value = 0.0;
};

class Planner {
public:
    Planner();
    explicit Planner(const Weights& weights);
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;

    // The best landing for a capsule at `from` with colours `current`, given that the
    // capsule after it has colours `next` and enters at the entry cell in `nextOrientation`.
    // Empty when no key can move the capsule anywhere (it lands where it is).
    std::optional<Decision> Choose(const BottleCopy& bottle, CapsuleSpot from,
                                   CapsuleColours current, CapsuleColours next,
                                   std::int16_t nextOrientation);

    // The bottle after a capsule lands at `landing` and the bottle has been resolved,
    // exactly as the game would leave it. Returns false when the entry is then blocked.
    bool Simulate(BottleCopy& bottle, CapsuleSpot landing, CapsuleColours colours);

    // What a landing earned: the zirks and other pieces it cleared.
    double Reward(const BottleCopy& before, const BottleCopy& after) const;
    // How promising a resolved bottle looks; higher is better.
    double Shape(const Grid& colourGrid) const;

private:
    // The scratch machine the rules run on: its clock jumps a whole timer tick at every
    // reading, so the pauses of the clearing animation end at once.
    class ScratchHost : public platform::Host {
    public:
        std::string PollKey() override { return {}; }
        std::int32_t ClockHundredths() override;

    private:
        std::int32_t hundredths_ = 0;
    };

    Weights weights_;
    ScratchHost scratchHost_;
    Screen scratchScreen_;
    Services scratchServices_;
};

} // namespace zirks::autoplay
