// Writing the screen as a PNG, every pixel shown through the palette.

#include "screen/Png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace zirks {
namespace {

// Creates the folder on each call, which does nothing when it already exists, so the tests can run
// alone or in any order.
std::filesystem::path OutputFile(const std::string& name) {
    const std::filesystem::path dir(ZIRKS_OUTPUT_DIR);
    std::filesystem::create_directories(dir);
    return dir / name;
}

// The file read back as 8-bit RGB.
std::vector<png_byte> ReadRgb(const std::filesystem::path& path, png_uint_32& width,
                              png_uint_32& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error("cannot read " + path.string());
    // Asks libpng to convert whatever the file holds to three bytes a pixel. It must come before
    // PNG_IMAGE_SIZE, which works out the buffer size from the format.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    width = image.width;
    height = image.height;
    return pixels;
}

// Expects tightly packed rows of ScreenWidth pixels: (5, 150) starts at byte (150 * 320 + 5) * 3 =
// 144015. The result is 0xRRGGBB.
std::uint32_t RgbAt(const std::vector<png_byte>& pixels, int x, int y) {
    const png_byte* p = &pixels[(static_cast<std::size_t>(y) * ScreenWidth + x) * 3];
    return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

TEST(Png, ShowsEveryPixelThroughThePalette) {
    Screen screen;
    screen.FillBox(0, 0, 319, 99, 4);
    screen.PlotPixel(319, 199, 14);
    screen.PlotPixel(5, 150, 9);
    // Set after the pixel is plotted: the pixel keeps attribute 9, and its colour is looked up
    // when the PNG is written.
    screen.SetPalette(9, 2); // attribute 9 now shows green
    const auto path = OutputFile("palette.png");
    WritePng(screen, path.string());
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    const auto pixels = ReadRgb(path, width, height);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 200u);
    EXPECT_EQ(RgbAt(pixels, 0, 0), 0xAA0000u);
    EXPECT_EQ(RgbAt(pixels, 319, 99), 0xAA0000u);
    EXPECT_EQ(RgbAt(pixels, 0, 100), 0x000000u);
    EXPECT_EQ(RgbAt(pixels, 319, 199), 0xFFFF55u);
    EXPECT_EQ(RgbAt(pixels, 5, 150), 0x00AA00u);
}

TEST(Png, DashWritesToStandardOutput) {
    Screen screen;
    screen.PlotPixel(1, 2, 15);
    const auto path = OutputFile("stdout.png");
    // Text already buffered must reach the real output now, or it would end up in front of the PNG
    // data.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Checked before standard output is redirected, so a failure here leaves it as it was.
    ASSERT_GE(file, 0);
    dup2(file, STDOUT_FILENO);
    close(file);
    WritePng(screen, "-");
    // Pushes out bytes still buffered while descriptor 1 is the file; after the switch back they
    // would miss it.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    const auto pixels = ReadRgb(path, width, height);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(RgbAt(pixels, 1, 2), 0xFFFFFFu);
}

TEST(Png, AFileThatCannotBeWrittenIsNamedInTheError) {
    Screen screen;
    const std::string path = "/nonexistent-folder/screen.png";
    try {
        WritePng(screen, path);
        // Reached only if WritePng returns without throwing.
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace zirks
