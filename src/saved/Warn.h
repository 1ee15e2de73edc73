#pragma once

#include <functional>
#include <string>

namespace zirks::saved {

// Where a warning about a kept file goes (the window's program prints it); play goes on.
using Warn = std::function<void(const std::string&)>;

} // namespace zirks::saved
