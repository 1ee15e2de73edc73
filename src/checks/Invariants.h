#pragma once
// The rules every landing must leave the bottle in. Each check returns a description of
// the first rule it finds broken, or an empty text when all of them hold; the tests and
// the fuzzer run them after every landing.

#include "bottle/Bottle.h"
#include "bottle/Capsule.h"
#include "game/Game.h"

#include <cstdint>
#include <string>

namespace zirks::checks {

// After a landing has been resolved no capsule piece has an empty cell under it.
std::string CheckNothingHangs(const Grid& colourGrid, const Grid& linkGrid);
// As many zirks in the bottle as the count says.
std::string CheckZirkCount(const Grid& colourGrid, std::int16_t zirksLeft);
// The capsule in play: a sound record, inside the bottle, on free cells.
std::string CheckFallingCapsule(const Grid& colourGrid, const Capsule& capsule);
// All of the above on a game between two landings, with the bottle's own checks of its
// grids' pairing and of the screen (every cell shows its piece's picture, the capsule in
// play its sprite).
std::string FindBrokenInvariant(const Game& game);
// The same without the screen, which costs far more to compare than the grids.
std::string FindBrokenGridInvariant(const Game& game);

} // namespace zirks::checks
