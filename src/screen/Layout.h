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

void SetBottleGeometry(std::int16_t& left, std::int16_t& top, std::int16_t& right,
                       std::int16_t& bottom, std::int16_t& maxY, std::int16_t& minX,
                       std::int16_t& maxX);
// Red ground with a blue triangle from the top-left and a green one from the top-right.
void DrawBackdrop(Screen& screen);
// Three bevel outlines (15, 7, 8 from the inside out) around the rectangle, whose
// inside, edges included, takes the fill attribute.
void DrawFramedBox(Screen& screen, int x1, int y1, int x2, int y2, int fill);

} // namespace zirks
