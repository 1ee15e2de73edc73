#pragma once
// Where the bottle sits on the screen, the patterned backdrop and the framed panels.

#include "screen/Screen.h"

#include <cstdint>

namespace zirks {

struct BottleGeometry {
    std::int16_t BottleLeft = 0;
    std::int16_t BottleTop = 0;
    std::int16_t BottleRight = 0;
    std::int16_t BottleBottom = 0;
    std::int16_t CapsuleMaxY = 0;
    std::int16_t CapsuleMinX = 0;
    std::int16_t CapsuleMaxX = 0;
};

// Where the bottle lies: centred on the screen, 8 columns of 13 pixels and 20 rows of 9.
constexpr BottleGeometry MeasureBottle() {
    constexpr int centreX = 160;
    constexpr int centreY = 100;
    constexpr int halfWidth = 52;
    constexpr int halfHeight = 90;
    BottleGeometry geometry;
    geometry.BottleLeft = centreX - halfWidth;
    geometry.BottleRight = centreX + halfWidth;
    geometry.BottleTop = centreY - halfHeight;
    geometry.BottleBottom = centreY + halfHeight;
    geometry.CapsuleMinX = geometry.BottleLeft;
    // The sprite positions of a lying capsule in the last column pair and of a standing
    // one in the last row pair.
    geometry.CapsuleMaxX = static_cast<std::int16_t>(geometry.BottleRight - 26);
    geometry.CapsuleMaxY = static_cast<std::int16_t>(geometry.BottleBottom - 18);
    return geometry;
}
// The panel beside the bottle: where its texts stand (text row and column, from 1) and
// the colour each is printed in. The level number has no colour of its own: it takes
// whichever is in force, white at the start of the game, the zirk count's after a level.
struct PanelText {
    int Row;
    int Column;
    int Colour;
};
namespace panel {
constexpr PanelText NextLabel{3, 33, 15};
constexpr PanelText ScoreLabel{11, 32, 15};
constexpr PanelText Score{13, 31, 15};
constexpr PanelText ZirksLabel{15, 32, 10};
constexpr PanelText ZirksLeft{17, 33, 11};
constexpr PanelText LevelLabel{19, 32, 15};
constexpr PanelText Level{21, 33, -1};
// The score, right-aligned in seven places with a thousands comma.
constexpr const char* ScoreFormat = "###,###";
} // namespace panel

// Red ground with a blue triangle from the top-left and a green one from the top-right.
void DrawBackdrop(Screen& screen);
// Three bevel outlines (15, 7, 8 from the inside out) around the rectangle, whose
// inside, edges included, takes the fill attribute.
void DrawFramedBox(Screen& screen, int x1, int y1, int x2, int y2, int fill);

} // namespace zirks
