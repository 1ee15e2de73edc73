/*
 * Turns the screen's attributes into RGB bytes through the palette and has libpng encode them,
 * either into memory or onto a stdio stream. Both routes use the same pixel rows and image
 * description, whose size and format have to agree. Failures come out as std::runtime_error, on
 * the stream route also those that show only at the flush or the close.
 */
#include "screen/Png.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zirks {

namespace {

// With Owned false the stream is left open, which keeps standard output usable for the rest of the
// program.
struct FileCloser {
    bool Owned = true;
    void operator()(std::FILE* file) const {
        if (Owned)
            std::fclose(file);
    }
};

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
    throw std::runtime_error("cannot write PNG " + path + ": " + why);
}

std::vector<png_byte> RgbRows(const Screen& screen) {
    std::vector<png_byte> image(static_cast<std::size_t>(ScreenWidth) * ScreenHeight * 3);
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            const std::uint32_t rgb = screen.Rgb(screen.Pixel(x, y));
            // Three bytes a pixel, row after row: pixel (2, 1) starts at (1 * 320 + 2) * 3 = 966.
            png_byte* out = &image[(static_cast<std::size_t>(y) * ScreenWidth + x) * 3];
            // The casts keep the low eight bits, so 0xAA5500 is stored as AA, 55, 00.
            out[0] = static_cast<png_byte>(rgb >> 16);
            out[1] = static_cast<png_byte>(rgb >> 8);
            out[2] = static_cast<png_byte>(rgb);
        }
    }
    return image;
}

png_image RgbImage() {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = ScreenWidth;
    png.height = ScreenHeight;
    png.format = PNG_FORMAT_RGB;
    return png;
}

} // namespace

std::vector<unsigned char> EncodePng(const Screen& screen) {
    const std::vector<png_byte> image = RgbRows(screen);
    png_image png = RgbImage();
    // The first call learns the size, the second fills the buffer.
    png_alloc_size_t size = 0;
    std::vector<unsigned char> bytes;
    int written =
        png_image_write_to_memory(&png, nullptr, &size, 0, image.data(), ScreenWidth * 3, nullptr);
    if (written != 0) {
        bytes.resize(size);
        written = png_image_write_to_memory(&png, bytes.data(), &size, 0, image.data(),
                                            ScreenWidth * 3, nullptr);
        // Cuts the buffer to the size the second call reported.
        bytes.resize(size);
    }
    const std::string why = png.message;
    png_image_free(&png);
    if (written == 0)
        throw std::runtime_error("cannot make the PNG: " +
                                 (why.empty() ? std::string("the PNG writer failed") : why));
    return bytes;
}

void WritePng(const Screen& screen, const std::string& path) {
    const bool toStdout = path == "-";
    std::FILE* raw = toStdout ? stdout : std::fopen(path.c_str(), "wb");
    if (raw == nullptr)
        Fail(path, "cannot open the file");
    std::unique_ptr<std::FILE, FileCloser> file(raw, FileCloser{!toStdout});

    const std::vector<png_byte> image = RgbRows(screen);
    // The simplified writer reports errors by its result, with no long jump to survive.
    png_image png = RgbImage();
    const int written =
        png_image_write_to_stdio(&png, file.get(), 0, image.data(), ScreenWidth * 3, nullptr);
    const std::string why = png.message;
    png_image_free(&png);
    if (written == 0)
        Fail(path, why.empty() ? "the PNG writer failed" : why);

    // Buffered bytes may reach the disk only now, so a full disk can first show here.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
        Fail(path, "write error");
    if (!toStdout) {
        // Released first, so that the deleter does not close the file a second time; closing by
        // hand lets the result be checked.
        std::FILE* done = file.release();
        if (std::fclose(done) != 0)
            Fail(path, "write error on closing");
    }
}

} // namespace zirks
