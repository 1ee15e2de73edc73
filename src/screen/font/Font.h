#pragma once
// The 8 x 8 text font, one glyph per Latin-1 character code; each glyph is eight rows
// from the top, the leftmost pixel in the high bit. Characters the font lacks are blank.

#include <array>
#include <cstdint>

namespace zirks {

using Glyph = std::array<std::uint8_t, 8>;

extern const std::array<Glyph, 256> FontGlyphs;

} // namespace zirks
