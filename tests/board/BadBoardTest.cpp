// The window's side of a board out of order: a board that trickles its answer, answers
// without end or never answers holds a call no longer than its whole timeout, takes no
// more memory than an answer needs, and lets go at once when the player stops waiting;
// the outbox stops at the first board that is busy or silent.

#include "BadBoard.h"

#include "boardclient/BoardClient.h"
#include "boardclient/PlayForBoard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>

namespace zirks::board {
namespace {

namespace fs = std::filesystem;
using testing::BadBoard;
using Manner = BadBoard::Manner;

// Generous: the calls end long before on any machine, and only a call that never ends
// runs it out.
constexpr auto Patience = std::chrono::seconds(60);

ClientTimeouts Short() {
    ClientTimeouts timeouts;
    timeouts.Connect = std::chrono::milliseconds(1000);
    // Longer than a trickle's pauses and than the whole call: only the whole ends it.
    timeouts.Answer = std::chrono::milliseconds(30000);
    timeouts.Whole = std::chrono::milliseconds(1500);
    return timeouts;
}

fs::path NewFolder() {
    std::random_device random;
    const fs::path folder =
        fs::temp_directory_path() / ("zirks-bad-board-" + std::to_string(random()));
    fs::create_directories(folder);
    return folder;
}

// What a call to `board` came to, or a failure when it did not end in good time (the
// board is then stopped, which ends it).
BoardAnswer AskForAVerdict(BadBoard& board, BoardClient& client) {
    auto call = std::async(std::launch::async, [&] { return client.Verdict(1).Answer; });
    if (call.wait_for(Patience) != std::future_status::ready) {
        ADD_FAILURE() << "the call to a bad board did not end within 60 s";
        board.Stop();
    }
    return call.get();
}

struct BadAnswer {
    const char* Name;
    Manner How;
    BoardAnswer::Kind Kind;
    const char* Why;
};

void PrintTo(const BadAnswer& answer, std::ostream* out) {
    *out << answer.Name;
}

std::string NameOf(const ::testing::TestParamInfo<BadAnswer>& param) {
    return param.param.Name;
}

class ABoardOutOfOrder : public ::testing::TestWithParam<BadAnswer> {};

TEST_P(ABoardOutOfOrder, HoldsACallNoLongerThanItsWholeTimeout) {
    BadBoard board(GetParam().How);
    BoardClient client(board.Url(), Short());
    const BoardAnswer answer = AskForAVerdict(board, client);
    EXPECT_EQ(answer.What, GetParam().Kind) << answer.Why;
    EXPECT_NE(answer.Why.find(GetParam().Why), std::string::npos) << answer.Why;
}

INSTANTIATE_TEST_SUITE_P(
    Manners, ABoardOutOfOrder,
    ::testing::Values(BadAnswer{"Trickles", Manner::Trickles, BoardAnswer::Kind::Unreachable,
                                "no whole answer within 1500 ms"},
                      BadAnswer{"Silent", Manner::Silent, BoardAnswer::Kind::Unreachable,
                                "no whole answer within 1500 ms"},
                      BadAnswer{"Endless", Manner::Endless, BoardAnswer::Kind::Busy,
                                "longer than 64 KiB"},
                      BadAnswer{"Busy", Manner::Busy, BoardAnswer::Kind::Busy, "answered 503"}),
    NameOf);

TEST(ABoardOutOfOrder, LetsGoAtOnceWhenThePlayerStopsWaiting) {
    BadBoard board(Manner::Silent);
    ClientTimeouts timeouts = Short();
    // Only the player's stopping ends this call.
    timeouts.Whole = std::chrono::hours(1);
    BoardClient client(board.Url(), timeouts);
    auto call = std::async(std::launch::async, [&] { return client.Verdict(1).Answer; });
    const auto until = std::chrono::steady_clock::now() + Patience;
    while (board.Connections() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    client.Cancel();
    if (call.wait_for(Patience) != std::future_status::ready) {
        ADD_FAILURE() << "a cancelled call did not end within 60 s";
        board.Stop();
    }
    const BoardAnswer answer = call.get();
    EXPECT_EQ(answer.What, BoardAnswer::Kind::Unreachable);
    EXPECT_EQ(answer.Why, "no longer waited for");
    // And the next call goes nowhere.
    const int before = board.Connections();
    EXPECT_FALSE(client.Verdict(2).Answer.Ok());
    EXPECT_EQ(board.Connections(), before);
}

// Ten games waiting for a busy board, six sent ones waiting for the verdicts of a silent
// one: a single call finds each out, and the rest wait for another time.
TEST(AnOutboxOfBadBoards, StopsAtTheFirstBusyOrSilentBoard) {
    const fs::path data = NewFolder();
    BadBoard busy(Manner::Busy);
    BadBoard silent(Manner::Silent);
    std::string said;
    PlayForBoard player(
        {}, data, [&](const std::string& line) { said += line + "\n"; }, Short());
    Outbox& outbox = player.TheOutbox();
    for (int i = 0; i < 10; ++i)
        outbox.Add(busy.Url(), "token" + std::to_string(i), "bytes", "game " + std::to_string(i),
                   i);
    for (int i = 0; i < 6; ++i) {
        Parcel parcel = outbox.Add(silent.Url(), "sent" + std::to_string(i), "bytes", "sent", i);
        outbox.Sent(parcel, 100 + i);
    }
    auto sending = std::async(std::launch::async, [&] { return player.SendWaiting(true); });
    if (sending.wait_for(Patience) != std::future_status::ready) {
        ADD_FAILURE() << "the outbox did not give up within 60 s";
        busy.Stop();
        silent.Stop();
    }
    EXPECT_EQ(sending.get(), 10) << said;
    EXPECT_EQ(busy.Connections(), 1) << said;
    EXPECT_EQ(silent.Connections(), 1) << said;
    EXPECT_EQ(outbox.Waiting().size(), 10u);
    EXPECT_EQ(outbox.AwaitingVerdict().size(), 6u);
    fs::remove_all(data);
}

} // namespace
} // namespace zirks::board
