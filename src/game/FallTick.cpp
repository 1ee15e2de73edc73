/*
 * Moves the capsule in play down one row each time its deadline passes, and carries out the
 * landing when it cannot go further. A landing writes the capsule into the grids, clears and
 * settles until no run is left, then tests for a blocked entry and a finished level before the
 * next capsule takes over. The tick does nothing before its time, so callers may poll it freely.
 */
#include "bottle/Capsule.h"
#include "bottle/CapsuleSupply.h"
#include "bottle/RunClearing.h"
#include "bottle/Settling.h"
#include "bottle/Steering.h"
#include "game/Game.h"
#include "platform/TimeOfDay.h"

namespace zirks {

namespace {

constexpr float SecondsPerDay = static_cast<float>(platform::SecondsPerDay);
// The clock falls back to 0 at midnight. A reading this far below the deadline can only
// come from the other side of midnight, never from a deadline set a moment ago.
constexpr float MidnightGap = SecondsPerDay / 2.0f;

} // namespace

// With a deadline of 86400.2 and a clock reading 0.5 after midnight, the gap exceeds half a day,
// so now becomes 86400.5 and the step is due. Without this the capsule would hang for a day.
bool Game::FallStepDue() {
    float now = TheServices.ClockSeconds();
    if (State.FallDeadline - now > MidnightGap)
        now += SecondsPerDay;
    return now >= State.FallDeadline || State.FastDrop != 0;
}

void Game::FallTick() {
    if (!FallStepDue())
        return;
    // Drawing the same sprite twice with Xor erases it, so this must come before the position
    // changes.
    PutCapsule(PutMode::Xor);
    // A FallSpeed of 2 gives a third of a second per row. Counting from the present clock means a
    // late tick is not made up for.
    State.FallDeadline = TheServices.ClockSeconds() + 1.0f / (State.FallSpeed + 1.0f);

    Capsule& c = Current;
    if (MayFallRow(ColourGrid, Geometry, c)) {
        c.Y = static_cast<std::int16_t>(c.Y + CellHeight);
        c.Row = static_cast<std::int16_t>(c.Row + 1);
    } else {
        State.Landed = -1;
    }

    // Kept in a local because HandOverToNext clears State.Landed before the last test below.
    const bool landedNow = State.Landed != 0;
    if (landedNow) {
        // The capsule stays on the screen as part of the bottle.
        PutCapsule(PutMode::Copy);
        // Column and Row must stay untouched until the capsule is in the grids.
        c.X = BottleOrigin.X;
        c.Y = BottleOrigin.Y;
        WriteLandedCapsule();
        ResolveBottle();
        RefreshScoreAndZirks();
        c.Column = EntryColumn;
        c.Row = EntryRow;
        // EndProgram throws, so a blocked entry skips everything below, AfterLanding included.
        if (ColourGrid(EntryColumn, EntryRow) != 0 || ColourGrid(EntryColumn + 1, EntryRow) != 0)
            EndProgram(platform::EndReason::Blocked);
        if (State.ZirksLeft == 0)
            CompleteLevel();
        HandOverToNext();
    }
    PutCapsule(PutMode::Copy);
    if (landedNow && AfterLanding)
        AfterLanding();
}

// Colours depend on all four orientations, links only on lying or standing.
void Game::WriteLandedCapsule() {
    const Capsule& c = Current;
    const int column = c.Column;
    const int row = c.Row;
    switch (c.Orientation) {
    case 1:
        ColourGrid(column, row) = c.ColourA;
        ColourGrid(column + 1, row) = c.ColourB;
        break;
    case 3:
        ColourGrid(column, row) = c.ColourB;
        ColourGrid(column + 1, row) = c.ColourA;
        break;
    case 2:
        ColourGrid(column, row) = c.ColourA;
        ColourGrid(column, row + 1) = c.ColourB;
        break;
    default:
        ColourGrid(column, row) = c.ColourB;
        ColourGrid(column, row + 1) = c.ColourA;
        break;
    }
    if (c.Orientation == 1 || c.Orientation == 3) {
        LinkGrid(column, row) = LeftHalf;
        LinkGrid(column + 1, row) = RightHalf;
    } else {
        LinkGrid(column, row) = TopHalf;
        LinkGrid(column, row + 1) = BottomHalf;
    }
}

void Game::ResolveBottle() {
    // One run per clear; what falls afterwards may make the next.
    for (;;) {
        std::int16_t runCleared = 0;
        ClearOneRun(TheScreen, TheServices, ColourGrid, LinkGrid, BottleOrigin, State.Score,
                    State.ZirksLeft, runCleared);
        if (runCleared == 0)
            return;
        SettlePieces(TheScreen, ColourGrid, LinkGrid, BottleOrigin);
    }
}

void Game::HandOverToNext() {
    Capsule& c = Current;
    c.X = CellToPixel(EntryColumn, EntryRow, BottleOrigin).X;
    State.Landed = 0;
    State.FastDrop = 0;
    // Current takes over Next's values before new ones are chosen for Next.
    c.SpriteSlots = Next.SpriteSlots;
    c.ColourA = Next.ColourA;
    c.ColourB = Next.ColourB;
    c.Orientation = Next.Orientation;
    ChooseOrientation(TheServices, Next.Orientation);
    ChooseCapsuleColours(TheServices, PieceColours, Next.SpriteSlots, Next.ColourA, Next.ColourB);
    TheScreen.PutBlock(PreviewX, PreviewY, SheetBlock(Sheet, Next.Slot()), PutMode::Copy);
    c.Horizontal = -1;
}

} // namespace zirks
