// zirks: the game in a window.

#include "app/window/Failures.h"
#include "app/window/HangUp.h"
#include "app/window/ReplayViewer.h"
#include "app/window/WindowBoard.h"
#include "app/window/WindowGames.h"
#include "app/window/WindowSettings.h"
#include "app/window/ZirksOptions.h"
#include "base/Quote.h"
#include "hosts/sdl/SdlHost.h"
#include "record/Recorder.h"
#include "saved/Files.h"
#include "saved/Scores.h"
#include "saved/Settings.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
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

// What the score board's side has to say, one line each.
void Tell(const std::string& line) {
    std::cerr << "zirks: " << base::Printable(line, 1000) << "\n";
}

namespace record = zirks::record;

std::optional<saved::ScoreTable> BestScores() {
    const auto directory = saved::DataDirectory();
    if (!directory) {
        Warn("neither XDG_DATA_HOME nor HOME is set: the best scores are not kept");
        return std::nullopt;
    }
    return saved::ScoreTable(*directory / "scores", Warn);
}

// The best games, printed; and what waits in the board's outbox.
int PrintScores(std::optional<saved::ScoreTable>& table) {
    // A table that cannot be read has had its warning.
    if (const auto best = table ? table->Read() : std::nullopt; best && best->empty())
        std::cout << "No games kept yet in " << base::ShownPath(table->File().string()) << "\n";
    else if (best)
        std::cout << saved::FormatScoreTable(*best);
    if (const auto data = saved::DataDirectory())
        std::cout << app::OutboxLines(*data / "outbox", Warn);
    return 0;
}

// The recording to replay and the file to record into, opened before the window, so that
// a wrong file is told at once.
struct Recordings {
    std::optional<record::Recording> Replay;
    std::unique_ptr<record::FileSink> File;
};

std::optional<Recordings> OpenRecordings(const app::ZirksOptions& options) {
    Recordings files;
    // A recording is binary: on a terminal it would show as garbage and upset it.
    if (options.RecordPath == "-" && ::isatty(STDOUT_FILENO) == 1) {
        std::cerr << "zirks: --record -: standard output is a terminal; send it to a file or a "
                     "program\n";
        return std::nullopt;
    }
    try {
        if (options.ReplayPath == "-")
            files.Replay = record::ReadRecording(STDIN_FILENO, "standard input");
        else if (!options.ReplayPath.empty())
            files.Replay = record::ReadRecordingFile(
                options.ReplayPath, record::LargestRecording, [](const std::string& note) {
                    std::cerr << "zirks: " << base::Printable(note) << "\n";
                });
        if (options.RecordPath == "-")
            files.File = std::make_unique<record::FileSink>(STDOUT_FILENO, "standard output");
        else if (!options.RecordPath.empty())
            files.File =
                std::make_unique<record::FileSink>(options.RecordPath, [](const std::string& note) {
                    std::cerr << "zirks: " << base::Printable(note) << "\n";
                });
    } catch (const std::runtime_error& error) {
        std::cerr << "zirks: " << base::Printable(error.what()) << "\n";
        return std::nullopt;
    }
    if (files.Replay)
        if (const std::string why = record::WhyNotReplayable(files.Replay->TheHeader);
            !why.empty()) {
            std::cerr << "zirks: " << base::ShownPath(options.ReplayPath) << ": " << why << "\n";
            return std::nullopt;
        }
    return files;
}

saved::Settings LoadSettings(std::optional<std::filesystem::path>& settingsFile) {
    if (const auto directory = saved::ConfigDirectory())
        settingsFile = *directory / "zirks.conf";
    else
        Warn("neither XDG_CONFIG_HOME nor HOME is set: the settings are the defaults");
    return settingsFile ? saved::LoadSettings(*settingsFile, app::SdlNames(), Warn)
                        : saved::Settings{};
}

// zirks --send-outbox: every game waiting goes now; exit 1 while any still waits.
int SendOutbox(const saved::Settings& settings) {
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
                  << base::ShownPath(sender.TheOutbox().Folder().string()) << "\n";
    return left > 0 ? 1 : 0;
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

    // A --record pipe whose reader closes its end stops the recording, not the game.
    std::signal(SIGPIPE, SIG_IGN);
    return app::RunReportingFailures("zirks", std::cerr, [&] {
        std::optional<saved::ScoreTable> table = BestScores();
        if (options.Scores)
            return PrintScores(table);
        std::optional<Recordings> files = OpenRecordings(options);
        if (!files)
            return BadUsage;
        std::optional<std::filesystem::path> settingsFile;
        const saved::Settings settings = LoadSettings(settingsFile);
        if (options.SendOutbox)
            return SendOutbox(settings);
        // Games are played for the board only when nothing else plays them.
        std::unique_ptr<board::PlayForBoard> board =
            options.Demo || files->Replay ? nullptr : app::OpenBoard(settings, Tell);

        hosts::sdl::WindowOptions window = app::FromSettings(settings, Warn);
        if (options.Scale > 0)
            window.Scale = options.Scale;
        if (options.Fullscreen)
            window.Fullscreen = true;

        std::optional<hosts::sdl::SdlHost> host;
        try {
            host.emplace(window);
        } catch (const hosts::sdl::WindowError& error) {
            std::cerr << "zirks: cannot open a window: " << error.what() << "\n";
            return NoWindow;
        }
        app::EndOnHangUp();
        // What waits in the outbox goes while the player plays, never before the window.
        std::optional<app::OutboxSending> sending;
        if (board)
            sending.emplace(settings, Tell);
        if (files->Replay) {
            const int status = app::ShowReplay(*host, options.ReplayPath, *files->Replay,
                                               options.Speed, options.Strict);
            app::RememberPlace(*host, settingsFile, Warn);
            return status;
        }

        app::WindowGames games(*host, settings, table);
        games.Board = board.get();
        games.RecordFile = files->File.get();
        games.Demo = options.Demo;
        games.Classic = options.Classic || settings.ClassicEnd;
        games.StartLevel = options.Level > 0 ? options.Level : settings.Level;
        games.Tell = Tell;
        // A --record file that could not be written is a result lost: exit status 1.
        const bool recordingWhole = games.Play();
        app::RememberPlace(*host, settingsFile, Warn);
        return recordingWhole ? 0 : 1;
    });
}
