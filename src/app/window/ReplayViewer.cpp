#include "app/window/ReplayViewer.h"

#include "base/Quote.h"
#include "record/Replay.h"
#include "record/ReplayPace.h"

#include <chrono>
#include <iostream>

namespace zirks::app {

namespace record = zirks::record;

int ShowReplay(hosts::sdl::SdlHost& host, const std::string& path,
               const record::Recording& recording, double speed, bool strict) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const record::ReplayPace pace(0, speed);
    record::ReplayHooks watch;
    watch.Start = [&](Game& game) { host.AttachScreen(game.TheScreen); };
    // Called whenever the recorded time moves and every few thousand answers while it does
    // not, so the window answers Esc, closing and signals however long the game waits.
    watch.AtTime = [&](std::int64_t ms) {
        const auto until = start + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double, std::milli>(pace.DueAt(ms)));
        try {
            return host.PumpUntil(until) != "\x1b";
        } catch (const platform::ProgramEnd&) {
            return false;
        }
    };
    const record::ReplayOutcome outcome = record::Replay(recording, {}, watch);
    if (const std::string said = record::DescribeOutcome(outcome); !said.empty())
        std::cerr << "zirks: " << base::Printable(path) << ": " << said << "\n";
    if (outcome.End == record::ReplayEnd::Departed ||
        (strict && outcome.End == record::ReplayEnd::CutShort))
        return 1;
    return 0;
}

} // namespace zirks::app
