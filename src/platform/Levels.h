#pragma once
// The game's levels: a game starts at one of 1 to LastLevel, and completing LastLevel
// ends it.

#include <algorithm>
#include <cstdint>

namespace zirks::platform {

constexpr std::int16_t FirstLevel = 1;
constexpr std::int16_t LastLevel = 32;

// The level a game reached, as its end panel and its best-scores line give it: the game
// counts on to LastLevel + 1 as it completes the last.
constexpr int LevelReached(int level) {
    return std::min<int>(level, LastLevel);
}

} // namespace zirks::platform
