#pragma once

#include <stdexcept>

namespace zirks::hosts::sdl {

// No window could be opened; what() says why in one line.
struct WindowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace zirks::hosts::sdl
