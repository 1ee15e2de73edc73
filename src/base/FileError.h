#pragma once

#include <stdexcept>

namespace zirks::base {

// A file could not be read or written; what() names it and says why.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace zirks::base
