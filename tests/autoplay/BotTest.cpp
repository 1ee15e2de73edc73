/*
 * Plays whole games in virtual time with the bot as the player, and judges them by how they end
 * and what they leave behind. A BotHost wraps a VirtualHost and stands where the game expects its
 * host, so the game's polls for keys reach the bot. The two need each other: the game is built on
 * the bot first, and only then can Follow hand that game to the bot. One test plays a game twice,
 * the second time from the recorded keys alone, and expects the same result.
 */
#include "autoplay/Bot.h"
#include "checks/Invariants.h"
#include "game/PlayGame.h"

#include "hosts/virtual/VirtualHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace zirks::autoplay {
namespace {

using checks::FindBrokenInvariant;
using platform::EndReason;

struct Ending {
    EndReason reason = EndReason::Closed;
    std::uint64_t landings = 0;
    // The first broken rule with the number of its landing, or empty when all held.
    std::string broken;
};

// Runs a game to its end, checking every landing.
Ending PlayChecked(Game& game, std::int16_t startingLevel) {
    Ending ending;
    ending.reason = PlayGame(game, startingLevel, [&] {
        ++ending.landings;
        // Only the first failure is kept, since later ones may merely follow from it. The landing
        // is already counted, so numbers start at 1.
        if (ending.broken.empty()) {
            const std::string broken = FindBrokenInvariant(game);
            if (!broken.empty())
                ending.broken = "after landing " + std::to_string(ending.landings) + ": " + broken;
        }
    });
    return ending;
}

TEST(Bot, PlaysLevel32ToItsEndWithEveryRuleHolding) {
    hosts::VirtualHost host({}, hosts::DefaultStartMs, 3600LL * 1000);
    BotHost bot(host, false);
    auto game = std::make_unique<Game>(bot);
    bot.Follow(*game);
    const Ending ending = PlayChecked(*game, 32);
    EXPECT_EQ(ending.broken, "");
    EXPECT_TRUE(ending.reason == EndReason::Blocked || ending.reason == EndReason::Completed)
        << "the game ended for reason " << static_cast<int>(ending.reason);
    EXPECT_GT(ending.landings, 10u);
}

TEST(Bot, ClearsTheFirstLevelsAndLeavesTheBonusBox) {
    hosts::VirtualHost host({}, 8LL * 3600 * 1000, 60LL * 1000);
    BotHost bot(host, false);
    auto game = std::make_unique<Game>(bot);
    bot.Follow(*game);
    const Ending ending = PlayChecked(*game, 1);
    EXPECT_EQ(ending.broken, "");
    // The game starts on level 1, so two levels must be cleared within the minute of virtual time.
    EXPECT_GE(game->State.Level, 3);
}

// Stands between the game and the bot and notes every key the bot hands the game,
// with the virtual time of the poll.
class KeyRecorder : public platform::Host {
public:
    KeyRecorder(BotHost& bot, const hosts::VirtualHost& clock) : bot_(bot), clock_(clock) {}
    std::string PollKey() override {
        std::string key = bot_.PollKey();
        // An empty string means that no key was waiting; such polls leave no trace in the script.
        if (!key.empty())
            keys.push_back(hosts::ScriptEvent::KeyPress(clock_.ElapsedMs(), key));
        return key;
    }
    std::int32_t ClockHundredths() override { return bot_.ClockHundredths(); }

    hosts::KeyScript keys;

private:
    BotHost& bot_;
    const hosts::VirtualHost& clock_;
};

// The defaulted comparison takes in every field, so two games are equal only if time, level, score
// and both grids agree.
struct Outcome {
    EndReason reason = EndReason::Closed;
    std::int64_t ms = 0;
    std::int16_t level = 0;
    std::int32_t score = 0;
    Grid colours;
    Grid links;
    bool operator==(const Outcome&) const = default;
};

// host must be the one whose clock drives the game, as the playing time is read from it.
Outcome Play(Game& game, const hosts::VirtualHost& host, std::int16_t startingLevel) {
    Outcome outcome;
    outcome.reason = PlayGame(game, startingLevel);
    outcome.ms = host.ElapsedMs();
    outcome.level = game.State.Level;
    outcome.score = game.State.Score;
    outcome.colours = game.ColourGrid;
    outcome.links = game.LinkGrid;
    return outcome;
}

TEST(Bot, PlaysOnlyByPressingKeys) {
    // The same keys typed at the same moments into a game without the bot give the same
    // game: the bot reached the game through the keyboard buffer and nothing else.
    constexpr std::int64_t start = 17LL * 3600 * 1000;
    constexpr std::int64_t limit = 45LL * 1000;

    hosts::VirtualHost botClock({}, start, limit);
    BotHost bot(botClock, false);
    // The game polls the recorder, the recorder polls the bot, and the bot runs on botClock.
    // Follow is still given the game itself.
    KeyRecorder recorder(bot, botClock);
    auto botGame = std::make_unique<Game>(recorder);
    bot.Follow(*botGame);
    const Outcome played = Play(*botGame, botClock, 5);
    // With few or no keys, the two games could agree without proving anything.
    ASSERT_GT(recorder.keys.size(), 50u);
    EXPECT_EQ(bot.KeysPressed(), recorder.keys.size());

    // Start and limit must be those of the first game, or the recorded moments would fall
    // differently.
    hosts::VirtualHost typed(recorder.keys, start, limit);
    auto replayGame = std::make_unique<Game>(typed);
    const Outcome replayed = Play(*replayGame, typed, 5);
    EXPECT_TRUE(played == replayed) << "bot: level " << played.level << ", score " << played.score
                                    << ", " << played.ms << " ms; typed: level " << replayed.level
                                    << ", score " << replayed.score << ", " << replayed.ms << " ms";
}

TEST(Bot, AnyKeyEndsADemoAsEscDoes) {
    // The key "a" comes 20 seconds into the game, and the demo must treat it as Esc.
    const auto script = hosts::ParseKeyScript("20 a\n");
    hosts::VirtualHost host(script, hosts::DefaultStartMs, 600LL * 1000);
    BotHost bot(host, true);
    auto game = std::make_unique<Game>(bot);
    bot.Follow(*game);
    const Ending ending = PlayChecked(*game, 1);
    EXPECT_EQ(ending.broken, "");
    EXPECT_EQ(ending.reason, EndReason::Esc);
    EXPECT_GE(host.ElapsedMs(), 20000);
    // Even a capsule in a fast drop lands within a few passes; the demo ends at once.
    EXPECT_LT(host.ElapsedMs(), 21000);
    // Shows that the bot was really playing during those 20 seconds.
    EXPECT_GT(ending.landings, 3u);
}

} // namespace
} // namespace zirks::autoplay
