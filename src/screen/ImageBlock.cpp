// Rectangles of the screen kept as image blocks and put back, copied or xor-ed.

#include "screen/Screen.h"

#include <algorithm>

namespace zirks {

// Block layout: word 0 the width, word 1 the height, then for every row the bit-planes
// 0 to 3, each ceil(width / 8) bytes with the leftmost pixel in the high bit. Bytes pack
// two to a word, the earlier one in the low half.
namespace {

// The cast to unsigned comes first so that a negative word does not drag its sign bits into the
// high byte: -1 gives 0xFF for either half, not -1.
int GetByte(std::span<const std::int16_t> block, int index) {
    const auto word = static_cast<std::uint16_t>(block[2 + index / 2]);
    return (index % 2 == 0) ? (word & 0xFF) : (word >> 8);
}

// Rewrites one half of the word and keeps the other, so the bytes of a block can be set in any
// order.
void SetByte(std::span<std::int16_t> block, int index, int value) {
    auto word = static_cast<std::uint16_t>(block[2 + index / 2]);
    if (index % 2 == 0)
        word = static_cast<std::uint16_t>((word & 0xFF00) | (value & 0xFF));
    else
        word = static_cast<std::uint16_t>((word & 0x00FF) | ((value & 0xFF) << 8));
    block[2 + index / 2] = static_cast<std::int16_t>(word);
}

} // namespace

void Screen::CaptureBlock(int x1, int y1, int x2, int y2, std::span<std::int16_t> block) {
    // The corners may come in either order. The block keeps only the clipped size, not how much
    // was cut off: columns -3 to 8 are stored as 9 columns starting at column 0, so putting them
    // back in place needs x = 0, not -3.
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), ScreenWidth - 1);
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), ScreenHeight - 1);
    if (left > right || top > bottom)
        return;
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    if (static_cast<int>(block.size()) < ImageBlockWords(width, height))
        return;
    const int rowBytes = (width + 7) / 8;
    block[0] = static_cast<std::int16_t>(width);
    block[1] = static_cast<std::int16_t>(height);
    for (int row = 0; row < height; ++row) {
        for (int plane = 0; plane < 4; ++plane) {
            for (int byte = 0; byte < rowBytes; ++byte) {
                int value = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int column = byte * 8 + bit;
                    // Columns past the width stay 0 bits, which pads the last byte of each plane's
                    // row.
                    if (column < width && (Pixel(left + column, top + row) >> plane & 1))
                        value |= 0x80 >> bit;
                }
                // With a width of 12, rowBytes is 2, so row 1, plane 2, byte 1 has index (1 * 4 +
                // 2) * 2 + 1 = 13, which SetByte puts in the high half of word 8.
                SetByte(block, (row * 4 + plane) * rowBytes + byte, value);
            }
        }
    }
}

void Screen::PutBlock(int x, int y, std::span<const std::int16_t> block, PutMode mode) {
    if (block.size() < 2)
        return;
    const int width = block[0];
    const int height = block[1];
    // The size comes from the block itself, so it is checked against the span before any pixel is
    // read; a block whose width is 0 draws nothing and leaves the change count alone.
    if (width <= 0 || height <= 0 ||
        static_cast<int>(block.size()) < ImageBlockWords(width, height))
        return;
    ++changes_;
    const int rowBytes = (width + 7) / 8;
    for (int row = 0; row < height; ++row) {
        const int sy = y + row;
        if (sy < 0 || sy >= ScreenHeight)
            continue;
        for (int column = 0; column < width; ++column) {
            const int sx = x + column;
            if (sx < 0 || sx >= ScreenWidth)
                continue;
            int value = 0;
            for (int plane = 0; plane < 4; ++plane) {
                // Column 10 is in byte 1 under mask 0x20. Each of the four planes gives one bit of
                // the attribute, plane 0 the lowest.
                const int byte = GetByte(block, (row * 4 + plane) * rowBytes + column / 8);
                if (byte & (0x80 >> (column % 8)))
                    value |= 1 << plane;
            }
            // Xor-ing the same block twice at the same place restores what was there, as long as
            // those pixels did not change in between.
            if (mode == PutMode::Xor)
                value ^= Pixel(sx, sy);
            Plot(sx, sy, value);
        }
    }
}

} // namespace zirks
