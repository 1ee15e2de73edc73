#include "game/Game.h"

namespace zirks {

// Every command erases the capsule first and draws it again last, allowed or not; the
// tests look only at the cells the capsule would move into.

void Game::MoveRight() {
    PutCapsule(PutMode::Xor);
    Capsule& c = Current;
    const int bound = c.Horizontal != 0 ? c.X + 13 : c.X;
    if (bound <= Geometry.CapsuleMaxX) {
        const bool free = c.Horizontal != 0 ? ColourGrid(c.Column + 2, c.Row) == 0
                                            : ColourGrid(c.Column + 1, c.Row) == 0 &&
                                                  ColourGrid(c.Column + 1, c.Row + 1) == 0;
        if (free) {
            c.X = static_cast<std::int16_t>(c.X + 13);
            c.Column = static_cast<std::int16_t>(c.Column + 1);
        }
    }
    PutCapsule(PutMode::Copy);
}

void Game::MoveLeft() {
    PutCapsule(PutMode::Xor);
    Capsule& c = Current;
    if (c.X > Geometry.CapsuleMinX) {
        const bool free = c.Horizontal != 0 ? ColourGrid(c.Column - 1, c.Row) == 0
                                            : ColourGrid(c.Column - 1, c.Row) == 0 &&
                                                  ColourGrid(c.Column - 1, c.Row + 1) == 0;
        if (free) {
            c.X = static_cast<std::int16_t>(c.X - 13);
            c.Column = static_cast<std::int16_t>(c.Column - 1);
        }
    }
    PutCapsule(PutMode::Copy);
}

void Game::Rotate() {
    PutCapsule(PutMode::Xor);
    Capsule& c = Current;
    // The capsule turns about its top-left cell and is never pushed aside to make room.
    c.Horizontal = c.Horizontal != 0 ? std::int16_t{0} : std::int16_t{-1};
    bool allowed = false;
    if (c.Horizontal != 0) {
        allowed = c.X <= Geometry.CapsuleMaxX && ColourGrid(c.Column + 1, c.Row) == 0;
        if (!allowed)
            c.Horizontal = 0;
    } else {
        allowed = c.Y <= Geometry.CapsuleMaxY && ColourGrid(c.Column, c.Row + 1) == 0;
        if (!allowed)
            c.Horizontal = -1;
    }
    if (allowed)
        c.Orientation = static_cast<std::int16_t>(c.Orientation == 4 ? 1 : c.Orientation + 1);
    PutCapsule(PutMode::Copy);
    AfterRotate();
}

} // namespace zirks
