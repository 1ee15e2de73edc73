#pragma once
// What makes two recordings one game: the state of the game at each of its first landings
// (both grids, the capsule in play and the next, the score, the zirks left, the level), in
// order. How the keys came, and any key the game ignored or any poll more or less, leave
// it as it is: a game played again from another's recording, with keys added that change
// nothing, is the same game, and so is one that follows it for a while and then ends
// sooner or goes on its own way. No two people play that many landings alike. A short
// game (a few landings, which two people may well play alike on the same opening) is told
// apart by its answers too.

#include "game/Game.h"

#include <memory>
#include <string>
#include <string_view>

namespace zirks::board {

// The landings that tell a game; games with fewer than FewLandings are told by their
// answers as well.
inline constexpr int TellingLandings = 32;
inline constexpr int FewLandings = 8;

// Gathers the landings as a replay goes (from its Landed hook).
class Fingerprinter {
public:
    Fingerprinter();
    ~Fingerprinter();
    Fingerprinter(const Fingerprinter&) = delete;
    Fingerprinter& operator=(const Fingerprinter&) = delete;

    void Landed(const Game& game);
    // The SHA-256 (32 bytes) of the game whose recording is `bytes`; throws
    // record::FormatError for bytes that are no recording.
    std::string Finish(std::string_view bytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The same for a recording replayed here to its end, without limits (for tools and
// tests; the verifier gathers the landings in its own replay). Throws
// record::FormatError for bytes that are no recording.
std::string GameFingerprint(std::string_view bytes);

// The SHA-256 of the answers of each question in order, as runs however they were cut
// into records or interleaved, and of the check records; the recorded times are left out,
// as the game never sees them.
std::string AnswersFingerprint(std::string_view bytes);

} // namespace zirks::board
