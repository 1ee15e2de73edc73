/*
 * Draws the notice's frame first, because its fill would cover the text.
 */
#include "screen/PauseNotice.h"

#include "screen/Layout.h"

namespace zirks {

void DrawPauseNotice(Screen& copy) {
    DrawFramedBox(copy, 128, 84, 191, 99, 0);
    copy.LocateText(12, 18);
    copy.SetTextColour(15);
    copy.PrintText("PAUSED");
}

} // namespace zirks
