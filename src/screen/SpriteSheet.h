#pragma once
// Every capsule picture as an ImageBlock: for each ordered pair of piece kinds a
// horizontal block and, 80 words further on, a vertical one.

#include "screen/PieceColours.h"
#include "screen/Screen.h"

#include <array>
#include <cstdint>
#include <span>

namespace zirks {

constexpr int SpriteSheetWords = 1458;
constexpr int SpriteSlotWords = 80;

// Indices 1..1458 as the game counts them; element 0 is never used.
using SpriteSheet = std::array<std::int16_t, SpriteSheetWords + 1>;

// The slot of the horizontal capsule with kind `first` on the left and `second` on the
// right (kinds 1..3); its vertical capsule is SpriteSlotWords further on.
constexpr int HorizontalSlot(int first, int second) {
    return 1 + 160 * (3 * (first - 1) + (second - 1));
}

// The block that starts at a slot index.
inline std::span<const std::int16_t> SheetBlock(const SpriteSheet& sheet, int slot) {
    return std::span<const std::int16_t>(sheet).subspan(slot);
}

void DrawHorizontalCapsule(Screen& screen, int capX, int capY, int firstBase, int secondBase,
                           int firstLight, int secondLight);
void DrawVerticalCapsule(Screen& screen, int capX, int capY, int firstBase, int secondBase,
                         int firstLight, int secondLight);

// Draws all 18 capsules in the scratch area at the top-left of the screen and captures
// them with the shades of `colours`.
void BuildSpriteSheet(Screen& screen, SpriteSheet& sheet, const PieceColourTable& colours);

} // namespace zirks
