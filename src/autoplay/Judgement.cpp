// Scoring a bottle: what a landing earned, and how promising the bottle it left looks.

#include "autoplay/Planner.h"
#include "autoplay/PlannerParts.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace zirks::autoplay {

using namespace detail;

// A landing brings two cells, so before plus 2 minus after is the number cleared. From 30 cells
// with 5 zirks to 28 with 4, four cells went: one zirk and three others.
double Planner::Reward(const BottleCopy& before, const BottleCopy& after) const {
    const int zirks = before.ZirksLeft - after.ZirksLeft;
    const int others = Occupied(before.Colours) + 2 - Occupied(after.Colours) - zirks;
    double reward = weights_.Zirk * zirks + weights_.Cell * others;
    // Among landings that finish the level, each cell left over costs 50, so the emptier bottle
    // wins.
    if (after.ZirksLeft <= 0)
        reward += LevelDone - 50.0 * Occupied(after.Colours);
    return reward;
}

namespace {

using Tops = std::array<int, BottleColumns + 1>;

int ColourAt(const Grid& grid, int column, int row) {
    return std::abs(grid(column, row));
}

// What lies at the top of a column that holds something, added to `shape` in the order
// the judgement always added it (the sums are of doubles: their order is the bot's
// play): the stretch of the top zirk's colour and what covers it, or, with no zirk, the
// stack of the top colour.
void JudgeColumnTop(const Grid& grid, const Weights& weights, int column, int top, int topZirk,
                    double& shape) {
    const std::array<double, 4> open{0, weights.Open1, weights.Open2, weights.Open3};
    const std::array<double, 4> stack{0, 0, weights.Stack2, weights.Stack3};
    if (topZirk != 0) {
        const int colour = ColourAt(grid, column, topZirk);
        int first = topZirk;
        while (first > top && ColourAt(grid, column, first - 1) == colour)
            --first;
        int last = topZirk;
        int zirks = 0;
        while (last <= BottleRows && ColourAt(grid, column, last) == colour &&
               grid(column, last) != 0) {
            zirks += grid(column, last) < 0 ? 1 : 0;
            ++last;
        }
        const int cover = first - top;
        shape -= weights.Cover * cover;
        if (cover == 0)
            shape += open[std::min(last - first, 3)] * zirks;
    } else {
        const int colour = ColourAt(grid, column, top);
        int last = top;
        while (last <= BottleRows && ColourAt(grid, column, last) == colour)
            ++last;
        shape += stack[std::min(last - top, 3)];
    }
}

// The columns: taken cells near the top, holes, heights and the tops; each column's
// first taken row goes to `tops` (BottleRows + 1 for an empty one).
double JudgeColumns(const Grid& grid, const Weights& weights, Tops& tops) {
    // Taken cells near the top are what ends a game; the entry's own columns most.
    static constexpr std::array<double, 6> rowDanger{0, 20.0, 5.0, 1.6, 0.6, 0.2};
    static constexpr std::array<double, 9> columnDanger{0, 0.6, 0.8, 1.5, 3.0, 3.0, 1.5, 0.8, 0.6};
    double shape = 0.0;
    double heights = 0.0;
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
                    shape -= weights.TopRows * rowDanger[row] * columnDanger[column];
            } else if (top <= BottleRows) {
                ++holes;
            }
        }
        tops[column] = top;
        const int height = BottleRows + 1 - top;
        heights += static_cast<double>(height * height);
        shape -= weights.Hole * holes;
        if (top <= BottleRows)
            JudgeColumnTop(grid, weights, column, top, topZirk, shape);
    }
    shape -= weights.Height * heights / BottleColumns;
    return shape;
}

// The rows: four neighbouring cells that could become a run, added to `shape`.
void JudgeRows(const Grid& grid, const Weights& weights, const Tops& tops, double& shape) {
    const std::array<double, 4> rowValue{0, 0, weights.Row2, weights.Row3};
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
}

} // namespace

double Planner::Shape(const Grid& grid) const {
    Tops tops{};
    double shape = JudgeColumns(grid, weights_, tops);
    JudgeRows(grid, weights_, tops, shape);
    return shape;
}

} // namespace zirks::autoplay
