#include "app/window/WindowGames.h"

#include "app/common/PlayedSession.h"
#include "app/window/EndPanel.h"
#include "app/window/TextScreenStream.h"
#include "app/window/WindowBoard.h"
#include "base/LocalDate.h"
#include "base/Quote.h"
#include "game/Game.h"
#include "hosts/sdl/LocalTime.h"
#include "platform/Keys.h"
#include "platform/Levels.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include <unistd.h>

namespace zirks::app {

namespace record = zirks::record;
using Clock = std::chrono::steady_clock;

namespace {

enum class Choice { PlayAgain, Quit, Send };

// The end panel's choice: Enter (Start or A on a pad) plays again; Esc (Back), closing
// the window, SIGINT and SIGTERM quit; S sends the game to the score board, when
// `offerSend`.
Choice WaitForChoice(hosts::sdl::SdlHost& host, bool offerSend) {
    host.SetPlaying(false);
    try {
        for (;;) {
            const std::string key = host.PumpUntil(Clock::now() + std::chrono::seconds(1));
            if (key == platform::OrdinaryKey(platform::chars::Enter))
                return Choice::PlayAgain;
            if (key == platform::OrdinaryKey(platform::chars::Esc))
                return Choice::Quit;
            if (offerSend &&
                (key == platform::OrdinaryKey('s') || key == platform::OrdinaryKey('S')))
                return Choice::Send;
        }
    } catch (const platform::ProgramEnd&) {
        return Choice::Quit;
    }
}

} // namespace

void HoldLastFrame(hosts::sdl::SdlHost& host, const Screen& last, platform::EndReason end) {
    if (std::getenv("ZIRKS_HOLD_LAST_FRAME") == nullptr || end == platform::EndReason::Closed)
        return;
    // Shown as it is until the window is closed, whatever keys come.
    host.SetPlaying(false);
    host.AttachScreen(last);
    try {
        for (;;)
            host.PumpUntil(Clock::now() + std::chrono::seconds(1));
    } catch (const platform::ProgramEnd&) {
    }
}

bool WindowGames::Play() {
    while (PlayOne()) {
    }
    return !recordingStopped_;
}

// A game for the board starts at its token's clock; the next ordinary game at the
// time of day again.
void WindowGames::StartAtTokenClock(const std::optional<board::GameToken>& token) {
    if (token) {
        const std::int64_t clockMs = token->ClockMs;
        hosts::sdl::DayClock::Sources sources;
        sources.WallMsSinceMidnight = [clockMs] { return clockMs; };
        Host.SetClock(hosts::sdl::DayClock(sources));
    } else if (boardClock_) {
        Host.SetClock(hosts::sdl::DayClock{});
    }
    boardClock_ = token.has_value();
}

bool WindowGames::PlayOne() {
    // Every game is recorded: into the file of --record (the first game), and in
    // memory, to be kept beside the best scores if it is one of them.
    record::TeeSink kept(firstGame_ ? RecordFile : nullptr, [this](const std::string& why) {
        std::cerr << "zirks: the recording stopped: " << base::Printable(why) << "\n";
        recordingStopped_ = true;
    });
    firstGame_ = false;
    // A game for the board starts at its token's clock and level. Esc, closing the window
    // or a signal while the board is asked for it ends the program.
    std::optional<board::GameToken> token;
    if (Board) {
        try {
            const auto asked = WhileTheBoardAnswers<std::optional<board::GameToken>>(
                Host, *Board, [this] { return Board->TokenForGame(StartLevel); });
            if (!asked)
                return false;
            token = *asked;
        } catch (const platform::ProgramEnd&) {
            return false;
        }
    }
    const auto gameLevel = static_cast<std::int16_t>(token ? token->Level : StartLevel);
    StartAtTokenClock(token);
    const Clock::time_point started = Clock::now();
    PlayedSession session(
        Host,
        {gameLevel, token ? token->ClockMs : hosts::sdl::LocalMsSinceMidnight(), base::LocalDate(),
         Demo ? "window (demo)" : "window", Demo, true, &kept, [started] {
             return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)
                 .count();
         }});
    const platform::EndReason end = PlayInWindow(session);
    if (Demo) {
        HoldLastFrame(Host, session.TheGame().TheScreen, end);
        return false;
    }

    GameResult result;
    result.End = end;
    result.Score = session.TheGame().State.Score;
    result.Level = platform::LevelReached(session.TheGame().State.Level);
    if (Table) {
        result.Rank = Table->Add(session.Entry(base::LocalDateTime()), kept.Bytes());
        result.ScoreKept = Table->LastAddKept();
        result.Best = Table->Load();
    }
    const std::string summary = "score " + saved::GroupedScore(result.Score) + ", level " +
                                std::to_string(result.Level) + ", " + base::LocalDateTime();
    // However the game ended, a closed window or a stopped program quits; so does the
    // classic end, as the DOS program returned to its prompt. A game the player sends
    // always is kept to be sent at the next start, unless the window was closed on
    // it, which the board never counts.
    if (Classic || end == platform::EndReason::Closed) {
        if (token && Settings.BoardSendAlways && end != platform::EndReason::Closed &&
            Board->KeepGame(*token, kept.Bytes(), summary)) {
            Tell("the game waits in the outbox, to be sent at the next start (or by "
                 "zirks --send-outbox)");
        }
        HoldLastFrame(Host, session.TheGame().TheScreen, end);
        return false;
    }
    // Nothing when the player stopped waiting for the board.
    const auto send = [&]() -> std::optional<std::string> {
        const auto delivered = WhileTheBoardAnswers<board::Delivery>(
            Host, *Board, [&] { return Board->SendGame(*token, kept.Bytes(), summary); });
        return delivered ? std::optional<std::string>(DeliveryLine(*delivered)) : std::nullopt;
    };
    return ChooseOnEndPanel(session.TheGame().TheScreen, result,
                            token ? SendToBoard(send) : nullptr);
}

platform::EndReason WindowGames::PlayInWindow(PlayedSession& session) {
    Game& game = session.TheGame();
    Host.AttachScreen(game.TheScreen);
#if ZIRKS_JOYSTICK
    // Started from the desktop's menu there is no terminal for the calibration's
    // prompts: the window shows them, as the text screen did.
    Screen calibrationScreen;
    TextScreenStream calibrationText(calibrationScreen);
    if (!isatty(STDOUT_FILENO)) {
        game.Terminal = &calibrationText;
        Host.AttachScreen(game.TheScreen, calibrationScreen);
    }
#endif
    Host.SetPlaying(true);
    const platform::EndReason end = session.Play();
    Host.SetPlaying(false);
    return end;
}

bool WindowGames::ChooseOnEndPanel(const Screen& lastPicture, GameResult& result,
                                   const SendToBoard& send) {
    bool offerSend = static_cast<bool>(send);
    // Esc, closing the window or a signal while the game goes quits.
    std::optional<std::string> sent;
    if (offerSend && Settings.BoardSendAlways) {
        offerSend = false;
        try {
            sent = send();
        } catch (const platform::ProgramEnd&) {
        }
        if (!sent)
            return false;
        result.BoardLine = *sent;
    }
    if (offerSend)
        result.BoardLine = OfferLine();
    Screen panel = DrawEndPanel(lastPicture, result);
    Host.AttachScreen(panel);
    Choice choice = WaitForChoice(Host, offerSend);
    if (choice == Choice::Send) {
        result.BoardLine = "SENDING...";
        panel = DrawEndPanel(lastPicture, result);
        Host.AttachScreen(panel);
        try {
            Host.PumpUntil(std::chrono::steady_clock::now());
            sent = send();
        } catch (const platform::ProgramEnd&) {
        }
        if (!sent)
            return false;
        result.BoardLine = *sent;
        panel = DrawEndPanel(lastPicture, result);
        Host.AttachScreen(panel);
        choice = WaitForChoice(Host, false);
    }
    return choice == Choice::PlayAgain;
}

} // namespace zirks::app
