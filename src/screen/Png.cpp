#include "screen/Png.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zirks {

namespace {

struct FileCloser {
    bool owned = true;
    void operator()(std::FILE* file) const {
        if (owned)
            std::fclose(file);
    }
};

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
    throw std::runtime_error("cannot write PNG " + path + ": " + why);
}

} // namespace

void WritePng(const Screen& screen, const std::string& path) {
    const bool toStdout = path == "-";
    std::FILE* raw = toStdout ? stdout : std::fopen(path.c_str(), "wb");
    if (raw == nullptr)
        Fail(path, "cannot open the file");
    std::unique_ptr<std::FILE, FileCloser> file(raw, FileCloser{!toStdout});

    std::vector<png_byte> image(static_cast<std::size_t>(ScreenWidth) * ScreenHeight * 3);
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            const std::uint32_t rgb = screen.Rgb(screen.Pixel(x, y));
            png_byte* out = &image[(static_cast<std::size_t>(y) * ScreenWidth + x) * 3];
            out[0] = static_cast<png_byte>(rgb >> 16);
            out[1] = static_cast<png_byte>(rgb >> 8);
            out[2] = static_cast<png_byte>(rgb);
        }
    }
    std::vector<png_bytep> rows(ScreenHeight);
    for (int y = 0; y < ScreenHeight; ++y)
        rows[y] = &image[static_cast<std::size_t>(y) * ScreenWidth * 3];

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        Fail(path, "out of memory");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        Fail(path, "out of memory");
    }
    // libpng reports its errors by a long jump back here; nothing with a destructor is
    // created between this point and the end of the writing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        Fail(path, "the PNG writer failed");
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, ScreenWidth, ScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);

    if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
        Fail(path, "write error");
    if (!toStdout) {
        std::FILE* done = file.release();
        if (std::fclose(done) != 0)
            Fail(path, "write error on closing");
    }
}

} // namespace zirks
