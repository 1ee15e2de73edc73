#include "bottle/ZirkPlacement.h"
#include "game/Game.h"
#include "platform/Levels.h"

namespace zirks {

void Game::CompleteLevel() {
    // Every piece left over costs 50 of the bonus; they vanish one by one, top row first,
    // one clock step apiece.
    std::int16_t Bonus = 1000;
    for (int row = 1; row <= BottleRows; ++row) {
        for (int column = 1; column <= BottleColumns; ++column) {
            if (ColourGrid(column, row) != 0) {
                Bonus = static_cast<std::int16_t>(Bonus - 50);
                const Point cell = CellToPixel(column, row, BottleOrigin);
                TheScreen.FillBox(cell.X, cell.Y, cell.X + 12, cell.Y + 8, 0);
                TheServices.Pause(0.001f);
            }
            ColourGrid(column, row) = 0;
            LinkGrid(column, row) = NoPartner;
        }
    }
    if (Bonus < 0)
        Bonus = 0;
    State.Score += Bonus;

    TheScreen.FillBox(125, 90, 193, 125, 0);
    TheScreen.DrawBox(125, 90, 193, 125, 12);
    // No colour of their own: the texts take the zirk count's colour, still in force.
    TheScreen.LocateText(13, 18);
    TheScreen.PrintText("Bonus:");
    TheScreen.LocateText(15, 18);
    TheScreen.PrintNumber(Bonus);

    WaitForBonusKey();

    State.Level = static_cast<std::int16_t>(State.Level + 1);
    SetLevelCounts(State.Level);
    if (State.Level > platform::LastLevel)
        EndProgram(platform::EndReason::Completed);
    State.FallSpeed = State.FallSpeed + State.SpeedStep;

    DrawFramedBox(TheScreen, Geometry.BottleLeft, Geometry.BottleTop, Geometry.BottleRight,
                  Geometry.BottleBottom - 1, 0);
    PlaceZirks(TheScreen, TheServices, ColourGrid, PieceColours, BottleOrigin, State.ZirksLeft,
               State.ZirkRows);

    RefreshScoreAndZirks();
    // The level number keeps the zirk count's colour.
    DrawLevelNumber();
}

} // namespace zirks
