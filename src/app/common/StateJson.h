#pragma once
// The game's state as the simulator reports it: one JSON object per dump or trace line.

#include "game/Game.h"
#include "platform/Host.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zirks::app {

// The fields in a fixed order: "end" (only when given, by platform::EndName), "ms", "clock",
// "level", "score", "zirksLeft", "zirkRows", "fallSpeed", "fastDrop", "landed", "capsule", "next",
// "colourGrid", "linkGrid"; the grids as 20 rows of 8, row 1 and column 1 first.
nlohmann::ordered_json StateJson(const Game& game, std::int64_t ms,
                                 std::optional<platform::EndReason> end = std::nullopt);

} // namespace zirks::app
