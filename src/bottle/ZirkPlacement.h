#pragma once
// Seeding a level's zirks at random over the lowest rows.

#include "bottle/Bottle.h"
#include "screen/Screen.h"
#include "services/Services.h"

#include <cstdint>

namespace zirks {

// Places `count` zirks in rows 21 - rows to 20, drawing each at once.
void PlaceZirks(Screen& screen, Services& services, Grid& colourGrid,
                const PieceColourTable& colours, Point origin, std::int16_t count,
                std::int16_t rows);

} // namespace zirks
