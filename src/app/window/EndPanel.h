#pragma once
// The panel the window shows once a game has ended: how it ended, the final score and
// level, the best scores with this game's place among them, and what the keys do next.
// Drawn into a copy of the game's last screen, in the game's own style.

#include "platform/Host.h"
#include "saved/Scores.h"
#include "screen/Screen.h"

#include <string>
#include <vector>

namespace zirks::app {

struct GameResult {
    // How the game ended: the panel's title says it.
    platform::EndReason End = platform::EndReason::Esc;
    std::int32_t Score = 0;
    int Level = 1;
    // This game's place in `best` (1 to 10), 0 when it is not there.
    int Rank = 0;
    std::vector<saved::ScoreEntry> Best;
    // False when the best scores' table could not be kept (a full or read-only folder,
    // its lock held by another program): the terminal says why.
    bool ScoreKept = true;
    // For a game played for a score board: what S does, or what became of the game.
    std::string BoardLine;
};

// `last` is the game's final screen; the panel goes over a copy of it.
Screen DrawEndPanel(const Screen& last, const GameResult& result);

} // namespace zirks::app
