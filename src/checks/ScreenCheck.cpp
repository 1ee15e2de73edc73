/*
 * Checks the bottle's grids against their own rules and against the pixels on a screen, and
 * returns the first disagreement as text. The grid check walks the cells and follows each link to
 * the partner and back. The screen check lists the pictures a cell may show, reads the cell's
 * pixels and accepts an exact match with one of them. Those pictures come from letter masks filled
 * with the piece's shades, or from capsule sprites put on a private scratch screen and read back.
 * The game's own screen and grids are only read.
 */
#include "checks/ScreenCheck.h"

#include "checks/CellPictures.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zirks {

namespace {

using CellPicture = std::array<std::uint8_t, CellWidth * CellHeight>;

// The name goes into the report only; matching looks at the picture alone.
struct Candidate {
    std::string Name;
    CellPicture Picture;
};

// The rounded pictures a half whose partner was cleared can show.
constexpr std::array<std::string_view, 4> RoundedHalves = {
    "rounded right half", "rounded left half", "rounded bottom half", "rounded top half"};

// Upper-case letters all give the base shade, so A, B and Z masks are treated alike and the
// caller's two shades decide the piece's colour.
CellPicture FromMask(const std::array<std::string_view, CellHeight>& rows, int base, int light) {
    CellPicture picture{};
    for (int y = 0; y < CellHeight; ++y) {
        for (int x = 0; x < CellWidth; ++x) {
            const char m = rows[y][x];
            const int colour = m == '.' ? 0 : (m >= 'a' && m <= 'z') ? light : base;
            picture[y * CellWidth + x] = static_cast<std::uint8_t>(colour);
        }
    }
    return picture;
}

// Takes pixel coordinates, not a column and row. The result has the same row-by-row layout as
// FromMask's, so the two can be compared directly.
CellPicture ScreenCell(const Screen& screen, int left, int top) {
    CellPicture picture{};
    for (int y = 0; y < CellHeight; ++y)
        for (int x = 0; x < CellWidth; ++x)
            picture[y * CellWidth + x] = static_cast<std::uint8_t>(screen.Pixel(left + x, top + y));
    return picture;
}

// Sprite blocks are opaque words; putting one on a screen of our own is the only way to
// see its pixels.
class SheetReader {
public:
    explicit SheetReader(const SpriteSheet& sheet)
        : sheet_(sheet), scratch_(std::make_unique<Screen>()) {}

    // The cell of the block at `slot` whose top-left pixel in the block is (dx, dy).
    CellPicture Cell(int slot, int dx, int dy) {
        // Each call draws over the last sprite at the same corner. Copy mode replaces what was
        // there, where Xor would mix the two. A sprite of the other orientation can leave pixels
        // beside the new one, so dx and dy must pick a cell inside the block just put.
        scratch_->PutBlock(0, 0, SheetBlock(sheet_, slot), PutMode::Copy);
        return ScreenCell(*scratch_, dx, dy);
    }

private:
    // Held by reference, so the sheet must outlive the reader.
    const SpriteSheet& sheet_;
    std::unique_ptr<Screen> scratch_;
};

std::string CellName(int column, int row) {
    return "cell (" + std::to_string(column) + ", " + std::to_string(row) + ")";
}

// One hexadecimal digit per pixel, so attribute 12 prints as C. Only the low four bits are shown.
char PixelChar(int attribute) {
    return "0123456789ABCDEF"[attribute & 15];
}

// The number of differing pixels, from 0 to 117 for a 13 x 9 cell; Mismatch uses it to rank
// candidates.
int Differences(const CellPicture& a, const CellPicture& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        count += a[i] != b[i] ? 1 : 0;
    return count;
}

// Each line holds three blocks: the expected pixels, the actual ones with every wrong pixel
// starred, and the actual ones in full, because a star hides the value that was found. The
// comparison uses the whole byte, so a difference is starred even where both digits would print
// alike.
std::string SideBySide(const CellPicture& expected, const CellPicture& actual) {
    std::string out = "expected        actual\n";
    for (int y = 0; y < CellHeight; ++y) {
        for (int x = 0; x < CellWidth; ++x)
            out += PixelChar(expected[y * CellWidth + x]);
        out += "   ";
        for (int x = 0; x < CellWidth; ++x) {
            const std::uint8_t a = actual[y * CellWidth + x];
            out += a == expected[y * CellWidth + x] ? PixelChar(a) : '*';
        }
        out += "   ";
        for (int x = 0; x < CellWidth; ++x)
            out += PixelChar(actual[y * CellWidth + x]);
        out += '\n';
    }
    return out;
}

// Each return from ExpectedCell leaves either a fault or at least one candidate, never both.
// Mismatch relies on this when it takes the first candidate.
struct Expectation {
    std::string Fault; // set when the grids themselves cannot be drawn
    std::vector<Candidate> Candidates;
};

// Works from the grids alone and knows nothing of the capsule in play, whose cells the caller
// handles itself. A link is followed only far enough to find the partner's colour; whether the
// partner links back is left to DescribeGridFault.
Expectation ExpectedCell(const Grid& colourGrid, const Grid& linkGrid,
                         const PieceColourTable& colours, SheetReader& sheet, int column, int row) {
    Expectation e;
    const std::int16_t value = colourGrid(column, row);
    const std::int16_t link = linkGrid(column, row);
    if (value == 0) {
        e.Candidates.push_back({"an empty cell", CellPicture{}});
        return e;
    }
    const int kind = PieceKindOf(colours, value);
    if (kind == 0) {
        e.Fault = "holds " + std::to_string(value) + ", which is no piece colour";
        return e;
    }
    const int base = colours(kind, BaseShade);
    const int light = colours(kind, LightShade);
    if (value < 0) {
        e.Candidates.push_back({"a zirk", FromMask(CellPictureNamed("zirk"), base, light)});
        return e;
    }
    // With the link gone the grids no longer tell which end this half was, so all eight pictures
    // of a single half are accepted.
    if (link == NoPartner) {
        for (const std::string_view name : RoundedHalves)
            e.Candidates.push_back(
                {std::string(name), FromMask(CellPictureNamed(name), base, light)});
        // A half as it lies in a whole capsule is also a sound picture of a single half.
        const int lying = HorizontalSlot(kind, kind);
        // A sprite slot holds the lying capsule first and the standing one SpriteSlotWords later.
        // Using the same kind for both halves gives every cut the right colour.
        const int standing = lying + SpriteSlotWords;
        e.Candidates.push_back({"left half", sheet.Cell(lying, 0, 0)});
        e.Candidates.push_back({"right half", sheet.Cell(lying, CellWidth, 0)});
        e.Candidates.push_back({"top half", sheet.Cell(standing, 0, 0)});
        e.Candidates.push_back({"bottom half", sheet.Cell(standing, 0, CellHeight)});
        return e;
    }
    const PartnerStep step = PartnerOffset(link);
    if (!step.Valid) {
        e.Fault = "has link " + std::to_string(link);
        return e;
    }
    const int partnerColumn = column + step.Columns;
    const int partnerRow = row + step.Rows;
    // The bounds are tested before the partner's cell is read from the grid.
    if (partnerColumn < 1 || partnerColumn > BottleColumns || partnerRow < 1 ||
        partnerRow > BottleRows) {
        e.Fault = "has link " + std::to_string(link) + " to a partner outside the bottle";
        return e;
    }
    const int partnerKind = PieceKindOf(colours, colourGrid(partnerColumn, partnerRow));
    if (partnerKind == 0 || colourGrid(partnerColumn, partnerRow) < 0) {
        e.Fault = "has link " + std::to_string(link) + " to " +
                  CellName(partnerColumn, partnerRow) + ", which is no capsule half";
        return e;
    }
    // A sprite depends on both colours, with the left or top half's kind given first. A right half
    // of kind 2 beside a left half of kind 1 therefore uses HorizontalSlot(1, 2) and reads from x
    // = 13; swapping the kinds would pick the sprite with its colours reversed.
    switch (link) {
    case LeftHalf:
        e.Candidates.push_back({"left half", sheet.Cell(HorizontalSlot(kind, partnerKind), 0, 0)});
        break;
    case RightHalf:
        e.Candidates.push_back(
            {"right half", sheet.Cell(HorizontalSlot(partnerKind, kind), CellWidth, 0)});
        break;
    case TopHalf:
        e.Candidates.push_back(
            {"top half", sheet.Cell(HorizontalSlot(kind, partnerKind) + SpriteSlotWords, 0, 0)});
        break;
    default:
        e.Candidates.push_back(
            {"bottom half",
             sheet.Cell(HorizontalSlot(partnerKind, kind) + SpriteSlotWords, 0, CellHeight)});
        break;
    }
    return e;
}

// Needs at least one candidate. The one with the fewest wrong pixels is reported, and on a tie the
// earlier one stays.
std::string Mismatch(const std::string& where, const std::vector<Candidate>& candidates,
                     const CellPicture& actual) {
    const Candidate* closest = &candidates.front();
    for (const Candidate& c : candidates)
        if (Differences(c.Picture, actual) < Differences(closest->Picture, actual))
            closest = &c;
    std::string text = where + " should show " + closest->Name;
    if (candidates.size() > 1)
        text += " (the closest of " + std::to_string(candidates.size()) + " pictures it may show)";
    return text + "\n" + SideBySide(closest->Picture, actual);
}

bool Matches(const std::vector<Candidate>& candidates, const CellPicture& actual) {
    for (const Candidate& c : candidates)
        if (c.Picture == actual)
            return true;
    return false;
}

} // namespace

std::string DescribeGridFault(const Grid& colourGrid, const Grid& linkGrid,
                              const PieceColourTable& colours) {
    for (int row = 1; row <= BottleRows; ++row) {
        for (int column = 1; column <= BottleColumns; ++column) {
            const std::int16_t value = colourGrid(column, row);
            const std::int16_t link = linkGrid(column, row);
            // The cell's name is made only for a fault: every landing checks them all.
            const auto where = [&] { return CellName(column, row); };
            if (value != 0 && PieceKindOf(colours, value) == 0)
                return where() + " holds " + std::to_string(value) + ", which is no piece colour";
            // Covers both empty cells (0) and zirks (negative), neither of which may have a
            // partner.
            if (value <= 0 && link != NoPartner)
                return where() + " holds " + std::to_string(value) + " but has link " +
                       std::to_string(link);
            // Single halves, zirks and empty cells are done here; the rest concerns linked halves.
            if (link == NoPartner)
                continue;
            const PartnerStep step = PartnerOffset(link);
            if (!step.Valid)
                return where() + " has link " + std::to_string(link);
            const int partnerColumn = column + step.Columns;
            const int partnerRow = row + step.Rows;
            const std::int16_t back = step.Back;
            if (partnerColumn < 1 || partnerColumn > BottleColumns || partnerRow < 1 ||
                partnerRow > BottleRows)
                return where() + " has link " + std::to_string(link) +
                       " to a partner outside the bottle";
            // The link must hold in both directions: a left half needs a right half in the next
            // column, which in turn must point back. The partner's value must also be positive,
            // which rules out an empty cell or a zirk. Whether it is a piece colour is tested when
            // the loop reaches that cell.
            if (linkGrid(partnerColumn, partnerRow) != back ||
                colourGrid(partnerColumn, partnerRow) <= 0)
                return where() + " has link " + std::to_string(link) + " but " +
                       CellName(partnerColumn, partnerRow) + " holds " +
                       std::to_string(colourGrid(partnerColumn, partnerRow)) + " with link " +
                       std::to_string(linkGrid(partnerColumn, partnerRow));
        }
    }
    return {};
}

std::string DescribeScreenMismatch(const Screen& screen, const Grid& colourGrid,
                                   const Grid& linkGrid, const PieceColourTable& colours,
                                   const SpriteSheet& sheet, Point origin, const Capsule* falling) {
    SheetReader reader(sheet);
    // Rows and columns count from 1, so the zeros stand for no cell.
    int fallingColumns[2] = {0, 0};
    int fallingRows[2] = {0, 0};
    if (falling != nullptr) {
        // Orientations 1 and 3 lie, with the second cell to the right; the others stand, with it
        // below. Column and Row name the left or upper cell.
        const bool lying = falling->Orientation == 1 || falling->Orientation == 3;
        fallingColumns[0] = falling->Column;
        fallingRows[0] = falling->Row;
        fallingColumns[1] = falling->Column + (lying ? 1 : 0);
        fallingRows[1] = falling->Row + (lying ? 0 : 1);
        // Both cells are tested before any comparison, since a half outside the bottle would never
        // be met by the loop below and would go unnoticed.
        for (int half = 0; half < 2; ++half)
            if (fallingColumns[half] < 1 || fallingColumns[half] > BottleColumns ||
                fallingRows[half] < 1 || fallingRows[half] > BottleRows)
                return "the falling capsule lies outside the bottle";
    }
    for (int row = 1; row <= BottleRows; ++row) {
        for (int column = 1; column <= BottleColumns; ++column) {
            const std::string where = CellName(column, row);
            const Point at = CellToPixel(column, row, origin);
            const CellPicture actual = ScreenCell(screen, at.X, at.Y);
            std::vector<Candidate> candidates;
            int half = -1;
            for (int h = 0; h < 2; ++h)
                if (falling != nullptr && fallingColumns[h] == column && fallingRows[h] == row)
                    half = h;
            if (half >= 0) {
                // The capsule in play is not in the grids until it lands, so a piece stored in its
                // cell means an overlap.
                if (colourGrid(column, row) != 0)
                    return where + " holds " + std::to_string(colourGrid(column, row)) +
                           " under the falling capsule";
                const bool lying = falling->Orientation == 1 || falling->Orientation == 3;
                // The second half is read at (13, 0) in a lying sprite and at (0, 9) in a standing
                // one.
                candidates.push_back({"the falling capsule",
                                      reader.Cell(falling->Slot(), lying ? half * CellWidth : 0,
                                                  lying ? 0 : half * CellHeight)});
            } else {
                Expectation e = ExpectedCell(colourGrid, linkGrid, colours, reader, column, row);
                // A fault is worded to follow the cell's name, as in "cell (3, 5) has link 7".
                if (!e.Fault.empty())
                    return where + " " + e.Fault;
                candidates = std::move(e.Candidates);
            }
            if (!Matches(candidates, actual))
                return Mismatch(where + " (holding " + std::to_string(colourGrid(column, row)) +
                                    ", link " + std::to_string(linkGrid(column, row)) + ")",
                                candidates, actual);
        }
    }
    return {};
}

} // namespace zirks
