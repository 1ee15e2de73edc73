#include "autoplay/Planner.h"

#include "bottle/RunClearing.h"
#include "bottle/Settling.h"
#include "bottle/Steering.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace zirks::autoplay {

namespace {

constexpr Point Origin = BottleOriginOnScreen;
constexpr BottleGeometry Geometry = MeasureBottle();
constexpr double Blocked = -1e9;
constexpr double LevelDone = 1e7;

bool Free(const Grid& grid, int column, int row) {
    return grid(column, row) == 0;
}

CapsuleSpot Moved(CapsuleSpot spot, int columns, int rows) {
    spot.Column = static_cast<std::int16_t>(spot.Column + columns);
    spot.Row = static_cast<std::int16_t>(spot.Row + rows);
    return spot;
}

// One search state per column, row and orientation.
constexpr int StateCount = BottleColumns * BottleRows * 4;
int StateIndex(CapsuleSpot spot) {
    return ((spot.Row - 1) * BottleColumns + (spot.Column - 1)) * 4 + (spot.Orientation - 1);
}

CapsuleSpot SpotOf(int index) {
    const int cell = index / 4;
    return CapsuleSpot{static_cast<std::int16_t>(cell % BottleColumns + 1),
                       static_cast<std::int16_t>(cell / BottleColumns + 1),
                       static_cast<std::int16_t>(index % 4 + 1)};
}

struct Search {
    std::array<std::int16_t, StateCount> parent{};
    std::array<Steer, StateCount> via{};
    std::array<bool, StateCount> seen{};
    std::array<std::int16_t, StateCount> keyCount{};
    std::array<std::int16_t, StateCount> stepCount{};
    std::vector<CapsuleSpot> order;
};

void Explore(const Grid& grid, CapsuleSpot from, bool allowSteps, Search& search) {
    search.seen.fill(false);
    search.order.clear();
    search.order.push_back(from);
    const int start = StateIndex(from);
    search.seen[start] = true;
    search.parent[start] = -1;
    search.keyCount[start] = 0;
    search.stepCount[start] = 0;
    constexpr std::array<Steer, 4> keys{Steer::Turn, Steer::Left, Steer::Right, Steer::Step};
    for (std::size_t next = 0; next < search.order.size(); ++next) {
        const CapsuleSpot spot = search.order[next];
        const int at = StateIndex(spot);
        for (Steer key : keys) {
            if (key == Steer::Step && !allowSteps)
                continue;
            const auto to = SteerResult(grid, spot, key);
            if (!to || search.seen[StateIndex(*to)])
                continue;
            const int index = StateIndex(*to);
            search.seen[index] = true;
            search.parent[index] = static_cast<std::int16_t>(at);
            search.via[index] = key;
            search.keyCount[index] = static_cast<std::int16_t>(search.keyCount[at] + 1);
            search.stepCount[index] =
                static_cast<std::int16_t>(search.stepCount[at] + (key == Steer::Step ? 1 : 0));
            search.order.push_back(*to);
        }
    }
}

std::vector<Steer> KeysTo(const Search& search, CapsuleSpot spot) {
    std::vector<Steer> keys;
    for (int index = StateIndex(spot); search.parent[index] >= 0; index = search.parent[index])
        keys.push_back(search.via[index]);
    std::reverse(keys.begin(), keys.end());
    return keys;
}

// The cells and colours a landed capsule fills, first cell first.
struct Footprint {
    int column2;
    int row2;
    std::int16_t first;
    std::int16_t second;
};

Footprint FootprintOf(CapsuleSpot spot, CapsuleColours colours) {
    const bool aFirst = spot.Orientation == 1 || spot.Orientation == 2;
    return Footprint{spot.Lying() ? spot.Column + 1 : spot.Column,
                     spot.Lying() ? spot.Row : spot.Row + 1, aFirst ? colours.A : colours.B,
                     aFirst ? colours.B : colours.A};
}

int Occupied(const Grid& grid) {
    int count = 0;
    for (int row = 1; row <= BottleRows; ++row)
        for (int column = 1; column <= BottleColumns; ++column)
            count += grid(column, row) != 0 ? 1 : 0;
    return count;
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
    capsule.X = pixel.x;
    capsule.Y = pixel.y;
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
        turned.Orientation = static_cast<std::int16_t>(spot.Orientation % 4 + 1);
        return turned;
    }
    case Steer::Step:
    case Steer::Drop:
        if (!MayFallRow(grid, Geometry, capsule))
            return std::nullopt;
        return Moved(spot, 0, 1);
    }
    return std::nullopt;
}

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
        for (const CapsuleSpot spot : search.order) {
            const int landing = StateIndex(LandingSpot(grid, spot));
            const int state = StateIndex(spot);
            if (collected[landing])
                continue;
            if (via[landing] < 0) {
                via[landing] = static_cast<std::int16_t>(state);
                fresh.push_back(landing);
            } else if (search.keyCount[state] == search.keyCount[via[landing]] &&
                       search.stepCount[state] < search.stepCount[via[landing]]) {
                // The search runs in order of key count; among equals, fewer steps down
                // leave more time before gravity interferes.
                via[landing] = static_cast<std::int16_t>(state);
            }
        }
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
    for (const Reachable& reachable : ReachableLandings(grid, from, allowSteps))
        if (reachable.Landing == landing)
            return reachable.Keys;
    return std::nullopt;
}

std::int32_t Planner::ScratchHost::ClockHundredths() {
    hundredths_ = (hundredths_ + 6) % 8640000;
    return hundredths_;
}

Planner::Planner() : Planner(Weights{}) {}

Planner::Planner(const Weights& weights) : weights_(weights), scratchServices_(scratchHost_) {}

bool Planner::Simulate(BottleCopy& bottle, CapsuleSpot landing, CapsuleColours colours) {
    const Footprint cells = FootprintOf(landing, colours);
    bottle.Colours(landing.Column, landing.Row) = cells.first;
    bottle.Colours(cells.column2, cells.row2) = cells.second;
    bottle.Links(landing.Column, landing.Row) = landing.Lying() ? LeftHalf : TopHalf;
    bottle.Links(cells.column2, cells.row2) = landing.Lying() ? RightHalf : BottomHalf;
    for (;;) {
        std::int16_t runCleared = 0;
        ClearOneRun(scratchScreen_, scratchServices_, bottle.Colours, bottle.Links, Origin,
                    bottle.Score, bottle.ZirksLeft, runCleared);
        if (runCleared == 0)
            break;
        SettlePieces(scratchScreen_, bottle.Colours, bottle.Links, Origin);
    }
    return Free(bottle.Colours, 4, 1) && Free(bottle.Colours, 5, 1);
}

double Planner::Reward(const BottleCopy& before, const BottleCopy& after) const {
    const int zirks = before.ZirksLeft - after.ZirksLeft;
    const int others = Occupied(before.Colours) + 2 - Occupied(after.Colours) - zirks;
    double reward = weights_.Zirk * zirks + weights_.Cell * others;
    if (after.ZirksLeft <= 0)
        reward += LevelDone - 50.0 * Occupied(after.Colours);
    return reward;
}

double Planner::Shape(const Grid& grid) const {
    // Taken cells near the top are what ends a game; the entry's own columns most.
    static constexpr std::array<double, 6> rowDanger{0, 20.0, 5.0, 1.6, 0.6, 0.2};
    static constexpr std::array<double, 9> columnDanger{0, 0.6, 0.8, 1.5, 3.0, 3.0, 1.5, 0.8, 0.6};
    const std::array<double, 4> open{0, weights_.Open1, weights_.Open2, weights_.Open3};
    const std::array<double, 4> stack{0, 0, weights_.Stack2, weights_.Stack3};

    auto colourAt = [&](int column, int row) { return std::abs(grid(column, row)); };

    double shape = 0.0;
    double heights = 0.0;
    std::array<int, BottleColumns + 1> tops{};
    for (int column = 1; column <= BottleColumns; ++column) {
        int top = BottleRows + 1;
        int holes = 0;
        int topZirk = 0;
        for (int row = 1; row <= BottleRows; ++row) {
            const std::int16_t value = grid(column, row);
            if (value != 0) {
                if (top > BottleRows)
                    top = row;
                if (value < 0 && topZirk == 0)
                    topZirk = row;
                if (row <= 5)
                    shape -= weights_.TopRows * rowDanger[row] * columnDanger[column];
            } else if (top <= BottleRows) {
                ++holes;
            }
        }
        tops[column] = top;
        const int height = BottleRows + 1 - top;
        heights += static_cast<double>(height * height);
        shape -= weights_.Hole * holes;
        if (top > BottleRows)
            continue;

        if (topZirk != 0) {
            // The stretch of the top zirk's colour around it, and what lies on top.
            const int colour = colourAt(column, topZirk);
            int first = topZirk;
            while (first > top && colourAt(column, first - 1) == colour)
                --first;
            int last = topZirk;
            int zirks = 0;
            while (last <= BottleRows && colourAt(column, last) == colour &&
                   grid(column, last) != 0) {
                zirks += grid(column, last) < 0 ? 1 : 0;
                ++last;
            }
            const int cover = first - top;
            shape -= weights_.Cover * cover;
            if (cover == 0)
                shape += open[std::min(last - first, 3)] * zirks;
        } else {
            const int colour = colourAt(column, top);
            int last = top;
            while (last <= BottleRows && colourAt(column, last) == colour)
                ++last;
            shape += stack[std::min(last - top, 3)];
        }
    }
    shape -= weights_.Height * heights / BottleColumns;

    // Rows: four neighbouring cells that could become a run.
    const std::array<double, 4> rowValue{0, 0, weights_.Row2, weights_.Row3};
    for (int row = 1; row <= BottleRows; ++row) {
        for (int column = 1; column + 3 <= BottleColumns; ++column) {
            int colour = 0;
            int pieces = 0;
            int zirks = 0;
            bool possible = true;
            for (int i = column; i < column + 4 && possible; ++i) {
                const std::int16_t value = grid(i, row);
                if (value == 0) {
                    // A half lands here only if it can fall in and rests once there.
                    possible = tops[i] > row && (row == BottleRows || grid(i, row + 1) != 0);
                } else if (colour == 0 || std::abs(value) == colour) {
                    colour = std::abs(value);
                    ++pieces;
                    zirks += value < 0 ? 1 : 0;
                } else {
                    possible = false;
                }
            }
            if (possible && pieces >= 2)
                shape += rowValue[std::min(pieces, 3)] * (1 + 2 * zirks);
        }
    }
    return shape;
}

std::optional<Decision> Planner::Choose(const BottleCopy& bottle, CapsuleSpot from,
                                        CapsuleColours current, CapsuleColours next,
                                        std::int16_t nextOrientation) {
    struct Candidate {
        Reachable reach;
        BottleCopy after;
        double first = 0.0;
        double total = 0.0;
    };
    std::vector<Candidate> candidates;
    for (Reachable& reachable : ReachableLandings(bottle.Colours, from, true)) {
        // A capsule of one colour fills the same cells either way round.
        const Footprint cells = FootprintOf(reachable.Landing, current);
        const bool twin =
            std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
                const Footprint other = FootprintOf(c.reach.Landing, current);
                return c.reach.Landing.Column == reachable.Landing.Column &&
                       c.reach.Landing.Row == reachable.Landing.Row &&
                       c.reach.Landing.Lying() == reachable.Landing.Lying() &&
                       other.first == cells.first && other.second == cells.second;
            });
        if (twin)
            continue;
        Candidate candidate{std::move(reachable), bottle};
        if (!Simulate(candidate.after, candidate.reach.Landing, current))
            candidate.first = candidate.total = 2 * Blocked;
        else if (candidate.after.ZirksLeft <= 0)
            candidate.first = candidate.total = Reward(bottle, candidate.after);
        else
            candidate.first = Reward(bottle, candidate.after) + Shape(candidate.after.Colours);
        candidates.push_back(std::move(candidate));
    }
    if (candidates.empty())
        return std::nullopt;

    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.first > b.first; });
    // Without a reply search the first judgement decides.
    if (weights_.Lookahead <= 0)
        return Decision{candidates.front().reach.Landing, candidates.front().reach.Keys,
                        candidates.front().first};
    const std::size_t searched =
        std::min<std::size_t>(candidates.size(), static_cast<std::size_t>(weights_.Lookahead));
    for (std::size_t i = 0; i < searched; ++i) {
        Candidate& candidate = candidates[i];
        if (candidate.first <= Blocked || candidate.after.ZirksLeft <= 0)
            continue;
        const CapsuleSpot entry{4, 1, nextOrientation};
        double best = Blocked;
        if (Free(candidate.after.Colours, 4, 1) && Free(candidate.after.Colours, 5, 1)) {
            for (const Reachable& reply :
                 ReachableLandings(candidate.after.Colours, entry, false)) {
                BottleCopy replied = candidate.after;
                if (!Simulate(replied, reply.Landing, next))
                    continue;
                const double value = replied.ZirksLeft <= 0 ? Reward(candidate.after, replied)
                                                            : Reward(candidate.after, replied) +
                                                                  Shape(replied.Colours);
                best = std::max(best, value);
            }
        }
        const double shape = Shape(candidate.after.Colours);
        const double reward = candidate.first - shape;
        candidate.total = reward + (1.0 - weights_.NextShare) * shape + weights_.NextShare * best;
    }
    const auto chosen = std::max_element(
        candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(searched),
        [](const Candidate& a, const Candidate& b) { return a.total < b.total; });
    return Decision{chosen->reach.Landing, chosen->reach.Keys, chosen->total};
}

} // namespace zirks::autoplay
