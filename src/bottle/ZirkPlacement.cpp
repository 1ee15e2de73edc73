#include "bottle/ZirkPlacement.h"

#include "screen/Pictures.h"

namespace zirks {

void PlaceZirks(Screen& screen, Services& services, Grid& colourGrid,
                const PieceColourTable& colours, Point origin, std::int16_t count,
                std::int16_t rows) {
    std::int16_t placed = 0;
    do {
        // Every attempt re-seeds, so attempts within one clock step still differ by the
        // generator's kept low bits.
        services.Reseed(services.ClockSeconds());
        const int column = 1 + Services::Scaled(8, services.NextRandom());
        const int row = BottleRows - Services::Scaled(rows, services.NextRandom());
        if (colourGrid(column, row) != 0)
            continue; // a taken cell costs the attempt, and no kind is drawn
        const int kind = 1 + Services::Scaled(3, services.NextRandom());
        const std::int16_t c = colours(kind, BaseShade);
        ++placed;
        const Point at = CellToPixel(column, row, origin);
        DrawZirk(screen, at.X, at.Y, c);
        colourGrid(column, row) = static_cast<std::int16_t>(-c);
    } while (placed < count);
}

} // namespace zirks
