#include "screen/Layout.h"

namespace zirks {

void DrawBackdrop(Screen& screen) {
    screen.ClearScreen();
    screen.FillBox(0, 0, 320, 200, 4);
    // Each row's green line is drawn after its blue one, so below the red wedge's tip the
    // green triangle wins where they overlap.
    for (int i = 0; i <= 320; ++i) {
        screen.DrawLine(i, i, 0, i, 1);
        screen.DrawLine(320 - i, i, 320, i, 2);
    }
}

void DrawFramedBox(Screen& screen, int x1, int y1, int x2, int y2, int fill) {
    screen.DrawBox(x1 - 1, y1 - 1, x2 + 1, y2 + 1, 15);
    screen.DrawBox(x1 - 2, y1 - 2, x2 + 2, y2 + 2, 7);
    screen.DrawBox(x1 - 3, y1 - 3, x2 + 3, y2 + 3, 8);
    screen.FillBox(x1, y1, x2, y2, fill);
}

} // namespace zirks
