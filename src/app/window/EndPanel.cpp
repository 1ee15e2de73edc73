/*
 * Draws the end page over a copy of the last screen, so the caller's screen stays as it was. Fixed
 * rows hold the title, score and notices, with the best scores listed between them, and each text
 * goes through one helper that centres it in the 30 columns.
 */
#include "app/window/EndPanel.h"

#include "saved/EndingWords.h"
#include "screen/Layout.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace zirks::app {

namespace {

// Text columns 6 to 35 inside a frame: 30 characters across.
constexpr int FirstColumn = 6;
constexpr int Width = 30;

void Centred(Screen& screen, int row, const std::string& text, int colour) {
    // "BEST SCORES" has 11 characters, so it starts at column 6 + 19 / 2 = 15. The cast keeps the
    // subtraction signed.
    screen.LocateText(row, FirstColumn + (Width - static_cast<int>(text.size())) / 2);
    screen.SetTextColour(colour);
    screen.PrintText(text);
}

// The title the page shows, in the game's capitals.
std::string Title(platform::EndReason end) {
    std::string title = saved::EndTitle(end);
    // The cast to unsigned char is needed because toupper is undefined for a negative char.
    for (char& letter : title)
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    return title.substr(0, Width);
}

} // namespace

Screen DrawEndPanel(const Screen& last, const GameResult& result) {
    Screen panel = last;
    // The standard colours, whatever the game's palette was doing at the end.
    for (int attribute = 0; attribute < 16; ++attribute)
        panel.SetPalette(attribute, attribute);
    // The text covers pixels 40 to 279 across; the frame runs from 36 to 283, four pixels clear on
    // either side.
    DrawFramedBox(panel, (FirstColumn - 1) * 8 - 4, 2 * 8 - 4, (FirstColumn - 1 + Width) * 8 + 3,
                  23 * 8 + 3, 0);
    Centred(panel, 3, Title(result.End), result.End == platform::EndReason::Completed ? 10 : 12);
    Centred(panel, 5,
            "SCORE " + saved::GroupedScore(result.Score) + "  LEVEL " +
                std::to_string(result.Level),
            15);
    Centred(panel, 7, "BEST SCORES", 14);
    int row = 9;
    int rank = 0;
    for (const saved::ScoreEntry& entry : result.Best) {
        ++rank;
        char line[40];
        // Both endings are two characters wide, so the marked row centres to the same column as
        // the others.
        std::snprintf(line, sizeof line, "%2d %9s  LEVEL %2d%s", rank,
                      saved::GroupedScore(entry.Score).c_str(), entry.Level,
                      rank == result.Rank ? " <" : "  ");
        // Ten entries fill rows 9 to 18, just clear of the notice on row 19.
        Centred(panel, row++, line, rank == result.Rank ? 14 : 7);
    }
    if (result.Best.empty())
        Centred(panel, row, "NONE KEPT", 7);
    if (!result.ScoreKept)
        Centred(panel, 19, "THIS SCORE COULD NOT BE KEPT", 12);
    if (!result.BoardLine.empty())
        Centred(panel, 20, result.BoardLine.substr(0, Width), 11);
    Centred(panel, 21, "Enter: play again  Esc: quit", 15);
    return panel;
}

} // namespace zirks::app
