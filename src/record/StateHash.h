#pragma once
// What a check record holds of the game after a landing: one number standing for the
// level, the score, the zirks left, both grids and the capsule in play and the next.

#include "game/Game.h"

#include <cstdint>

namespace zirks::record {

std::uint64_t StateHash(const Game& game);

} // namespace zirks::record
