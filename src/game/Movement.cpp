#include "bottle/Steering.h"
#include "game/Game.h"

namespace zirks {

// Every command erases the capsule first and draws it again last, allowed or not; the
// tests look only at the cells the capsule would move into.

void Game::MoveRight() {
    PutCapsule(PutMode::Xor);
    Capsule& c = Current;
    if (MayMoveRight(ColourGrid, Geometry, c)) {
        c.X = static_cast<std::int16_t>(c.X + CellWidth);
        c.Column = static_cast<std::int16_t>(c.Column + 1);
    }
    PutCapsule(PutMode::Copy);
}

void Game::MoveLeft() {
    PutCapsule(PutMode::Xor);
    Capsule& c = Current;
    if (MayMoveLeft(ColourGrid, Geometry, c)) {
        c.X = static_cast<std::int16_t>(c.X - CellWidth);
        c.Column = static_cast<std::int16_t>(c.Column - 1);
    }
    PutCapsule(PutMode::Copy);
}

void Game::Rotate() {
    PutCapsule(PutMode::Xor);
    Capsule& c = Current;
    if (MayTurn(ColourGrid, Geometry, c)) {
        c.Horizontal = c.Horizontal != 0 ? std::int16_t{0} : std::int16_t{-1};
        c.Orientation = static_cast<std::int16_t>(c.Orientation == 4 ? 1 : c.Orientation + 1);
    }
    PutCapsule(PutMode::Copy);
    AfterRotate();
}

} // namespace zirks
