// The board's store, through its interface alone: what both stores promise (Storage.h)
// to callers in several threads or processes at once (the sequential leases are in
// StorageTest.cpp), and the players, tokens and boards. A new SQLite file for each test, or
// the PostgreSQL database ZIRKS_BOARD_TEST_DB names (pg_suite_test.sh starts one); there
// every test keeps to names and boards of its own and leaves no game queued.

#include "BoardServer.h"
#include "board/Digest.h"
#include "board/Storage.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Drawn once per process, from 0 to 999999999. It keeps names, digests and days of this run apart
// from those that earlier runs left in a shared database; the tests that need a day of their own
// compute it from this number.
std::string Tag() {
    static const std::string tag = std::to_string(std::random_device{}() % 1000000000);
    return tag;
}

// A SHA-256 value, as the board keeps for digests, secrets and fingerprints.
std::string Hash(const std::string& seed) {
    return Sha256Of(seed);
}

// The helpers work board_ into names, digests and fingerprints, so a test meets just its own rows
// even in a shared database. NewPlayer and NewToken prepare a sender, Send leaves a game queued,
// and Counted and Judged also claim and finish it.
class Stores : public ::testing::Test {
protected:
    void SetUp() override {
        // A variable that is set but empty counts as not set, and the test gets its own SQLite
        // file.
        const char* shared = std::getenv("ZIRKS_BOARD_TEST_DB");
        if (shared && *shared) {
            store_ = OpenStorage(shared, OpenOptions::Creating());
        } else {
            folder_ = NewFolder();
            store_ = OpenStorage((folder_ / "board.sqlite").string(), OpenOptions::Creating());
        }
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Counts across tests in this process, so a test repeated in the same run still gets a new
        // board name, such as "ListsTheRowsAroundAPlayer 123456789 4".
        static int runs = 0;
        board_ = std::string(test->name()) + " " + Tag() + " " + std::to_string(++runs);
    }

    // Every game still queued is judged, so that the next test finds an empty queue.
    void TearDown() override {
        // googletest calls TearDown even after SetUp threw; without an open store there is nothing
        // to judge.
        if (!store_)
            return;
        // The time given lies far past every lease the tests take out, so games that a failed test
        // left claimed by another owner are handed over as well.
        for (const Claimed& game : store_->Claim(100000, "tidy", INT64_MAX / 2, INT64_MAX / 2))
            store_->Finish(game.Number, "tidy", 0, Outcome{});
        store_.reset();
        // The store is closed first, since its file lies in this folder. The folder stays empty
        // when the shared database is used, and nothing is deleted then.
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }

    // Name and name key are the same text, "Ann " and board_ for example, and the secret's hash is
    // made from it too; tests rebuild that text to look the player up. A key already taken fails
    // the expectation and gives 0.
    Id NewPlayer(const std::string& name) {
        const std::string unique = name + " " + board_;
        const auto player = store_->AddPlayer(unique, unique, Hash(unique), 1);
        EXPECT_TRUE(player) << unique;
        return player.value_or(0);
    }

    // Sets neither VoidsFrom nor KeepsLive, so a token made here leaves the player's earlier ones
    // usable. The clock is noon: 12 * 3600 * 1000 = 43200000 ms.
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
        // The digest covers board_ as well as the bytes, so "busy 0" sent by another run is a
        // different game and not a duplicate.
        const Submitted sent = store_->Submit({token, bytes, Hash(bytes + board_), received});
        EXPECT_EQ(sent.What, Submitted::Kind::Stored) << bytes;
        return sent.Game;
    }

    // A game sent and counted with this score.
    Id Counted(Id player, std::int32_t score, TimeMs received, int level = 1) {
        // Player, score and time make the bytes. A second call with the same three would be a
        // duplicate and fail in Send.
        const std::string bytes = "game " + std::to_string(player) + " " + std::to_string(score) +
                                  " " + std::to_string(received);
        const Id game = Send(player, bytes, received, level);
        // Takes up to ten free games, not just the new one, and refuses the others. A test that
        // wants a game to stay queued must therefore send it after its last call of this helper.
        for (const Claimed& claimed : store_->Claim(10, "judge", received, received + Minute)) {
            Outcome outcome;
            outcome.What = claimed.Number == game ? Verdict::Counted : Verdict::Refused;
            outcome.Score = score;
            // Two above the starting level, so that a test can tell the level reached from the
            // token's: a game begun at 5 is listed with 7.
            outcome.Level = level + 2;
            // A fingerprint of its own keeps the store from refusing the game as a copy of
            // another.
            outcome.Fingerprint = Hash("answers of " + bytes + board_);
            store_->Finish(claimed.Number, "judge", received + 1, outcome);
        }
        return game;
    }

    // A game sent with a token of `tokenBoard` and judged in `store` with this outcome (its
    // fingerprint made unique): its number.
    Id Judged(Storage& store, Id player, Outcome outcome, TimeMs received, int level,
              const std::string& tokenBoard) {
        // Numbers the games across the whole process, so equal arguments still give different
        // bytes, digests and secrets.
        static int sent = 0;
        Token token;
        token.PlayerNumber = player;
        token.SecretHash = Hash("judged " + std::to_string(++sent) + board_);
        token.Board = tokenBoard;
        token.Level = level;
        token.Issued = received;
        const std::string bytes = "judged game " + std::to_string(sent) + board_;
        const Submitted stored =
            store.Submit({store.AddToken(token), bytes, Hash(bytes), received});
        EXPECT_EQ(stored.What, Submitted::Kind::Stored);
        // Replaces whatever fingerprint the caller put in the outcome; two calls with one outcome
        // must not look like copies.
        outcome.Fingerprint = Hash("answers of " + bytes);
        bool finished = false;
        for (const Claimed& claimed : store.Claim(10, "judge", received, received + Minute)) {
            Outcome given = outcome;
            // Another game that happened to be queued gets a default outcome, so the caller's
            // verdict and score land on the new game alone.
            if (claimed.Number != stored.Game)
                given = Outcome{};
            // Finish stands on the left of && so that it runs for each claimed game; the other way
            // round, a foreign game would stay claimed and unfinished. `finished` turns true just
            // when the new game's own verdict was taken.
            finished |= store.Finish(claimed.Number, "judge", received + 1, given).has_value() &&
                        claimed.Number == stored.Game;
        }
        EXPECT_TRUE(finished);
        return stored.Game;
    }

    // Selects by the board the tokens were asked of, which is this test's alone, and so ranks just
    // this test's games at the read.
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
    // The display name differs but the key is the same, and the key decides: no player is added.
    EXPECT_FALSE(store_->AddPlayer("ANN", key, Hash("other"), 2)) << "a name key is one player's";

    const auto found = store_->PlayerByNameKey(key);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Number, player);
    EXPECT_EQ(found->SecretHash, Hash(key));
    EXPECT_FALSE(found->Hidden);
    ASSERT_TRUE(store_->PlayerByNumber(player));
    EXPECT_EQ(store_->PlayerByNumber(player)->Name, key);
    // A number this far beyond the newest one stands for a player, token or game that doesn't
    // exist; the tests below do the same.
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
    // The time itself is included: the tokens of 2000 and 3000 count, the one of 1000 doesn't, nor
    // does the other player's of 3000. From 3001 on nothing is left.
    EXPECT_EQ(store_->TokensSince(player, 2000), 2);
    EXPECT_EQ(store_->TokensSince(player, 3001), 0);

    const Id token = NewToken(player, 7, 4000);
    const auto found = store_->TokenByNumber(token);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->PlayerNumber, player);
    EXPECT_EQ(found->Level, 7);
    EXPECT_EQ(found->Board, board_);
    // A token names a game once one was submitted with it; until then the field is empty.
    EXPECT_FALSE(found->Game);
    EXPECT_FALSE(store_->TokenByNumber(token + 1000000));
}

// A new token gives up the player's unused ones of its board since a time, in the same
// transaction; a player has one daily token a day; the daily openings' secret is kept.
TEST_F(Stores, ANewTokenVoidsTheUnusedOnesOfItsBoardAndADailyOneIsOneADay) {
    // The tokens are placed around the cut at 2000 that `next` sets: one before it (1000), an
    // unused one after it (5000), a used one (6000) and one of another board (5500). Just the
    // second meets every condition for being voided.
    const Id player = NewPlayer("Voider");
    const Id old = NewToken(player, 1, 1000);
    const Id live = NewToken(player, 1, 5000);
    const Id used = NewToken(player, 1, 6000);
    const std::string bytes = "used " + board_;
    ASSERT_EQ(store_->Submit({used, bytes, Hash(bytes), 7000}).What, Submitted::Kind::Stored);
    Token other;
    other.PlayerNumber = player;
    other.SecretHash = Hash("other" + board_);
    other.Board = board_ + " other";
    other.Issued = 5500;
    const Id elsewhere = store_->AddToken(other);

    Token next;
    next.PlayerNumber = player;
    next.SecretHash = Hash("next" + board_);
    next.Board = board_;
    next.Issued = 8000;
    // The lower end of the voiding: tokens of the same player and board issued from here on are
    // given up if unused.
    next.VoidsFrom = 2000;
    const Id newest = store_->AddToken(next);
    struct Case {
        const char* what;
        Id token;
        bool voided;
    };
    for (const Case& c :
         {Case{"given before the time", old, false}, Case{"unused and live", live, true},
          Case{"used", used, false}, Case{"of another board", elsewhere, false},
          Case{"the new one", newest, false}}) {
        const auto token = store_->TokenByNumber(c.token);
        ASSERT_TRUE(token) << c.what;
        EXPECT_EQ(token->Voided.has_value(), c.voided) << c.what;
        if (c.voided) {
            // A voided token keeps the moment it was voided, which is the issue time of the token
            // that replaced it.
            EXPECT_EQ(*token->Voided, 8000) << c.what;
        }
    }

    // Keeping the newest one besides the new: of two live tokens, the older goes.
    const Id older = NewToken(player, 1, 9000);
    const Id younger = NewToken(player, 1, 9001);
    next.Issued = 9002;
    // Three unused tokens are live now: those of 8000, 9000 and 9001. With one kept besides the
    // new one, 9001 stays, and both others are voided at 9002. VoidsFrom is still 2000, as `next`
    // is used again.
    next.KeepsLive = 1;
    store_->AddToken(next);
    EXPECT_TRUE(store_->TokenByNumber(older)->Voided);
    EXPECT_FALSE(store_->TokenByNumber(younger)->Voided);
    EXPECT_EQ(store_->TokenByNumber(newest)->Voided, std::optional<TimeMs>(9002));

    constexpr TimeMs Day = 86400000;
    // A day number from 26000 to 26999, picked by the run's tag. The other tests that need days
    // start from 20000, 25000, 27000 and 28000, so their games fall on different days even in one
    // database.
    const TimeMs day = (26000 + std::stoll(Tag()) % 1000) * Day;
    Token daily;
    daily.PlayerNumber = player;
    daily.SecretHash = Hash("daily" + board_);
    daily.Board = "today";
    // Ten milliseconds into the day. The next try is at the day's last millisecond and must throw;
    // one millisecond later a new day begins and the token is given. The count of 2 at the end
    // shows that the refused one wasn't stored.
    daily.Issued = day + 10;
    store_->AddToken(daily);
    EXPECT_EQ(store_->TokensOfBoardSince(player, "today", day), 1);
    daily.Issued = day + Day - 1;
    EXPECT_THROW(store_->AddToken(daily), StorageError) << "one daily token a day";
    daily.Issued = day + Day;
    store_->AddToken(daily);
    EXPECT_EQ(store_->TokensOfBoardSince(player, "today", day), 2);

    const std::string secret = store_->DailySecret();
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_NE(secret, std::string(32, '\0'));
    EXPECT_EQ(store_->DailySecret(), secret);
}

// The bytes of new games a day are capped by player and by address, in the transaction that
// stores them; duplicates add nothing.
TEST_F(Stores, CapsTheBytesAPlayerAndAnAddressStoreADay) {
    // Each game is 100 bytes. Ann's first two make 200 and a third would make 300, over her 250.
    // Bob's first two bring the address from 200 to 400, which is still taken: a cap may be
    // reached but not passed.
    const Id ann = NewPlayer("Quota A");
    const Id bob = NewPlayer("Quota B");
    constexpr TimeMs Day = 86400000;
    const TimeMs day = (27000 + std::stoll(Tag()) % 1000) * Day;
    const std::string address = "192.0.2." + std::to_string(std::stoll(Tag()) % 250);
    const Quota quota{address, 250, 400};
    int n = 0;
    const auto send = [&](Id player, TimeMs when, const std::string& peer) {
        // Just the first 100 characters are sent, so the bytes of every submission are equal; the
        // digest, taken over the number and board_ too, is what makes them different games.
        const std::string bytes = std::string(100, 'q') + std::to_string(++n) + board_;
        return store_->Submit({NewToken(player, 1, when), bytes.substr(0, 100), Hash(bytes), when},
                              {peer, quota.PlayerBytesADay, quota.AddressBytesADay});
    };
    using Kind = Submitted::Kind;
    EXPECT_EQ(send(ann, day + 1, address).What, Kind::Stored);
    const Submitted second = send(ann, day + 2, address);
    EXPECT_EQ(second.What, Kind::Stored);
    EXPECT_EQ(send(ann, day + 3, address).What, Kind::Full) << "the player's 250 bytes";
    EXPECT_EQ(send(bob, day + 4, address).What, Kind::Stored);
    EXPECT_EQ(send(bob, day + 5, address).What, Kind::Stored);
    EXPECT_EQ(send(bob, day + 6, address).What, Kind::Full) << "the address's 400 bytes";
    // One more digit makes another address text, and the player is new, so neither count has
    // anything in it yet.
    EXPECT_EQ(send(NewPlayer("Quota C"), day + 7, address + "0").What, Kind::Stored)
        << "another address";
    // Exactly one day on, both counts start again from nothing.
    EXPECT_EQ(send(ann, day + Day, address).What, Kind::Stored) << "the next day";
    // Rebuilds the text behind Ann's second submission, where n was 2, and so its digest. She
    // already has 200 bytes that day; being told Duplicate and not Full shows that a known game is
    // recognized whatever the caps say.
    const std::string again = std::string(100, 'q') + "2" + board_;
    EXPECT_EQ(
        store_
            ->Submit({NewToken(ann, 1, day + 8), again.substr(0, 100), Hash(again), day + 8}, quota)
            .What,
        Kind::Duplicate)
        << "the same bytes again are that game, even past the day's most";
    EXPECT_NE(second.Game, 0);
}

// Retention drops the bytes of games refused before a time (their verdicts stay) and the
// unused tokens given before another.
TEST_F(Stores, RetentionDropsRefusedBytesAndUnusedTokens) {
    const Id player = NewPlayer("Retained");
    constexpr TimeMs Day = 86400000;
    const TimeMs day = (28000 + std::stoll(Tag()) % 1000) * Day;
    // Received and judged at `when`, with the token issued then too, so one time places a game and
    // its token before or after the cut.
    const auto judged = [&](Verdict what, TimeMs when) {
        Outcome outcome;
        outcome.What = what;
        outcome.Reason = what == Verdict::Refused ? "not as recorded" : "";
        outcome.Score = 10;
        return Judged(*store_, player, outcome, when, 1, board_);
    };
    const Id oldRefused = judged(Verdict::Refused, day);
    const Id newRefused = judged(Verdict::Refused, day + 3 * Day);
    const Id counted = judged(Verdict::Counted, day);
    const Id oldToken = NewToken(player, 1, day);
    const Id newToken = NewToken(player, 1, day + 3 * Day);

    // The cut lies at day 2, between the old things of day 0 and the new ones of day 3.
    const Storage::Retained gone = store_->Retain(day + 2 * Day, day + 2 * Day, day);
    // At least one, not exactly one: a shared database may hold other old games and tokens that go
    // in the same call.
    EXPECT_GE(gone.Recordings, 1);
    EXPECT_GE(gone.Bytes, 1);
    EXPECT_GE(gone.Tokens, 1);
    EXPECT_FALSE(store_->RecordingOf(oldRefused));
    EXPECT_EQ(store_->GameByNumber(oldRefused)->Result.Reason, "not as recorded");
    EXPECT_TRUE(store_->RecordingOf(newRefused)) << "refused after the time";
    EXPECT_TRUE(store_->RecordingOf(counted)) << "counted games keep their bytes";
    EXPECT_FALSE(store_->TokenByNumber(oldToken));
    EXPECT_TRUE(store_->TokenByNumber(newToken));
    // This token was issued on day 0 as well, before the cut, yet it stays because a game refers
    // to it; oldToken, of the same age and without a game, is gone.
    EXPECT_TRUE(store_->TokenByNumber(store_->GameByNumber(oldRefused)->TokenNumber))
        << "a used token stays with its game";
    EXPECT_EQ(store_->Retain(day + 2 * Day, day + 2 * Day, day).Recordings, 0)
        << "nothing is dropped twice";
}

TEST_F(Stores, StoresAGameOnceAndATokenForOneGame) {
    const Id player = NewPlayer("Sender");
    // The length is given because the text has a NUL after its first 8 characters, where a plain
    // conversion would stop. 21 is the literal's 20 characters and its closing NUL. A store that
    // handled recordings as text would return something else below.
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

    // The digest is looked at before the token: the same bytes on the used token are a Duplicate,
    // not TokenUsed. In each case the sender is told the number of the game already stored.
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
    // Counts the whole queue, which works because each test's TearDown empties it.
    EXPECT_EQ(store_->QueuedCount(), 1) << "nothing else was stored";
    // A token that doesn't exist is an error of the caller and throws, unlike the refusals above,
    // which come back as a kind.
    EXPECT_THROW(store_->Submit({token + 1000000, board_, Hash(board_), 1}), StorageError);
    EXPECT_FALSE(store_->GameByNumber(first.Game + 1000000));
    EXPECT_FALSE(store_->RecordingOf(first.Game + 1000000));
}

TEST_F(Stores, TakesOneOfManyLikeSubmissionsSentAtOnce) {
    const Id player = NewPlayer("Racer");
    constexpr int Senders = 8;
    std::vector<Id> tokens;
    // Players and tokens are made before the threads start, so the race is about Submit alone.
    for (int i = 0; i < Senders; ++i)
        tokens.push_back(NewToken(player));
    const Id shared = NewToken(player);

    // The same bytes on eight tokens, and eight games on one token, all at once.
    std::vector<Submitted> sameBytes(Senders), sameToken(Senders);
    std::vector<std::thread> senders;
    for (int i = 0; i < Senders; ++i) {
        // `i` is copied into the thread because the loop goes on changing it. The vectors have
        // their full size already and each thread writes just its own elements, so they need no
        // lock.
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
    // Either race must store one game and turn seven senders away, each with the winner's number.
    // Which sender wins is open, so the kinds are counted instead of looked up by index.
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
    // One game from each of the two races.
    EXPECT_EQ(store_->QueuedCount(), 2);
}

TEST_F(Stores, GivesEveryGameOneVerdictWhenManyVerifiersClaimAtOnce) {
    const Id player = NewPlayer("Busy");
    constexpr int Games = 60;
    for (int i = 0; i < Games; ++i)
        Send(player, "busy " + std::to_string(i), 2000 + i);

    // Counts the verdicts the store took; a Finish that comes back empty adds nothing. Atomic, as
    // four threads raise it.
    std::atomic<int> finished = 0;
    std::vector<std::thread> verifiers;
    std::mutex seenMutex;
    // A multiset keeps a number that is claimed twice, so comparing its size with that of a set of
    // the same numbers shows any double claim.
    std::multiset<Id> seen;
    for (int v = 0; v < 4; ++v) {
        verifiers.emplace_back([&, v] {
            const std::string owner = "verifier " + std::to_string(v);
            for (;;) {
                // Two games at a time make the verifiers alternate. The leases run from 10000 to
                // 70000 and the verdicts are given at 10001, so no lease runs out and a game seen
                // twice could not be explained by that.
                const auto claimed = store_->Claim(2, owner, 10000, 70000);
                // Nothing to claim means that the games left, if any, are held by other verifiers,
                // who finish them; this one can stop.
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
    // One game each, to different owners. The check further down takes the first claim to hold
    // `first`, received at 2000, and the second to hold `second`, received at 2001.
    const auto claimedA = store_->Claim(1, "a", 10000, 70000);
    const auto claimedB = store_->Claim(1, "b", 10000, 70000);
    ASSERT_EQ(claimedA.size(), 1u);
    ASSERT_EQ(claimedB.size(), 1u);

    Outcome counted;
    counted.What = Verdict::Counted;
    counted.Score = 900;
    // One fingerprint for two games with different bytes and digests: the copy can be noticed just
    // when the verdicts are stored, which here happens in two threads at once.
    counted.Fingerprint = Hash("the same answers" + board_);
    std::optional<Outcome> stored[2];
    std::thread a([&] { stored[0] = store_->Finish(claimedA[0].Number, "a", 10001, counted); });
    std::thread b([&] { stored[1] = store_->Finish(claimedB[0].Number, "b", 10001, counted); });
    a.join();
    b.join();
    ASSERT_TRUE(stored[0] && stored[1]);
    // The two comparisons add up as 0 or 1 each; 2 would mean that both copies were counted.
    const int countedOnes =
        (stored[0]->What == Verdict::Counted) + (stored[1]->What == Verdict::Counted);
    EXPECT_EQ(countedOnes, 1);
    // Either thread may win, so the original is worked out from the verdicts, and the refused
    // copy's reason must name that game.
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
    // Sent last, because Counted refuses whatever else it finds in the queue.
    Send(dee, "queued, not counted", 7000);
    ASSERT_TRUE(store_->HideGame(hidden, true));

    const auto rows = store_->Best(Mine(), 10);
    ASSERT_EQ(rows.size(), 3u) << "one row a player; a hidden game is on no board";
    // Both have 700; Bob's was received at 3500 and Ann's at 4000. Her earlier game, of 3000,
    // doesn't help her, as it scored 500.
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
    // From is included and To is not. Between 3000 and 4000 lie Ann's 500 and Bob's 700, while her
    // 700 of exactly 4000 is outside, so Bob leads. From 4000 on that game is in, and Ann leads
    // Cid.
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
    // Hiding a player takes the games off the boards but doesn't delete them; the game can still
    // be read and says that its player is hidden.
    EXPECT_TRUE(store_->GameByNumber(bobBest)->PlayerHidden);
}

TEST_F(Stores, ListsTheRowsAroundAPlayer) {
    std::vector<Id> players;
    for (int i = 0; i < 7; ++i) {
        players.push_back(NewPlayer("Around " + std::to_string(i)));
        // The scores fall from 1000 to 940 in steps of 10, so players[i] has rank i + 1. Two rows
        // either side of players[3], at rank 4, are ranks 2 to 6.
        Counted(players.back(), 1000 - i * 10, 2000 + i);
    }
    const auto around = store_->Around(Mine(), players[3], 2);
    ASSERT_EQ(around.size(), 5u);
    EXPECT_EQ(around.front().Rank, 2);
    EXPECT_EQ(around[2].PlayerNumber, players[3]);
    EXPECT_EQ(around.back().Rank, 6);
    EXPECT_EQ(store_->Around(Mine(), players[0], 2).size(), 3u) << "none above the first";
    // A player without a counted game has no place to look around, and gets no rows instead of an
    // error.
    EXPECT_TRUE(store_->Around(Mine(), NewPlayer("Nobody"), 2).empty());
}

// The boards the store keeps ranked as games are counted list what ranking every game at
// each read lists, through games better and worse, ties, hiding and showing.
TEST_F(Stores, KeptBoardsListWhatRankingEveryGameLists) {
    // Day 0 was a Thursday, so (d + 3) % 7 is the number of days since Monday. For day 20000 that
    // is 20003 % 7 = 4, which makes `monday` day 19996.
    constexpr TimeMs Day = 86400000;
    // Days of this test's own, far from the other tests' games: a Monday and the days after.
    const TimeMs monday = (20000 - (20000 + 3) % 7) * Day;
    constexpr int Level = 17;
    // One board in two forms: the key under which the store keeps it ranked, and the filter that
    // ranks the same games at the read. `same` asks for both and compares them.
    struct Board {
        std::string key;
        BoardFilter ranked;
    };
    std::vector<Board> boards;
    const auto add = [&](const std::string& key, const BoardFilter& ranked) {
        boards.push_back({key, ranked});
    };
    add("all", {});
    BoardFilter level;
    level.Level = Level;
    add("level-" + std::to_string(Level), level);
    // The day's and the week's boards are of the day the game's token was given.
    BoardFilter week;
    // From this Monday up to, but not including, the next; the key holds the Monday's day number,
    // here week-19996.
    week.IssuedFrom = monday;
    week.IssuedTo = monday + 7 * Day;
    add("week-" + std::to_string(monday / Day), week);
    BoardFilter today;
    today.IssuedFrom = monday + Day;
    today.IssuedTo = today.IssuedFrom + Day;
    // The day alone isn't enough for this board: the token must also have been asked of "today". A
    // game begun on that day with a token of "all" is not on it.
    today.TokenBoard = "today";
    add("today-" + std::to_string(today.IssuedFrom / Day), today);

    std::vector<Id> players;
    for (int i = 0; i < 6; ++i)
        players.push_back(NewPlayer("Kept " + std::to_string(i)));
    int sent = 0;
    // Like Counted, but the caller picks the token's board and the token is older than the game.
    // One received at 00:20 on a Wednesday has a token of 23:40 on Tuesday, so a store that went
    // by the time received would put it on the wrong day.
    const auto count = [&](Id player, std::int32_t score, TimeMs received, int startLevel,
                           const std::string& tokenBoard) {
        Token token;
        token.PlayerNumber = player;
        token.SecretHash = Hash("kept " + std::to_string(++sent) + board_);
        token.Board = tokenBoard;
        token.Level = startLevel;
        // Each game is sent 40 minutes after its token was given.
        token.Issued = received - 40 * Minute;
        const std::string bytes = "kept game " + std::to_string(sent) + board_;
        const Submitted stored =
            store_->Submit({store_->AddToken(token), bytes, Hash(bytes), received});
        EXPECT_EQ(stored.What, Submitted::Kind::Stored);
        for (const Claimed& claimed : store_->Claim(10, "kept", received, received + Minute)) {
            Outcome outcome;
            outcome.What = claimed.Number == stored.Game ? Verdict::Counted : Verdict::Refused;
            outcome.Score = score;
            outcome.Level = startLevel;
            outcome.Fingerprint = Hash("answers of " + bytes);
            store_->Finish(claimed.Number, "kept", received + 1, outcome);
        }
        return stored.Game;
    };
    const auto same = [&](const char* when) {
        for (const Board& board : boards) {
            // With Standing set, Best and Around read the kept board of that key instead of
            // ranking the games.
            BoardFilter kept;
            kept.Standing = board.key;
            const auto listed = store_->Best(kept, 100);
            const auto ranked = store_->Best(board.ranked, 100);
            // Fatal, as the loop below reads both lists by the same index.
            ASSERT_EQ(listed.size(), ranked.size()) << board.key << " " << when;
            for (std::size_t i = 0; i < listed.size(); ++i) {
                EXPECT_EQ(listed[i].Rank, ranked[i].Rank) << board.key << " " << when;
                EXPECT_EQ(listed[i].Game, ranked[i].Game) << board.key << " " << when << " " << i;
                EXPECT_EQ(listed[i].Score, ranked[i].Score) << board.key << " " << when;
                EXPECT_EQ(listed[i].Name, ranked[i].Name) << board.key << " " << when;
            }
            // Players who are not on a board are asked for too; then both ways must give no rows.
            for (Id player : players) {
                const auto around = store_->Around(kept, player, 2);
                const auto expected = store_->Around(board.ranked, player, 2);
                ASSERT_EQ(around.size(), expected.size()) << board.key << " " << when;
                for (std::size_t i = 0; i < around.size(); ++i) {
                    EXPECT_EQ(around[i].Rank, expected[i].Rank) << board.key << " " << when;
                    EXPECT_EQ(around[i].Game, expected[i].Game) << board.key << " " << when;
                }
            }
        }
    };
    // Scores far above the other tests', so that these games lead every board.
    const std::int32_t top = 2000000000;
    // Taken before the first game, to show later that counting games raises it.
    const std::int64_t mark = store_->BoardMark();
    count(players[0], top - 10, monday + Day + 5, Level, "today");
    count(players[1], top - 10, monday + Day + 3, Level, "today"); // the same score, earlier
    count(players[2], top - 30, monday + 2 * Day, 1, "all");
    const Id best = count(players[2], top - 5, monday + 8 * Day, Level, "all"); // next week
    count(players[3], top - 20, monday, Level, "today"); // a daily game of another day
    count(players[4], top - 20, monday + Day + 9, 2, "today");
    count(players[4], top - 40, monday + 2 * Day + 1, Level, "today"); // worse, another day
    count(players[5], top - 1, monday + 3 * Day, Level, "week");
    // Begun on Tuesday evening, sent on Wednesday: Tuesday's daily game.
    const Id tuesday = count(players[5], top - 3, monday + 2 * Day + 20 * Minute, Level, "today");
    // Begun on Sunday evening, sent on Monday: of the week before.
    const Id sunday = count(players[3], top - 4, monday + 7 * Day + 10 * Minute, Level, "all");
    const auto on = [&](const std::string& key, Id game) {
        BoardFilter kept;
        kept.Standing = key;
        const auto rows = store_->Best(kept, 100);
        return std::any_of(rows.begin(), rows.end(),
                           [&](const BoardRow& row) { return row.Game == game; });
    };
    EXPECT_TRUE(on(boards[3].key, tuesday)) << "on the day of its token";
    EXPECT_TRUE(on(boards[2].key, sunday)) << "on the week of its token";
    // The key for the Monday after, 19996 + 7 = 20003: the game was received in that week, but its
    // token is of the one before.
    EXPECT_FALSE(on("week-" + std::to_string(monday / Day + 7), sunday));
    EXPECT_GT(store_->BoardMark(), mark) << "every counted game moves the mark on";
    same("as counted");

    const std::int64_t before = store_->BoardMark();
    // The kept boards must fall back on what the player has left. On "all" that is the game with
    // top - 30; on the level 17 board nothing is left, since that game began at level 1, and the
    // player drops off.
    ASSERT_TRUE(store_->HideGame(best, true));
    EXPECT_GT(store_->BoardMark(), before);
    same("with a player's best game hidden");
    ASSERT_TRUE(store_->HidePlayer(players[1], true));
    same("with a player hidden");
    // Showing a game and a player again has to bring back the rows that hiding took away, with the
    // ranks they had.
    ASSERT_TRUE(store_->HideGame(best, false));
    ASSERT_TRUE(store_->HidePlayer(players[1], false));
    same("shown again");
    // Beats this player's own top - 10, so the kept row has to be replaced and not joined by a
    // second one.
    count(players[0], top - 2, monday + Day + 20, Level, "week");
    same("with a better game");
}

// A counted game marked for review, or one that would enter a board's best (here two), waits
// off the boards until a person approves or refuses it; the computer's games are on the
// assisted board alone, held or not.
TEST_F(Stores, HoldsGamesForReviewAndListsTheComputersApart) {
    const char* shared = std::getenv("ZIRKS_BOARD_TEST_DB");
    // A second store on the same database, differing in its options: games judged through `held`
    // can be kept waiting, while those judged through store_ go straight to the boards.
    OpenOptions holding;
    holding.HoldTop = 2;
    auto held =
        OpenStorage(shared && *shared ? shared : (folder_ / "board.sqlite").string(), holding);
    constexpr TimeMs Day = 86400000;
    const TimeMs day = (25000 + std::stoll(Tag()) % 1000) * Day;
    constexpr int Level = 29;
    // Judged adds the fingerprint, so one outcome function serves for every game here.
    const auto outcome = [](std::int32_t score, bool review = false, bool assisted = false) {
        Outcome o;
        o.What = Verdict::Counted;
        o.Score = score;
        o.Level = Level;
        o.Review = review;
        o.Assisted = assisted;
        o.Signals = R"({"fastest_ms":40})";
        return o;
    };
    // Two leaders on every board these games are on, listed as they come (no holding).
    constexpr std::int32_t Lead = 2100000000;
    Judged(*store_, NewPlayer("Leader 1"), outcome(Lead + 2), day + 1, Level, "today");
    Judged(*store_, NewPlayer("Leader 2"), outcome(Lead + 1), day + 2, Level, "today");
    // The order matters: `listed` goes through the keys in this order, and its result is later
    // compared with the whole vector. The last key takes the days since Monday off the day number:
    // for day 25000 that is 25003 % 7 = 6, so week-24994.
    const std::vector<std::string> keys = {
        "all", "level-" + std::to_string(Level), "today-" + std::to_string(day / Day),
        "week-" + std::to_string(day / Day - (day / Day + 3) % 7)};
    // The keys of the boards that show this game among their first ten; an empty result means it
    // is on none of the four.
    const auto listed = [&](Id game) {
        std::vector<std::string> on;
        for (const std::string& key : keys) {
            BoardFilter kept;
            kept.Standing = key;
            for (const BoardRow& row : store_->Best(kept, 10))
                if (row.Game == game)
                    on.push_back(key);
        }
        return on;
    };

    // The leaders have Lead + 2 and Lead + 1, so Lead comes third and isn't held by a limit of
    // two. Lead + 9 would be first and waits. Lead - 5 is far enough down, but waits because it is
    // marked for review.
    const Id below = Judged(*held, NewPlayer("Below"), outcome(Lead), day + 3, Level, "today");
    const Id marked =
        Judged(*held, NewPlayer("Marked"), outcome(Lead - 5, true), day + 4, Level, "today");
    const Id leading =
        Judged(*held, NewPlayer("Leading"), outcome(Lead + 9), day + 5, Level, "today");
    const Id refused =
        Judged(*held, NewPlayer("Refused"), outcome(Lead + 8), day + 6, Level, "today");
    const Id bot =
        Judged(*held, NewPlayer("Bot"), outcome(Lead + 20, false, true), day + 7, Level, "today");

    struct Case {
        const char* what;
        Id game;
        HeldFor waiting;
    };
    for (const Case& c : {Case{"third on every board", below, HeldFor::Not},
                          Case{"marked for review", marked, HeldFor::Review},
                          Case{"first on every board", leading, HeldFor::Top},
                          Case{"second on a board", refused, HeldFor::Top},
                          Case{"the computer's", bot, HeldFor::Not}}) {
        // Read through store_ although it was judged through `held`: what a game waits for is kept
        // in the database, not in the store object.
        EXPECT_EQ(store_->GameByNumber(c.game)->Waiting, c.waiting) << c.what;
        // No board is expected for a game that waits, nor for the computer's game, which waits for
        // nothing but belongs on the assisted board.
        EXPECT_EQ(listed(c.game).empty(), c.waiting != HeldFor::Not || c.game == bot) << c.what;
    }
    std::set<Id> waiting;
    for (const StoredGame& game : store_->HeldGames(100000)) {
        waiting.insert(game.Number);
        EXPECT_EQ(game.Result.Signals, R"({"fastest_ms":40})");
    }
    EXPECT_EQ(waiting, (std::set<Id>{marked, leading, refused}));

    BoardFilter assisted;
    assisted.Standing = "assisted";
    const auto bots = store_->Best(assisted, 100);
    ASSERT_FALSE(bots.empty());
    EXPECT_TRUE(
        std::any_of(bots.begin(), bots.end(), [&](const BoardRow& r) { return r.Game == bot; }));
    BoardFilter ranked;
    ranked.Assisted = true;
    EXPECT_EQ(store_->Best(ranked, 100).size(), bots.size()) << "ranked at the read alike";

    const std::int64_t mark = store_->BoardMark();
    // Approving puts the game on its boards at once and moves the mark, so a reader who compares
    // marks notices the change. It works once: a second call, or one for a game that was never
    // held, gives false and changes nothing.
    EXPECT_TRUE(held->Approve(leading));
    EXPECT_GT(store_->BoardMark(), mark);
    EXPECT_EQ(listed(leading), keys) << "approved, it is on every board it belongs on";
    EXPECT_EQ(store_->GameByNumber(leading)->Waiting, HeldFor::Not);
    EXPECT_FALSE(held->Approve(leading)) << "held no more";
    EXPECT_FALSE(held->Approve(below));

    // Turns the counted game into a refused one with this reason. After that it no longer waits,
    // so it can't be approved any more.
    EXPECT_TRUE(held->RefuseHeld(refused, "played by someone else"));
    const auto gone = store_->GameByNumber(refused);
    EXPECT_EQ(gone->Result.What, Verdict::Refused);
    EXPECT_EQ(gone->Result.Reason, "played by someone else");
    EXPECT_FALSE(held->Approve(refused));
    EXPECT_TRUE(listed(refused).empty());
    EXPECT_TRUE(listed(marked).empty());

    // No Standing here, so the games are ranked at the read, by the time they were received on
    // this test's day. The holding must apply on this path as well as on the kept boards.
    BoardFilter people;
    people.TokenBoard = "today";
    people.From = day;
    people.To = day + Day;
    std::set<Id> ranks;
    for (const BoardRow& row : store_->Best(people, 100))
        ranks.insert(row.Game);
    EXPECT_TRUE(ranks.contains(leading) && ranks.contains(below));
    EXPECT_FALSE(ranks.contains(marked) || ranks.contains(refused) || ranks.contains(bot))
        << "ranked at the read, held and the computer's games are left off too";
    // Closed here because TearDown closes just store_ before it removes the folder with the
    // database file.
    held.reset();
}

} // namespace
} // namespace zirks::board::testing
