#include "screen/Pictures.h"

namespace zirks {

void DrawZirk(Screen& screen, int x, int y, int colour) {
    // Four overlapping arcs close the body so the fill cannot leak out of the cell.
    screen.DrawArc(x + 6, y + 2, 4, 0.0f, 3.3f, 0.5f, colour);
    screen.DrawArc(x + 6, y + 6, 4, 3.0f, 0.0f, 0.5f, colour);
    screen.DrawArc(x + 9, y + 4, 4, 4.5f, 1.7f, 1.5f, colour);
    screen.DrawArc(x + 3, y + 4, 4, 1.7f, 4.9f, 1.5f, colour);
    screen.FloodFill(x + 4, y + 2, colour);
    // The eyes, two pixels each.
    screen.PlotPixel(x + 4, y + 2, 0);
    screen.PlotPixel(x + 3, y + 2, 0);
    screen.PlotPixel(x + 8, y + 2, 0);
    screen.PlotPixel(x + 9, y + 2, 0);
    // The mouth, an arch open at the bottom.
    screen.DrawArc(x + 6, y + 7, 3, 0.0f, 3.0f, 0.5f, 0);
}

void TrimCutEnd(Screen& screen, int px, int py, int removedLink) {
    constexpr float sideAspect = 2.2f;
    constexpr float endAspect = 1.0f / 3.0f;
    switch (removedLink) {
    case 1: // the left half went: round off this half's left end
        screen.DrawArc(px, py + 4, 4, 1.7f, 4.7f, sideAspect, 0);
        screen.DrawArc(px + 1, py + 4, 4, 1.7f, 4.6f, sideAspect, 0);
        break;
    case 2: // the right half went: round off this half's right end
        screen.DrawArc(px + 12, py + 4, 4, 4.5f, 1.4f, sideAspect, 0);
        screen.DrawArc(px + 11, py + 4, 4, 4.5f, 1.4f, sideAspect, 0);
        break;
    case 3: // the top half went: round off this half's top end
        screen.DrawArc(px + 6, py + 1, 6, 0.0f, 3.3f, endAspect, 0);
        break;
    case 4: // the bottom half went: round off this half's bottom end
        screen.DrawArc(px + 6, py + 7, 6, 3.0f, 0.0f, endAspect, 0);
        break;
    default:
        break;
    }
}

} // namespace zirks
