#pragma once
// Capsule pieces that lost their support fall straight down, in one bottom-up pass.

#include "bottle/Bottle.h"
#include "screen/Screen.h"

namespace zirks {

void SettlePieces(Screen& screen, Grid& colourGrid, Grid& linkGrid, Point origin);

} // namespace zirks
