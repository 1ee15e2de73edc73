// The icons at every size the package installs and the page offers: a capsule whose outline
// is its own mirror image, centred, red on the left and yellow on the right, with no stray
// pixel.

#include "IconPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace zirks::icons {
namespace {

using Picture = std::vector<std::string>;

// '.' transparent, 'r' red, 'R' light red, 'y' yellow, 'W' white, '?' anything else.
char Letter(const Rgba& pixel) {
    if (pixel.a == 0)
        return '.';
    if (pixel == Rgba{0xaa, 0x00, 0x00, 255})
        return 'r';
    if (pixel == Rgba{0xff, 0x55, 0x55, 255})
        return 'R';
    if (pixel == Rgba{0xff, 0xff, 0x55, 255})
        return 'y';
    if (pixel == Rgba{0xff, 0xff, 0xff, 255})
        return 'W';
    return '?';
}

Picture AsText(const std::vector<Rgba>& icon, int size) {
    Picture picture;
    for (int y = 0; y < size; ++y) {
        std::string row;
        for (int x = 0; x < size; ++x)
            row += Letter(icon[static_cast<std::size_t>(y) * size + x]);
        picture.push_back(row);
    }
    return picture;
}

std::string Outline(const std::string& row) {
    std::string outline;
    for (char cell : row)
        outline += cell == '.' ? '.' : '#';
    return outline;
}

std::string Shown(const Picture& picture) {
    std::string text;
    for (const std::string& row : picture)
        text += row + "\n";
    return text;
}

class IconSizes : public ::testing::TestWithParam<int> {};

TEST_P(IconSizes, OutlineIsCentredAndItsOwnMirrorImage) {
    const int size = GetParam();
    const Picture picture = AsText(Scale(DrawCanvas(), size), size);
    std::vector<int> opaqueRows;
    for (int y = 0; y < size; ++y) {
        const std::string outline = Outline(picture[y]);
        EXPECT_EQ(outline, std::string(outline.rbegin(), outline.rend()))
            << "row " << y << " of the " << size << " px icon:\n"
            << Shown(picture);
        if (outline.find('#') != std::string::npos)
            opaqueRows.push_back(y);
    }
    ASSERT_FALSE(opaqueRows.empty());
    // The capsule's rows, read from the top and from the bottom, have the same outline.
    for (std::size_t i = 0; i < opaqueRows.size(); ++i)
        EXPECT_EQ(Outline(picture[opaqueRows[i]]),
                  Outline(picture[opaqueRows[opaqueRows.size() - 1 - i]]))
            << "rows " << opaqueRows[i] << " and " << opaqueRows[opaqueRows.size() - 1 - i]
            << " of the " << size << " px icon:\n"
            << Shown(picture);
}

TEST_P(IconSizes, RedHalfOnTheLeftYellowHalfOnTheRight) {
    const int size = GetParam();
    const Picture picture = AsText(Scale(DrawCanvas(), size), size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const char cell = picture[y][x];
            if (cell == '.')
                continue;
            const bool red = cell == 'r' || cell == 'R';
            const bool yellow = cell == 'y' || cell == 'W';
            EXPECT_TRUE(2 * x < size ? red : yellow) << "pixel (" << x << ", " << y << ") of the "
                                                     << size << " px icon is '" << cell << "':\n"
                                                     << Shown(picture);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Installed, IconSizes, ::testing::Values(16, 32, 48, 64, 128, 256),
                         [](const auto& size) { return std::to_string(size.param) + "px"; });
INSTANTIATE_TEST_SUITE_P(Page, IconSizes, ::testing::Values(192, 512),
                         [](const auto& size) { return std::to_string(size.param) + "px"; });

// The size where nearest neighbours must choose between two canvas pixels everywhere:
// both tips show, in the middle row, and the two halves are seven pixels each.
TEST(Icon, SixteenPixels) {
    const Picture expected = {
        "................", "................", "................", "................",
        "................", "..rrrrrryyyyyy..", "..rRrrrryyyyyy..", ".rRrrrrryyyyyWy.",
        "..rrrrrryyyyWy..", "..rrrrrryyyyyy..", "................", "................",
        "................", "................", "................", "................",
    };
    EXPECT_EQ(Shown(expected), Shown(AsText(Scale(DrawCanvas(), 16), 16)));
}

// A home screen's own shape keeps at least the circle of four fifths of the icon about its
// middle, and fills what is transparent: every pixel is opaque, and all of the capsule lies
// inside that circle, whole and centred.
class SolidIconSizes : public ::testing::TestWithParam<int> {};

TEST_P(SolidIconSizes, OpaqueWithTheCapsuleInsideTheMiddleCircle) {
    const int size = GetParam();
    const Rgba background{0x00, 0x00, 0xaa, 255};
    const std::vector<Rgba> icon = Solid(DrawCanvas(), size, background);
    ASSERT_EQ(icon.size(), static_cast<std::size_t>(size) * size);
    int left = size, right = -1, top = size, bottom = -1;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Rgba& pixel = icon[static_cast<std::size_t>(y) * size + x];
            ASSERT_EQ(pixel.a, 255) << "at " << x << ", " << y;
            if (pixel == background)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            const double dx = x + 0.5 - size / 2.0;
            const double dy = y + 0.5 - size / 2.0;
            EXPECT_LE(dx * dx + dy * dy, 0.4 * size * 0.4 * size) << "at " << x << ", " << y;
        }
    }
    ASSERT_GE(right, left) << "no capsule";
    EXPECT_EQ(left, size - 1 - right) << "centred across";
    EXPECT_GT(right - left, size / 2) << "the capsule is too small to make out";
}

INSTANTIATE_TEST_SUITE_P(HomeScreens, SolidIconSizes, ::testing::Values(180, 512),
                         [](const auto& size) { return std::to_string(size.param) + "px"; });

} // namespace
} // namespace zirks::icons
