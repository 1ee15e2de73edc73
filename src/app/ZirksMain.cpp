// zirks: the game in a window.

#include "app/EndPanel.h"
#include "app/Failures.h"
#include "app/LevelOption.h"
#include "app/ReplayViewer.h"
#include "app/TextScreenStream.h"
#include "autoplay/Bot.h"
#include "base/LocalDate.h"
#include "base/Quote.h"
#include "game/Game.h"
#include "game/PlayGame.h"
#include "hosts/record/Recorder.h"
#include "hosts/sdl/LocalTime.h"
#include "hosts/sdl/SdlHost.h"
#include "saved/Files.h"
#include "saved/Scores.h"
#include "saved/Settings.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

using namespace zirks;

constexpr int NoWindow = 1;
constexpr int BadUsage = 2;

void Warn(const std::string& message) {
    std::cerr << "zirks: warning: " << base::Printable(message, 1000) << "\n";
}

namespace record = zirks::hosts::record;
using Clock = std::chrono::steady_clock;

const char* EndingName(platform::EndReason reason) {
    switch (reason) {
    case platform::EndReason::Blocked:
        return "blocked";
    case platform::EndReason::Completed:
        return "completed";
    case platform::EndReason::Closed:
        return "closed";
    case platform::EndReason::Esc:
    case platform::EndReason::TimeLimit:
        break;
    }
    return "esc";
}

saved::NameCheck SdlNames() {
    saved::NameCheck names;
    names.IsKey = [](std::string_view name) {
        return SDL_GetKeyFromName(std::string(name).c_str()) != SDLK_UNKNOWN;
    };
    names.IsButton = [](std::string_view name) {
        return SDL_GameControllerGetButtonFromString(std::string(name).c_str()) !=
               SDL_CONTROLLER_BUTTON_INVALID;
    };
    return names;
}

std::optional<saved::ScoreTable> BestScores() {
    const auto directory = saved::DataDirectory();
    if (!directory) {
        Warn("neither XDG_DATA_HOME nor HOME is set: the best scores are not kept");
        return std::nullopt;
    }
    return saved::ScoreTable(*directory / "scores", Warn);
}

// The window's options: the settings, with the command line's options over them.
hosts::sdl::WindowOptions FromSettings(const saved::Settings& settings) {
    hosts::sdl::WindowOptions window;
    window.Width = settings.WindowWidth;
    window.Height = settings.WindowHeight;
    window.X = settings.WindowX;
    window.Y = settings.WindowY;
    window.Fullscreen = settings.Fullscreen;
    window.Picture = settings.Picture;
    window.Video = settings.Video;
    window.PauseOnFocusLoss = settings.PauseOnFocusLoss;
#if ZIRKS_JOYSTICK
    // The stick owns the first joystick.
    window.Gamepads = false;
#endif
    for (std::size_t action = 0; action < saved::ActionCount; ++action) {
        for (const std::string& name : settings.Keys[action])
            window.ExtraKeys.emplace_back(SDL_GetKeyFromName(name.c_str()),
                                          static_cast<saved::Action>(action));
        for (const std::string& name : settings.PadButtons[action])
            window.Pads.Buttons[action].push_back(
                SDL_GameControllerGetButtonFromString(name.c_str()));
    }
    window.Pads.RepeatDelay = std::chrono::milliseconds(settings.RepeatDelayMs);
    window.Pads.RepeatInterval = std::chrono::milliseconds(settings.RepeatIntervalMs);
    window.Note = [](const std::string& note) { std::cerr << "zirks: " << note << "\n"; };
    return window;
}

// Keeps the window's size, place and full screen for the next start, if they changed.
void RememberPlace(const hosts::sdl::SdlHost& host,
                   const std::optional<std::filesystem::path>& file) {
    const hosts::sdl::WindowPlace first = host.FirstPlace();
    const hosts::sdl::WindowPlace now = host.Place();
    saved::Settings place;
    place.WindowWidth = now.Width;
    place.WindowHeight = now.Height;
    place.WindowX = now.X;
    place.WindowY = now.Y;
    place.Fullscreen = now.Fullscreen;
    std::map<std::string, std::string> changed;
    if (now.Width != first.Width || now.Height != first.Height)
        changed["window-size"] = saved::FormatSetting("window-size", place);
    if (now.X != first.X || now.Y != first.Y)
        changed["window-position"] = saved::FormatSetting("window-position", place);
    if (now.Fullscreen != first.Fullscreen)
        changed["fullscreen"] = saved::FormatSetting("fullscreen", place);
    if (changed.empty() || !file)
        return;
    saved::UpdateSettings(*file, changed, Warn);
}

// The window tests look at a game's last picture, which the window, closing as the game
// ends, may never show: with ZIRKS_HOLD_LAST_FRAME set it stays on show until the window
// is closed.
void HoldLastFrame(hosts::sdl::SdlHost& host, platform::EndReason end) {
    if (std::getenv("ZIRKS_HOLD_LAST_FRAME") != nullptr && end != platform::EndReason::Closed)
        host.HoldUntilClosed();
}

} // namespace

namespace {

// The terminal closing (SIGHUP) ends the game as SIGTERM does, which SDL, once started,
// turns into a request to quit. Under nohup the signal stays ignored.
void HangUp(int) {
    std::raise(SIGTERM);
}

void EndOnHangUp() {
    struct sigaction current {};
    if (::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
        std::signal(SIGHUP, HangUp);
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Zirks: steer the falling capsules, line up four of a colour and clear "
                 "the zirks from the bottle.\n"
                 "Keys: Left and Right move, Up turns, Space drops one row, Down drops the "
                 "capsule all the way, Esc quits, Pause pauses. Alt+Enter or F11 switches to "
                 "the full screen and back. Settings: ~/.config/zirks/zirks.conf (see zirks(6)).",
                 "zirks"};
    int scale = 0;
    bool fullscreen = false;
    bool demo = false;
    bool classic = false;
    bool scores = false;
    std::string levelText;
    cli.add_option("--scale", scale,
                   "window size in multiples of 320 x 240 (default: 960 x 720, or less to "
                   "fit the desktop)")
        ->type_name("N")
        ->check(CLI::Range(1, 16));
    cli.add_flag("--fullscreen", fullscreen, "start in the full screen");
    CLI::Option* levelOption =
        cli.add_option("--level", levelText, "start at this level, 1 to 32 (default 1)")
            ->type_name("N");
    cli.add_flag("--classic", classic,
                 "end as the original did: the window closes the moment the game ends");
    cli.add_flag("--scores", scores, "print the best scores and exit");
    CLI::Option* demoFlag =
        cli.add_flag("--demo", demo, "let the computer play; any key ends the demo");
    std::string recordPath;
    std::string replayPath;
    double speed = 1.0;
    CLI::Option* recordOption =
        cli.add_option("--record", recordPath,
                       "record the (first) game into FILE, to be replayed by zirks --replay "
                       "or zirks-sim --replay ('-' = stdout)")
            ->type_name("FILE");
    CLI::Option* replayOption =
        cli.add_option("--replay", replayPath,
                       "show a recorded game at the pace it was played; Esc stops ('-' = stdin)")
            ->type_name("FILE")
            ->excludes(recordOption)
            ->excludes(demoFlag)
            ->excludes("--level")
            ->excludes("--scores");
    bool strict = false;
    cli.add_flag("--strict", strict,
                 "with --replay: exit 1 when the recording is cut short, as when the game "
                 "departs from it")
        ->needs(replayOption);
    cli.add_option("--speed", speed, "with --replay: play it this many times as fast, 0.25 to 16")
        ->type_name("X")
        ->check(CLI::Range(0.25, 16.0))
        ->needs(replayOption);
    cli.set_version_flag("--version", std::string("zirks ") + ZIRKS_VERSION);

    try {
        cli.parse(argc, argv);
    } catch (const CLI::Success& success) {
        return cli.exit(success);
    } catch (const CLI::ParseError& error) {
        std::cerr << "zirks: " << base::Printable(error.what()) << "\n\n" << cli.help();
        return BadUsage;
    }
    int level = 0;
    if (levelOption->count() > 0) {
        const auto parsed = app::ParseLevelOption(levelText);
        if (!parsed) {
            std::cerr << "zirks: " << app::LevelOptionMessage(levelText) << "\n\n" << cli.help();
            return BadUsage;
        }
        level = *parsed;
    }

    return app::RunReportingFailures("zirks", std::cerr, [&] {
        std::optional<saved::ScoreTable> table = BestScores();
        if (scores) {
            // A table that cannot be read has had its warning.
            if (const auto best = table ? table->Read() : std::nullopt; best && best->empty())
                std::cout << "No games kept yet in " << table->File().string() << "\n";
            else if (best)
                std::cout << saved::FormatScoreTable(*best);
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
            settingsFile ? saved::LoadSettings(*settingsFile, SdlNames(), Warn) : saved::Settings{};

        hosts::sdl::WindowOptions window = FromSettings(settings);
        if (scale > 0)
            window.Scale = scale;
        if (fullscreen)
            window.Fullscreen = true;
        classic = classic || settings.ClassicEnd;
        const int startLevel = level > 0 ? level : settings.Level;

        std::optional<hosts::sdl::SdlHost> host;
        try {
            host.emplace(window);
        } catch (const hosts::sdl::WindowError& error) {
            std::cerr << "zirks: cannot open a window: " << error.what() << "\n";
            return NoWindow;
        }
        EndOnHangUp();
        if (recording) {
            const int status = app::ShowReplay(*host, replayPath, *recording, speed, strict);
            RememberPlace(*host, settingsFile);
            return status;
        }

        bool firstGame = true;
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
            const record::Header header =
                record::MakeHeader(startLevel, hosts::sdl::LocalMsSinceMidnight(),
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
            Screen saidScreen;
            app::TextScreenStream said(saidScreen);
            if (!isatty(STDOUT_FILENO)) {
                game.Terminal = &said;
                host->AttachScreen(game.TheScreen, saidScreen);
            }
#endif
            if (bot)
                bot->Watch(game);
            host->SetPlaying(true);
            const platform::EndReason end = PlayGame(game, static_cast<std::int16_t>(startLevel),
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
            result.Level = std::min<int>(game.State.Level, 32);
            if (table) {
                saved::ScoreEntry entry;
                entry.Score = result.Score;
                entry.Level = result.Level;
                entry.Ended = EndingName(end);
                entry.StartLevel = startLevel;
                entry.Date = base::LocalDateTime();
                result.Rank = table->Add(entry, kept.Bytes());
                result.Best = table->Load();
            }
            // However the game ended, a closed window or a stopped program quits; so does the
            // classic end, as the DOS program returned to its prompt.
            if (classic || end == platform::EndReason::Closed) {
                HoldLastFrame(*host, end);
                break;
            }
            const Screen panel = app::DrawEndPanel(game.TheScreen, result);
            host->AttachScreen(panel);
            again = host->WaitForChoice() == hosts::sdl::Choice::PlayAgain;
        }
        RememberPlace(*host, settingsFile);
        return recordingStopped ? 1 : 0;
    });
}
