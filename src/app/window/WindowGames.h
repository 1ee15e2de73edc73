#pragma once
// The window's games, one after another: each recorded, kept among the best scores when it
// is one of them, played for the score board when there is one, and ended on the end panel
// that offers the next.

#include "app/common/PlayedSession.h"
#include "app/window/EndPanel.h"
#include "boardclient/PlayForBoard.h"
#include "hosts/sdl/SdlHost.h"
#include "record/Recorder.h"
#include "saved/Scores.h"
#include "saved/Settings.h"

#include <functional>
#include <optional>
#include <string>

namespace zirks::app {

struct WindowGames {
    WindowGames(hosts::sdl::SdlHost& host, const saved::Settings& settings,
                std::optional<saved::ScoreTable>& table)
        : Host(host), Settings(settings), Table(table) {}

    hosts::sdl::SdlHost& Host;
    const saved::Settings& Settings;
    // The best scores, when there is a folder to keep them in.
    std::optional<saved::ScoreTable>& Table;
    // The board played for, or nothing.
    board::PlayForBoard* Board = nullptr;
    // The file of --record, which takes the first game only; or nothing.
    record::FileSink* RecordFile = nullptr;
    bool Demo = false;
    // The window closes as a game ends, as the DOS program returned to its prompt.
    bool Classic = false;
    int StartLevel = 1;
    std::function<void(const std::string&)> Tell;

    // Plays until the player quits; false when the --record file could not be written
    // whole, a result lost.
    bool Play();

private:
    bool firstGame_ = true;
    bool boardClock_ = false;
    bool recordingStopped_ = false;

    // One game, to its end and past the end panel: whether the player plays again.
    bool PlayOne();
    // The game in the window, with the joystick's calibration shown there when there is
    // no terminal: how it ended.
    platform::EndReason PlayInWindow(PlayedSession& session);
    // The end panel over the game's last picture, with the offer to send the game when
    // `send` (which sends it and says how that went) is given: whether to play again.
    // Sends the game and says how that went; nothing when the player stopped waiting.
    using SendToBoard = std::function<std::optional<std::string>()>;
    bool ChooseOnEndPanel(const Screen& lastPicture, GameResult& result, const SendToBoard& send);
    void StartAtTokenClock(const std::optional<board::GameToken>& token);
};

// The window tests look at a game's last picture, which the window, closing as the game
// ends, may never show: with ZIRKS_HOLD_LAST_FRAME set it stays on show until the window
// is closed.
void HoldLastFrame(hosts::sdl::SdlHost& host, const Screen& last, platform::EndReason end);

} // namespace zirks::app
