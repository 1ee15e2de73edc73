// The board's verdicts, on a real zirks-board over loopback: games sent with their tokens,
// each counted or refused for the right reason. Runs against ZIRKS_BOARD_TEST_DB when set.

#include "BoardServer.h"
#include "Games.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <random>

#include <unistd.h>

namespace zirks::board::testing {
namespace {

// Options handed to the server in each test here, with limits of a million so that the many joins,
// tokens and sends of a run are not what decides an answer.
const std::vector<std::string> Unlimited = {
    "--address-rate",     "1000000", "--player-rate",     "1000000",
    "--players-per-hour", "1000000", "--tokens-per-hour", "1000000"};

// The processor time the server process has taken, in seconds.
double CpuSeconds(pid_t pid) {
    // Linux keeps these counters as fields separated by spaces, with user and system time in the
    // 14th and 15th. The loop therefore reads and drops 13 words, which holds while the process
    // name in the second field has no space in it.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    for (int i = 1; i <= 13; ++i)
        in >> field;
    long user = 0, system = 0;
    in >> user >> system;
    // The counters are in clock ticks. At 100 ticks a second, 30 user and 20 system ticks give
    // 0.5.
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One row of the table: how to build a game from its token, and what the board must say of it.
struct Case {
    const char* name;
    const char* board;
    // Gets the token's own clock and level, so a row can spoil one thing and leave the rest
    // matching the token.
    std::function<std::string(const std::string& clock, int level)> game;
    // The board's clock moves on by more than the game's length before it is sent.
    bool realPace;
    const char* verdict;
    // A part of the reason the board must give, not the whole text. Empty means the reason is not
    // checked.
    const char* reason;
    // Compared only when the verdict is "counted", so the refused rows leave it at its default.
    bool review = false;
};

const Case Cases[] = {
    {"a person's game", "all", PersonGame, true, "counted", ""},
    {"the computer player's game at a real pace", "level-32", BotGame, true, "counted", "", true},
    {"a flipped byte", "all",
     [](const std::string& clock, int level) { return FlipLastCheck(PersonGame(clock, level)); },
     true, "refused", "departs from the recording at landing"},
    {"cut short", "all",
     [](const std::string& clock, int level) { return CutShort(PersonGame(clock, level)); }, true,
     "refused", "cut short at byte"},
    {"a changed header", "all",
     [](const std::string& clock, int level) {
         return Redated(PersonGame(clock, level), "2001-01-01");
     },
     true, "refused", "is not the day its token was given"},
    {"another start clock", "all",
     [](const std::string& clock, int level) {
         // The clock must differ from the token's whatever that is. A fixed 12:00:00.00 would
         // match a token given that very clock, so that one case gets 12:00:00.01 instead.
         return PersonGame(clock == "12:00:00.00" ? "12:00:00.01" : "12:00:00.00", level);
     },
     true, "refused", "the token's clock is"},
    {"another level", "all",
     [](const std::string& clock, int level) { return PersonGame(clock, level + 1); }, true,
     "refused", "the token's level is 1"},
    {"sent faster than it could be played", "all", PersonGame, false, "refused",
     "after its token, but the game lasted"},
    {"not a recording", "all", [](const std::string&, int) { return std::string("hello, board"); },
     true, "refused", "not a recording"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would print the row as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Longer than every game here.
constexpr std::int64_t TenMinutes = 600000;

class Verdicts : public ::testing::TestWithParam<Case> {};

// The token comes first because the game is built from its clock and level. Time passes only after
// that, since the board measures a game's length against the time since its token.
TEST_P(Verdicts, AreGivenForTheRightReason) {
    const Case& c = GetParam();
    BoardServer board(Unlimited);
    const std::string secret = board.Join("player");
    const auto token = board.TokenFor(secret, c.board);
    const std::string bytes = c.game(token.Clock, token.Level);
    if (c.realPace)
        board.Pass(TenMinutes);
    const Answer sent = board.Send(token.Text, bytes);
    // 202 is expected for the refused rows too: the answer to sending carries only the game's
    // number, and the verdict is asked for separately with it.
    ASSERT_EQ(sent.Status, 202) << sent.Body;
    const auto verdict = board.Verdict(sent.Json()["game"]);
    EXPECT_EQ(verdict["verdict"], c.verdict) << verdict.dump();
    if (*c.reason) {
        EXPECT_NE(verdict["reason"].get<std::string>().find(c.reason), std::string::npos)
            << verdict.dump();
    }
    // Made a std::string first, as comparing two const char pointers would compare addresses and
    // not text.
    if (std::string(c.verdict) == "counted") {
        EXPECT_EQ(verdict["review"], c.review) << verdict.dump();
        EXPECT_GT(verdict["level"].get<int>(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Board, Verdicts, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             // GoogleTest allows only letters, digits and underscores here, and
                             // names must be unique. "a person's game" becomes "a_person_s_game",
                             // so two rows may not differ in punctuation alone.
                             std::string name;
                             for (const char* c = param.param.name; *c; ++c)
                                 name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c
                                                                                             : '_');
                             return name;
                         });

TEST(Board, AnAnswerBombIsRefusedWithinASecondOfProcessorTime) {
    BoardServer board(Unlimited);
    const auto token = board.TokenFor(board.Join("bomber"));
    // The bomb is the same size whatever the clock, however long its varints are.
    for (const char* clock : {"00:00:00.00", "00:00:00.05", "00:00:01.00", "00:00:30.00",
                              "00:40:00.00", "12:00:00.00", "23:59:59.99"})
        EXPECT_EQ(AnswerBomb(clock).size(), 346u) << clock;
    const std::string bomb = AnswerBomb(token.Clock);
    ASSERT_EQ(bomb.size(), 346u) << token.Clock;
    board.Pass(3600000);
    // Read just before sending, so starting the server and joining are not charged to the bomb.
    // The second reading comes after the verdict, so the judging is included. Processor time
    // leaves out waits on a busy machine.
    const double before = CpuSeconds(board.Pid());
    const Answer sent = board.Send(token.Text, bomb);
    ASSERT_EQ(sent.Status, 202) << sent.Body;
    const auto verdict = board.Verdict(sent.Json()["game"]);
    EXPECT_LT(CpuSeconds(board.Pid()) - before, 1.0);
    EXPECT_EQ(verdict["verdict"], "refused");
    EXPECT_NE(verdict["reason"].get<std::string>().find("more answers than any game asks"),
              std::string::npos)
        << verdict.dump();
}

TEST(Board, ATokenCountsOnceAndTheSameBytesAreStoredOnce) {
    BoardServer board(Unlimited);
    const std::string secret = board.Join("twice");
    const auto token = board.TokenFor(secret);
    const std::string first = PersonGame(token.Clock, token.Level);
    // One second more than the game lasts: a game of 90000 ms is sent 91000 ms after its token.
    board.Pass(LengthMs(first) + 1000);
    const Answer sent = board.Send(token.Text, first);
    ASSERT_EQ(sent.Status, 202) << sent.Body;
    EXPECT_EQ(board.Verdict(sent.Json()["game"])["verdict"], "counted");

    // The same bytes again: the same game, stored once.
    const Answer again = board.Send(token.Text, first);
    // 200 in place of 202 tells a game already stored from one newly taken in, and the number is
    // the first one's.
    EXPECT_EQ(again.Status, 200) << again.Body;
    EXPECT_EQ(again.Json()["game"], sent.Json()["game"]);
    // Another game on the used token.
    const Answer other = board.Send(token.Text, FlipLastCheck(first));
    // The flipped byte makes these different bytes, so the answer is about the used token and not
    // the stored game.
    EXPECT_EQ(other.Status, 409) << other.Body;
    EXPECT_TRUE(other.Json().contains("error"));
}

TEST(Board, ACopyOfAnotherPlayersGameIsRefused) {
    // A way to change a recording's bytes while the play stays the same. The result must differ
    // from the input, or the board would answer 200 with the original's number.
    struct Copy {
        const char* what;
        std::string (*change)(std::string);
    };
    const Copy copies[] = {
        {"encoded otherwise", Reencoded},
        {"with a key the game ignores", WithInertKey},
    };
    for (const Copy& c : copies) {
        // Each way of copying gets its own server and its own jump of 1 to 100000 days. The
        // largest is 8640000000000 ms, which is why the product is taken in 64 bits.
        BoardServer board(Unlimited);
        // A day of its own, so its daily opening is new to a shared database.
        board.Pass(std::int64_t{86400000} * (1 + std::random_device{}() % 100000));
        const auto first = board.TokenFor(board.Join("original"), "today");
        // Long enough for its landings alone to tell it.
        const std::string game =
            ScriptedGame(first.Clock, first.Level, PersonKeys(4, 0.5, 1.0, 60));
        board.Pass(LengthMs(game) + 1000);
        const Answer sent = board.Send(first.Text, game);
        ASSERT_EQ(sent.Status, 202) << sent.Body;
        const std::int64_t original = sent.Json()["game"];
        // Asking for this verdict before the copy is sent settles which of the two is the
        // original.
        EXPECT_EQ(board.Verdict(original)["verdict"], "counted") << c.what;

        // Everyone on the daily board starts alike, so a copy passes every check of the
        // header.
        const auto second = board.TokenFor(board.Join("copier"), "today");
        // With another clock the copy could be refused for its header, and the test would show
        // nothing about copies.
        ASSERT_EQ(second.Clock, first.Clock);
        // The second token was given after the first wait, so it needs a full wait of its own.
        board.Pass(LengthMs(game) + 1000);
        const Answer copied = board.Send(second.Text, c.change(game));
        ASSERT_EQ(copied.Status, 202) << copied.Body;
        const auto verdict = board.Verdict(copied.Json()["game"]);
        EXPECT_EQ(verdict["verdict"], "refused") << c.what;
        EXPECT_EQ(verdict["reason"], "a copy of game " + std::to_string(original)) << c.what;
        // The very same bytes are the first game itself.
        const Answer same = board.Send(second.Text, game);
        EXPECT_EQ(same.Status, 200) << same.Body;
        EXPECT_EQ(same.Json()["game"], original);

        // Another player's own game on the same opening is a game of its own.
        const auto third = board.TokenFor(board.Join("another"), "today");
        // The keys are made with 5 where the original had 4, the other arguments being equal, so
        // sharing an opening is shown not to be enough for a copy.
        const std::string own = ScriptedGame(third.Clock, third.Level, PersonKeys(5, 0.5, 1.0, 60));
        board.Pass(LengthMs(own) + 1000);
        const Answer played = board.Send(third.Text, own);
        ASSERT_EQ(played.Status, 202) << played.Body;
        EXPECT_EQ(board.Verdict(played.Json()["game"])["verdict"], "counted") << c.what;
    }
}

} // namespace
} // namespace zirks::board::testing
