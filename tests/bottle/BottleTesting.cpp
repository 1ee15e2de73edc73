/*
 * Turns bottles written as text into colour and link grids and back, and compares grids, cell
 * pictures and whole screens, so that a test can print what went wrong. The comparisons answer
 * with text that is empty when both sides agree. Malformed input to the parser, or a shade or
 * colour that belongs to no piece, throws std::invalid_argument instead. Colours keep one sign
 * rule throughout: positive for a capsule half, negative for a zirk, 0 for an empty cell. The
 * painter reads the same two grids, and a screen it has filled can be held against another one
 * pixel by pixel.
 */
#include "BottleTesting.h"

#include "checks/CellPictures.h"
#include "platform/TimeOfDay.h"
#include "screen/Pictures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zirks::testing {

std::int32_t FakeHost::ClockHundredths() {
    // Counted before the fixed reading is looked at, so Reads grows in both modes, while Ms stands
    // still when the clock is fixed.
    ++Reads;
    if (FixedHundredths)
        return *FixedHundredths;
    // The milliseconds go through whole timer ticks, so readings a millisecond apart are mostly
    // equal and change only when a tick is crossed. Ms moves on after the reading is formed: the
    // first one shows the starting Ms itself.
    const std::int32_t reading = platform::HundredthsFromTicks(platform::TicksFromMs(Ms));
    Ms += MsPerRead;
    return reading;
}

namespace {

std::int16_t ColourOf(char c) {
    switch (c) {
    case '.':
        return 0;
    case 'b':
        return 1;
    case 'r':
        return 4;
    case 'y':
        return 14;
    case 'B':
        return -1;
    case 'R':
        return -4;
    case 'Y':
        return -14;
    default:
        throw std::invalid_argument(std::string("no such cell colour: ") + c);
    }
}

// The reverse of ColourOf, except that an unknown value gives '?' rather than throwing, so a
// bottle with a bad cell can still be printed. ParseBottle does not read '?' back.
char CharOf(std::int16_t value) {
    switch (value) {
    case 0:
        return '.';
    case 1:
        return 'b';
    case 4:
        return 'r';
    case 14:
        return 'y';
    case -1:
        return 'B';
    case -4:
        return 'R';
    case -14:
        return 'Y';
    default:
        return '?';
    }
}

// The cells of each non-empty line: separated by spaces, or one character each.
std::vector<std::vector<std::string>> Lines(std::string_view text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        // One space anywhere makes the line a list of words. Without a space "b1" is two cells,
        // 'b' and '1', so cells with links need the spaced form.
        if (line.find(' ') == std::string::npos) {
            for (char c : line)
                cells.emplace_back(1, c);
        } else {
            std::istringstream words(line);
            std::string word;
            while (words >> word)
                cells.push_back(word);
        }
        // Blank lines vanish, which lets a raw string begin with a line break. An empty row
        // between others must therefore be written as dots, or the rows above it move down by one.
        if (!cells.empty())
            lines.push_back(cells);
    }
    return lines;
}

} // namespace

TextBottle ParseBottle(std::string_view text) {
    const std::vector<std::vector<std::string>> lines = Lines(text);
    if (lines.size() > BottleRows)
        throw std::invalid_argument("a bottle has 20 rows, not " + std::to_string(lines.size()));
    TextBottle bottle;
    // The text is aligned to the bottom: 3 lines fill rows 18 to 20. With no lines firstRow is 21
    // and the loop does not run.
    const int firstRow = BottleRows + 1 - static_cast<int>(lines.size());
    for (int row = firstRow; row <= BottleRows; ++row) {
        const std::vector<std::string>& cells = lines[row - firstRow];
        if (cells.size() != BottleColumns)
            throw std::invalid_argument("row " + std::to_string(row) + " is not 8 cells");
        for (int column = 1; column <= BottleColumns; ++column) {
            const std::string& cell = cells[column - 1];
            if (cell.size() > 2)
                throw std::invalid_argument("no such cell: " + cell);
            bottle.ColourGrid(column, row) = ColourOf(cell[0]);
            // Only the digit's range is checked, not whether the neighbouring cell holds the
            // matching half.
            if (cell.size() == 2 && cell[1] != '.') {
                if (cell[1] < '1' || cell[1] > '4')
                    throw std::invalid_argument("no such link: " + cell);
                bottle.LinkGrid(column, row) = static_cast<std::int16_t>(cell[1] - '0');
            }
        }
    }
    return bottle;
}

std::string FormatBottle(const Grid& colourGrid, const Grid& linkGrid) {
    std::string text;
    for (int row = 1; row <= BottleRows; ++row) {
        for (int column = 1; column <= BottleColumns; ++column) {
            if (column > 1)
                text += ' ';
            text += CharOf(colourGrid(column, row));
            const std::int16_t link = linkGrid(column, row);
            // Always two characters, so the columns line up: colour 4 with link 2 gives "r2", an
            // empty cell "..".
            text += link == 0 ? '.' : static_cast<char>('0' + link);
        }
        text += '\n';
    }
    return text;
}

std::string CompareBottles(const TextBottle& expected, const Grid& colourGrid,
                           const Grid& linkGrid) {
    // The grids decide, not their text: two different unknown values both print as '?', and such a
    // row carries no star.
    if (expected.ColourGrid == colourGrid && expected.LinkGrid == linkGrid)
        return {};
    std::istringstream want(FormatBottle(expected.ColourGrid, expected.LinkGrid));
    std::istringstream got(FormatBottle(colourGrid, linkGrid));
    std::string text = "expected                  actual\n";
    std::string a;
    std::string b;
    while (std::getline(want, a) && std::getline(got, b))
        text += a + (a == b ? "   " : " * ") + b + "\n";
    return text;
}

std::vector<std::string> PictureRows(const std::string& name) {
    const CellRows& rows = CellPictureNamed(name);
    return std::vector<std::string>(rows.begin(), rows.end());
}

// The picture needs at least 9 rows of 13 characters, and shades must lie in 0 to 15 to index
// Digits. Background pixels are checked too. With base 4 and light 12, the characters ".Aa" are
// expected as "04C".
std::string ComparePicture(const Screen& screen, int x, int y,
                           const std::vector<std::string>& picture, int base, int light) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    bool same = true;
    std::string text = "expected        actual\n";
    for (int dy = 0; dy < 9; ++dy) {
        std::string want;
        std::string got;
        for (int dx = 0; dx < 13; ++dx) {
            const char m = picture[dy][dx];
            const int expected = m == '.' ? 0 : (m >= 'a' && m <= 'z') ? light : base;
            const int actual = screen.Pixel(x + dx, y + dy);
            same = same && expected == actual;
            want += Digits[expected];
            got += Digits[actual];
        }
        text += want + "   " + got + (want == got ? "" : "  *") + "\n";
    }
    return same ? std::string() : text;
}

// Shades 1 and 4 gain 8 for their light form; 14 is already in the upper eight of the sixteen, and
// goes with 15.
int LightOf(int base) {
    switch (base) {
    case 1:
        return 9;
    case 4:
        return 12;
    case 14:
        return 15;
    default:
        throw std::invalid_argument("no piece has base shade " + std::to_string(base));
    }
}

Table::Table() {
    // The colours come first because the sheet is built from them. The screen is cleared last,
    // since the build is handed it as well.
    FillPieceColours(Colours);
    BuildSpriteSheet(TheScreen, Sheet, Colours);
    TheScreen.ClearScreen();
}

void PaintBottle(Screen& screen, const Grid& colourGrid, const Grid& linkGrid,
                 const PieceColourTable& colours, const SpriteSheet& sheet) {
    // A kind of 0 means the value belongs to no piece; throwing here keeps it from being turned
    // into a slot number.
    auto kindOf = [&](int value) {
        if (const int kind = PieceKindOf(colours, value); kind != 0)
            return kind;
        throw std::invalid_argument("no piece kind for " + std::to_string(value));
    };
    const std::vector<std::string> single = PictureRows("rounded left half");
    for (int row = 1; row <= BottleRows; ++row) {
        for (int column = 1; column <= BottleColumns; ++column) {
            const std::int16_t value = colourGrid(column, row);
            const Point at = CellToPixel(column, row, Origin);
            // Empty cells match no branch and keep what the screen already showed, so start from a
            // cleared screen.
            if (value < 0) {
                DrawZirk(screen, at.X, at.Y, -value);
            } else if (value > 0 && linkGrid(column, row) == LeftHalf) {
                // The left half draws the whole capsule, taking the second colour from the cell to
                // its right. The right half has no branch of its own.
                const int slot = HorizontalSlot(kindOf(value), kindOf(colourGrid(column + 1, row)));
                screen.PutBlock(at.X, at.Y, SheetBlock(sheet, slot), PutMode::Copy);
            } else if (value > 0 && linkGrid(column, row) == TopHalf) {
                // The upright sprite lies one slot after the lying one for the same pair of
                // colours, here upper then lower. The bottom half is drawn with the top one.
                const int slot = HorizontalSlot(kindOf(value), kindOf(colourGrid(column, row + 1)));
                screen.PutBlock(at.X, at.Y, SheetBlock(sheet, slot + SpriteSlotWords),
                                PutMode::Copy);
            } else if (value > 0 && linkGrid(column, row) == NoPartner) {
                // A half without a partner is plotted from its picture, dots included as 0, so it
                // overwrites the full 13 x 9 cell.
                for (int dy = 0; dy < 9; ++dy)
                    for (int dx = 0; dx < 13; ++dx) {
                        const char m = single[dy][dx];
                        screen.PlotPixel(at.X + dx, at.Y + dy,
                                         m == '.' ? 0 : (m >= 'a' ? LightOf(value) : value));
                    }
            }
        }
    }
}

std::string FirstDifference(const Screen& expected, const Screen& actual) {
    // Rows are the outer loop: a difference at (300, 2) is reported before one at (0, 3).
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (expected.Pixel(x, y) != actual.Pixel(x, y))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + std::to_string(expected.Pixel(x, y)) + " expected, " +
                       std::to_string(actual.Pixel(x, y)) + " shown";
    return {};
}

} // namespace zirks::testing
