/*
 * Sets up a game from its starting level to the point where play can begin. StartUp fills the
 * shared State, grids, Geometry and the Current and Next capsules in an order that matters: the
 * piece colours are there before the sprite sheet is built, the bottle is measured before anything
 * is drawn against it, and the level's counts are set before the zirks are placed. DrawPanelTexts
 * adds the labels and figures, and the first fall is timed once the drawing is done.
 */
#include "bottle/ZirkPlacement.h"
#include "game/Game.h"

#include "bottle/CapsuleSupply.h"
#include "platform/Levels.h"

#include <stdexcept>

namespace zirks {

void Game::SetLevelCounts(std::int16_t level) {
    // The rows fill up at level 14; from then on a level brings four more zirks instead of
    // three and a row more of them.
    if (level > 14) {
        // The two formulas meet without a jump: level 14 gives 3 * 14 = 42 zirks in 15 rows, level
        // 15 gives 4 * 15 - 15 = 45, and level 16 gives 49.
        State.ZirksLeft = static_cast<std::int16_t>(4 * level - 15);
        State.ZirkRows = 15;
    } else {
        State.ZirksLeft = static_cast<std::int16_t>(3 * level);
        State.ZirkRows = static_cast<std::int16_t>(level + 1);
    }
}

void Game::StartUp() {
    // Checked before anything is touched, so a refused level leaves the state and the screen as
    // they were.
    if (StartingLevel < platform::FirstLevel || StartingLevel > platform::LastLevel)
        throw std::invalid_argument("the starting level must be 1 to " +
                                    std::to_string(platform::LastLevel) + ", not " +
                                    std::to_string(StartingLevel));

    State.Level = StartingLevel;
    State.FallSpeed = 2.0f;
    // The loop below adds this StartingLevel - 1 times: level 1 keeps 2.0, level 4 starts at about
    // 2.3. A single multiplication could round to a slightly different float.
    State.SpeedStep = 0.1f;
    // One step per level passed, summed one at a time, as the levels themselves do.
    for (int level = 1; level < StartingLevel; ++level)
        State.FallSpeed = State.FallSpeed + State.SpeedStep;

    CalibrateControls();

    TheScreen.SetGraphicsMode();
    ClearBottle(ColourGrid, LinkGrid);
    FillPieceColours(PieceColours);

    Geometry = MeasureBottle();
    Current.X = Geometry.BottleLeft;
    Current.Y = Geometry.BottleTop;

    // Everything from here on is drawn behind a black palette and shown in one go.
    for (int attribute = 1; attribute <= 15; ++attribute)
        TheScreen.SetPalette(attribute, 0);

    BuildSpriteSheet(TheScreen, Sheet, PieceColours);
    DrawBackdrop(TheScreen);
    const int left = Geometry.BottleLeft;
    const int top = Geometry.BottleTop;
    const int right = Geometry.BottleRight;
    DrawFramedBox(TheScreen, left, top, right, Geometry.BottleBottom - 1, 0);
    DrawFramedBox(TheScreen, right + 15, top, right + 97, top + 45, 0);
    DrawFramedBox(TheScreen, right + 15, top + 65, right + 97, top + 160, 0);

    // Nonzero means lying flat; Rotate toggles between -1 and 0.
    Current.Horizontal = -1;
    BottleOrigin = Point{Geometry.BottleLeft, Geometry.BottleTop};
    Current.Column = EntryColumn;
    Current.Row = EntryRow;

    // The order of these draws decides which random values each choice gets.
    ChooseCapsuleColours(TheServices, PieceColours, Current.SpriteSlots, Current.ColourA,
                         Current.ColourB);
    ChooseCapsuleColours(TheServices, PieceColours, Next.SpriteSlots, Next.ColourA, Next.ColourB);
    SetLevelCounts(State.Level);
    PlaceZirks(TheScreen, TheServices, ColourGrid, PieceColours, BottleOrigin, State.ZirksLeft,
               State.ZirkRows);
    ChooseOrientation(TheServices, Current.Orientation);
    ChooseOrientation(TheServices, Next.Orientation);

    // Replaces the BottleLeft set earlier with the entry column's pixel; Y stays at BottleTop.
    Current.X = CellToPixel(EntryColumn, EntryRow, BottleOrigin).X;
    PutCapsule(PutMode::Copy);
    TheScreen.PutBlock(PreviewX, PreviewY, SheetBlock(Sheet, Next.Slot()), PutMode::Copy);

    State.Landed = 0;
    State.FastDrop = 0;
    State.Score = 0;

    DrawPanelTexts();

    // Gives each attribute its own number back, which undoes the blackout above.
    for (int attribute = 1; attribute <= 15; ++attribute)
        TheScreen.SetPalette(attribute, attribute);

    // A higher speed shortens the wait: at 2.0 the first step is due a third of a second from now,
    // at 3.0 a quarter.
    State.FallDeadline = TheServices.ClockSeconds() + 1.0f / (State.FallSpeed + 1.0f);

    WaitForControlsAtRest();
}

void Game::DrawPanelTexts() {
    TheScreen.LocateText(panel::NextLabel.Row, panel::NextLabel.Column);
    TheScreen.SetTextColour(panel::NextLabel.Colour);
    TheScreen.PrintText("NEXT");
    // Still white.
    TheScreen.LocateText(panel::ScoreLabel.Row, panel::ScoreLabel.Column);
    TheScreen.PrintText("SCORE");
    DrawScore();
    TheScreen.LocateText(panel::ZirksLabel.Row, panel::ZirksLabel.Column);
    TheScreen.SetTextColour(panel::ZirksLabel.Colour);
    TheScreen.PrintText("ZIRKS");
    DrawZirksLeft();
    TheScreen.LocateText(panel::LevelLabel.Row, panel::LevelLabel.Column);
    TheScreen.SetTextColour(panel::LevelLabel.Colour);
    TheScreen.PrintText("LEVEL");
    DrawLevelNumber();
}

} // namespace zirks
