// The capsule sprites, the zirk and the rounded ends of single halves, pixel for pixel.

#include "PictureText.h"

#include "checks/CellPictures.h"

#include "screen/Pictures.h"
#include "screen/PieceColours.h"
#include "screen/SpriteSheet.h"

#include <gtest/gtest.h>

namespace zirks {
namespace {

using testing::Capture;
using testing::Picture;
using testing::SamePicture;
using testing::WithColours;

// The cell pictures, with A and B the base shades of the first and second half, a and b
// their light shades, and Z the zirk's colour.
Picture Cell(std::string_view name) {
    const CellRows& rows = CellPictureNamed(name);
    return Picture(rows.begin(), rows.end());
}

Picture Beside(const Picture& left, const Picture& right) {
    Picture picture;
    for (std::size_t row = 0; row < left.size(); ++row)
        picture.push_back(left[row] + right[row]);
    return picture;
}

Picture Above(Picture top, const Picture& bottom) {
    top.insert(top.end(), bottom.begin(), bottom.end());
    return top;
}

const Picture HorizontalCapsule = Beside(Cell("left half"), Cell("right half"));
const Picture VerticalCapsule = Above(Cell("top half"), Cell("bottom half"));
const Picture Zirk = Cell("zirk");

PieceColourTable GameColours() {
    PieceColourTable colours;
    colours(1, BaseShade) = 1;
    colours(1, LightShade) = 9;
    colours(2, BaseShade) = 4;
    colours(2, LightShade) = 12;
    colours(3, BaseShade) = 14;
    colours(3, LightShade) = 15;
    return colours;
}

struct KindPair {
    int first;
    int second;
};

void PrintTo(const KindPair& pair, std::ostream* out) {
    *out << "kinds " << pair.first << " and " << pair.second;
}

std::string PairName(const ::testing::TestParamInfo<KindPair>& info) {
    return "kinds" + std::to_string(info.param.first) + std::to_string(info.param.second);
}

std::map<char, int> Legend(KindPair pair) {
    const PieceColourTable colours = GameColours();
    return {{'A', colours(pair.first, BaseShade)},
            {'B', colours(pair.second, BaseShade)},
            {'a', colours(pair.first, LightShade)},
            {'b', colours(pair.second, LightShade)}};
}

class CapsulePictures : public ::testing::TestWithParam<KindPair> {
protected:
    // The sheet built once, the way start-up does, its unused words marked.
    void SetUp() override {
        sheet.fill(SheetMark);
        BuildSpriteSheet(scratch, sheet, GameColours());
        screen.ClearScreen();
    }

    int HorizontalIndex() const { return HorizontalSlot(GetParam().first, GetParam().second); }
    int VerticalIndex() const { return HorizontalIndex() + SpriteSlotWords; }

    static constexpr std::int16_t SheetMark = 0x5A5A;
    Screen scratch;
    Screen screen;
    SpriteSheet sheet{};
};

constexpr int CellX = 121; // an odd place away from the scratch corner
constexpr int CellY = 55;

TEST_P(CapsulePictures, HorizontalBlockIsTheLyingCapsule) {
    EXPECT_EQ(sheet[HorizontalIndex()], 26);
    EXPECT_EQ(sheet[HorizontalIndex() + 1], 9);
    screen.PutBlock(CellX, CellY, SheetBlock(sheet, HorizontalIndex()), PutMode::Copy);
    EXPECT_TRUE(SamePicture(WithColours(HorizontalCapsule, Legend(GetParam())),
                            Capture(screen, CellX, CellY, 26, 9)));
}

TEST_P(CapsulePictures, VerticalBlockIsTheStandingCapsule) {
    EXPECT_EQ(sheet[VerticalIndex()], 13);
    EXPECT_EQ(sheet[VerticalIndex() + 1], 18);
    screen.PutBlock(CellX, CellY, SheetBlock(sheet, VerticalIndex()), PutMode::Copy);
    EXPECT_TRUE(SamePicture(WithColours(VerticalCapsule, Legend(GetParam())),
                            Capture(screen, CellX, CellY, 13, 18)));
}

TEST_P(CapsulePictures, BlocksUseSeventyFourWordsOfTheirSlots) {
    for (int slot : {HorizontalIndex(), VerticalIndex()})
        for (int word = 74; word < SpriteSlotWords; ++word)
            EXPECT_EQ(sheet[slot + word], SheetMark) << "slot " << slot << " word " << word;
}

// A half whose partner was cleared: the run blacked out the partner's cell, then the cut
// end is rounded off.
TEST_P(CapsulePictures, AHalfLeftAloneGetsARoundEndWhereItWasCut) {
    struct Case {
        const char* picture;
        bool lying;
        // The kept half's cell and the cleared one's, from the capsule's top-left.
        int keptX, keptY;
        int clearedX, clearedY;
        int removedLink; // 1 left half, 2 right half, 3 top half, 4 bottom half
    };
    const Case cases[] = {
        {"rounded right half", true, 13, 0, 0, 0, 1},
        {"rounded left half", true, 0, 0, 13, 0, 2},
        {"rounded bottom half", false, 0, 9, 0, 0, 3},
        {"rounded top half", false, 0, 0, 0, 9, 4},
    };
    for (const Case& c : cases) {
        screen.ClearScreen();
        screen.PutBlock(CellX, CellY,
                        SheetBlock(sheet, c.lying ? HorizontalIndex() : VerticalIndex()),
                        PutMode::Copy);
        const int clearedX = CellX + c.clearedX;
        const int clearedY = CellY + c.clearedY;
        screen.FillBox(clearedX, clearedY, clearedX + 12, clearedY + 8, 0);
        TrimCutEnd(screen, CellX + c.keptX, CellY + c.keptY, c.removedLink);
        EXPECT_TRUE(SamePicture(WithColours(Cell(c.picture), Legend(GetParam())),
                                Capture(screen, CellX + c.keptX, CellY + c.keptY, 13, 9)))
            << c.picture;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOrderedPair, CapsulePictures,
                         ::testing::Values(KindPair{1, 1}, KindPair{1, 2}, KindPair{1, 3},
                                           KindPair{2, 1}, KindPair{2, 2}, KindPair{2, 3},
                                           KindPair{3, 1}, KindPair{3, 2}, KindPair{3, 3}),
                         PairName);

TEST(CapsuleDrawing, DrawsStraightOntoTheScreenWithinItsOutline) {
    // Drawn directly, not through the sheet: the lying capsule covers X - 3 to X + 22 and
    // Y - 4 to Y + 4; a border of black around it shows that no fill leaked.
    Screen screen;
    DrawHorizontalCapsule(screen, 50, 50, 4, 14, 12, 15);
    Picture expected = {std::string(28, '.')};
    for (const std::string& row : WithColours(HorizontalCapsule, Legend({2, 3})))
        expected.push_back("." + row + ".");
    expected.push_back(std::string(28, '.'));
    EXPECT_TRUE(SamePicture(expected, Capture(screen, 46, 45, 28, 11)));
    int lit = 0;
    for (int pixel : screen.Pixels())
        lit += pixel != 0;
    EXPECT_EQ(lit, 26 * 9 - 16); // all but the four dots of each rounded corner
}

TEST(ZirkPicture, FillsItsCellAndNothingElse) {
    for (int colour : {1, 4, 14}) {
        Screen screen;
        DrawZirk(screen, 199, 181, colour); // the cell of column 8, row 20
        Picture expected = {std::string(15, '.')};
        for (const std::string& row : WithColours(Zirk, {{'Z', colour}}))
            expected.push_back("." + row + ".");
        expected.push_back(std::string(15, '.'));
        EXPECT_TRUE(SamePicture(expected, Capture(screen, 198, 180, 15, 11)))
            << "colour " << colour;
    }
}

} // namespace
} // namespace zirks
