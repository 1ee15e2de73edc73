#include "app/page/WebWatch.h"

#include "record/Replay.h"
#include "record/ReplayPace.h"
#include "screen/Screen.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

// The page's side (web/library.js).
extern "C" {
void zirks_wait(double ms);
void zirks_wake();
// The bytes of the recording the page holds to watch (malloc'd, for the program to free)
// and their number.
char* zirks_watch_bytes();
int zirks_watch_size();
// Shows how the replay ended (`said`: a departure or a cut in words, or why the bytes
// cannot be replayed) and suspends until the visitor is done (0) or has opened another
// recording (1).
int zirks_watched(const char* endName, const char* said, int score, int level);
// Shows or hides the watcher's controls.
void zirks_show_watching(int watching);
}

namespace {

namespace record = zirks::record;

// The speeds offered, slowest first.
constexpr double Speeds[] = {0.25, 0.5, 1, 2, 4, 8, 16};
constexpr int Normal = 2;
// However far behind a replay falls, the page draws and takes events this often.
constexpr double LongestBusyMs = 50;
constexpr double ForeverMs = 24.0 * 60 * 60 * 1000;

// The replay on the page, told what the visitor does by the page's controls.
struct Watching {
    std::optional<record::ReplayPace> Pace;
    std::int64_t ShownMs = 0;
    int Speed = Normal;
    bool Stop = false;
};
Watching watching;

std::string TakeBytes() {
    char* bytes = zirks_watch_bytes();
    std::string taken(bytes, static_cast<std::size_t>(zirks_watch_size()));
    std::free(bytes);
    return taken;
}

} // namespace

extern "C" {

// The watcher's controls: one speed step slower (-1) or faster (+1), gives the speed.
EMSCRIPTEN_KEEPALIVE double zirks_watch_speed(int step) {
    watching.Speed = std::clamp(watching.Speed + step, 0, static_cast<int>(std::size(Speeds)) - 1);
    if (watching.Pace && !watching.Pace->Held())
        watching.Pace->Go(emscripten_get_now(), watching.ShownMs, Speeds[watching.Speed]);
    zirks_wake();
    return Speeds[watching.Speed];
}

// Pauses the replay or goes on with it; gives whether it is paused now.
EMSCRIPTEN_KEEPALIVE int zirks_watch_pause() {
    if (!watching.Pace)
        return 0;
    if (watching.Pace->Held())
        watching.Pace->Go(emscripten_get_now(), watching.ShownMs, Speeds[watching.Speed]);
    else
        watching.Pace->Hold(emscripten_get_now(), watching.ShownMs);
    zirks_wake();
    return watching.Pace->Held() ? 1 : 0;
}

// The recorded time the replay has reached, in milliseconds.
EMSCRIPTEN_KEEPALIVE double zirks_watch_ms() {
    return static_cast<double>(watching.ShownMs);
}

EMSCRIPTEN_KEEPALIVE void zirks_watch_stop() {
    watching.Stop = true;
    zirks_wake();
}

} // extern "C"

namespace zirks::app {

void WatchOnPage(hosts::web::WebHost& host) {
    // The replay's last picture stays on the canvas after its game has gone.
    static Screen last;
    host.AcceptKeys(false);
    record::ReplayOutcome outcome;
    do {
        const std::string bytes = TakeBytes();
        watching.Pace.emplace(emscripten_get_now(), Speeds[watching.Speed]);
        watching.ShownMs = 0;
        watching.Stop = false;
        double lastFrame = emscripten_get_now();
        record::ReplayHooks watch;
        watch.Start = [&](Game& game) { host.AttachScreen(game.TheScreen); };
        // Waits for the recorded time to come round at the speed chosen, drawing while it
        // waits; a replay that falls behind still lets the page draw and take events.
        watch.AtTime = [&](std::int64_t ms) {
            watching.ShownMs = ms;
            for (;;) {
                if (watching.Stop)
                    return false;
                const double now = emscripten_get_now();
                const double due = watching.Pace->DueAt(ms);
                if (now >= due && now - lastFrame < LongestBusyMs)
                    return true;
                host.Paint();
                lastFrame = now;
                zirks_wait(std::clamp(due - now, 0.0, ForeverMs));
            }
        };
        watch.End = [&](const Game& game, const record::ReplayOutcome&) {
            last = game.TheScreen;
            host.AttachScreen(last);
            host.Paint();
        };
        zirks_show_watching(1);
        outcome = record::ReplayBytes(bytes, {}, watch);
        zirks_show_watching(0);
        // Nothing was played: the canvas no longer shows the game that was on it.
        if (outcome.End == record::ReplayEnd::Refused)
            host.AttachScreen(last);
        watching.Pace.reset();
    } while (zirks_watched(record::EndName(outcome.End), record::DescribeOutcome(outcome).c_str(),
                           outcome.Score, outcome.Level) != 0);
}

} // namespace zirks::app
