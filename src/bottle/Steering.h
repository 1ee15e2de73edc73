#pragma once
// The steering rules: whether the falling capsule may move a column, turn a quarter, or
// fall a row, read off the bottle and the capsule's place. Each rule looks at the
// bottle's bounds first and only then at the cells the capsule would move into, so it
// never looks outside the bottle. The game and the computer player both steer by these.

#include "bottle/Bottle.h"
#include "bottle/Capsule.h"
#include "screen/Layout.h"

namespace zirks {

bool MayMoveLeft(const Grid& colourGrid, const BottleGeometry& geometry, const Capsule& capsule);
bool MayMoveRight(const Grid& colourGrid, const BottleGeometry& geometry, const Capsule& capsule);
// The capsule turns about its top-left cell and is never pushed aside to make room.
bool MayTurn(const Grid& colourGrid, const BottleGeometry& geometry, const Capsule& capsule);
// False when the capsule has landed: on the bottom, or on a piece.
bool MayFallRow(const Grid& colourGrid, const BottleGeometry& geometry, const Capsule& capsule);

} // namespace zirks
