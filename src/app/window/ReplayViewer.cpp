#include "app/window/ReplayViewer.h"

#include "base/Quote.h"
#include "record/Replay.h"
#include "record/ReplayPace.h"
#include "screen/PauseNotice.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>

namespace zirks::app {

namespace record = zirks::record;

namespace {

// A jump of the recorded time longer than this is a pause of the game's (the player's, or
// the window's losing the focus): it replays as one, with PAUSED on show.
constexpr std::int64_t PauseJumpMs = 2000;
// The longest a single wait of the window lasts; a longer one is waited out in pieces, so
// that no time, however far, overflows the clock's arithmetic.
constexpr double LongestWaitMs = 60'000;

} // namespace

int ShowReplay(hosts::sdl::SdlHost& host, const std::string& path,
               const record::Recording& recording, double speed, bool strict) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto elapsedMs = [&] {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    const record::ReplayPace pace(0, speed);
    const Game* played = nullptr;
    std::optional<Screen> paused;
    std::int64_t lastMs = 0;
    record::ReplayHooks watch;
    watch.Start = [&](Game& game) {
        played = &game;
        host.AttachScreen(game.TheScreen);
    };
    // Called whenever the recorded time moves and every few thousand answers while it does
    // not, so the window answers Esc, closing and signals however long the game waits.
    watch.AtTime = [&](std::int64_t ms) {
        const bool pause = played != nullptr && ms - lastMs > PauseJumpMs;
        lastMs = ms;
        if (pause) {
            paused = played->TheScreen;
            DrawPauseNotice(*paused);
            host.AttachScreen(*paused);
        }
        const double dueMs = pace.DueAt(ms);
        bool goOn = true;
        try {
            do {
                const double waitMs = std::clamp(dueMs - elapsedMs(), 0.0, LongestWaitMs);
                const auto until =
                    Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double, std::milli>(waitMs));
                goOn = host.PumpUntil(until) != "\x1b";
            } while (goOn && elapsedMs() < dueMs);
        } catch (const platform::ProgramEnd&) {
            goOn = false;
        }
        if (pause)
            host.AttachScreen(played->TheScreen);
        return goOn;
    };
    const record::ReplayOutcome outcome = record::Replay(recording, {}, watch);
    if (const std::string said = record::DescribeOutcome(outcome); !said.empty())
        std::cerr << "zirks: " << base::Printable(path) << ": " << said << "\n";
    if (outcome.End == record::ReplayEnd::Departed)
        return 1;
    // With --strict only a replay to the recording's own end passes: one cut short, or
    // stopped before its end by Esc, the window closed or a signal, does not.
    if (strict && !outcome.Whole()) {
        if (outcome.End == record::ReplayEnd::Stopped)
            std::cerr << "zirks: " << base::Printable(path) << ": the replay was stopped "
                      << record::DescribeMs(outcome.Ms) << " in, before the recording's end\n";
        return 1;
    }
    return 0;
}

} // namespace zirks::app
