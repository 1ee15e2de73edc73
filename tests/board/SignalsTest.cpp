// The verifier's signals of a program at the keys, on the computer player as it is, slowed
// to a key every 0.12 s, slowed with its pace jittered, and waiting for each capsule as a
// person would (each sent as if played in the plain simulator), against people's games:
// scripted at a person's pace, one played in the window, and good players of styles of
// their own. And the header that says the computer played.

#include "Games.h"
#include "board/Verify.h"
#include "record/Format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace zirks::board {
namespace {

constexpr const char* Clock = "12:00:00.00";

Outcome Judged(const std::string& bytes) {
    record::RecordReader reader(bytes);
    EXPECT_TRUE(reader.ReadHeader());
    Token token;
    token.ClockMs = reader.TheHeader().StartMs;
    token.Level = reader.TheHeader().StartingLevel;
    VerifyLimits limits;
    limits.CheckDay = false;
    return Verify(bytes, token, INT64_MAX / 2, limits);
}

std::string WindowGame() {
    if (record::JoystickBuild)
        return {};
    std::ifstream in(ZIRKS_FIXTURE_DIR "/board/window-game.zrec", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Played {
    const char* what;
    std::function<std::string()> make;
    bool review;
};

TEST(VerifySignals, ProgramsAtTheKeysAreMarkedForReviewAndPeopleAreNot) {
    using testing::Pace;
    const Played cases[] = {
        {"the computer player",
         [] { return testing::PlayedIn(testing::BotGame(Clock, 10), "simulator"); }, true},
        {"the computer player at level 30",
         [] { return testing::PlayedIn(testing::BotGame(Clock, 30), "simulator"); }, true},
        {"slowed to a key every 0.12 s",
         [] {
             return testing::PacedBotGame(Clock, 10, Pace{.GapMs = 120, .Seed = 1, .Seconds = 300});
         },
         true},
        {"slowed, with up to 0.25 s of jitter",
         [] {
             return testing::PacedBotGame(
                 Clock, 10, Pace{.GapMs = 120, .JitterMs = 250, .Seed = 7, .Seconds = 300});
         },
         true},
        {"slowed and jittered, 0.3 to 0.6 s for each new capsule",
         [] {
             return testing::PacedBotGame(
                 Clock, 5,
                 Pace{.GapMs = 150, .JitterMs = 300, .ThinkMs = 300, .Seed = 13, .Seconds = 300});
         },
         true},
        {"slowed to a key every 0.3 s with up to 0.4 s of jitter",
         [] {
             return testing::PacedBotGame(
                 Clock, 5, Pace{.GapMs = 300, .JitterMs = 400, .Seed = 11, .Seconds = 300});
         },
         true},
        {"a person's short game", [] { return testing::PersonGame(Clock, 1); }, false},
        {"a person, a key every 0.5 to 1.5 s for two minutes",
         [] { return testing::ScriptedGame(Clock, 1, testing::PersonKeys(3, 0.5, 1.0, 120)); },
         false},
        {"a quick person, a key every 0.2 to 0.6 s for two minutes",
         [] { return testing::ScriptedGame(Clock, 3, testing::PersonKeys(5, 0.2, 0.4, 120)); },
         false},
        {"a slow person, a key every 1 to 3 s for three minutes",
         [] { return testing::ScriptedGame(Clock, 8, testing::PersonKeys(9, 1.0, 2.0, 180)); },
         false},
        {"a person in the window", WindowGame, false},
        // A good player of a style of their own: the computer player with other weights,
        // at a person's pace.
        {"a player who values zirks less and clears more",
         [] {
             autoplay::Weights style;
             style.Zirk = 300;
             style.Cell = 60;
             style.Height = 2;
             return testing::PacedBotGame(
                 Clock, 3,
                 Pace{.GapMs = 200, .JitterMs = 300, .ThinkMs = 300, .Seed = 3, .Seconds = 300},
                 style);
         },
         false},
        {"a player who builds no rows",
         [] {
             autoplay::Weights style;
             style.Open1 = style.Open2 = style.Open3 = 0;
             style.Row2 = style.Row3 = 0;
             return testing::PacedBotGame(
                 Clock, 3,
                 Pace{.GapMs = 200, .JitterMs = 300, .ThinkMs = 300, .Seed = 3, .Seconds = 300},
                 style);
         },
         false},
    };
    for (const Played& c : cases) {
        const std::string bytes = c.make();
        if (bytes.empty())
            continue;
        const Outcome outcome = Judged(bytes);
        ASSERT_EQ(outcome.What, Verdict::Counted) << c.what << ": " << outcome.Reason;
        EXPECT_EQ(outcome.Review, c.review) << c.what << ": " << outcome.Signals;
        EXPECT_FALSE(outcome.Assisted) << c.what;
    }
}

TEST(VerifySignals, AGameTheHeaderSaysTheComputerPlayedIsAssisted) {
    const std::string bot = testing::BotGame(Clock, 30);
    const Outcome outcome = Judged(bot);
    EXPECT_EQ(outcome.What, Verdict::Counted) << outcome.Reason;
    EXPECT_TRUE(outcome.Assisted);
    EXPECT_FALSE(Judged(testing::PlayedIn(bot, "simulator")).Assisted);
    EXPECT_TRUE(Judged(testing::PlayedIn(bot, "window (demo)")).Assisted);
}

} // namespace
} // namespace zirks::board
