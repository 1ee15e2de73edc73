#pragma once
// A terminal drawn on a screen: white 8 x 8 text on black, a line at a time, starting
// again at the top when the screen is full. For what the program says before play when
// it has no terminal to say it on (started from the desktop's menu).

#include "screen/Screen.h"

#include <ostream>
#include <streambuf>
#include <string>

namespace zirks::app {

class TextScreenBuffer : public std::streambuf {
public:
    explicit TextScreenBuffer(Screen& screen);

protected:
    int_type overflow(int_type character) override;
    int sync() override;

private:
    void ShowLine();

    Screen& screen_;
    std::string line_;
    int row_ = 1;
};

class TextScreenStream : public std::ostream {
public:
    explicit TextScreenStream(Screen& screen) : std::ostream(&buffer_), buffer_(screen) {}

private:
    TextScreenBuffer buffer_;
};

} // namespace zirks::app
