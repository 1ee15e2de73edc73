#pragma once
// The pictures drawn straight onto the screen rather than put from the sprite sheet.

#include "screen/Screen.h"

namespace zirks {

// A zirk in colour `colour` in the cell whose top-left pixel is (x, y).
void DrawZirk(Screen& screen, int x, int y, int colour);

// Rounds off the end of a capsule half whose partner was removed. (px, py) is the
// half's cell; `removedLink` is the link the removed partner had (1 left half, 2 right
// half, 3 top half, 4 bottom half), so it tells which end of this half was cut.
void TrimCutEnd(Screen& screen, int px, int py, int removedLink);

} // namespace zirks
