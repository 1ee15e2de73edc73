#include "bottle/Steering.h"

namespace zirks {

namespace {

bool Lying(const Capsule& capsule) {
    return capsule.Horizontal != 0;
}

bool Free(const Grid& colourGrid, int column, int row) {
    return colourGrid(column, row) == 0;
}

} // namespace

bool MayMoveLeft(const Grid& colourGrid, const BottleGeometry& geometry, const Capsule& capsule) {
    const int c = capsule.Column;
    const int r = capsule.Row;
    if (capsule.X <= geometry.CapsuleMinX)
        return false;
    return Lying(capsule) ? Free(colourGrid, c - 1, r)
                          : Free(colourGrid, c - 1, r) && Free(colourGrid, c - 1, r + 1);
}

bool MayMoveRight(const Grid& colourGrid, const BottleGeometry& geometry, const Capsule& capsule) {
    const int c = capsule.Column;
    const int r = capsule.Row;
    // A lying capsule's right half is a column further on.
    const int bound = Lying(capsule) ? capsule.X + CellWidth : capsule.X;
    if (bound > geometry.CapsuleMaxX)
        return false;
    return Lying(capsule) ? Free(colourGrid, c + 2, r)
                          : Free(colourGrid, c + 1, r) && Free(colourGrid, c + 1, r + 1);
}

bool MayTurn(const Grid& colourGrid, const BottleGeometry& geometry, const Capsule& capsule) {
    const int c = capsule.Column;
    const int r = capsule.Row;
    // Lying, it stands up into the cell below; standing, it lies down into the cell right.
    if (Lying(capsule))
        return capsule.Y <= geometry.CapsuleMaxY && Free(colourGrid, c, r + 1);
    return capsule.X <= geometry.CapsuleMaxX && Free(colourGrid, c + 1, r);
}

bool MayFallRow(const Grid& colourGrid, const BottleGeometry& geometry, const Capsule& capsule) {
    const int c = capsule.Column;
    const int r = capsule.Row;
    // A standing capsule's lower half is a row further down.
    const int bound = Lying(capsule) ? capsule.Y : capsule.Y + CellHeight;
    if (bound > geometry.CapsuleMaxY)
        return false;
    return Lying(capsule) ? Free(colourGrid, c, r + 1) && Free(colourGrid, c + 1, r + 1)
                          : Free(colourGrid, c, r + 1) && Free(colourGrid, c, r + 2);
}

} // namespace zirks
