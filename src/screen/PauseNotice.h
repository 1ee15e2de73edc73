#pragma once
// What a host shows over the picture while the game is paused.

#include "screen/Screen.h"

namespace zirks {

// "PAUSED" in a framed box in the middle of the bottle, in the game's own style. Drawn
// into a copy of the game's screen, never into the game's own.
void DrawPauseNotice(Screen& copy);

} // namespace zirks
