#pragma once
// What makes two recordings one game: the answers of each question in order, as runs
// however they were cut into records or interleaved, and the state at every landing. The
// recorded times are left out, as the game never sees them.

#include <string>
#include <string_view>

namespace zirks::board {

// The SHA-256 (32 bytes); throws record::FormatError for bytes that are no
// recording.
std::string GameFingerprint(std::string_view bytes);

} // namespace zirks::board
