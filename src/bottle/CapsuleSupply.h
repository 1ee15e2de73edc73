#pragma once
// Where capsules come from: their colours, the way they enter, and their sprites.

#include "screen/PieceColours.h"
#include "services/Services.h"

#include <array>
#include <cstdint>

namespace zirks {

void ChooseCapsuleColours(Services& services, const PieceColourTable& colours,
                          std::array<std::int16_t, 4>& spriteSlots, std::int16_t& colourA,
                          std::int16_t& colourB);
// 1 or 3: every capsule enters lying down.
void ChooseOrientation(Services& services, std::int16_t& orientation);

} // namespace zirks
