// The computer player's strength and the simulator's speed: seeded games, each started
// at a different time of day, played by the bot on the virtual host. Prints how far the
// games got, their scores, and how many virtual seconds were simulated per wall second.
//
//   BotGames [--games N] [--level L] [--threads T] [--check] [--soak] [--verbose]
//
// --check runs the invariant checks after every landing (slower), and at the end of each
// game; --soak starts game g at level 1 + g % 32 and every tenth game in the last ten
// seconds before midnight (with --check, under the sanitizers, it is the soak test);
// --verbose reports each level a game reaches.

#include "autoplay/Bot.h"
#include "checks/Invariants.h"
#include "game/Game.h"
#include "game/PlayGame.h"
#include "hosts/virtual/VirtualHost.h"
#include "platform/Endings.h"
#include "platform/Levels.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace zirks;

// Worker threads take game numbers from one atomic counter, and each writes its result into the
// slot of that number, so the results need no lock and are read in game order after the join. The
// options and the bot's weights are globals that main sets before the first worker starts and that
// are only read from then on. A game is a host, a bot wrapped round it and the game on top, all
// local to one call. The exit status is 0, 1 when an invariant broke, or 2 for bad arguments.
struct Outcome {
    int levelsCompleted = 0;
    std::int32_t score = 0;
    platform::EndReason reason = platform::EndReason::TimeLimit;
    std::int64_t virtualMs = 0;
    std::uint64_t landings = 0;
    std::string broken;
};

bool Soak = false;

// Game g starts at its own time of day, spread over the whole day; in a soak every
// tenth game starts just before midnight, so that its clock runs over it.
std::int64_t StartMs(int game) {
    // Games 0, 10, 20 and so on to 90 start 10000, 9003, 8006 and so on down to 1027 ms before
    // midnight. Game 100 has game 0's time again, but another starting level.
    if (Soak && game % 10 == 0)
        return platform::MsPerDay - 10000 + (game / 10 % 10) * 997;
    // The cast comes before the product, which from game 272 on no longer fits 32 bits.
    // Neighbouring games start 7919 seconds apart, wrapped at midnight: game 10 at 79191234 ms,
    // game 11 at 87110234 - 86400000 = 710234 ms.
    return (static_cast<std::int64_t>(game) * 7919 * 1000 + 1234) % platform::MsPerDay;
}

// In a soak the level asked for has no effect: game 31 starts at level 32 and game 32 at level 1
// again.
int StartLevel(int game, int level) {
    return Soak ? 1 + game % platform::LastLevel : level;
}

// The limit handed to the host of each game; --limit replaces it, in whole seconds.
std::int64_t LimitMs = hosts::DefaultLimitMs;
autoplay::Weights BotWeights;

// ZIRKS_BOT_WEIGHTS="Cover=90,Row3=70" tries other weights for the bot's judgement.
bool ReadWeights(const char* text) {
    // An unset variable counts as an empty text: the loop is skipped, the default weights stay and
    // the result is true.
    std::string_view rest = text == nullptr ? "" : text;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        // A comma at the very end leaves nothing to read and is accepted, while two commas in a
        // row give an empty item, which has no equals sign and fails.
        rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
        const auto equals = item.find('=');
        if (equals == std::string_view::npos)
            return false;
        const std::string name(item.substr(0, equals));
        // The value is copied into a string because atof needs a terminating zero, which a view
        // into the middle of the text doesn't have.
        const double value = std::atof(std::string(item.substr(equals + 1)).c_str());
        autoplay::Weights& w = BotWeights;
        // The pointers lead into the global weights, so an item takes effect as soon as it is
        // read. Items before a bad one have already been stored when the function fails, which is
        // harmless as main then exits.
        const std::map<std::string, double*> fields{
            {"Zirk", &w.Zirk},       {"Cell", &w.Cell},          {"Height", &w.Height},
            {"TopRows", &w.TopRows}, {"Cover", &w.Cover},        {"Hole", &w.Hole},
            {"Open1", &w.Open1},     {"Open2", &w.Open2},        {"Open3", &w.Open3},
            {"Stack2", &w.Stack2},   {"Stack3", &w.Stack3},      {"Row2", &w.Row2},
            {"Row3", &w.Row3},       {"NextShare", &w.NextShare}};
        // Lookahead is a whole number and so can't stand in the table of pointers to double; a
        // fraction is cut off, 2.9 giving 2.
        if (name == "Lookahead") {
            w.Lookahead = static_cast<int>(value);
        } else if (const auto field = fields.find(name); field != fields.end()) {
            *field->second = value;
        } else {
            return false;
        }
    }
    return true;
}

Outcome Play(int gameNumber, int firstLevel, bool check, bool verbose) {
    Outcome outcome;
    const int level = StartLevel(gameNumber, firstLevel);
    const auto started = std::chrono::steady_clock::now();
    std::int16_t shownLevel = static_cast<std::int16_t>(level);
    hosts::VirtualHost host({}, StartMs(gameNumber), LimitMs);
    autoplay::BotHost bot(host, false, BotWeights);
    Game game(bot);
    // The game is constructed on the bot, so the bot can be told of the game only now, and must be
    // before play begins.
    bot.Follow(game);
    outcome.reason = PlayGame(game, static_cast<std::int16_t>(level), [&] {
        ++outcome.landings;
        // The level shown starts as the starting level, so the first report comes when the game
        // has left it.
        if (verbose && game.State.Level != shownLevel) {
            shownLevel = game.State.Level;
            std::printf(
                "game %d: level %d after %llu landings, score %d, %.0f virtual s, %.1f wall s\n",
                gameNumber, shownLevel, static_cast<unsigned long long>(outcome.landings),
                game.State.Score, static_cast<double>(host.ElapsedMs()) / 1000.0,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            std::fflush(stdout);
        }
        // The first broken invariant is kept; after it the checks stop for this game, so later
        // damage can't hide where it began.
        if (check && outcome.broken.empty())
            outcome.broken = checks::FindBrokenInvariant(game);
    });
    if (check && outcome.broken.empty()) {
        // Any non-zero cell is taken, whether positive or negative. A game that ended blocked must
        // have at least one of these two entry cells filled.
        const bool entryTaken = game.ColourGrid(4, 1) != 0 || game.ColourGrid(5, 1) != 0;
        if (outcome.reason == platform::EndReason::Blocked && !entryTaken)
            outcome.broken = "the game ended blocked with the entry free";
        if (outcome.reason == platform::EndReason::Completed &&
            game.State.Level != platform::LastLevel + 1)
            outcome.broken =
                "the game ended completed at level " + std::to_string(game.State.Level);
    }
    // Completed from level 30 gives 32 - 30 + 1 = 3, and main adds the start back to show 33. A
    // game from level 5 that ends in level 7 has completed 2.
    outcome.levelsCompleted = outcome.reason == platform::EndReason::Completed
                                  ? 32 - level + 1
                                  : game.State.Level - level;
    outcome.score = game.State.Score;
    outcome.virtualMs = host.ElapsedMs();
    if (verbose) {
        std::printf("game %d ends: level %d, %llu keys, capsule (%d, %d) o%d fast %d\n", gameNumber,
                    game.State.Level, static_cast<unsigned long long>(bot.KeysPressed()),
                    game.Current.Column, game.Current.Row, game.Current.Orientation,
                    game.State.FastDrop);
        for (int row = 1; row <= BottleRows; ++row) {
            for (int column = 1; column <= BottleColumns; ++column)
                std::printf("%4d", game.ColourGrid(column, row));
            std::printf("\n");
        }
    }
    return outcome;
}

// The loop stops one short of the last argument so that a value always follows the name; a name at
// the very end gives the fallback. The first occurrence wins, and a value that isn't a number
// reads as 0.
int Option(int argc, char** argv, std::string_view name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name)
            return std::atoi(argv[i + 1]);
    return fallback;
}

bool Flag(int argc, char** argv, std::string_view name) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] == name)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const int games = Option(argc, argv, "--games", 100);
    const int level = Option(argc, argv, "--level", 1);
    const bool check = Flag(argc, argv, "--check");
    const bool verbose = Flag(argc, argv, "--verbose");
    Soak = Flag(argc, argv, "--soak");
    LimitMs = 1000LL * Option(argc, argv, "--limit", static_cast<int>(LimitMs / 1000));
    // hardware_concurrency may return 0 when the number is unknown, and without a worker no game
    // would be played.
    const int threads = std::max(
        1, Option(argc, argv, "--threads", static_cast<int>(std::thread::hardware_concurrency())));
    if (!ReadWeights(std::getenv("ZIRKS_BOT_WEIGHTS"))) {
        std::fprintf(stderr, "BotGames: ZIRKS_BOT_WEIGHTS must be NAME=NUMBER,... with names "
                             "of the bot's weights\n");
        return 2;
    }
    if (games < 1 || level < 1 || level > 32) {
        std::fprintf(stderr, "BotGames: --games must be at least 1 and --level 1 to 32\n");
        return 2;
    }

    // Sized in full before the workers start: growing it later would move the slots while they are
    // being written.
    std::vector<Outcome> outcomes(static_cast<std::size_t>(games));
    std::atomic<int> nextGame{0};
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // The increment hands out the old value in one atomic step, so no game is played twice
            // or left out. A worker stops at the first number past the end.
            for (int g = nextGame++; g < games; g = nextGame++)
                outcomes[static_cast<std::size_t>(g)] = Play(g, level, check, verbose);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::map<int, int> reached;
    std::map<std::string, int> reasons;
    std::vector<std::int32_t> scores;
    double virtualSeconds = 0;
    std::uint64_t landings = 0;
    int broken = 0;
    for (int g = 0; g < games; ++g) {
        const Outcome& o = outcomes[static_cast<std::size_t>(g)];
        ++reached[StartLevel(g, level) + o.levelsCompleted];
        ++reasons[platform::EndName(o.reason)];
        scores.push_back(o.score);
        virtualSeconds += static_cast<double>(o.virtualMs) / 1000.0;
        landings += o.landings;
        if (!o.broken.empty()) {
            ++broken;
            std::printf("game %d: %s\n", g, o.broken.c_str());
        }
    }
    std::sort(scores.begin(), scores.end());

    if (Soak)
        std::printf("%d games from levels 1 to 32, every tenth just before midnight, %d threads\n",
                    games, threads);
    else
        std::printf("%d games from level %d, %d threads\n", games, level, threads);
    std::printf("level reached (33 = level 32 completed):\n");
    for (const auto& [lvl, count] : reached)
        std::printf("  %2d: %3d %s\n", lvl, count,
                    std::string(static_cast<std::size_t>(count), '#').c_str());
    std::printf("ends:");
    for (const auto& [name, count] : reasons)
        std::printf(" %s %d", name.c_str(), count);
    std::printf("\n");
    // The index is rounded down: with 100 scores the lower quartile is at 0.25 * 99 = 24.75, so
    // index 24. This needs the sorted order and at least one score, which the check on the number
    // of games ensures.
    const auto at = [&](double q) {
        return scores[static_cast<std::size_t>(q * static_cast<double>(scores.size() - 1))];
    };
    std::printf("score: min %d, quartiles %d / %d / %d, max %d\n", scores.front(), at(0.25),
                at(0.5), at(0.75), scores.back());
    std::printf("landings: %llu; virtual seconds: %.0f; wall seconds: %.1f\n",
                static_cast<unsigned long long>(landings), virtualSeconds, wallSeconds);
    std::printf("virtual seconds per wall second: %.0f overall, %.0f per thread\n",
                virtualSeconds / wallSeconds, virtualSeconds / wallSeconds / threads);
    if (check)
        std::printf("games with a broken invariant: %d\n", broken);
    // Without --check no game reports anything broken, so the status is then 0.
    return broken == 0 ? 0 : 1;
}
