// The board's store, through its interface alone: what both stores promise (Storage.h)
// to callers in several threads or processes at once (the sequential leases are in
// StorageTest.cpp), and the players, tokens and boards. A new SQLite file for each test, or
// the PostgreSQL database ZIRKS_BOARD_TEST_DB names (pg_suite_test.sh starts one); there
// every test keeps to names and boards of its own and leaves no game queued.

#include "BoardServer.h"
#include "board/Digest.h"
#include "board/Storage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace zirks::board::testing {
namespace {

constexpr TimeMs Minute = 60000;

std::string Tag() {
    static const std::string tag = std::to_string(std::random_device{}() % 1000000000);
    return tag;
}

// A SHA-256 value, as the board keeps for digests, secrets and fingerprints.
std::string Hash(const std::string& seed) {
    return Sha256Of(seed);
}

class Stores : public ::testing::Test {
protected:
    void SetUp() override {
        const char* shared = std::getenv("ZIRKS_BOARD_TEST_DB");
        if (shared && *shared) {
            store_ = OpenStorage(shared);
        } else {
            folder_ = NewFolder();
            store_ = OpenStorage((folder_ / "board.sqlite").string());
        }
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        static int runs = 0;
        board_ = std::string(test->name()) + " " + Tag() + " " + std::to_string(++runs);
    }

    // Every game still queued is judged, so that the next test finds an empty queue.
    void TearDown() override {
        if (!store_)
            return;
        for (const Claimed& game : store_->Claim(100000, "tidy", INT64_MAX / 2, INT64_MAX / 2))
            store_->Finish(game.Number, "tidy", 0, Outcome{});
        store_.reset();
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }

    Id NewPlayer(const std::string& name) {
        const std::string unique = name + " " + board_;
        const auto player = store_->AddPlayer(unique, unique, Hash(unique), 1);
        EXPECT_TRUE(player) << unique;
        return player.value_or(0);
    }

    Id NewToken(Id player, int level = 1, TimeMs issued = 1000) {
        Token token;
        token.PlayerNumber = player;
        token.SecretHash = Hash(std::to_string(issued) + board_);
        token.Board = board_;
        token.ClockMs = 12 * 3600 * 1000;
        token.Level = level;
        token.Issued = issued;
        return store_->AddToken(token);
    }

    // A game sent with a new token of the player: its number.
    Id Send(Id player, const std::string& bytes, TimeMs received = 2000, int level = 1) {
        const Id token = NewToken(player, level);
        const Submitted sent = store_->Submit({token, bytes, Hash(bytes + board_), received});
        EXPECT_EQ(sent.What, Submitted::Kind::Stored) << bytes;
        return sent.Game;
    }

    // A game sent and counted with this score.
    Id Counted(Id player, std::int32_t score, TimeMs received, int level = 1) {
        const std::string bytes = "game " + std::to_string(player) + " " + std::to_string(score) +
                                  " " + std::to_string(received);
        const Id game = Send(player, bytes, received, level);
        for (const Claimed& claimed : store_->Claim(10, "judge", received, received + Minute)) {
            Outcome outcome;
            outcome.What = claimed.Number == game ? Verdict::Counted : Verdict::Refused;
            outcome.Score = score;
            outcome.Level = level + 2;
            outcome.Fingerprint = Hash("answers of " + bytes + board_);
            store_->Finish(claimed.Number, "judge", received + 1, outcome);
        }
        return game;
    }

    BoardFilter Mine() const {
        BoardFilter filter;
        filter.TokenBoard = board_;
        return filter;
    }

    std::filesystem::path folder_;
    std::unique_ptr<Storage> store_;
    // The test's own board name: its games' tokens were asked of it.
    std::string board_;
};

TEST_F(Stores, KeepsPlayersByNumberAndByNameKeyEachKeyOnce) {
    const Id player = NewPlayer("Ann");
    const std::string key = "Ann " + board_;
    EXPECT_FALSE(store_->AddPlayer("ANN", key, Hash("other"), 2)) << "a name key is one player's";

    const auto found = store_->PlayerByNameKey(key);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Number, player);
    EXPECT_EQ(found->SecretHash, Hash(key));
    EXPECT_FALSE(found->Hidden);
    ASSERT_TRUE(store_->PlayerByNumber(player));
    EXPECT_EQ(store_->PlayerByNumber(player)->Name, key);
    EXPECT_FALSE(store_->PlayerByNumber(player + 1000000));

    EXPECT_TRUE(store_->HidePlayer(player, true));
    EXPECT_TRUE(store_->PlayerByNumber(player)->Hidden);
    EXPECT_FALSE(store_->HidePlayer(player + 1000000, true));
}

TEST_F(Stores, CountsAPlayersTokensSinceATime) {
    const Id player = NewPlayer("Tokens");
    const Id other = NewPlayer("Others");
    for (TimeMs issued : {1000, 2000, 3000})
        NewToken(player, 1, issued);
    NewToken(other, 1, 3000);
    EXPECT_EQ(store_->TokensSince(player, 2000), 2);
    EXPECT_EQ(store_->TokensSince(player, 3001), 0);

    const Id token = NewToken(player, 7, 4000);
    const auto found = store_->TokenByNumber(token);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->PlayerNumber, player);
    EXPECT_EQ(found->Level, 7);
    EXPECT_EQ(found->Board, board_);
    EXPECT_FALSE(found->Game);
    EXPECT_FALSE(store_->TokenByNumber(token + 1000000));
}

TEST_F(Stores, StoresAGameOnceAndATokenForOneGame) {
    const Id player = NewPlayer("Sender");
    const std::string bytes = std::string("ZIRKSREC\0\x01\xff recorded", 21) + board_;
    const Id token = NewToken(player);
    const Submitted first = store_->Submit({token, bytes, Hash(bytes), 2000});
    ASSERT_EQ(first.What, Submitted::Kind::Stored);
    EXPECT_EQ(store_->RecordingOf(first.Game), bytes) << "the bytes come back as they were sent";
    EXPECT_EQ(store_->TokenByNumber(token)->Game, first.Game);
    const auto game = store_->GameByNumber(first.Game);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->Result.What, Verdict::Queued);
    EXPECT_EQ(game->Digest, Hash(bytes));
    EXPECT_EQ(game->PlayerNumber, player);
    EXPECT_FALSE(game->Verified);

    struct Case {
        const char* what;
        bool sameToken;
        bool sameBytes;
        Submitted::Kind kind;
    };
    for (const Case& c :
         {Case{"the same bytes again", true, true, Submitted::Kind::Duplicate},
          Case{"the same bytes, another token", false, true, Submitted::Kind::Duplicate},
          Case{"other bytes, the used token", true, false, Submitted::Kind::TokenUsed}}) {
        const std::string sent = c.sameBytes ? bytes : bytes + " changed";
        const Submitted again =
            store_->Submit({c.sameToken ? token : NewToken(player), sent, Hash(sent), 3000});
        EXPECT_EQ(again.What, c.kind) << c.what;
        EXPECT_EQ(again.Game, first.Game) << c.what;
    }
    EXPECT_EQ(store_->QueuedCount(), 1) << "nothing else was stored";
    EXPECT_THROW(store_->Submit({token + 1000000, board_, Hash(board_), 1}), StorageError);
    EXPECT_FALSE(store_->GameByNumber(first.Game + 1000000));
    EXPECT_FALSE(store_->RecordingOf(first.Game + 1000000));
}

TEST_F(Stores, TakesOneOfManyLikeSubmissionsSentAtOnce) {
    const Id player = NewPlayer("Racer");
    constexpr int Senders = 8;
    std::vector<Id> tokens;
    for (int i = 0; i < Senders; ++i)
        tokens.push_back(NewToken(player));
    const Id shared = NewToken(player);

    // The same bytes on eight tokens, and eight games on one token, all at once.
    std::vector<Submitted> sameBytes(Senders), sameToken(Senders);
    std::vector<std::thread> senders;
    for (int i = 0; i < Senders; ++i) {
        senders.emplace_back([&, i] {
            const std::string one = "one game of " + board_;
            sameBytes[i] = store_->Submit({tokens[i], one, Hash(one), 2000});
            const std::string own = "game " + std::to_string(i) + " of " + board_;
            sameToken[i] = store_->Submit({shared, own, Hash(own), 2000});
        });
    }
    for (std::thread& sender : senders)
        sender.join();

    std::map<Submitted::Kind, int> kinds;
    std::set<Id> games;
    for (const Submitted& sent : sameBytes) {
        ++kinds[sent.What];
        games.insert(sent.Game);
    }
    EXPECT_EQ(kinds[Submitted::Kind::Stored], 1);
    EXPECT_EQ(kinds[Submitted::Kind::Duplicate], Senders - 1);
    EXPECT_EQ(games.size(), 1u) << "every sender is told the one game";

    kinds.clear();
    games.clear();
    for (const Submitted& sent : sameToken) {
        ++kinds[sent.What];
        games.insert(sent.Game);
    }
    EXPECT_EQ(kinds[Submitted::Kind::Stored], 1);
    EXPECT_EQ(kinds[Submitted::Kind::TokenUsed], Senders - 1);
    EXPECT_EQ(games.size(), 1u);
    EXPECT_EQ(store_->QueuedCount(), 2);
}

TEST_F(Stores, GivesEveryGameOneVerdictWhenManyVerifiersClaimAtOnce) {
    const Id player = NewPlayer("Busy");
    constexpr int Games = 60;
    for (int i = 0; i < Games; ++i)
        Send(player, "busy " + std::to_string(i), 2000 + i);

    std::atomic<int> finished = 0;
    std::vector<std::thread> verifiers;
    std::mutex seenMutex;
    std::multiset<Id> seen;
    for (int v = 0; v < 4; ++v) {
        verifiers.emplace_back([&, v] {
            const std::string owner = "verifier " + std::to_string(v);
            for (;;) {
                const auto claimed = store_->Claim(2, owner, 10000, 70000);
                if (claimed.empty())
                    return;
                for (const Claimed& game : claimed) {
                    Outcome outcome;
                    outcome.What = Verdict::Refused;
                    if (store_->Finish(game.Number, owner, 10001, outcome))
                        ++finished;
                    std::lock_guard lock(seenMutex);
                    seen.insert(game.Number);
                }
            }
        });
    }
    for (std::thread& verifier : verifiers)
        verifier.join();
    EXPECT_EQ(finished, Games);
    EXPECT_EQ(seen.size(), std::set<Id>(seen.begin(), seen.end()).size())
        << "no game was claimed by two verifiers";
    EXPECT_EQ(store_->QueuedCount(), 0);
}

TEST_F(Stores, CountsOneOfTwoCopiesJudgedAtOnce) {
    const Id ann = NewPlayer("Original");
    const Id bob = NewPlayer("Copier");
    const Id first = Send(ann, "original", 2000);
    const Id second = Send(bob, "re-encoded", 2001);
    const auto claimedA = store_->Claim(1, "a", 10000, 70000);
    const auto claimedB = store_->Claim(1, "b", 10000, 70000);
    ASSERT_EQ(claimedA.size(), 1u);
    ASSERT_EQ(claimedB.size(), 1u);

    Outcome counted;
    counted.What = Verdict::Counted;
    counted.Score = 900;
    counted.Fingerprint = Hash("the same answers" + board_);
    std::optional<Outcome> stored[2];
    std::thread a([&] { stored[0] = store_->Finish(claimedA[0].Number, "a", 10001, counted); });
    std::thread b([&] { stored[1] = store_->Finish(claimedB[0].Number, "b", 10001, counted); });
    a.join();
    b.join();
    ASSERT_TRUE(stored[0] && stored[1]);
    const int countedOnes =
        (stored[0]->What == Verdict::Counted) + (stored[1]->What == Verdict::Counted);
    EXPECT_EQ(countedOnes, 1);
    const Id original = stored[0]->What == Verdict::Counted ? first : second;
    const Outcome& copy = stored[0]->What == Verdict::Counted ? *stored[1] : *stored[0];
    EXPECT_EQ(copy.What, Verdict::Refused);
    EXPECT_EQ(copy.Reason, CopyReason(original));
    EXPECT_EQ(store_->Best(Mine(), 10).size(), 1u);
}

TEST_F(Stores, ListsEachPlayersBestCountedGameRankedByScoreThenWhoWasFirst) {
    const Id ann = NewPlayer("Ann");
    const Id bob = NewPlayer("Bob");
    const Id cid = NewPlayer("Cid");
    const Id dee = NewPlayer("Dee");
    Counted(ann, 500, 3000);
    const Id annBest = Counted(ann, 700, 4000, 5);
    const Id bobBest = Counted(bob, 700, 3500);
    Counted(cid, 300, 5000);
    const Id hidden = Counted(dee, 999, 6000);
    Send(dee, "queued, not counted", 7000);
    ASSERT_TRUE(store_->HideGame(hidden, true));

    const auto rows = store_->Best(Mine(), 10);
    ASSERT_EQ(rows.size(), 3u) << "one row a player; a hidden game is on no board";
    EXPECT_EQ(rows[0].Game, bobBest) << "a tie goes to who was first";
    EXPECT_EQ(rows[0].Rank, 1);
    EXPECT_EQ(rows[1].Game, annBest);
    EXPECT_EQ(rows[1].Rank, 2);
    EXPECT_EQ(rows[1].Score, 700);
    EXPECT_EQ(rows[1].Level, 7) << "the level the game reached";
    EXPECT_EQ(rows[1].Name, "Ann " + board_);
    EXPECT_EQ(rows[2].PlayerNumber, cid);
    EXPECT_EQ(store_->Best(Mine(), 2).size(), 2u);

    struct Case {
        const char* what;
        TimeMs from, to;
        std::optional<int> level;
        std::vector<Id> players;
    };
    for (const Case& c : {Case{"received in a window", 3000, 4000, {}, {bob, ann}},
                          Case{"from a time on", 4000, INT64_MAX, {}, {ann, cid}},
                          Case{"the token's starting level", 0, INT64_MAX, 5, {ann}},
                          Case{"no game at that level", 0, INT64_MAX, 9, {}}}) {
        BoardFilter filter = Mine();
        filter.From = c.from;
        filter.To = c.to;
        filter.Level = c.level;
        std::vector<Id> players;
        for (const BoardRow& row : store_->Best(filter, 10))
            players.push_back(row.PlayerNumber);
        EXPECT_EQ(players, c.players) << c.what;
    }
    BoardFilter elsewhere = Mine();
    elsewhere.TokenBoard = board_ + " elsewhere";
    EXPECT_TRUE(store_->Best(elsewhere, 10).empty()) << "games of another board's tokens";

    ASSERT_TRUE(store_->HidePlayer(bob, true));
    EXPECT_EQ(store_->Best(Mine(), 10)[0].PlayerNumber, ann) << "a hidden player is on no board";
    EXPECT_TRUE(store_->GameByNumber(bobBest)->PlayerHidden);
}

TEST_F(Stores, ListsTheRowsAroundAPlayer) {
    std::vector<Id> players;
    for (int i = 0; i < 7; ++i) {
        players.push_back(NewPlayer("Around " + std::to_string(i)));
        Counted(players.back(), 1000 - i * 10, 2000 + i);
    }
    const auto around = store_->Around(Mine(), players[3], 2);
    ASSERT_EQ(around.size(), 5u);
    EXPECT_EQ(around.front().Rank, 2);
    EXPECT_EQ(around[2].PlayerNumber, players[3]);
    EXPECT_EQ(around.back().Rank, 6);
    EXPECT_EQ(store_->Around(Mine(), players[0], 2).size(), 3u) << "none above the first";
    EXPECT_TRUE(store_->Around(Mine(), NewPlayer("Nobody"), 2).empty());
}

} // namespace
} // namespace zirks::board::testing
