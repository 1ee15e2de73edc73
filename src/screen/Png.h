#pragma once
// Writes a screen as a 320 x 200 RGB PNG, each pixel shown through the palette.

#include "screen/Screen.h"

#include <string>

namespace zirks {

// Throws std::runtime_error naming the file when it cannot be written. "-" writes to
// standard output.
void WritePng(const Screen& screen, const std::string& path);

} // namespace zirks
