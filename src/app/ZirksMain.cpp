// zirks: the game in a window.

#include "app/EndPanel.h"
#include "app/Failures.h"
#include "app/HangUp.h"
#include "app/ReplayViewer.h"
#include "app/TextScreenStream.h"
#include "app/WindowBoard.h"
#include "app/WindowSettings.h"
#include "app/ZirksOptions.h"
#include "autoplay/Bot.h"
#include "base/LocalDate.h"
#include "base/Quote.h"
#include "game/Game.h"
#include "game/PlayGame.h"
#include "hosts/record/Recorder.h"
#include "hosts/sdl/LocalTime.h"
#include "hosts/sdl/SdlHost.h"
#include "platform/Endings.h"
#include "platform/Levels.h"
#include "saved/Files.h"
#include "saved/Scores.h"
#include "saved/Settings.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

using namespace zirks;

// Shares its value with the status for a lost recording and for games left in the outbox, so a
// script cannot tell these apart by status alone.
constexpr int NoWindow = 1;
// The same status that the command line parser gives; here it stands for a recording that cannot
// be opened or replayed.
constexpr int BadUsage = 2;

// Also passed as the callback to the score table, the settings and the outbox listing, so their
// warnings get the same prefix and stay out of standard output.
void Warn(const std::string& message) {
    std::cerr << "zirks: warning: " << base::Printable(message, 1000) << "\n";
}

// What the score board's side has to say, one line each.
void Tell(const std::string& line) {
    std::cerr << "zirks: " << base::Printable(line, 1000) << "\n";
}

namespace record = zirks::hosts::record;
using Clock = std::chrono::steady_clock;

// Nothing returned is no failure: games are still played, without a table to keep them in.
std::optional<saved::ScoreTable> BestScores() {
    const auto directory = saved::DataDirectory();
    if (!directory) {
        Warn("neither XDG_DATA_HOME nor HOME is set: the best scores are not kept");
        return std::nullopt;
    }
    return saved::ScoreTable(*directory / "scores", Warn);
}

// The window tests look at a game's last picture, which the window, closing as the game
// ends, may never show: with ZIRKS_HOLD_LAST_FRAME set it stays on show until the window
// is closed.
void HoldLastFrame(hosts::sdl::SdlHost& host, platform::EndReason end) {
    if (std::getenv("ZIRKS_HOLD_LAST_FRAME") != nullptr && end != platform::EndReason::Closed)
        host.HoldUntilClosed();
}

} // namespace

int main(int argc, char** argv) {
    app::ZirksCommand command;
    int usageStatus = 0;
    const std::optional<app::ZirksOptions> parsed =
        command.Parse(argc, argv, usageStatus, std::cerr);
    if (!parsed)
        return usageStatus;
    const app::ZirksOptions& options = *parsed;
    bool classic = options.Classic;
    const bool demo = options.Demo;
    const std::string& recordPath = options.RecordPath;
    const std::string& replayPath = options.ReplayPath;

    return app::RunReportingFailures("zirks", std::cerr, [&] {
        std::optional<saved::ScoreTable> table = BestScores();
        if (options.Scores) {
            // A table that cannot be read has had its warning.
            if (const auto best = table ? table->Read() : std::nullopt; best && best->empty())
                std::cout << "No games kept yet in " << table->File().string() << "\n";
            else if (best)
                std::cout << saved::FormatScoreTable(*best);
            if (const auto data = saved::DataDirectory())
                std::cout << app::OutboxLines(*data / "outbox", Warn);
            return 0;
        }

        // A recording to replay or to write is looked at before the window opens, so that
        // a wrong file is told at once.
        std::optional<record::Recording> recording;
        std::unique_ptr<record::FileSink> recordFile;
        try {
            if (replayPath == "-")
                recording = record::ReadRecording(STDIN_FILENO, "standard input");
            else if (!replayPath.empty())
                recording = record::ReadRecordingFile(replayPath);
            if (recordPath == "-")
                recordFile = std::make_unique<record::FileSink>(STDOUT_FILENO, "standard output");
            else if (!recordPath.empty())
                recordFile =
                    std::make_unique<record::FileSink>(recordPath, [](const std::string& note) {
                        std::cerr << "zirks: " << base::Printable(note) << "\n";
                    });
        } catch (const std::runtime_error& error) {
            std::cerr << "zirks: " << error.what() << "\n";
            return BadUsage;
        }
        if (recording)
            if (const std::string why = record::WhyNotReplayable(recording->TheHeader);
                !why.empty()) {
                std::cerr << "zirks: " << replayPath << ": " << why << "\n";
                return BadUsage;
            }

        std::optional<std::filesystem::path> settingsFile;
        if (const auto directory = saved::ConfigDirectory())
            settingsFile = *directory / "zirks.conf";
        else
            Warn("neither XDG_CONFIG_HOME nor HOME is set: the settings are the defaults");
        const saved::Settings settings =
            settingsFile ? saved::LoadSettings(*settingsFile, app::SdlNames(), Warn)
                         : saved::Settings{};

        if (options.SendOutbox) {
            const auto data = saved::DataDirectory();
            if (!data) {
                Warn("neither XDG_DATA_HOME nor HOME is set: there is no outbox");
                return 1;
            }
            // The games waiting name their boards: no name is needed to send them.
            board::PlayForBoard sender(
                {settings.Board, "", settings.BoardList}, *data,
                [](const std::string& line) { std::cout << base::Printable(line, 1000) << "\n"; });
            const int left = sender.SendWaiting(true);
            if (left > 0)
                std::cout << left << (left == 1 ? " game waits" : " games wait") << " in "
                          << sender.TheOutbox().Folder().string() << "\n";
            return left > 0 ? 1 : 0;
        }
        // Games are played for the board only when nothing else plays them.
        std::unique_ptr<board::PlayForBoard> board =
            demo || recording ? nullptr : app::OpenBoard(settings, Tell);
        if (board)
            board->SendWaiting(false);

        hosts::sdl::WindowOptions window = app::FromSettings(settings);
        if (options.Scale > 0)
            window.Scale = options.Scale;
        if (options.Fullscreen)
            window.Fullscreen = true;
        classic = classic || settings.ClassicEnd;
        const int startLevel = options.Level > 0 ? options.Level : settings.Level;

        std::optional<hosts::sdl::SdlHost> host;
        try {
            host.emplace(window);
        } catch (const hosts::sdl::WindowError& error) {
            std::cerr << "zirks: cannot open a window: " << error.what() << "\n";
            return NoWindow;
        }
        app::EndOnHangUp();
        if (recording) {
            const int status =
                app::ShowReplay(*host, replayPath, *recording, options.Speed, options.Strict);
            app::RememberPlace(*host, settingsFile, Warn);
            return status;
        }

        bool firstGame = true;
        bool boardClock = false;
        // A --record file that could not be written is a result lost: exit status 1.
        bool recordingStopped = false;
        for (bool again = true; again;) {
            again = false;
            std::optional<autoplay::BotHost> bot;
            if (demo)
                bot.emplace(*host, true);
            // Every game is recorded: into the file of --record (the first game), and in
            // memory, to be kept beside the best scores if it is one of them.
            record::TeeSink kept(firstGame ? recordFile.get() : nullptr,
                                 [&recordingStopped](const std::string& why) {
                                     std::cerr
                                         << "zirks: the recording stopped: " << base::Printable(why)
                                         << "\n";
                                     recordingStopped = true;
                                 });
            firstGame = false;
            // A game for the board starts at its token's clock and level.
            const std::optional<board::GameToken> token =
                board ? board->TokenForGame(startLevel) : std::nullopt;
            const int gameLevel = token ? token->Level : startLevel;
            if (token) {
                const std::int64_t clockMs = token->ClockMs;
                hosts::sdl::DayClock::Sources sources;
                sources.WallMsSinceMidnight = [clockMs] { return clockMs; };
                host->SetClock(hosts::sdl::DayClock(sources));
            } else if (boardClock) {
                host->SetClock(hosts::sdl::DayClock{});
            }
            boardClock = token.has_value();
            const record::Header header = record::MakeHeader(
                gameLevel, token ? token->ClockMs : hosts::sdl::LocalMsSinceMidnight(),
                base::LocalDate(), demo ? "window (demo)" : "window");
            const Clock::time_point started = Clock::now();
            record::Recorder recorder(
                bot ? static_cast<platform::Host&>(*bot) : *host, kept, header, [started] {
                    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                                 started)
                        .count();
                });
            Game game(recorder);
            host->AttachScreen(game.TheScreen);
#if ZIRKS_JOYSTICK
            // Started from the desktop's menu there is no terminal for the calibration's
            // prompts: the window shows them, as the text screen did.
            Screen calibrationScreen;
            app::TextScreenStream calibrationText(calibrationScreen);
            if (!isatty(STDOUT_FILENO)) {
                game.Terminal = &calibrationText;
                host->AttachScreen(game.TheScreen, calibrationScreen);
            }
#endif
            if (bot)
                bot->Watch(game);
            host->SetPlaying(true);
            const platform::EndReason end = PlayGame(game, static_cast<std::int16_t>(gameLevel),
                                                     [&] { recorder.Landed(game); });
            host->SetPlaying(false);
            recorder.Finish(end);
            if (demo) {
                HoldLastFrame(*host, end);
                break;
            }

            app::GameResult result;
            result.AllLevelsDone = end == platform::EndReason::Completed;
            result.Score = game.State.Score;
            result.Level = platform::LevelReached(game.State.Level);
            if (table) {
                saved::ScoreEntry entry;
                entry.Score = result.Score;
                entry.Level = result.Level;
                entry.Ended = platform::EndName(end);
                entry.StartLevel = gameLevel;
                entry.Date = base::LocalDateTime();
                result.Rank = table->Add(entry, kept.Bytes());
                result.Best = table->Load();
            }
            const std::string summary = "score " + saved::GroupedScore(result.Score) + ", level " +
                                        std::to_string(result.Level) + ", " + base::LocalDateTime();
            // However the game ended, a closed window or a stopped program quits; so does the
            // classic end, as the DOS program returned to its prompt. A game the player sends
            // always is kept to be sent at the next start, unless the window was closed on
            // it, which the board never counts.
            if (classic || end == platform::EndReason::Closed) {
                if (token && settings.BoardSendAlways && end != platform::EndReason::Closed) {
                    board->KeepGame(*token, kept.Bytes(), summary);
                    Tell("the game waits in the outbox, to be sent at the next start (or by "
                         "zirks --send-outbox)");
                }
                HoldLastFrame(*host, end);
                break;
            }
            bool offerSend = token.has_value();
            const auto send = [&] {
                offerSend = false;
                result.BoardLine =
                    app::DeliveryLine(board->SendGame(*token, kept.Bytes(), summary));
            };
            if (offerSend && settings.BoardSendAlways)
                send();
            if (offerSend)
                result.BoardLine = app::OfferLine();
            Screen panel = app::DrawEndPanel(game.TheScreen, result);
            host->AttachScreen(panel);
            hosts::sdl::Choice choice = host->WaitForChoice(offerSend);
            if (choice == hosts::sdl::Choice::Send) {
                result.BoardLine = "SENDING...";
                panel = app::DrawEndPanel(game.TheScreen, result);
                host->AttachScreen(panel);
                host->Watch(std::chrono::steady_clock::now());
                send();
                panel = app::DrawEndPanel(game.TheScreen, result);
                host->AttachScreen(panel);
                choice = host->WaitForChoice(false);
            }
            again = choice == hosts::sdl::Choice::PlayAgain;
        }
        app::RememberPlace(*host, settingsFile, Warn);
        return recordingStopped ? 1 : 0;
    });
}
