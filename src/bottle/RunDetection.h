#pragma once
// The searches for the first run of four cells of one colour.

#include "bottle/Bottle.h"

#include <cstdint>

namespace zirks {

// Rows top to bottom, each left to right. -1 with the leftmost cell of the run, or 0.
std::int16_t FindRowRun(const Grid& colourGrid, std::int16_t& column, std::int16_t& row);
// Columns left to right, each bottom to top. -1 with the top cell of the run, or 0.
std::int16_t FindColumnRun(const Grid& colourGrid, std::int16_t& column, std::int16_t& row);

} // namespace zirks
