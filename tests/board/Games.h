#pragma once
// Recordings for the board's tests: games made by zirks-sim at a token's clock and level,
// and the same bytes damaged, cut, re-dated or re-encoded.

#include "autoplay/Planner.h"

#include <cstdint>
#include <string>

namespace zirks::board::testing {

// A person's game: keys a second or two apart, landings, Esc after about 20 s.
std::string PersonGame(const std::string& clock, int level);
// The computer player's game to its end.
std::string BotGame(const std::string& clock, int level);

// The computer player held to a pace of its own, as a program might be that passes for a
// person: a key no sooner than `gapMs` after the last, and up to `jitterMs` later still,
// at random (from `seed`), and for a new capsule `thinkMs` and up to `jitterMs` more before
// the first key; Esc at `seconds` in. The header says "simulator", as a person's would.
struct Pace {
    int GapMs = 0;
    int JitterMs = 0;
    int ThinkMs = 0;
    unsigned Seed = 1;
    int Seconds = 120;
};
// With `judgement`, the computer player weighs landings otherwise than its own way.
std::string PacedBotGame(const std::string& clock, int level, const Pace& pace,
                         const autoplay::Weights& judgement = {});

// Keys at a person's pace, `first` to `first + spread` seconds apart, of every kind, at
// random (from `seed`), and Esc at `seconds`: a script for ScriptedGame.
std::string PersonKeys(unsigned seed, double first, double spread, int seconds);
// A person's keys from a script ("SECONDS KEY" lines), played in the simulator.
std::string ScriptedGame(const std::string& clock, int level, const std::string& script);

// The header's "where it was played" set to `playedIn`.
std::string PlayedIn(std::string bytes, const std::string& playedIn);

// The byte of the last check's state hash flipped.
std::string FlipLastCheck(std::string bytes);
// Without the end record and the last few bytes before it.
std::string CutShort(std::string bytes);
// The header's date set to another day (the simulator's empty date becomes one).
std::string Redated(std::string bytes, const std::string& date);
// The same game, encoded otherwise: a run of answers split in two.
std::string Reencoded(std::string bytes);
// The same game with one key the game ignores (a letter) in the middle of a run of
// polls that found no key.
std::string WithInertKey(std::string bytes);
// 346 bytes of runs of 2^24 key polls that never move the recorded time.
std::string AnswerBomb(const std::string& clock);

// The recorded length in milliseconds (the end record's time).
std::int64_t LengthMs(const std::string& bytes);

} // namespace zirks::board::testing
