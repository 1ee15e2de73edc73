// The browser edition's main(): the page passes its URL parameters as arguments, and
// one game follows another on the same page, each begun from the end panel. Every game
// is recorded in memory, for the end panel's "Save recording".

#include "app/common/PageAddress.h"
#include "app/common/PageWords.h"
#include "app/common/PlayedSession.h"
#include "app/common/StateJson.h"
#include "app/page/WebWatch.h"
#include "autoplay/Bot.h"
#include "base/LocalDate.h"
#include "base/Quote.h"
#include "boardclient/RetryWait.h"
#include "checks/Invariants.h"
#include "game/Game.h"
#include "game/PlayGame.h"
#include "hosts/virtual/VirtualHost.h"
#include "hosts/web/WebHost.h"
#include "hosts/web/WebKeys.h"
#include "platform/Endings.h"
#include "platform/Keys.h"
#include "platform/Levels.h"
#include "record/Recorder.h"
#include "saved/Scores.h"

#include <emscripten.h>
#include <emscripten/console.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// The page's side (web/library.js).
extern "C" {
// The browser's local time of day in milliseconds since midnight.
double zirks_local_ms_since_midnight();
// Shows the end panel and suspends until the player starts a new game (0) or opens a
// recording to watch (1). `demo`: the computer player's game has ended.
int zirks_end(const char* endName, int score, int level, int demo);
// Shows the start panel with `level` chosen (0: the one the page kept) and suspends until
// the visitor starts; gives the starting level, or 0 when a recording was opened to watch.
int zirks_begin(int level);
// Shows a message in place of the game.
void zirks_fail(const char* message);
// The next game's time of day (milliseconds since midnight) and level when it is played
// for a score board, from the token the page took for it; -1 for an ordinary game.
double zirks_board_clock();
int zirks_board_level();
}

namespace {

// The most a game's recording may grow to in the page's memory before the game is ended
// for it: hours of a flood of keys at the host's limit, far within the format's largest.
constexpr std::size_t LargestPageRecording = std::size_t{64} << 20;

using namespace zirks;

// The game on the page now, for the page's state() and check().
struct Session {
    hosts::web::WebHost* Host = nullptr;
    Game* Game = nullptr;
    std::int64_t StartMs = 0;
    std::optional<platform::EndReason> End;
    std::string LandingFault;
    std::string Text;
    // The recording of the game on the page (the last one, once it has ended).
    std::string Recording;
    // The last game to end, as a line of the best scores would have it.
    saved::ScoreEntry Ended;
    int Rank = 0;
    // The page's colour-signs setting.
    bool ColourSigns = false;
};
Session session;

// The best games of a table's text, best first, by the window's line reader and its
// ranking (a line after another of the same score goes below it); lines that cannot be
// read are left out. Read here line by line, which keeps the stream library out of the
// page's program.
std::vector<saved::ScoreEntry> ReadTable(std::string_view text) {
    std::vector<saved::ScoreEntry> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        if (auto entry = saved::ParseScoreLine(line)) {
            if (const std::size_t rank = saved::RankAmong(entries, *entry); rank > 0) {
                entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(rank - 1), *entry);
                if (entries.size() > saved::BestScoresKept)
                    entries.pop_back();
            }
        }
    }
    return entries;
}

std::string TableText(const std::vector<saved::ScoreEntry>& entries) {
    std::string text;
    for (const saved::ScoreEntry& entry : entries)
        text += saved::ScoreLine(entry) + '\n';
    return text;
}

} // namespace

extern "C" {

// The game's state as JSON, as zirks-sim --dump writes it; "ms" counts from the start of
// the game on the page.
EMSCRIPTEN_KEEPALIVE const char* zirks_state_json() {
    if (session.Game == nullptr)
        return "null";
    session.Text =
        app::StateJson(*session.Game, session.Host->ElapsedMs() - session.StartMs, session.End)
            .dump();
    return session.Text.c_str();
}

// Empty while every rule of the bottle and its screen holds, else the first fault: one
// found after a landing, or one in the game as it stands when it waits for a key in play.
EMSCRIPTEN_KEEPALIVE const char* zirks_check() {
    session.Text = session.LandingFault;
    const bool inPlay = session.Game != nullptr && !session.End && session.Host->WaitingForKeys() &&
                        session.Game->State.ZirksLeft > 0;
    if (session.Text.empty() && inPlay)
        session.Text = checks::FindBrokenInvariant(*session.Game);
    return session.Text.c_str();
}

// The recording of the game on the page, as a file for zirks-sim --replay: its bytes
// and their number. Complete once the game has ended.
EMSCRIPTEN_KEEPALIVE const char* zirks_recording() {
    return session.Recording.data();
}
EMSCRIPTEN_KEEPALIVE int zirks_recording_size() {
    return static_cast<int>(session.Recording.size());
}

// The page lost the focus (another window took it): pauses the game being played.
EMSCRIPTEN_KEEPALIVE void zirks_pause() {
    if (session.Host != nullptr && session.Game != nullptr)
        session.Host->StartPause();
}

// A tap on the picture: a key for the game (it goes on from the bonus box, as any key
// does), or the end of a pause.
EMSCRIPTEN_KEEPALIVE void zirks_tap() {
    if (session.Host != nullptr && session.Game != nullptr && session.Host->AcceptingKeys())
        session.Host->KeyDown({platform::OrdinaryKey(platform::chars::Enter)}, false);
}

// The page keeps the best games as the window does: the text of a scores file, stored
// whole. This gives that text with the game just ended placed in it, its recording named
// `recording`, and its rank from zirks_best_rank() (0: not among the ten, and the text
// as it was, without its unreadable lines).
// The table's text comes with its length: a NUL inside it must not cut it short.
EMSCRIPTEN_KEEPALIVE const char* zirks_keep_score(const char* table, int tableSize,
                                                  const char* recording, int recordingSize) {
    auto entries = ReadTable({table, static_cast<std::size_t>(tableSize)});
    saved::ScoreEntry entry = session.Ended;
    entry.Recording.assign(recording, static_cast<std::size_t>(recordingSize));
    session.Rank = static_cast<int>(saved::RankAmong(entries, entry));
    if (session.Rank > 0) {
        entries.insert(entries.begin() + session.Rank - 1, entry);
        if (entries.size() > saved::BestScoresKept)
            entries.resize(saved::BestScoresKept);
    }
    session.Text = TableText(entries);
    return session.Text.c_str();
}
EMSCRIPTEN_KEEPALIVE int zirks_best_rank() {
    return session.Rank;
}

// The best games of a table's text as JSON, best first, for the end panel to show.
EMSCRIPTEN_KEEPALIVE const char* zirks_score_table_json(const char* table, int tableSize) {
    auto list = nlohmann::json::array();
    for (const saved::ScoreEntry& entry : ReadTable({table, static_cast<std::size_t>(tableSize)}))
        list.push_back({{"score", entry.Score},
                        {"level", entry.Level},
                        {"ended", entry.Ended},
                        {"start", entry.StartLevel},
                        {"date", entry.Date},
                        {"recording", entry.Recording}});
    session.Text = list.dump();
    return session.Text.c_str();
}

// Whether each piece shows its colour's sign over the picture: the page's setting, given
// before the program starts and at every change. Only the canvas shows them.
EMSCRIPTEN_KEEPALIVE void zirks_colour_signs(int on) {
    session.ColourSigns = on != 0;
    if (session.Host != nullptr)
        session.Host->ShowColourSigns(session.ColourSigns);
}

// The page's words for the best table, the endings and the end panel's titles, the
// pads' buttons on its panels and the game's keys (app/common/PageWords.h): the window's
// own, made once.
EMSCRIPTEN_KEEPALIVE const char* zirks_words_json() {
    static const std::string words = app::PageWordsJson(hosts::web::GameKeyNames());
    return words.c_str();
}

// The seconds a game not yet sent to a board waits after `tries` tries, or after the
// board's Retry-After when it asked for longer (boardclient/RetryWait.h).
EMSCRIPTEN_KEEPALIVE int zirks_outbox_wait(int tries, int retryAfterSeconds) {
    return static_cast<int>(board::RetryWait(tries, retryAfterSeconds));
}

// The pads' buttons and sticks held now (WebHost::PadsHeld).
EMSCRIPTEN_KEEPALIVE void zirks_pads(unsigned buttons, int stickLeft, int stickRight) {
    if (session.Host != nullptr && session.Game != nullptr)
        session.Host->PadsHeld(buttons, stickLeft != 0, stickRight != 0);
}

} // extern "C"

// Named, not in an unnamed namespace: Asyncify instruments only the game's own functions
// (zirks::*), and a game suspends inside these.
namespace zirks::app {

// The start panel until the visitor starts a game: its level. A recording opened there
// is watched, and the panel comes back after it.
std::int16_t ChooseLevel(hosts::web::WebHost& host, std::optional<std::int16_t> kept) {
    for (;;) {
        const int chosen = zirks_begin(kept.value_or(0));
        if (chosen > 0)
            return static_cast<std::int16_t>(
                std::clamp<int>(chosen, platform::FirstLevel, platform::LastLevel));
        app::WatchOnPage(host);
    }
}

// One game on the page, to its end panel: whether the visitor goes back to the start
// panel (after watching a recording) rather than straight into the next game.
// `boardClock` says whether the last game was played at a token's clock.
bool PlayOnPage(hosts::web::WebHost& host, const app::PageOptions& options, std::int16_t level,
                bool demo, bool& boardClock) {
    // A game for the board starts at its token's time of day and level.
    const double tokenClock = demo ? -1 : zirks_board_clock();
    const bool forBoard = tokenClock >= 0;
    const std::int16_t gameLevel =
        forBoard ? static_cast<std::int16_t>(std::clamp<int>(
                       zirks_board_level(), platform::FirstLevel, platform::LastLevel))
                 : level;
    if (forBoard)
        host.SetTimeOfDay(static_cast<std::int64_t>(tokenClock));
    else if (boardClock && !options.ClockMs)
        host.SetTimeOfDay(static_cast<std::int64_t>(zirks_local_ms_since_midnight()));
    boardClock = forBoard;
    host.ClearKeys();
    host.AcceptKeys(true);
    const std::int64_t startMs = host.ElapsedMs();
    record::MemorySink sink;
    app::PlayedSession played(
        host, {gameLevel, forBoard ? static_cast<std::int64_t>(tokenClock) : host.TimeOfDayMs(),
               base::LocalDate(), demo ? "web page (demo)" : "web page", demo, true, &sink,
               [&host, startMs] { return host.ElapsedMs() - startMs; }});
    host.LimitRecording([&sink] { return sink.Bytes().size() >= LargestPageRecording; });
    Game& game = played.TheGame();
    host.AttachScreen(game.TheScreen);
    session.Game = &game;
    session.StartMs = startMs;
    session.End.reset();
    session.LandingFault.clear();
    session.End = played.Play([](Game& landed) {
        if (session.LandingFault.empty())
            session.LandingFault = checks::FindBrokenInvariant(landed);
    });
    host.LimitRecording(nullptr);
    session.Recording = sink.Bytes();
    session.Ended = played.Entry(base::LocalDateTime());
    host.AcceptKeys(false);
    host.Paint();
    const int next = zirks_end(platform::EndName(*session.End), game.State.Score,
                               platform::LevelReached(game.State.Level), demo ? 1 : 0);
    // The game stays on the canvas until the next has drawn over it.
    session.Game = nullptr;
    if (next == 0)
        return false;
    app::WatchOnPage(host);
    return true;
}

} // namespace zirks::app

int main(int argc, char** argv) {
    // The page passes its address's query as it stands.
    std::string error;
    const auto options = app::ParsePageAddress(argc > 1 ? argv[1] : "", error);
    if (!options) {
        zirks_fail(error.c_str());
        return 2;
    }
    // Said where a curious visitor looks, not on the page: the link still plays.
    for (const std::string& name : options->Ignored)
        emscripten_console_log(("Zirks passes over the address's parameter " + base::Quoted(name) +
                                " (it knows level, clock, demo and board)")
                                   .c_str());
    static hosts::web::WebHost host(
        options->ClockMs ? *options->ClockMs
                         : static_cast<std::int64_t>(zirks_local_ms_since_midnight()));
    session.Host = &host;
    host.ShowColourSigns(session.ColourSigns);
    // ?clock and ?demo start at once: each shows a game known beforehand. Otherwise the
    // visitor starts from the start panel, at the level chosen there, or watches
    // recordings from it; the time of day is taken once the game starts.
    std::int16_t level = options->Level.value_or(1);
    bool startPanel = !options->ClockMs && !options->Demo;
    bool demo = options->Demo;
    bool boardClock = false;
    for (;;) {
        if (startPanel)
            level = app::ChooseLevel(host, options->Level);
        startPanel = app::PlayOnPage(host, *options, level, demo, boardClock);
        // The demo ends with its first game; the next is the player's.
        demo = false;
    }
}
