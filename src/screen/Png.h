#pragma once
// Writes a screen as a 320 x 200 RGB PNG, each pixel shown through the palette.

#include "screen/Screen.h"

#include <string>
#include <vector>

namespace zirks {

// Throws std::runtime_error naming the file when it cannot be written. "-" writes to
// standard output.
void WritePng(const Screen& screen, const std::string& path);

// The same picture as the bytes of a PNG file, for a caller that writes it itself.
// Throws std::runtime_error when the encoder fails.
std::vector<unsigned char> EncodePng(const Screen& screen);

} // namespace zirks
