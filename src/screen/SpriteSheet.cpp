#include "screen/SpriteSheet.h"

namespace zirks {

// (capX, capY) is the centre of the left end cap; the capsule covers capX - 3 to capX + 22
// and capY - 4 to capY + 4. The left half is drawn in `firstBase` with its highlight in
// `firstLight`, the right half in `secondBase` and `secondLight`.
void DrawHorizontalCapsule(Screen& screen, int capX, int capY, int firstBase, int secondBase,
                           int firstLight, int secondLight) {
    constexpr float aspect = 1.5f;
    // The caps run past the quarter turns so that they meet the ends of the side lines.
    screen.DrawArc(capX + 19, capY, 4, 4.5f, 1.7f, aspect, secondBase);
    screen.DrawArc(capX, capY, 4, 1.7f, 4.9f, aspect, firstBase);
    screen.DrawLine(capX, capY - 4, capX + 9, capY - 4, firstBase);
    screen.DrawLine(capX + 10, capY - 4, capX + 18, capY - 4, secondBase);
    screen.DrawLine(capX, capY + 4, capX + 9, capY + 4, firstBase);
    screen.DrawLine(capX + 10, capY + 4, capX + 18, capY + 4, secondBase);
    if (firstBase == secondBase) {
        screen.FloodFill(capX + 4, capY + 2, firstBase);
    } else {
        screen.DrawLine(capX + 9, capY + 4, capX + 9, capY - 4, firstBase);
        screen.DrawLine(capX + 10, capY + 4, capX + 10, capY - 4, secondBase);
        screen.FloodFill(capX + 4, capY + 2, firstBase);
        screen.FloodFill(capX + 13, capY + 2, secondBase);
    }
    screen.DrawArc(capX + 2, capY + 1, 4, 1.2f, 3.0f, aspect, firstLight);
    screen.DrawArc(capX + 17, capY - 1, 4, 4.4f, 0.0f, aspect, secondLight);
}

// The capsule covers capX - 3 to capX + 9 and capY - 4 to capY + 13. The top half is drawn
// in `firstBase` with its highlight in `firstLight`, the bottom half in `secondBase` and
// `secondLight`.
void DrawVerticalCapsule(Screen& screen, int capX, int capY, int firstBase, int secondBase,
                         int firstLight, int secondLight) {
    constexpr float aspect = 0.5f;
    screen.DrawArc(capX + 3, capY - 1, 6, 0.0f, 3.3f, aspect, firstBase);
    screen.DrawArc(capX + 3, capY + 10, 6, 3.0f, 0.0f, aspect, secondBase);
    // The left side lines are firstLight pixel shorter at each end; the caps close the gaps.
    screen.DrawLine(capX - 3, capY + 1, capX - 3, capY + 4, firstBase);
    screen.DrawLine(capX - 3, capY + 5, capX - 3, capY + 8, secondBase);
    screen.DrawLine(capX + 9, capY, capX + 9, capY + 4, firstBase);
    screen.DrawLine(capX + 9, capY + 5, capX + 9, capY + 9, secondBase);
    if (firstBase == secondBase) {
        screen.FloodFill(capX + 2, capY + 2, firstBase);
    } else {
        screen.DrawLine(capX - 3, capY + 4, capX + 9, capY + 4, firstBase);
        screen.DrawLine(capX - 3, capY + 5, capX + 9, capY + 5, secondBase);
        screen.FloodFill(capX + 2, capY + 2, firstBase);
        screen.FloodFill(capX + 2, capY + 7, secondBase);
    }
    screen.DrawArc(capX + 4, capY, 6, 2.1f, 3.2f, aspect, firstLight);
    screen.DrawArc(capX + 2, capY + 9, 6, 5.3f, 0.0f, aspect, secondLight);
}

void BuildSpriteSheet(Screen& screen, SpriteSheet& sheet, const PieceColourTable& colours) {
    const std::span<std::int16_t> words(sheet);
    int slot = 1;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            const int A = colours(i, BaseShade);
            const int B = colours(j, BaseShade);
            const int a = colours(i, LightShade);
            const int b = colours(j, LightShade);
            screen.FillBox(0, 0, 26, 9, 0);
            DrawHorizontalCapsule(screen, 4, 4, A, B, a, b);
            screen.CaptureBlock(1, 0, 26, 8, words.subspan(slot));
            screen.FillBox(0, 0, 13, 18, 0);
            DrawVerticalCapsule(screen, 4, 4, A, B, a, b);
            slot += SpriteSlotWords;
            screen.CaptureBlock(1, 0, 13, 17, words.subspan(slot));
            slot += SpriteSlotWords;
        }
    }
}

} // namespace zirks
