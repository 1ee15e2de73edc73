#pragma once
// Whether the bottle on the screen shows what its grids hold: every empty cell black,
// every zirk its picture, every capsule half its half of the capsule's sprite, every
// single half one of the rounded pictures a half can have. For tests and for tools that
// watch a game; the game itself never needs it.

#include "bottle/Bottle.h"
#include "bottle/Capsule.h"
#include "screen/PieceColours.h"
#include "screen/Screen.h"
#include "screen/SpriteSheet.h"

#include <string>

namespace zirks {

// Empty when the grids keep their rules: empty cells and zirks have no partner, only
// capsule halves of the piece colours are stored, and every partner names its partner
// back. Otherwise a description of the first cell (rows top to bottom) that breaks one.
std::string DescribeGridFault(const Grid& colourGrid, const Grid& linkGrid,
                              const PieceColourTable& colours);

// Empty when every cell of the bottle shows what the grids say it holds; otherwise a
// description of the first cell (rows top to bottom) that does not, with its expected and
// actual pixels side by side. `falling`, when given, is a capsule in play that is on the
// screen but not in the grids: its two cells must show its sprite.
std::string DescribeScreenMismatch(const Screen& screen, const Grid& colourGrid,
                                   const Grid& linkGrid, const PieceColourTable& colours,
                                   const SpriteSheet& sheet, Point origin,
                                   const Capsule* falling = nullptr);

} // namespace zirks
