#pragma once
// The 320 x 200 screen of colour attributes the whole game is drawn into, with its
// palette and its 40 x 25 text grid. Everything a player sees comes out of here; a host
// shows it through the palette whenever ChangeCount() has moved on.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zirks {

constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 200;
constexpr int TextRows = 25;
constexpr int TextColumns = 40;

// The 16 standard colours as 0xRRGGBB, indexed by colour number.
extern const std::array<std::uint32_t, 16> StandardColours;

enum class PutMode { Copy, Xor };

// Words an ImageBlock of w x h pixels takes: width, height, then for every row four
// bit-planes of ceil(w / 8) bytes each.
constexpr int ImageBlockWords(int width, int height) {
    return 2 + (4 * height * ((width + 7) / 8) + 1) / 2;
}

class Screen {
public:
    Screen();

    // All pixels 0, attribute n showing colour n, text cursor home.
    void SetGraphicsMode();
    void SetPalette(int attribute, int colour);
    // All pixels 0; the text cursor goes to row 1, column 1.
    void ClearScreen();

    void DrawLine(int x1, int y1, int x2, int y2, int colour);
    void DrawBox(int x1, int y1, int x2, int y2, int colour);
    void FillBox(int x1, int y1, int x2, int y2, int colour);
    // Part of an ellipse around (cx, cy): radii (r, r * aspect) when aspect <= 1, else
    // (r / aspect, r). Angles in radians, 0 right, growing counter-clockwise on the screen;
    // drawn counter-clockwise from start to end, through 0 when end < start.
    void DrawArc(int cx, int cy, float radius, float start, float end, float aspect, int colour);
    // Pixels joined to (x, y) by horizontal and vertical steps over pixels not of the
    // colour take the colour.
    void FloodFill(int x, int y, int colour);
    void PlotPixel(int x, int y, int colour);

    // Copies the rectangle into `block` as an ImageBlock. The rectangle is clipped to the
    // screen; a block that would not fit in `block` is not written at all.
    void CaptureBlock(int x1, int y1, int x2, int y2, std::span<std::int16_t> block);
    // Puts an ImageBlock with its top-left pixel at (x, y), clipped to the screen.
    void PutBlock(int x, int y, std::span<const std::int16_t> block, PutMode mode);

    void LocateText(int row, int column);
    void SetTextColour(int attribute);
    // Each character fills its 8 x 8 cell: glyph in the text colour, the rest 0.
    // Every print ends its line.
    void PrintText(std::string_view text);
    // A space or "-", the digits, a space.
    void PrintNumber(std::int16_t value);
    // "###,###": seven characters, right-aligned, commas between groups of three digits;
    // a number that does not fit shows as "%" and the number.
    void PrintFormatted(std::string_view format, std::int32_t value);

    int Pixel(int x, int y) const { return pixels_[y * ScreenWidth + x]; }
    const std::array<std::uint8_t, ScreenWidth * ScreenHeight>& Pixels() const { return pixels_; }
    // The colour number each attribute shows.
    const std::array<std::uint8_t, 16>& Palette() const { return palette_; }
    // The colour an attribute shows, as 0xRRGGBB.
    std::uint32_t Rgb(int attribute) const { return StandardColours[palette_[attribute]]; }
    int CursorRow() const { return cursorRow_; }
    int CursorColumn() const { return cursorColumn_; }
    int TextColour() const { return textColour_; }
    // Moves on whenever a pixel or the palette may have changed.
    std::uint64_t ChangeCount() const { return changes_; }

private:
    void Plot(int x, int y, int colour) {
        if (x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight)
            pixels_[y * ScreenWidth + x] = static_cast<std::uint8_t>(colour & 15);
    }
    void PrintCharacter(unsigned char character);
    void EndLine();

    std::array<std::uint8_t, ScreenWidth * ScreenHeight> pixels_{};
    std::array<std::uint8_t, 16> palette_{};
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    int textColour_ = 15;
    std::uint64_t changes_ = 0;
};

} // namespace zirks
