// Draws the game's horizontal capsule with the same routine the sprite sheet uses and
// writes it as desktop icons: one square RGBA PNG per size, the capsule's black
// surround made transparent, scaled with nearest neighbours so its pixels stay crisp.
//
// Usage: zirks-iconmaker OUTPUT_DIR SIZE...
// Writes OUTPUT_DIR/<SIZE>x<SIZE>/apps/zirks.png for each SIZE.

#include "bottle/Bottle.h"
#include "screen/PieceColours.h"
#include "screen/Screen.h"
#include "screen/SpriteSheet.h"

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The capsule is 26 x 9; a 32 x 32 canvas holds it with a margin and makes the
// common sizes whole multiples of it.
constexpr int CanvasSize = 32;
constexpr int CapsuleWidth = 26;
constexpr int CapsuleHeight = 9;

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A red half beside a yellow one, the two kinds that stand out best on light and dark
// desktops alike.
std::vector<Rgba> DrawCanvas() {
    zirks::Screen screen;
    screen.SetGraphicsMode();
    zirks::PieceColourTable colours;
    zirks::FillPieceColours(colours);
    constexpr int first = 2;
    constexpr int second = 3;
    // Drawn where the sprite sheet draws it: the capsule covers (1, 0) to (26, 8).
    zirks::DrawHorizontalCapsule(
        screen, 4, 4, colours(first, zirks::BaseShade), colours(second, zirks::BaseShade),
        colours(first, zirks::LightShade), colours(second, zirks::LightShade));

    std::vector<Rgba> canvas(CanvasSize * CanvasSize);
    const int left = (CanvasSize - CapsuleWidth) / 2;
    const int top = (CanvasSize - CapsuleHeight) / 2;
    for (int y = 0; y < CapsuleHeight; ++y) {
        for (int x = 0; x < CapsuleWidth; ++x) {
            const int attribute = screen.Pixel(1 + x, y);
            if (attribute == 0)
                continue;
            const std::uint32_t rgb = screen.Rgb(attribute);
            canvas[(top + y) * CanvasSize + left + x] =
                Rgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                     static_cast<std::uint8_t>(rgb), 255};
        }
    }
    return canvas;
}

std::vector<Rgba> Scale(const std::vector<Rgba>& canvas, int size) {
    std::vector<Rgba> icon(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        const int sy = (2 * y + 1) * CanvasSize / (2 * size);
        for (int x = 0; x < size; ++x) {
            const int sx = (2 * x + 1) * CanvasSize / (2 * size);
            icon[static_cast<std::size_t>(y) * size + x] = canvas[sy * CanvasSize + sx];
        }
    }
    return icon;
}

void WriteRgbaPng(const std::vector<Rgba>& icon, int size, const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("cannot write " + path.string() + ": libpng failed");
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
        const Rgba* row = &icon[static_cast<std::size_t>(y) * size];
        png_write_row(png, reinterpret_cast<png_const_bytep>(row));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0)
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
}

int ParseSize(const std::string& text) {
    std::size_t used = 0;
    int size = 0;
    try {
        size = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || size < 1 || size > 1024)
        throw std::invalid_argument("bad icon size \"" + text + "\" (want 1 to 1024)");
    return size;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: zirks-iconmaker OUTPUT_DIR SIZE...\n";
        return 2;
    }
    try {
        const std::filesystem::path outputDir = argv[1];
        std::vector<int> sizes;
        for (int i = 2; i < argc; ++i)
            sizes.push_back(ParseSize(argv[i]));
        const std::vector<Rgba> canvas = DrawCanvas();
        for (int size : sizes) {
            const auto dir =
                outputDir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
            std::filesystem::create_directories(dir);
            WriteRgbaPng(Scale(canvas, size), size, dir / "zirks.png");
        }
    } catch (const std::invalid_argument& error) {
        std::cerr << "zirks-iconmaker: " << error.what() << "\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "zirks-iconmaker: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
