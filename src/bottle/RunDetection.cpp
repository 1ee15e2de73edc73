/*
 * Looks for four neighbouring cells of one colour by walking each line with a current colour and a
 * count. The walk stops at the fourth cell, so a longer line is reported as its first four cells
 * in search order. The position is written along the way and means something only when -1 is
 * returned.
 */
#include "bottle/RunDetection.h"

#include <cstdlib>

namespace zirks {

namespace {

// Drops the sign that tells a zirk from a capsule half, so 2, -2, 2, 2 is a run.
std::int16_t Shade(std::int16_t value) {
    return static_cast<std::int16_t>(std::abs(value));
}

} // namespace

std::int16_t FindRowRun(const Grid& colourGrid, std::int16_t& column, std::int16_t& row) {
    for (int r = 1; r <= BottleRows; ++r) {
        std::int16_t current = 0;
        int count = 0;
        for (int c = 1; c <= BottleColumns && count < 4; ++c) {
            const std::int16_t v = colourGrid(c, r);
            if (v == 0) {
                // An empty cell breaks the line: the next piece starts afresh.
                current = 0;
            } else if (Shade(v) == current) {
                // The position stays at the cell where the count began, the leftmost. With five
                // alike in columns 2 to 6, the search stops at column 5 and reports 2.
                ++count;
            } else {
                current = Shade(v);
                count = 1;
                column = static_cast<std::int16_t>(c);
                row = static_cast<std::int16_t>(r);
            }
        }
        if (count >= 4)
            return -1;
    }
    return 0;
}

std::int16_t FindColumnRun(const Grid& colourGrid, std::int16_t& column, std::int16_t& row) {
    for (int c = 1; c <= BottleColumns; ++c) {
        std::int16_t current = 0;
        int count = 0;
        for (int r = BottleRows; r >= 1 && count < 4; --r) {
            const std::int16_t v = colourGrid(c, r);
            if (v == 0) {
                current = 0;
            } else if (Shade(v) == current) {
                // Following the line upwards, so the fourth cell seen is the top one.
                ++count;
                // Five alike in rows 16 to 20 give row 17, as the count is full before row 16 is
                // seen.
                row = static_cast<std::int16_t>(r);
            } else {
                current = Shade(v);
                count = 1;
                column = static_cast<std::int16_t>(c);
                row = static_cast<std::int16_t>(r);
            }
        }
        if (count >= 4)
            return -1;
    }
    return 0;
}

} // namespace zirks
