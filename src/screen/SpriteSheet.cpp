#include "screen/SpriteSheet.h"

namespace zirks {

// (X, Y) is the centre of the left end cap; the capsule covers X - 3 to X + 22 and
// Y - 4 to Y + 4.
void DrawHorizontalCapsule(Screen& screen, int X, int Y, int A, int B, int a, int b) {
    constexpr float aspect = 1.5f;
    // The caps run past the quarter turns so that they meet the ends of the side lines.
    screen.DrawArc(X + 19, Y, 4, 4.5f, 1.7f, aspect, B);
    screen.DrawArc(X, Y, 4, 1.7f, 4.9f, aspect, A);
    screen.DrawLine(X, Y - 4, X + 9, Y - 4, A);
    screen.DrawLine(X + 10, Y - 4, X + 18, Y - 4, B);
    screen.DrawLine(X, Y + 4, X + 9, Y + 4, A);
    screen.DrawLine(X + 10, Y + 4, X + 18, Y + 4, B);
    if (A == B) {
        screen.FloodFill(X + 4, Y + 2, A);
    } else {
        screen.DrawLine(X + 9, Y + 4, X + 9, Y - 4, A);
        screen.DrawLine(X + 10, Y + 4, X + 10, Y - 4, B);
        screen.FloodFill(X + 4, Y + 2, A);
        screen.FloodFill(X + 13, Y + 2, B);
    }
    screen.DrawArc(X + 2, Y + 1, 4, 1.2f, 3.0f, aspect, a);
    screen.DrawArc(X + 17, Y - 1, 4, 4.4f, 0.0f, aspect, b);
}

// The capsule covers X - 3 to X + 9 and Y - 4 to Y + 13.
void DrawVerticalCapsule(Screen& screen, int X, int Y, int A, int B, int a, int b) {
    constexpr float aspect = 0.5f;
    screen.DrawArc(X + 3, Y - 1, 6, 0.0f, 3.3f, aspect, A);
    screen.DrawArc(X + 3, Y + 10, 6, 3.0f, 0.0f, aspect, B);
    // The left side lines are a pixel shorter at each end; the caps close the gaps.
    screen.DrawLine(X - 3, Y + 1, X - 3, Y + 4, A);
    screen.DrawLine(X - 3, Y + 5, X - 3, Y + 8, B);
    screen.DrawLine(X + 9, Y, X + 9, Y + 4, A);
    screen.DrawLine(X + 9, Y + 5, X + 9, Y + 9, B);
    if (A == B) {
        screen.FloodFill(X + 2, Y + 2, A);
    } else {
        screen.DrawLine(X - 3, Y + 4, X + 9, Y + 4, A);
        screen.DrawLine(X - 3, Y + 5, X + 9, Y + 5, B);
        screen.FloodFill(X + 2, Y + 2, A);
        screen.FloodFill(X + 2, Y + 7, B);
    }
    screen.DrawArc(X + 4, Y, 6, 2.1f, 3.2f, aspect, a);
    screen.DrawArc(X + 2, Y + 9, 6, 5.3f, 0.0f, aspect, b);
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
