// The window tests' eye: reads what a window shows and finds the game's picture in it,
// by the rule the player sees (the largest 4:3 area, centred), not by the window's code.
//
//   zirks_window_picture of WINDOW_IMAGE OUT.ppm    -> the 320 x 200 picture in a window
//                                                      image (PPM or PNG, any size): one
//                                                      pixel from the middle of each
//   zirks_window_picture at PICTURE X,Y ...         -> one RRGGBB per screen pixel
//   zirks_window_picture same PICTURE PICTURE       -> status 0 when the two agree pixel
//                                                      for pixel; the first differences
//                                                      are told

#include <png.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Rows run from top to bottom with no padding between them, three bytes a pixel in the order red,
// green, blue, so Rgb holds 3 * Width * Height bytes.
struct Image {
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Rgb;
    // Packs the three bytes as 0xRRGGBB, so equal colours compare as equal numbers. The point is
    // not checked: callers keep x and y inside the image.
    unsigned Pixel(int x, int y) const {
        const unsigned char* p = &Rgb[3 * (static_cast<std::size_t>(y) * Width + x)];
        return static_cast<unsigned>(p[0]) << 16 | static_cast<unsigned>(p[1]) << 8 | p[2];
    }
};

// A binary PPM of 8-bit channels, as grim and the X11 probe write them.
Image ReadPpm(const std::string& path, const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int top = 0;
    Image image;
    in >> magic >> image.Width >> image.Height >> top;
    // Exactly one byte parts the 255 from the samples. Skipping whitespace with >> would also
    // swallow leading samples that happen to equal 0x20 or 0x0A.
    in.get();
    if (!in || magic != "P6" || top != 255 || image.Width <= 0 || image.Height <= 0)
        throw std::runtime_error(path + ": not an 8-bit binary PPM");
    image.Rgb.resize(3 * static_cast<std::size_t>(image.Width) * image.Height);
    in.read(reinterpret_cast<char*>(image.Rgb.data()),
            static_cast<std::streamsize>(image.Rgb.size()));
    if (!in)
        throw std::runtime_error(path + ": cut short");
    return image;
}

Image ReadPng(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0)
        throw std::runtime_error(path + ": " + png.message);
    // libpng converts grey, palette and 16-bit files to three 8-bit channels on request, which is
    // the layout Image holds.
    png.format = PNG_FORMAT_RGB;
    Image image;
    image.Width = static_cast<int>(png.width);
    image.Height = static_cast<int>(png.height);
    image.Rgb.resize(PNG_IMAGE_SIZE(png));
    // With no background given, libpng blends any transparency onto what the buffer already holds;
    // resize has filled it with zeros, so that is black.
    if (png_image_finish_read(&png, nullptr, image.Rgb.data(), 0, nullptr) == 0) {
        // The message is an array inside png itself, so it can still be read after libpng's own
        // state is freed.
        png_image_free(&png);
        throw std::runtime_error(path + ": " + png.message);
    }
    return image;
}

Image Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators read past the stream's flags, so what shows here is the failure left by an
    // open that did not succeed.
    if (!in.eof() && !in)
        throw std::runtime_error(path + ": cannot be read");
    // The content decides, not the file's name. Whatever does not begin with P6, an empty file
    // included, goes to libpng, which opens the path again and reports what it cannot read.
    if (bytes.rfind("P6", 0) == 0)
        return ReadPpm(path, bytes);
    return ReadPng(path);
}

void WritePpm(const std::string& path, const Image& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.Width << ' ' << image.Height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.Rgb.data()),
              static_cast<std::streamsize>(image.Rgb.size()));
    // A failed open or an earlier failed write leaves the stream in error, so this one test after
    // the flush covers them all.
    if (!out.flush())
        throw std::runtime_error(path + ": cannot be written");
}

// A 1920 x 1080 window has 5760 > 4320, so it is too wide: width becomes 1440, height stays 1080
// and left is 240. A 1000 x 1000 window is too tall: height becomes 750 and top is 125.
Image Picture(const Image& window) {
    int width = window.Width;
    int height = window.Height;
    if (width * 3 > height * 4)
        width = height * 4 / 3;
    else
        height = width * 3 / 4;
    const int left = (window.Width - width) / 2;
    const int top = (window.Height - height) / 2;
    Image picture{320, 200, {}};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // (2 * x + 1) / 640 is the middle of column x as a share of the width, and stays below
            // 1, so the sample cannot leave the picture. With width 1440 and left 240, column 0
            // reads x = 242 and column 319 reads 1677.
            const unsigned rgb =
                window.Pixel(left + (2 * x + 1) * width / 640, top + (2 * y + 1) * height / 400);
            picture.Rgb.push_back(static_cast<unsigned char>(rgb >> 16));
            picture.Rgb.push_back(static_cast<unsigned char>(rgb >> 8));
            picture.Rgb.push_back(static_cast<unsigned char>(rgb));
        }
    return picture;
}

int Same(const Image& a, const Image& b) {
    // Sizes must agree first, or the loop below would read outside the smaller image.
    if (a.Width != b.Width || a.Height != b.Height) {
        std::cerr << a.Width << " x " << a.Height << " against " << b.Width << " x " << b.Height
                  << "\n";
        return 1;
    }
    // Counts every differing pixel but tells only the first five: the increment runs only when the
    // two colours differ.
    int differ = 0;
    for (int y = 0; y < a.Height; ++y)
        for (int x = 0; x < a.Width; ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y) && differ++ < 5)
                std::fprintf(stderr, "pixel %d,%d: %06x against %06x\n", x, y, a.Pixel(x, y),
                             b.Pixel(x, y));
    if (differ != 0)
        std::cerr << differ << " pixels differ\n";
    return differ == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "of") {
            WritePpm(args[2], Picture(Read(args[1])));
            return 0;
        }
        if (args.size() >= 3 && args[0] == "at") {
            const Image picture = Read(args[1]);
            for (std::size_t i = 2; i < args.size(); ++i) {
                int x = -1;
                int y = -1;
                if (std::sscanf(args[i].c_str(), "%d,%d", &x, &y) != 2 || x < 0 || y < 0 ||
                    x >= picture.Width || y >= picture.Height)
                    throw std::runtime_error("bad point " + args[i]);
                std::printf("%06x\n", picture.Pixel(x, y));
            }
            return 0;
        }
        if (args.size() == 3 && args[0] == "same")
            return Same(Read(args[1]), Read(args[2]));
    } catch (const std::exception& error) {
        std::cerr << "zirks_window_picture: " << error.what() << "\n";
        // Status 2 sets a failure to read or write apart from the 1 that Same gives for pictures
        // that differ.
        return 2;
    }
    std::cerr << "usage: zirks_window_picture of IMAGE OUT.ppm | at PICTURE X,Y ... | same A B\n";
    return 2;
}
