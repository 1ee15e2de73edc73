#pragma once
// Clearing one run of four: the flash, the points, the emptied cells and the partners
// left behind as single halves with rounded ends.

#include "bottle/Bottle.h"
#include "screen/Screen.h"
#include "services/Services.h"

#include <cstdint>

namespace zirks {

// Clears the first run the searches find; runCleared is -1 when one was cleared, else 0.
// Adds 125 for the run and 125 for every zirk in it to score, and counts the zirks off
// zirksLeft.
void ClearOneRun(Screen& screen, Services& services, Grid& colourGrid, Grid& linkGrid, Point origin,
                 std::int32_t& score, std::int16_t& zirksLeft, std::int16_t& runCleared);

} // namespace zirks
