// The verifier on a game played in the window (a fixture: 21 s, keys a second or so
// apart, ended by Esc), whose times come from the window's two clocks; and its processor
// budget.

#include "board/Verify.h"
#include "Games.h"
#include "board/Fingerprint.h"
#include "record/Format.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace zirks::board {
namespace {

std::string WindowGame() {
    // A recording of the window without the joystick replays only in such a build.
    if (record::JoystickBuild)
        return {};
    std::ifstream in(ZIRKS_FIXTURE_DIR "/board/window-game.zrec", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The token the window game could have been played with: its clock and level, given at
// noon UTC on its date.
Token TokenOf(const std::string& bytes) {
    record::RecordReader reader(bytes);
    EXPECT_TRUE(reader.ReadHeader());
    const record::Header& head = reader.TheHeader();
    std::tm noon{};
    EXPECT_EQ(
        std::sscanf(head.Date.c_str(), "%4d-%2d-%2d", &noon.tm_year, &noon.tm_mon, &noon.tm_mday),
        3);
    noon.tm_year -= 1900;
    noon.tm_mon -= 1;
    noon.tm_hour = 12;
    Token token;
    token.ClockMs = head.StartMs;
    token.Level = head.StartingLevel;
    token.Issued = static_cast<TimeMs>(timegm(&noon)) * 1000;
    return token;
}

constexpr TimeMs Hour = 3600000;

TEST(Verify, AGamePlayedInTheWindowCounts) {
    const std::string game = WindowGame();
    if (game.empty())
        GTEST_SKIP() << "the joystick build replays the joystick build's recordings only";
    const Token token = TokenOf(game);
    const Outcome outcome = Verify(game, token, token.Issued + Hour, {});
    EXPECT_EQ(outcome.What, Verdict::Counted) << outcome.Reason;
    EXPECT_FALSE(outcome.Review);
    EXPECT_EQ(outcome.Level, 1);
    EXPECT_GT(outcome.LengthMs, 20000);
    EXPECT_EQ(outcome.Fingerprint.size(), 32u);
}

struct Refusal {
    const char* what;
    TimeMs issuedShift;
    std::int64_t clockShift;
    TimeMs sentAfter;
    const char* reason;
};

TEST(Verify, TheWindowGameIsRefusedForTheWrongToken) {
    const std::string game = WindowGame();
    if (game.empty())
        GTEST_SKIP() << "the joystick build replays the joystick build's recordings only";
    const Refusal cases[] = {
        {"a token of another day", 3 * 24 * Hour, 0, Hour, "is not the day its token was given"},
        {"a token of another clock", 0, 10, Hour, "the token's clock is"},
        {"sent too soon", 0, 0, 5000, "after its token, but the game lasted"},
    };
    for (const Refusal& c : cases) {
        Token token = TokenOf(game);
        token.Issued += c.issuedShift;
        token.ClockMs += c.clockShift;
        const Outcome outcome = Verify(game, token, token.Issued + c.sentAfter, {});
        EXPECT_EQ(outcome.What, Verdict::Refused) << c.what;
        EXPECT_NE(outcome.Reason.find(c.reason), std::string::npos)
            << c.what << ": " << outcome.Reason;
    }
}

TEST(Verify, AReplayOverItsProcessorBudgetIsRefused) {
    const std::string game = testing::BotGame("12:00:00.00", 30);
    Token token;
    token.ClockMs = 12 * Hour;
    token.Level = 30;
    VerifyLimits limits;
    EXPECT_EQ(Verify(game, token, Hour, limits).What, Verdict::Counted);
    limits.CpuMs = limits.CpuMsPerMinute = 0;
    const Outcome outcome = Verify(game, token, Hour, limits);
    EXPECT_EQ(outcome.What, Verdict::Refused);
    EXPECT_NE(outcome.Reason.find("ms of processor time"), std::string::npos) << outcome.Reason;
}

// Capsules steered all over the bottle and dropped, a landing every second or so, until
// Esc at `escAt` seconds.
std::string DroppingKeys(double escAt) {
    static const std::vector<std::vector<const char*>> Moves = {{"Left", "Left", "Left", "Down"},
                                                                {"Left", "Down"},
                                                                {"Down"},
                                                                {"Right", "Down"},
                                                                {"Right", "Right", "Down"},
                                                                {"Right", "Right", "Right", "Down"},
                                                                {"Up", "Left", "Left", "Down"},
                                                                {"Up", "Right", "Right", "Down"}};
    std::ostringstream script;
    double at = 1;
    for (std::size_t i = 0; at < escAt; ++i)
        for (const char* key : Moves[i % Moves.size()]) {
            script << at << " " << key << "\n";
            at += std::string_view(key) == "Down" ? 0.9 : 0.35;
        }
    script << escAt << " Esc\n";
    return script.str();
}

TEST(Verify, AGameIsKnownByItsLandingsHoweverItsKeysCame) {
    const std::string game =
        testing::ScriptedGame("12:00:00.00", 1, testing::PersonKeys(4, 0.5, 1.0, 60));
    const std::string print = GameFingerprint(game);
    ASSERT_EQ(print.size(), 32u);
    Token token;
    token.ClockMs = 12 * Hour;
    // The verifier gathers it in its own replay.
    EXPECT_EQ(Verify(game, token, Hour, {}).Fingerprint, print);
    EXPECT_EQ(GameFingerprint(testing::Reencoded(game)), print);
    EXPECT_EQ(GameFingerprint(testing::WithInertKey(game)), print);
    const std::string other =
        testing::ScriptedGame("12:00:00.00", 1, testing::PersonKeys(5, 0.5, 1.0, 60));
    EXPECT_NE(GameFingerprint(other), print);
    // One that plays another's first landings and ends sooner is a copy all the same.
    const std::string longer = testing::ScriptedGame("12:00:00.00", 1, DroppingKeys(70));
    const std::string sooner = testing::ScriptedGame("12:00:00.00", 1, DroppingKeys(55));
    EXPECT_EQ(Verify(sooner, token, Hour, {}).What, Verdict::Counted);
    EXPECT_LT(testing::LengthMs(sooner), testing::LengthMs(longer));
    EXPECT_EQ(GameFingerprint(sooner), GameFingerprint(longer));
    // A game of a few landings is told by its answers too: the same landings with a key
    // more are another game.
    const std::string brief = testing::PersonGame("12:00:00.00", 1);
    EXPECT_NE(GameFingerprint(testing::WithInertKey(brief)), GameFingerprint(brief));
}

} // namespace
} // namespace zirks::board
