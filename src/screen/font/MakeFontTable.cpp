// Turns an 8 x 8 PSF console font (version 1, gzip-compressed, with its Unicode table)
// into the C++ glyph table of the text screen. Usage: MakeFontTable font.psf.gz out.cpp

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& message) {
    std::cerr << "MakeFontTable: " << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return Fail("usage: MakeFontTable font.psf.gz out.cpp");
    gzFile in = gzopen(argv[1], "rb");
    if (in == nullptr)
        return Fail(std::string("cannot open ") + argv[1]);
    std::vector<unsigned char> data;
    std::array<unsigned char, 4096> buffer{};
    for (;;) {
        const int got = gzread(in, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) {
            gzclose(in);
            return Fail(std::string("cannot read ") + argv[1]);
        }
        if (got == 0)
            break;
        data.insert(data.end(), buffer.begin(), buffer.begin() + got);
    }
    gzclose(in);

    // PSF1: magic 36 04, mode, bytes per glyph; mode bit 0 means 512 glyphs, bit 1 (or
    // bit 2) a Unicode table after the glyphs.
    if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04)
        return Fail(std::string(argv[1]) + " is not a version 1 PSF font");
    const int mode = data[2];
    const int height = data[3];
    if (height != 8)
        return Fail(std::string(argv[1]) + " is not an 8 x 8 font");
    const std::size_t glyphs = (mode & 1) ? 512 : 256;
    const std::size_t glyphBytes = glyphs * 8;
    if ((mode & 6) == 0)
        return Fail(std::string(argv[1]) + " has no Unicode table");
    if (data.size() < 4 + glyphBytes)
        return Fail(std::string(argv[1]) + " is cut short");

    // Which glyph shows each Latin-1 code point: the Unicode table lists, per glyph, the
    // code points it stands for, 0xFFFF ending each glyph's list (0xFFFE starts sequences,
    // which are skipped).
    std::array<int, 256> glyphOf{};
    glyphOf.fill(-1);
    std::size_t at = 4 + glyphBytes;
    for (std::size_t glyph = 0; glyph < glyphs && at + 1 < data.size(); ++glyph) {
        bool inSequence = false;
        while (at + 1 < data.size()) {
            const unsigned value = data[at] | (data[at + 1] << 8);
            at += 2;
            if (value == 0xFFFF)
                break;
            if (value == 0xFFFE) {
                inSequence = true;
                continue;
            }
            if (!inSequence && value < 256 && glyphOf[value] < 0)
                glyphOf[value] = static_cast<int>(glyph);
        }
    }

    std::ofstream out(argv[2]);
    out << "// Generated from " << argv[1] << " at build time; do not edit.\n"
        << "#include \"screen/font/Font.h\"\n\nnamespace zirks {\n\n"
        << "const std::array<Glyph, 256> FontGlyphs = {{\n";
    for (int code = 0; code < 256; ++code) {
        out << "    {{";
        for (int row = 0; row < 8; ++row) {
            const int value = glyphOf[code] < 0 ? 0 : data[4 + glyphOf[code] * 8 + row];
            out << (row ? ", " : "") << value;
        }
        out << "}},\n";
    }
    out << "}};\n\n} // namespace zirks\n";
    out.close();
    if (!out)
        return Fail(std::string("cannot write ") + argv[2]);
    return 0;
}
