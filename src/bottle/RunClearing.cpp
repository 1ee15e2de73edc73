#include "bottle/RunClearing.h"

#include "bottle/RunDetection.h"
#include "screen/Pictures.h"

namespace zirks {

namespace {

constexpr std::int32_t PointsPerZirk = 125;
constexpr std::int32_t PointsPerRun = 125;
// Each flash waits for the clock between its frames. The waits are part of the game, not
// decoration: every one reads the clock, which moves the virtual host's time and feeds
// the random numbers that are seeded from it, so leaving one out (or adding one) changes
// every game after the first clear.
constexpr float FlashPause = 0.01f;
constexpr int White = 15;
constexpr int Black = 0;

struct Run {
    int StartColumn;
    int StartRow;
    bool Horizontal;

    int Column(int i) const { return Horizontal ? StartColumn + i : StartColumn; }
    int Row(int i) const { return Horizontal ? StartRow : StartRow + i; }
};

void CountZirk(const Grid& colourGrid, const Run& run, int position, std::int32_t& score,
               std::int16_t& zirksLeft) {
    // Zirks are the negative values, so this must read the cell before EmptyCells sets it to 0.
    if (colourGrid(run.Column(position), run.Row(position)) < 0) {
        score += PointsPerZirk;
        --zirksLeft;
    }
}

// Outlines shrinking inwards from the run's edge, four at a time: each shares the run's
// left edge and reaches to the right edge of one more cell.
void FlashHorizontal(Screen& screen, Services& services, const Grid& colourGrid, const Run& run,
                     Point at, std::int32_t& score, std::int16_t& zirksLeft) {
    for (int pass = 1; pass <= 2; ++pass) {
        const int colour = pass == 1 ? White : Black;
        for (int g = 0; g <= 4; ++g) {
            if (pass == 1 && g <= 3)
                CountZirk(colourGrid, run, g, score, zirksLeft);
            for (int k = 1; k <= 4; ++k)
                screen.DrawBox(at.X + g, at.Y + g, at.X + 13 * k - 1 - g, at.Y + 8 - g, colour);
            if (pass == 2 && g == 2)
                services.Pause(FlashPause);
        }
        services.Pause(FlashPause);
    }
}

void FlashVertical(Screen& screen, Services& services, const Grid& colourGrid, const Run& run,
                   Point at, std::int32_t& score, std::int16_t& zirksLeft) {
    for (int pass = 1; pass <= 2; ++pass) {
        const int colour = pass == 1 ? White : Black;
        if (pass == 2)
            screen.FillBox(at.X, at.Y, at.X + 12, at.Y + 35, White);
        for (int g = 0; g <= 4; ++g) {
            if (pass == 1 && g <= 3)
                CountZirk(colourGrid, run, g, score, zirksLeft);
            for (int k = 1; k <= 4; ++k)
                screen.DrawBox(at.X + g, at.Y + g, at.X + 12 - g, at.Y + 9 * k - 1 - g, colour);
        }
        services.Pause(FlashPause);
    }
}

// Whether the partner a half at `position` names lies outside the run, so that it
// survives as a single half.
bool PartnerOutside(const Run& run, std::int16_t link, int position) {
    const bool along = run.Horizontal ? (link == LeftHalf || link == RightHalf)
                                      : (link == TopHalf || link == BottomHalf);
    if (!along)
        return link != NoPartner;
    if (link == LeftHalf || link == TopHalf)
        return position == 3;
    return position == 0;
}

void EmptyCells(Screen& screen, Grid& colourGrid, Grid& linkGrid, Point origin, const Run& run) {
    for (int i = 0; i <= 3; ++i) {
        const int cx = run.Column(i);
        const int cy = run.Row(i);
        if (!run.Horizontal)
            colourGrid(cx, cy) = 0;
        const std::int16_t link = linkGrid(cx, cy);
        linkGrid(cx, cy) = NoPartner;
        if (PartnerOutside(run, link, i)) {
            const PartnerStep step = PartnerOffset(link);
            const int partnerColumn = cx + step.Columns;
            const int partnerRow = cy + step.Rows;
            const Point partner = CellToPixel(partnerColumn, partnerRow, origin);
            TrimCutEnd(screen, partner.X, partner.Y, link);
            linkGrid(partnerColumn, partnerRow) = NoPartner;
        }
        if (run.Horizontal)
            colourGrid(cx, cy) = 0;
    }
}

} // namespace

void ClearOneRun(Screen& screen, Services& services, Grid& colourGrid, Grid& linkGrid, Point origin,
                 std::int32_t& score, std::int16_t& zirksLeft, std::int16_t& runCleared) {
    runCleared = 0;
    std::int16_t column = 0;
    std::int16_t row = 0;
    Run run{0, 0, true};
    if (FindRowRun(colourGrid, column, row) != 0) {
        run = Run{column, row, true};
    } else if (FindColumnRun(colourGrid, column, row) != 0) {
        run = Run{column, row, false};
    } else {
        return;
    }

    const Point at = CellToPixel(run.StartColumn, run.StartRow, origin);
    if (run.Horizontal) {
        FlashHorizontal(screen, services, colourGrid, run, at, score, zirksLeft);
        screen.FillBox(at.X, at.Y, at.X + 51, at.Y + 8, Black);
    } else {
        FlashVertical(screen, services, colourGrid, run, at, score, zirksLeft);
        screen.FillBox(at.X, at.Y, at.X + 12, at.Y + 35, Black);
    }
    score += PointsPerRun;

    EmptyCells(screen, colourGrid, linkGrid, origin, run);
    runCleared = -1;
}

} // namespace zirks
