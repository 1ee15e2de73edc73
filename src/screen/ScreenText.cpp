// The text grid: the cursor, the text colour, characters and the number formats.

#include "screen/Screen.h"

#include "screen/font/Font.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zirks {

void Screen::LocateText(int row, int column) {
    cursorRow_ = std::clamp(row, 1, TextRows);
    cursorColumn_ = std::clamp(column, 1, TextColumns);
}

void Screen::SetTextColour(int attribute) {
    textColour_ = attribute & 15;
}

void Screen::PrintCharacter(unsigned char character) {
    if (cursorColumn_ > TextColumns) {
        // A line that runs past the last column goes on at the start of the next.
        EndLine();
    }
    const auto& glyph = FontGlyphs[character];
    const int left = 8 * cursorColumn_ - 8;
    const int top = 8 * cursorRow_ - 8;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            Plot(left + column, top + row, (glyph[row] & (0x80 >> column)) ? textColour_ : 0);
    ++cursorColumn_;
}

// The screen never scrolls: a line ended on the last row leaves the cursor there.
void Screen::EndLine() {
    cursorColumn_ = 1;
    if (cursorRow_ < TextRows)
        ++cursorRow_;
}

void Screen::PrintText(std::string_view text) {
    ++changes_;
    for (char character : text)
        PrintCharacter(static_cast<unsigned char>(character));
    EndLine();
}

void Screen::PrintNumber(std::int16_t value) {
    std::string text = value < 0 ? "-" : " ";
    text += std::to_string(std::abs(static_cast<int>(value)));
    text += ' ';
    PrintText(text);
}

// Each '#' or ',' of the format is one character of the field; any comma groups the
// digits in threes. A number too wide for the field is shown whole after a "%".
void Screen::PrintFormatted(std::string_view format, std::int32_t value) {
    const bool grouped = format.find(',') != std::string_view::npos;
    const std::string digits = std::to_string(std::abs(static_cast<std::int64_t>(value)));
    std::string number;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (grouped && i > 0 && (digits.size() - i) % 3 == 0)
            number += ',';
        number += digits[i];
    }
    if (value < 0)
        number.insert(number.begin(), '-');
    const std::size_t width = format.size();
    if (number.size() > width)
        number.insert(number.begin(), '%');
    else
        number.insert(number.begin(), width - number.size(), ' ');
    PrintText(number);
}

} // namespace zirks
