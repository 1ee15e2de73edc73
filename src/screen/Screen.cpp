#include "screen/Screen.h"

// The screen's state: pixels, palette and modes. The drawing, the image blocks and the
// text each have a file of their own.

namespace zirks {

const std::array<std::uint32_t, 16> StandardColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

Screen::Screen() {
    SetGraphicsMode();
}

void Screen::SetGraphicsMode() {
    pixels_.fill(0);
    for (int attribute = 0; attribute < 16; ++attribute)
        palette_[attribute] = static_cast<std::uint8_t>(attribute);
    cursorRow_ = 1;
    cursorColumn_ = 1;
    textColour_ = 15;
    ++changes_;
}

void Screen::SetPalette(int attribute, int colour) {
    if (attribute < 0 || attribute > 15)
        return;
    palette_[attribute] = static_cast<std::uint8_t>(colour & 15);
    ++changes_;
}

void Screen::ClearScreen() {
    pixels_.fill(0);
    cursorRow_ = 1;
    cursorColumn_ = 1;
    ++changes_;
}

} // namespace zirks
