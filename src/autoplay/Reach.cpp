// Steering: where each key takes the capsule, and every landing the keys can reach.

#include "autoplay/Planner.h"
#include "autoplay/PlannerParts.h"
#include "bottle/Steering.h"

#include <algorithm>
#include <array>

namespace zirks::autoplay {

using namespace detail;

namespace {

// Finds what the keys can reach by a breadth-first search over column, row and orientation.
// Explore fills a Search with the visited states, asking SteerResult for each key; LandingSpot
// drops each state to its resting place, and KeysTo reads the keys back along the parent links.
// ReachableLandings and PathToLanding both search without steps first and add steps only for what
// that misses. Their tie-breaking has to stay alike, or a planned landing would be approached by
// different keys.
CapsuleSpot Moved(CapsuleSpot spot, int columns, int rows) {
    spot.Column = static_cast<std::int16_t>(spot.Column + columns);
    spot.Row = static_cast<std::int16_t>(spot.Row + rows);
    return spot;
}

// One search state per column, row and orientation.
constexpr int StateCount = BottleColumns * BottleRows * 4;
// Columns, rows and orientations count from 1, and a spot outside those ranges would index past
// the arrays. Column 2, row 1, orientation 3 gives (0 + 1) * 4 + 2 = 6.
int StateIndex(CapsuleSpot spot) {
    return ((spot.Row - 1) * BottleColumns + (spot.Column - 1)) * 4 + (spot.Orientation - 1);
}

// The inverse of StateIndex: 6 gives cell 1 and remainder 2, so column 2, row 1, orientation 3.
CapsuleSpot SpotOf(int index) {
    const int cell = index / 4;
    return CapsuleSpot{static_cast<std::int16_t>(cell % BottleColumns + 1),
                       static_cast<std::int16_t>(cell / BottleColumns + 1),
                       static_cast<std::int16_t>(index % 4 + 1)};
}

// The arrays are indexed by StateIndex, and an entry means something only where Seen is true,
// because Explore leaves the rest from earlier searches. Parents are state indices held in 16
// bits, so StateCount must fit that type.
struct Search {
    std::array<std::int16_t, StateCount> Parent{};
    std::array<Steer, StateCount> Via{};
    std::array<bool, StateCount> Seen{};
    std::array<std::int16_t, StateCount> KeyCount{};
    std::array<std::int16_t, StateCount> StepCount{};
    std::vector<CapsuleSpot> Order;
};

// States are marked as seen when queued, so each enters Order once, by the fewest keys, and Order
// runs by rising key count. Among equally short ways the first found stays, which makes the order
// of `keys` part of the result.
void Explore(const Grid& grid, CapsuleSpot from, bool allowSteps, Search& search) {
    search.Seen.fill(false);
    search.Order.clear();
    search.Order.push_back(from);
    const int start = StateIndex(from);
    search.Seen[start] = true;
    search.Parent[start] = -1;
    search.KeyCount[start] = 0;
    search.StepCount[start] = 0;
    constexpr std::array<Steer, 4> keys{Steer::Turn, Steer::Left, Steer::Right, Steer::Step};
    for (std::size_t next = 0; next < search.Order.size(); ++next) {
        // Copied rather than referenced, since the push_back below may move the vector's storage.
        const CapsuleSpot spot = search.Order[next];
        const int at = StateIndex(spot);
        for (Steer key : keys) {
            if (key == Steer::Step && !allowSteps)
                continue;
            const auto to = SteerResult(grid, spot, key);
            if (!to || search.Seen[StateIndex(*to)])
                continue;
            const int index = StateIndex(*to);
            search.Seen[index] = true;
            search.Parent[index] = static_cast<std::int16_t>(at);
            search.Via[index] = key;
            search.KeyCount[index] = static_cast<std::int16_t>(search.KeyCount[at] + 1);
            search.StepCount[index] =
                static_cast<std::int16_t>(search.StepCount[at] + (key == Steer::Step ? 1 : 0));
            search.Order.push_back(*to);
        }
    }
}

// Follows the parents from `spot` back to the start, whose parent of -1 ends the walk, so the keys
// come out last first and are reversed. The start itself gives an empty list. `spot` must have
// been seen by the latest Explore on this search.
std::vector<Steer> KeysTo(const Search& search, CapsuleSpot spot) {
    std::vector<Steer> keys;
    for (int index = StateIndex(spot); search.Parent[index] >= 0; index = search.Parent[index])
        keys.push_back(search.Via[index]);
    std::reverse(keys.begin(), keys.end());
    return keys;
}

} // namespace

std::optional<CapsuleSpot> SteerResult(const Grid& grid, CapsuleSpot spot, Steer key) {
    // The capsule as the game holds it at that spot.
    Capsule capsule;
    capsule.Column = spot.Column;
    capsule.Row = spot.Row;
    capsule.Orientation = spot.Orientation;
    capsule.Horizontal = static_cast<std::int16_t>(spot.Lying() ? -1 : 0);
    const Point pixel = CellToPixel(spot.Column, spot.Row, Origin);
    capsule.X = pixel.X;
    capsule.Y = pixel.Y;
    switch (key) {
    case Steer::Left:
        if (!MayMoveLeft(grid, Geometry, capsule))
            return std::nullopt;
        return Moved(spot, -1, 0);
    case Steer::Right:
        if (!MayMoveRight(grid, Geometry, capsule))
            return std::nullopt;
        return Moved(spot, 1, 0);
    case Steer::Turn: {
        if (!MayTurn(grid, Geometry, capsule))
            return std::nullopt;
        CapsuleSpot turned = spot;
        // Runs 1, 2, 3, 4 and back to 1, since 4 % 4 + 1 is 1; the first half's cell stays put.
        turned.Orientation = static_cast<std::int16_t>(spot.Orientation % 4 + 1);
        return turned;
    }
    // Drop is answered here as a fall of one row, the same as Step; the whole fall is
    // LandingSpot's work.
    case Steer::Step:
    case Steer::Drop:
        if (!MayFallRow(grid, Geometry, capsule))
            return std::nullopt;
        return Moved(spot, 0, 1);
    }
    return std::nullopt;
}

// Each pass lowers the capsule one row, so the loop ends when the fall is refused. A resting
// capsule gets its own spot back; column and orientation never change.
CapsuleSpot LandingSpot(const Grid& grid, CapsuleSpot spot) {
    while (const auto lower = SteerResult(grid, spot, Steer::Step))
        spot = *lower;
    return spot;
}

std::vector<Reachable> ReachableLandings(const Grid& grid, CapsuleSpot from, bool allowSteps) {
    static thread_local Search search;
    std::vector<Reachable> landings;
    std::array<bool, StateCount> collected{};
    auto collect = [&](bool steps) {
        Explore(grid, from, steps, search);
        // For each landing this search finds first, the state its keys lead to.
        std::array<std::int16_t, StateCount> via;
        via.fill(-1);
        std::vector<int> fresh;
        for (const CapsuleSpot spot : search.Order) {
            const int landing = StateIndex(LandingSpot(grid, spot));
            const int state = StateIndex(spot);
            // A landing from the search without steps keeps those keys, even if the search with
            // steps finds a shorter way.
            if (collected[landing])
                continue;
            if (via[landing] < 0) {
                via[landing] = static_cast<std::int16_t>(state);
                fresh.push_back(landing);
            } else if (search.KeyCount[state] == search.KeyCount[via[landing]] &&
                       search.StepCount[state] < search.StepCount[via[landing]]) {
                // The search runs in order of key count; among equals, fewer steps down
                // leave more time before gravity interferes.
                via[landing] = static_cast<std::int16_t>(state);
            }
        }
        // Keys are built only after the whole search, because a later state with equally many keys
        // may still replace the one in `via`. They lead to that state, not to the landing; the
        // fall covers the rest.
        for (const int landing : fresh) {
            collected[landing] = true;
            landings.push_back(Reachable{SpotOf(landing), KeysTo(search, SpotOf(via[landing]))});
        }
    };
    collect(false);
    if (allowSteps)
        collect(true);
    return landings;
}

std::optional<std::vector<Steer>> PathToLanding(const Grid& grid, CapsuleSpot from,
                                                CapsuleSpot landing, bool allowSteps) {
    // ReachableLandings for one landing only: the same searches and the same choice of
    // the state that leads there, without the keys to every other landing.
    static thread_local Search search;
    auto find = [&](bool steps) -> std::optional<std::vector<Steer>> {
        Explore(grid, from, steps, search);
        int via = -1;
        for (const CapsuleSpot spot : search.Order) {
            // The comparison includes orientation, so a landing that fills the same cells the
            // other way round does not count.
            if (!(LandingSpot(grid, spot) == landing))
                continue;
            const int state = StateIndex(spot);
            if (via < 0 || (search.KeyCount[state] == search.KeyCount[via] &&
                            search.StepCount[state] < search.StepCount[via]))
                via = state;
        }
        if (via < 0)
            return std::nullopt;
        return KeysTo(search, SpotOf(via));
    };
    // This tests whether a way exists, not whether it has keys: an empty list means the capsule
    // already falls straight to the landing.
    if (auto keys = find(false))
        return keys;
    if (allowSteps)
        return find(true);
    return std::nullopt;
}

} // namespace zirks::autoplay
