// Draws the game's horizontal capsule with the same routine the sprite sheet uses and
// writes it as desktop icons: one square RGBA PNG per size (IconPicture.h).
//
// Usage: zirks-iconmaker [--solid] OUTPUT_DIR SIZE...
// Writes OUTPUT_DIR/<SIZE>x<SIZE>/apps/zirks.png for each SIZE; with --solid, on an opaque
// square of the page's theme colour, for the home screens of phones.

#include "IconPicture.h"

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

using zirks::icons::Rgba;

// Written to a temporary name and renamed, so an icon is either whole or not there.
void WriteRgbaPng(const std::vector<Rgba>& icon, int size, const std::filesystem::path& target) {
    // The temporary file sits beside the target, as zirks.png.tmp, so the rename at the end stays
    // within one directory.
    const std::filesystem::path path = target.string() + ".tmp";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in any png_ call below
    // lands in this branch. The null test comes first because png_jmpbuf needs a valid png.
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
        // Rgba is four bytes in the order r, g, b, a, which is the layout of an 8-bit RGBA row, so
        // rows go out without conversion. The icon must hold size * size pixels.
        const Rgba* row = &icon[static_cast<std::size_t>(y) * size];
        png_write_row(png, reinterpret_cast<png_const_bytep>(row));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file) != 0 || std::ferror(file) != 0) {
        // Saved first, since fclose may overwrite errno.
        const int error = errno;
        std::fclose(file);
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(error));
    }
    if (std::fclose(file) != 0)
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    std::filesystem::rename(path, target);
}

// The whole text must be a number: "48" uses 2 of 2 characters and passes, "48px" uses 2 of 4 and
// is refused. Empty or overflowing text makes stoi throw, which leaves size at 0 and fails the
// range test.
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
    const bool solid = argc > 1 && std::string(argv[1]) == "--solid";
    const int first = solid ? 2 : 1;
    if (argc < first + 2) {
        std::cerr << "usage: zirks-iconmaker [--solid] OUTPUT_DIR SIZE...\n";
        return 2;
    }
    try {
        const std::filesystem::path outputDir = argv[first];
        // Every size is checked before the first icon is written, so a bad argument leaves no
        // partial set behind.
        std::vector<int> sizes;
        for (int i = first + 1; i < argc; ++i) {
            sizes.push_back(ParseSize(argv[i]));
            // Solid needs this: at size 16 its step would still be 1, the capsule canvas 32 wide
            // and the offset -8, which would index before the icon's start.
            if (solid && sizes.back() < zirks::icons::CanvasSize)
                throw std::invalid_argument("a --solid icon of " + std::string(argv[i]) +
                                            " pixels is smaller than the capsule's " +
                                            std::to_string(zirks::icons::CanvasSize));
        }
        const std::vector<Rgba> canvas = zirks::icons::DrawCanvas();
        for (int size : sizes) {
            const auto dir =
                outputDir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
            std::filesystem::create_directories(dir);
            // The page's theme colour (web/manifest.json).
            constexpr Rgba theme{0x00, 0x00, 0xaa, 0xff};
            // At size 192, for example, Solid takes steps of 4, giving a 128 pixel canvas set 32
            // pixels in.
            WriteRgbaPng(solid ? zirks::icons::Solid(canvas, size, theme)
                               : zirks::icons::Scale(canvas, size),
                         size, dir / "zirks.png");
        }
    } catch (const std::invalid_argument& error) {
        // Caught ahead of its base class so that bad arguments exit with 2, while failures in
        // drawing or writing exit with 1.
        std::cerr << "zirks-iconmaker: " << error.what() << "\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "zirks-iconmaker: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
