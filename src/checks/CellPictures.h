#pragma once
// The pictures of the bottle's cells, 13 x 9 pixels each, as rows of letters: '.' is
// attribute 0, an upper-case letter the piece's base shade and a lower-case one its light
// shade (A for a capsule's first half, B for its second, Z for a zirk). The screen check
// compares the bottle with them, and the tests compare the drawing with them.

#include "bottle/Bottle.h"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zirks {

using CellRows = std::array<std::string_view, CellHeight>;

struct NamedCellPicture {
    std::string_view Name;
    CellRows Rows;
};

// A zirk; the halves of a capsule, as its sprite shows them; and the halves whose
// partner was cleared, with the cut end rounded off.
constexpr std::array<NamedCellPicture, 9> CellPictures = {{
    {"zirk",
     {"..ZZZZZZZZZ..", ".ZZZZZZZZZZZ.", ".ZZ..ZZZ..ZZ.", "ZZZZZZZZZZZZZ", "ZZZZZZZZZZZZZ",
      "ZZZZZ...ZZZZZ", ".ZZ..ZZZ..ZZ.", ".ZZ.ZZZZZ.ZZ.", "..ZZZZZZZZZ.."}},
    {"left half",
     {"..AAAAAAAAAAA", ".AAAaaaAAAAAA", ".AAaaAAAAAAAA", "AAAaAAAAAAAAA", "AAaAAAAAAAAAA",
      "AAAAAAAAAAAAA", ".AAAAAAAAAAAA", ".AAAAAAAAAAAA", "..AAAAAAAAAAA"}},
    {"right half",
     {"BBBBBBBBBBB..", "BBBBBBBBBBBB.", "BBBBBBBBBBBB.", "BBBBBBBBBBbBB", "BBBBBBBBBBbBB",
      "BBBBBBBBBbBBB", "BBBBBBBBbbBB.", "BBBBBBbbbBBB.", "BBBBBBBBBBB.."}},
    {"top half",
     {"...AAAAAAA...", ".AAAaAAAAAAA.", "AAaaAAAAAAAAA", "AaAAAAAAAAAAA", "AaAAAAAAAAAAA",
      "AAAAAAAAAAAAA", "AAAAAAAAAAAAA", "AAAAAAAAAAAAA", "AAAAAAAAAAAAA"}},
    {"bottom half",
     {"BBBBBBBBBBBBB", "BBBBBBBBBBBBB", "BBBBBBBBBBBBB", "BBBBBBBBBBBBB", "BBBBBBBBBBBbB",
      "BBBBBBBBBBBbB", "BBBBBBBBBbbBB", ".BBBBBBBbBBB.", "...BBBBBBB..."}},
    {"rounded left half",
     {"..AAAAAAAAA..", ".AAAaaaAAAAA.", ".AAaaAAAAAAA.", "AAAaAAAAAAAAA", "AAaAAAAAAAAAA",
      "AAAAAAAAAAAAA", ".AAAAAAAAAAA.", ".AAAAAAAAAAA.", "..AAAAAAAAA.."}},
    {"rounded right half",
     {"..BBBBBBBBB..", ".BBBBBBBBBBB.", ".BBBBBBBBBBB.", "BBBBBBBBBBbBB", "BBBBBBBBBBbBB",
      "BBBBBBBBBbBBB", ".BBBBBBBbbBB.", ".BBBBBbbbBBB.", "..BBBBBBBBB.."}},
    {"rounded top half",
     {"...AAAAAAA...", ".AAAaAAAAAAA.", "AAaaAAAAAAAAA", "AaAAAAAAAAAAA", "AaAAAAAAAAAAA",
      "AAAAAAAAAAAAA", "AAAAAAAAAAAAA", ".AAAAAAAAAAA.", "...AAAAAAA..."}},
    {"rounded bottom half",
     {"...BBBBBBB...", ".BBBBBBBBBBB.", "BBBBBBBBBBBBB", "BBBBBBBBBBBBB", "BBBBBBBBBBBbB",
      "BBBBBBBBBBBbB", "BBBBBBBBBbbBB", ".BBBBBBBbBBB.", "...BBBBBBB..."}},
}};

// The picture of that name.
inline const CellRows& CellPictureNamed(std::string_view name) {
    for (const NamedCellPicture& picture : CellPictures)
        if (picture.Name == name)
            return picture.Rows;
    throw std::out_of_range("no cell picture is named \"" + std::string(name) + "\"");
}

} // namespace zirks
