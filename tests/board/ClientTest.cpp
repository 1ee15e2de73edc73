// The window's side of the board against a real board serving on 127.0.0.1 in this
// process: a token before the game, the game kept while the board is down and sent when it
// is back, the verdict read, and a game the board refuses kept aside, never tried for ever.

#include "BoardServer.h"
#include "Games.h"
#include "RunProgram.h"

#include "board/Board.h"
#include "board/Server.h"
#include "board/Storage.h"
#include "board/Verifiers.h"
#include "board/Verify.h"
#include "boardclient/PlayForBoard.h"
#include "boardclient/RetryWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace zirks::board {
namespace {

namespace fs = std::filesystem;
using testing::NewFolder;

// zirks-board's routes, store and verifiers on a thread, stopped and started again on the
// same port and database as a board that goes down and comes back. Its clock runs ahead
// of the system's by what the test lets pass.
class LiveBoard {
public:
    // `holdTop`: a person's counted game that would enter a board's best that many waits
    // for a person's look before it is listed (0: none waits).
    explicit LiveBoard(fs::path db, int holdTop = 0) : db_(std::move(db)), holdTop_(holdTop) {}
    ~LiveBoard() { Down(); }

    void Up() {
        OpenOptions open = OpenOptions::Creating();
        open.HoldTop = holdTop_;
        store_ = OpenStorage(db_.string(), open);
        BoardSettings settings;
        settings.Now = [this] { return SystemMs() + offset_.load(); };
        board_ = std::make_unique<Board>(*store_, settings);
        verifiers_ = std::make_unique<Verifiers>(*store_, VerifyLimits{}, settings.Now, 1, "test");
        board_->OnQueued = [this] { verifiers_->Wake(); };
        ServeOptions options;
        options.Port = port_;
        options.Threads = 4;
        server_ = std::make_unique<HttpServer>(*board_, options);
        port_ = server_->Bind();
        thread_ = std::thread([this] { server_->Run(); });
        // Serving once it answers.
        BoardClient probe(Url());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (probe.Verdict(1).Answer.What == BoardAnswer::Kind::Unreachable) {
            if (std::chrono::steady_clock::now() >= until)
                throw std::runtime_error("the board on a thread did not answer within 30 s");
            std::this_thread::yield();
        }
    }

    void Down() {
        if (!server_)
            return;
        server_->Stop();
        thread_.join();
        server_.reset();
        verifiers_.reset();
        board_.reset();
        store_.reset();
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void Pass(std::int64_t ms) { offset_ += ms; }

private:
    static TimeMs SystemMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    fs::path db_;
    int holdTop_ = 0;
    int port_ = 0;
    std::atomic<TimeMs> offset_ = 0;
    std::unique_ptr<Storage> store_;
    std::unique_ptr<Board> board_;
    std::unique_ptr<Verifiers> verifiers_;
    std::unique_ptr<HttpServer> server_;
    std::thread thread_;
};

unsigned ModeOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    return status.st_mode & 0777;
}

class PlayForBoardTest : public ::testing::Test {
protected:
    explicit PlayForBoardTest(int holdTop = 0)
        : folder(NewFolder()), live(folder / "board.sqlite", holdTop) {
        live.Up();
        // Short, so that a board that is down is found out at once.
        timeouts.Connect = std::chrono::milliseconds(1000);
        timeouts.Answer = std::chrono::milliseconds(5000);
    }
    ~PlayForBoardTest() override {
        live.Down();
        fs::remove_all(folder);
    }

    std::unique_ptr<PlayForBoard> Player(const std::string& name, const std::string& list = "all") {
        return PlayerIn(folder / name, name, list);
    }
    std::unique_ptr<PlayForBoard> PlayerIn(const fs::path& data, const std::string& name,
                                           const std::string& list = "all") {
        auto player = std::make_unique<PlayForBoard>(
            BoardChoice{live.Url(), name, list}, data,
            [this](const std::string& l) { said += l + "\n"; }, timeouts);
        player->Now = [this] { return now; };
        return player;
    }

    // A person's game of about 20 seconds at the token's clock and level, sent after it.
    std::string GameFor(const GameToken& token) {
        live.Pass(30000);
        return testing::PersonGame(ClockText(token.ClockMs), token.Level);
    }

    // Sends what waits until the verdicts are in; how many games still wait to be sent.
    int SendUntilJudged(PlayForBoard& player) {
        int left = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            left = player.SendWaiting(false);
            if (player.TheOutbox().AwaitingVerdict().empty())
                break;
            if (std::chrono::steady_clock::now() >= until) {
                ADD_FAILURE() << "waited 30 s for the board's verdicts on the games sent";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return left;
    }

    fs::path folder;
    LiveBoard live;
    ClientTimeouts timeouts;
    std::string said;
    std::int64_t now = 1'800'000'000;
};

TEST_F(PlayForBoardTest, AGameWaitsWhileTheBoardIsDownAndIsCountedOnceItIsBack) {
    const auto player = Player("Ada");
    const auto token = player->TokenForGame(3);
    ASSERT_TRUE(token) << said;
    EXPECT_EQ(token->Level, 3);
    const fs::path secrets = folder / "Ada" / "board-players.json";
    EXPECT_EQ(ModeOf(secrets), 0600u);
    const std::string game = GameFor(*token);

    live.Down();
    said.clear();
    // The next game cannot have a token: it is played as an ordinary one, said in a line.
    EXPECT_FALSE(player->TokenForGame(3));
    EXPECT_NE(said.find("cannot be reached"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    const Delivery kept = player->SendGame(*token, game, "score 100, level 3");
    EXPECT_EQ(kept.What, Delivery::Kind::Kept);
    const auto waiting = player->TheOutbox().Waiting();
    ASSERT_EQ(waiting.size(), 1u) << said;
    EXPECT_EQ(waiting[0].Recording, game);
    EXPECT_EQ(ModeOf(waiting[0].File), 0600u);

    live.Up();
    // Tried again only once its wait is over.
    EXPECT_EQ(player->SendWaiting(false), 1);
    now += RetryWait(1);
    said.clear();
    EXPECT_EQ(SendUntilJudged(*player), 0) << said;
    EXPECT_TRUE(player->TheOutbox().Waiting().empty());
    EXPECT_TRUE(player->TheOutbox().AwaitingVerdict().empty());
    EXPECT_NE(said.find(" counts: score "), std::string::npos) << said;

    // Nothing said ever shows the secret or the token.
    std::ifstream in(secrets);
    const auto kept_players = nlohmann::json::parse(in);
    const std::string secret = kept_players[live.Url()]["ada"]["secret"];
    EXPECT_EQ(said.find(secret), std::string::npos);
    EXPECT_EQ(said.find(token->Token), std::string::npos);
}

TEST_F(PlayForBoardTest, AGameSentAtOnceHasItsVerdictAndRankOnTheEndPanel) {
    const auto player = Player("Bea", "level-2");
    // The board of one level chooses it.
    const auto token = player->TokenForGame(7);
    ASSERT_TRUE(token) << said;
    EXPECT_EQ(token->Level, 2);
    const Delivery sent = player->SendGame(*token, GameFor(*token), "score 0, level 2");
    EXPECT_EQ(sent.What, Delivery::Kind::Counted) << said;
    EXPECT_EQ(sent.Rank, 1) << said;
    EXPECT_TRUE(player->TheOutbox().Waiting().empty());
}

// Games the board will never take are kept aside with its reason, and not sent again.
TEST_F(PlayForBoardTest, AGameTheBoardRefusesIsKeptAsideAndNotSentAgain) {
    const auto player = Player("Cid");
    const auto first = player->TokenForGame(1);
    ASSERT_TRUE(first) << said;
    const std::string game = GameFor(*first);
    ASSERT_EQ(player->SendGame(*first, game, "the first").What, Delivery::Kind::Counted) << said;

    // The last token taken is the one a game can be sent with: the other only gives bytes.
    const auto third = player->TokenForGame(1);
    ASSERT_TRUE(third);
    const std::string another = GameFor(*third);
    const auto second = player->TokenForGame(1);
    ASSERT_TRUE(second);
    const std::string flipped = testing::FlipLastCheck(GameFor(*second));

    struct Case {
        const char* what;
        GameToken token;
        std::string game;
        const char* reason;
    } cases[] = {
        {"the token used twice", *first, another, "this token was used"},
        {"a token not the board's",
         {"1." + std::string(64, '0'), 0, 1},
         another,
         "not one of this board's"},
        {"a check that fails on replay", *second, flipped, "byte"},
    };
    for (const Case& c : cases) {
        said.clear();
        const Delivery refused = player->SendGame(c.token, c.game, c.what);
        SendUntilJudged(*player);
        EXPECT_EQ(refused.What, Delivery::Kind::Refused) << c.what << ": " << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << c.what << ": " << said;
        EXPECT_NE(said.find("it is kept in"), std::string::npos) << c.what << ": " << said;
    }
    EXPECT_TRUE(player->TheOutbox().Waiting().empty());
    const auto aside = player->TheOutbox().Refused();
    ASSERT_EQ(aside.size(), std::size(cases));
    for (const Parcel& parcel : aside) {
        EXPECT_FALSE(parcel.Refusal.empty()) << parcel.Summary;
        EXPECT_FALSE(parcel.Recording.empty()) << parcel.Summary;
    }
    // Sending everything that waits sends none of them again.
    said.clear();
    EXPECT_EQ(player->SendWaiting(true), 0);
    EXPECT_EQ(said, "");
}

// A token the board no longer takes (run out, or given up for a newer one): the game kept
// with it is set aside with the board's words, said once, and never tried again.
TEST_F(PlayForBoardTest, AGameWhoseTokenTheBoardNoLongerTakesIsSetAsideOnce) {
    const auto player = Player("Eve");
    struct Case {
        const char* what;
        std::int64_t pass;
        bool newer;
        const char* words;
    } cases[] = {
        {"a token given up for a newer one", 0, true, "given up when a newer one"},
        {"a token run out", 7LL * 3600 * 1000, false, "ran out"},
    };
    for (const Case& c : cases) {
        const auto token = player->TokenForGame(1);
        ASSERT_TRUE(token) << c.what << ": " << said;
        const std::string game = GameFor(*token);
        if (c.newer) {
            ASSERT_TRUE(player->TokenForGame(1)) << c.what << ": " << said;
        }
        live.Pass(c.pass);
        ASSERT_TRUE(player->KeepGame(*token, game, c.what)) << said;
        said.clear();
        EXPECT_EQ(player->SendWaiting(true), 0) << c.what << ": " << said;
        EXPECT_NE(said.find(c.words), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << c.what << ": " << said;
        said.clear();
        EXPECT_EQ(player->SendWaiting(true), 0) << c.what;
        EXPECT_EQ(said, "") << c.what;
    }
    EXPECT_TRUE(player->TheOutbox().Waiting().empty());
    EXPECT_TRUE(player->TheOutbox().AwaitingVerdict().empty());
    EXPECT_EQ(player->TheOutbox().Refused().size(), std::size(cases));
}

// A board that holds its best places for a person's look: the first game on it is counted
// but on no board yet, and the player is told so, not given a rank that will not come.
class HeldGameTest : public PlayForBoardTest {
protected:
    HeldGameTest() : PlayForBoardTest(10) {}
};

TEST_F(HeldGameTest, AGameHeldForALookIsCountedWithoutARank) {
    const auto player = Player("Fay");
    const auto token = player->TokenForGame(1);
    ASSERT_TRUE(token) << said;
    said.clear();
    const Delivery sent = player->SendGame(*token, GameFor(*token), "score 0, level 1");
    EXPECT_EQ(sent.What, Delivery::Kind::Counted) << said;
    EXPECT_TRUE(sent.Held) << said;
    EXPECT_EQ(sent.Rank, 0) << said;
    EXPECT_NE(said.find(" counts: score "), std::string::npos) << said;
    EXPECT_NE(said.find("waits for a person's look before it is listed"), std::string::npos)
        << said;
    // Its verdict is known: nothing waits for it any more.
    EXPECT_TRUE(player->TheOutbox().Waiting().empty());
    EXPECT_TRUE(player->TheOutbox().AwaitingVerdict().empty());
}

TEST_F(PlayForBoardTest, ANameTakenOrRefusedIsSaidAndTheGameIsAnOrdinaryOne) {
    ASSERT_TRUE(Player("Dee")->TokenForGame(1)) << said;
    for (const char* name : {"dee", "no<tags>"}) {
        said.clear();
        EXPECT_FALSE(Player(name)->TokenForGame(1)) << name;
        EXPECT_NE(said.find("does not take the name"), std::string::npos) << said;
    }
}

// A player who changes the name played under and changes it back plays as the first one
// again: every name keeps its own secret.
TEST_F(PlayForBoardTest, ANameTakenBackPlaysWithItsOwnSecret) {
    const fs::path data = folder / "carol";
    for (const char* name : {"Carol", "Carol2", "Carol"}) {
        said.clear();
        EXPECT_TRUE(PlayerIn(data, name)->TokenForGame(1)) << name << ": " << said;
    }
    std::ifstream in(data / "board-players.json");
    const auto players = nlohmann::json::parse(in);
    EXPECT_EQ(players[live.Url()].size(), 2u) << players.dump();
}

// A players file damaged by hand or by a disk stops no game: what cannot be read goes
// into a file beside it, said once with the file's name, and the player joins again.
TEST_F(PlayForBoardTest, ADamagedPlayersFileIsSetAsideAndThePlayerJoins) {
    struct Damage {
        const char* What;
        std::string Text;
    };
    const std::vector<Damage> damages = {
        {"a board that is a number", "{\"" + live.Url() + "\": 5}"},
        {"a player without a secret", "{\"" + live.Url() + "\": {\"fay\": {\"secret\": 7}}}"},
        {"no JSON at all", "{\"" + live.Url() + "\": {\"fa"},
        {"an array", "[1, 2]"},
    };
    for (const Damage& damage : damages) {
        const fs::path data = folder / ("fay-" + std::to_string(&damage - damages.data()));
        fs::create_directories(data);
        const fs::path file = data / "board-players.json";
        std::ofstream(file) << damage.Text;
        said.clear();
        EXPECT_TRUE(
            PlayerIn(data, "Fay" + std::to_string(&damage - damages.data()))->TokenForGame(1))
            << damage.What << ": " << said;
        EXPECT_NE(said.find(file.string() + " is damaged"), std::string::npos)
            << damage.What << ": " << said;
        std::ifstream aside(file.string() + ".damaged");
        const std::string kept((std::istreambuf_iterator<char>(aside)), {});
        EXPECT_FALSE(kept.empty()) << damage.What;
        // Nothing of it is lost: the damaged part is there, as it was or as JSON.
        if (nlohmann::json::accept(damage.Text))
            EXPECT_NE(kept.find(nlohmann::json::parse(damage.Text).begin().value().dump()),
                      std::string::npos)
                << damage.What << ": " << kept;
        else
            EXPECT_EQ(kept, damage.Text + "\n") << damage.What;
        // Read whole again, it is damaged no more.
        said.clear();
        EXPECT_TRUE(
            PlayerIn(data, "Fay" + std::to_string(&damage - damages.data()))->TokenForGame(1))
            << said;
        EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
    }
}

// zirks --send-outbox, as a player runs it: no window, the games that wait go to their
// boards, a refused one is kept aside, and the status says whether any still wait.
TEST(SendOutbox, SendsWhatWaitsAndSaysWhetherAnyStillWaits) {
    const fs::path home = NewFolder();
    const std::string env = "env XDG_DATA_HOME=" + zirks::testing::Quoted(home.string()) +
                            " XDG_CONFIG_HOME=" + zirks::testing::Quoted(home.string()) + " ";
    const std::string command = env + zirks::testing::Quoted(ZIRKS_WINDOW) + " --send-outbox";
    Outbox outbox(home / "zirks" / "outbox", [](const std::string&) {});
    std::string url;
    {
        testing::BoardServer server;
        url = server.Url();
        const auto token = server.TokenFor(server.Join("Eve"));
        const std::string game = testing::PersonGame(token.Clock, token.Level);
        server.Pass(30000);
        outbox.Add(url, token.Text, game, "a good game", 1);
        outbox.Add(url, "7." + std::string(64, 'f'), game, "a game without a token", 2);

        const auto sent = zirks::testing::RunCommand(command);
        EXPECT_EQ(sent.status, 0) << sent.out << sent.err;
        EXPECT_NE(sent.out.find("refused the game of a game without a token"), std::string::npos)
            << sent.out;
        EXPECT_TRUE(outbox.Waiting().empty());
        EXPECT_EQ(outbox.Refused().size(), 1u);
        // zirks --scores tells of it.
        const auto scores =
            zirks::testing::RunCommand(env + zirks::testing::Quoted(ZIRKS_WINDOW) + " --scores");
        EXPECT_NE(scores.out.find("1 game was refused by a score board, kept in "),
                  std::string::npos)
            << scores.out;
    }
    // The board gone: the game waits, and says so.
    outbox.Add(url, "8." + std::string(64, 'f'), "bytes", "a game for later", 3);
    const auto away = zirks::testing::RunCommand(command);
    EXPECT_EQ(away.status, 1) << away.out << away.err;
    EXPECT_NE(away.out.find("cannot be reached"), std::string::npos) << away.out;
    EXPECT_NE(away.out.find("1 game waits in "), std::string::npos) << away.out;
    EXPECT_EQ(outbox.Waiting().size(), 1u);
    fs::remove_all(home);
}

// A game's file in the outbox damaged (here: its board's address lost) holds up neither
// this start nor the next: it is set aside beside itself, said once with its name.
TEST(SendOutbox, ADamagedGameIsSetAsideAndStopsNothing) {
    const fs::path home = NewFolder();
    const std::string env = "env XDG_DATA_HOME=" + zirks::testing::Quoted(home.string()) +
                            " XDG_CONFIG_HOME=" + zirks::testing::Quoted(home.string()) + " ";
    const std::string command = env + zirks::testing::Quoted(ZIRKS_WINDOW) + " --send-outbox";
    const fs::path folder = home / "zirks" / "outbox";
    Outbox outbox(folder, [](const std::string&) {});
    Parcel waiting = outbox.Add("http://127.0.0.1:9", "t1", "bytes", "waiting", 1);
    Parcel sent = outbox.Add("http://127.0.0.1:9", "t2", "bytes", "sent", 2);
    outbox.Sent(sent, 12);
    const auto damage = [](const fs::path& file, const std::string& from, const std::string& to) {
        std::string text = zirks::testing::ReadAll(file.string());
        text.replace(text.find(from), from.size(), to);
        zirks::testing::WriteFile(file.string(), text);
    };
    damage(waiting.File, "\"board\":\"http://127.0.0.1:9\"", "\"board\":\"\"");
    damage(sent.File, "\"board\":\"http://127.0.0.1:9\"", "\"board\":5");

    const auto first = zirks::testing::RunCommand(command);
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    for (const fs::path& file : {waiting.File, sent.File}) {
        EXPECT_NE((first.out + first.err).find(file.string() + " is not a game to send"),
                  std::string::npos)
            << first.out << first.err;
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(fs::exists(file.string() + ".damaged")) << file;
    }
    const auto again = zirks::testing::RunCommand(command);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ((again.out + again.err).find("not a game"), std::string::npos) << again.out;
    fs::remove_all(home);
}

} // namespace
} // namespace zirks::board
