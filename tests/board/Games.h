#pragma once
// Recordings for the board's tests: games made by zirks-sim at a token's clock and level,
// and the same bytes damaged, cut, re-dated or re-encoded.

#include <cstdint>
#include <string>

namespace zirks::board::testing {

// A person's game: keys a second or two apart, landings, Esc after about 20 s.
std::string PersonGame(const std::string& clock, int level);
// The computer player's game to its end.
std::string BotGame(const std::string& clock, int level);

// The byte of the last check's state hash flipped.
std::string FlipLastCheck(std::string bytes);
// Without the end record and the last few bytes before it.
std::string CutShort(std::string bytes);
// The header's date set to another day (the simulator's empty date becomes one).
std::string Redated(std::string bytes, const std::string& date);
// The same game, encoded otherwise: a run of answers split in two.
std::string Reencoded(std::string bytes);
// 346 bytes of runs of 2^24 key polls that never move the recorded time.
std::string AnswerBomb(const std::string& clock);

// The recorded length in milliseconds (the end record's time).
std::int64_t LengthMs(const std::string& bytes);

} // namespace zirks::board::testing
