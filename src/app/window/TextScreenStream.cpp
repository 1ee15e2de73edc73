/*
 * Gathers characters into a line and draws it at a newline or a flush. The buffer sets no put
 * area, so each character written arrives through overflow.
 */
#include "app/window/TextScreenStream.h"

namespace zirks::app {

TextScreenBuffer::TextScreenBuffer(Screen& screen) : screen_(screen) {
    screen_.SetGraphicsMode();
    screen_.SetTextColour(15);
}

// Redraws the whole line from column 1 without moving the row, so text flushed in pieces still
// ends up as one line.
void TextScreenBuffer::ShowLine() {
    if (line_.empty())
        return;
    screen_.LocateText(row_, 1);
    screen_.SetTextColour(15);
    screen_.PrintText(line_.substr(0, TextColumns));
}

TextScreenBuffer::int_type TextScreenBuffer::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof()))
        return traits_type::not_eof(character);
    const char c = traits_type::to_char_type(character);
    if (c == '\n') {
        ShowLine();
        line_.clear();
        if (++row_ > TextRows) {
            screen_.ClearScreen();
            row_ = 1;
        }
    } else if (c != '\r') {
        line_ += c;
    }
    return character;
}

// A line not yet ended is shown as far as it goes.
int TextScreenBuffer::sync() {
    ShowLine();
    return 0;
}

} // namespace zirks::app
