// What every store promises (Storage.h): the queue's leases, one verdict per game, one
// counted copy of a game, one game per token and per bytes. Runs against
// ZIRKS_BOARD_TEST_DB when set, else a new SQLite file.

#include "board/Storage.h"
#include "BoardServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>

namespace zirks::board {
namespace {

class Store : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testing::NewFolder();
        const char* shared = std::getenv("ZIRKS_BOARD_TEST_DB");
        store_ = OpenStorage(shared && *shared ? shared : (folder_ / "board.sqlite").string(),
                             OpenOptions::Creating());
        unique_ = std::to_string(std::random_device{}());
        player_ = *store_->AddPlayer("p" + unique_, "p" + unique_, std::string(32, 's'), 0);
    }
    void TearDown() override {
        store_.reset();
        std::filesystem::remove_all(folder_);
    }

    // A queued game of its own bytes and token.
    Id Queue(const std::string& bytes) {
        Token token;
        token.PlayerNumber = player_;
        token.SecretHash = std::string(32, 't');
        token.Board = "all";
        token.Issued = 0;
        const Id number = store_->AddToken(token);
        const std::string unique = bytes + unique_;
        const Submitted stored = store_->Submit({number, unique, unique, 1000});
        EXPECT_EQ(stored.What, Submitted::Kind::Stored);
        return stored.Game;
    }

    static Outcome Counted(const std::string& fingerprint) {
        Outcome outcome;
        outcome.What = Verdict::Counted;
        outcome.Score = 100;
        outcome.Level = 1;
        outcome.Fingerprint = fingerprint;
        return outcome;
    }

    std::filesystem::path folder_;
    std::unique_ptr<Storage> store_;
    std::string unique_;
    Id player_ = 0;
};

// Claims until the game wanted comes up (a shared database may hold others' games).
bool ClaimsGame(Storage& store, Id game, const std::string& owner, TimeMs now, TimeMs until) {
    for (const Claimed& claimed : store.Claim(1000, owner, now, until))
        if (claimed.Number == game)
            return true;
    return false;
}

TEST_F(Store, ALeaseHoldsAGameUntilItRunsOut) {
    const Id game = Queue("leased");
    EXPECT_TRUE(ClaimsGame(*store_, game, "first", 2000, 5000));
    // Held: nobody else gets it, nor can finish it.
    EXPECT_FALSE(ClaimsGame(*store_, game, "second", 3000, 6000));
    EXPECT_FALSE(store_->Finish(game, "second", 3000, Counted("f" + unique_)));
    // Run out: another takes it, and the first one's verdict comes too late.
    EXPECT_TRUE(ClaimsGame(*store_, game, "second", 5001, 9000));
    EXPECT_FALSE(store_->Finish(game, "first", 5002, Counted("f" + unique_)));
    const auto stored = store_->Finish(game, "second", 5003, Counted("f" + unique_));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->What, Verdict::Counted);
    // One verdict: the game is queued no more.
    EXPECT_FALSE(store_->Finish(game, "second", 5004, Counted("f" + unique_)));
    EXPECT_FALSE(ClaimsGame(*store_, game, "third", 99999, 999999));
    EXPECT_EQ(store_->GameByNumber(game)->Result.Score, 100);
}

TEST_F(Store, ReclaimFreesLeasesThatRanOut) {
    const Id game = Queue("reclaimed");
    EXPECT_TRUE(ClaimsGame(*store_, game, "gone", 2000, 5000));
    EXPECT_GE(store_->Reclaim(6000), 1);
    // Free now, even at a time before the old lease ran out.
    EXPECT_TRUE(ClaimsGame(*store_, game, "next", 3000, 4000));
}

TEST_F(Store, TheSecondCountedCopyOfAGameIsRefused) {
    const Id first = Queue("original");
    const Id second = Queue("copy");
    // One claim takes both.
    std::set<Id> claimed;
    for (const Claimed& game : store_->Claim(1000, "w", 2000, 9000))
        claimed.insert(game.Number);
    ASSERT_TRUE(claimed.contains(first) && claimed.contains(second));
    EXPECT_EQ(store_->Finish(first, "w", 3000, Counted("same" + unique_))->What, Verdict::Counted);
    const auto copy = store_->Finish(second, "w", 3000, Counted("same" + unique_));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->What, Verdict::Refused);
    EXPECT_EQ(copy->Reason, CopyReason(first));
    EXPECT_EQ(store_->GameByNumber(second)->Result.What, Verdict::Refused);
}

TEST_F(Store, ATokenTakesOneGameAndTheSameBytesAreOneGame) {
    Token token;
    token.PlayerNumber = player_;
    token.SecretHash = std::string(32, 't');
    token.Board = "all";
    const Id number = store_->AddToken(token);
    const std::string bytes = "bytes" + unique_;
    const Submitted first = store_->Submit({number, bytes, bytes, 1});
    EXPECT_EQ(first.What, Submitted::Kind::Stored);
    const Submitted again = store_->Submit({number, bytes, bytes, 2});
    EXPECT_EQ(again.What, Submitted::Kind::Duplicate);
    EXPECT_EQ(again.Game, first.Game);
    const Submitted other = store_->Submit({number, bytes + "!", bytes + "!", 3});
    EXPECT_EQ(other.What, Submitted::Kind::TokenUsed);
    EXPECT_EQ(other.Game, first.Game);
    EXPECT_EQ(store_->RecordingOf(first.Game), bytes);
    EXPECT_EQ(store_->TokenByNumber(number)->Game, first.Game);
}

} // namespace
} // namespace zirks::board
