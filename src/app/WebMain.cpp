// The browser edition's main(): the page passes its URL parameters as arguments, and
// one game follows another on the same page, each begun from the end panel. Every game
// is recorded in memory, for the end panel's "Save recording".

#include "app/PageAddress.h"
#include "app/StateJson.h"
#include "autoplay/Bot.h"
#include "base/LocalDate.h"
#include "checks/Invariants.h"
#include "game/Game.h"
#include "game/PlayGame.h"
#include "hosts/record/Recorder.h"
#include "hosts/virtual/VirtualHost.h"
#include "hosts/web/WebHost.h"

#include <emscripten.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The page's side (web/library.js).
extern "C" {
// The browser's local time of day in milliseconds since midnight.
double zirks_local_ms_since_midnight();
// Shows the end panel and suspends until the player starts a new game. `demo`: the
// computer player's game has ended.
void zirks_end(const char* endName, int score, int level, int demo);
// Shows a message in place of the game.
void zirks_fail(const char* message);
}

namespace {

using namespace zirks;

// The game on the page now, for the page's state() and check().
struct Session {
    hosts::web::WebHost* host = nullptr;
    Game* game = nullptr;
    std::int64_t startMs = 0;
    std::optional<platform::EndReason> end;
    std::string landingFault;
    std::string text;
    // The recording of the game on the page (the last one, once it has ended).
    std::string recording;
};
Session session;

} // namespace

extern "C" {

// The game's state as JSON, as zirks-sim --dump writes it; "ms" counts from the start of
// the game on the page.
EMSCRIPTEN_KEEPALIVE const char* zirks_state_json() {
    if (session.game == nullptr)
        return "null";
    session.text =
        app::StateJson(*session.game, session.host->ElapsedMs() - session.startMs, session.end)
            .dump();
    return session.text.c_str();
}

// Empty while every rule of the bottle and its screen holds, else the first fault: one
// found after a landing, or one in the game as it stands when it waits for a key in play.
EMSCRIPTEN_KEEPALIVE const char* zirks_check() {
    session.text = session.landingFault;
    const bool inPlay = session.game != nullptr && !session.end && session.host->WaitingForKeys() &&
                        session.game->State.ZirksLeft > 0;
    if (session.text.empty() && inPlay)
        session.text = checks::FindBrokenInvariant(*session.game);
    return session.text.c_str();
}

// The recording of the game on the page, as a file for zirks-sim --replay: its bytes
// and their number. Complete once the game has ended.
EMSCRIPTEN_KEEPALIVE const char* zirks_recording() {
    return session.recording.data();
}
EMSCRIPTEN_KEEPALIVE int zirks_recording_size() {
    return static_cast<int>(session.recording.size());
}

// The page lost the focus (another window took it): pauses the game being played.
EMSCRIPTEN_KEEPALIVE void zirks_pause() {
    if (session.host != nullptr && session.game != nullptr)
        session.host->StartPause();
}

} // extern "C"

int main(int argc, char** argv) {
    // The page passes its address's query as it stands.
    std::string error;
    const auto options = app::ParsePageAddress(argc > 1 ? argv[1] : "", error);
    if (!options) {
        zirks_fail(error.c_str());
        return 2;
    }
    static hosts::web::WebHost host(
        options->ClockMs ? *options->ClockMs
                         : static_cast<std::int64_t>(zirks_local_ms_since_midnight()));
    session.host = &host;
    const std::int16_t level = options->Level.value_or(1);
    bool demo = options->Demo;
    for (;;) {
        host.ClearKeys();
        host.AcceptKeys(true);
        std::optional<autoplay::BotHost> bot;
        if (demo)
            bot.emplace(host, true);
        platform::Host& played = bot ? static_cast<platform::Host&>(*bot) : host;
        const std::int64_t startMs = host.ElapsedMs();
        const hosts::record::Header header = hosts::record::MakeHeader(
            level, host.TimeOfDayMs(), base::LocalDate(), demo ? "web page (demo)" : "web page");
        hosts::record::MemorySink sink;
        hosts::record::Recorder recorder(played, sink, header,
                                         [startMs] { return host.ElapsedMs() - startMs; });
        auto game = std::make_unique<Game>(recorder);
        if (bot)
            bot->Watch(*game);
        host.AttachScreen(game->TheScreen);
        session.game = game.get();
        session.startMs = startMs;
        session.end.reset();
        session.landingFault.clear();
        session.end = PlayGame(*game, level, [&g = *game, &recorder] {
            recorder.Landed(g);
            if (session.landingFault.empty())
                session.landingFault = checks::FindBrokenInvariant(g);
        });
        recorder.Finish(*session.end);
        session.recording = sink.Bytes();
        host.AcceptKeys(false);
        host.Paint();
        zirks_end(app::EndName(*session.end).c_str(), game->State.Score,
                  std::min<int>(game->State.Level, 32), demo ? 1 : 0);
        // The demo ends with its first game; the next is the player's.
        demo = false;
        // The game stays on the canvas until the next has drawn over it.
        session.game = nullptr;
        game.reset();
    }
}
