#pragma once
// Pictures as text, one character per pixel, so that a failing comparison shows the
// expected and the actual picture side by side.

#include "screen/Screen.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zirks::testing {

using Picture = std::vector<std::string>;

// Attribute 0 shows as '.', 1 to 15 as hexadecimal digits.
inline char AttributeChar(int attribute) {
    return attribute == 0 ? '.' : "0123456789ABCDEF"[attribute & 15];
}

// Reads the w x h pixels from (x, y) on; pixels off the screen show as ' '.
inline Picture Capture(const Screen& screen, int x, int y, int w, int h) {
    Picture picture;
    for (int row = 0; row < h; ++row) {
        std::string line;
        for (int column = 0; column < w; ++column) {
            const int px = x + column;
            const int py = y + row;
            const bool on = px >= 0 && px < ScreenWidth && py >= 0 && py < ScreenHeight;
            line += on ? AttributeChar(screen.Pixel(px, py)) : ' ';
        }
        picture.push_back(line);
    }
    return picture;
}

// Turns a picture drawn with letters into attributes through a legend; '.' is 0.
inline Picture WithColours(const Picture& drawn, const std::map<char, int>& legend) {
    Picture picture;
    for (const std::string& row : drawn) {
        std::string line;
        for (char cell : row) {
            if (cell == '.')
                line += '.';
            else if (auto found = legend.find(cell); found != legend.end())
                line += AttributeChar(found->second);
            else
                line += '?';
        }
        picture.push_back(line);
    }
    return picture;
}

inline ::testing::AssertionResult SamePicture(const Picture& expected, const Picture& actual) {
    bool same = expected.size() == actual.size();
    for (std::size_t row = 0; same && row < expected.size(); ++row)
        same = expected[row] == actual[row];
    if (same)
        return ::testing::AssertionSuccess();
    std::ostringstream message;
    std::size_t width = 8;
    for (const std::string& row : expected)
        width = std::max(width, row.size());
    message << "\n" << std::string("expected") << std::string(width - 8 + 3, ' ') << "actual\n";
    const std::size_t rows = std::max(expected.size(), actual.size());
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string left = row < expected.size() ? expected[row] : "";
        const std::string right = row < actual.size() ? actual[row] : "";
        message << left << std::string(width - left.size(), ' ') << (left == right ? "   " : " ! ")
                << right << "\n";
    }
    return ::testing::AssertionFailure() << message.str();
}

} // namespace zirks::testing
