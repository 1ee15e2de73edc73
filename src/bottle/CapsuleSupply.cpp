#include "bottle/CapsuleSupply.h"

#include "screen/SpriteSheet.h"

namespace zirks {

namespace {

struct PieceKinds {
    int A;
    int B;
};

// The six capsule kinds, each equally likely: three of one colour, then the three
// mixed pairs with the lower piece kind as colour A.
constexpr PieceKinds CapsuleKinds[6] = {{1, 1}, {2, 2}, {3, 3}, {1, 2}, {1, 3}, {2, 3}};

} // namespace

void ChooseCapsuleColours(Services& services, const PieceColourTable& colours,
                          std::array<std::int16_t, 4>& spriteSlots, std::int16_t& colourA,
                          std::int16_t& colourB) {
    services.Reseed(services.ClockSeconds());
    const int k = 1 + Services::Scaled(6, services.NextRandom());
    const PieceKinds kinds = CapsuleKinds[k - 1];
    // Orientations 3 and 4 show B first, so they use the sprites of the reversed pair.
    const int straight = HorizontalSlot(kinds.A, kinds.B);
    const int reversed = HorizontalSlot(kinds.B, kinds.A);
    spriteSlots[0] = static_cast<std::int16_t>(straight);
    spriteSlots[1] = static_cast<std::int16_t>(straight + SpriteSlotWords);
    spriteSlots[2] = static_cast<std::int16_t>(reversed);
    spriteSlots[3] = static_cast<std::int16_t>(reversed + SpriteSlotWords);
    colourA = colours(kinds.A, BaseShade);
    colourB = colours(kinds.B, BaseShade);
}

void ChooseOrientation(Services& services, std::int16_t& orientation) {
    services.Reseed(services.ClockSeconds());
    // One of two random values: 0 gives orientation 1, 1 gives orientation 3.
    orientation = Services::Scaled(2, services.NextRandom()) == 0 ? 1 : 3;
}

} // namespace zirks
