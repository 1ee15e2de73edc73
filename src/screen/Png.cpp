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
    // The simplified writer reports errors by its result, with no long jump to survive.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = ScreenWidth;
    png.height = ScreenHeight;
    png.format = PNG_FORMAT_RGB;
    const int written =
        png_image_write_to_stdio(&png, file.get(), 0, image.data(), ScreenWidth * 3, nullptr);
    const std::string why = png.message;
    png_image_free(&png);
    if (written == 0)
        Fail(path, why.empty() ? "the PNG writer failed" : why);

    if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
        Fail(path, "write error");
    if (!toStdout) {
        std::FILE* done = file.release();
        if (std::fclose(done) != 0)
            Fail(path, "write error on closing");
    }
}

} // namespace zirks
