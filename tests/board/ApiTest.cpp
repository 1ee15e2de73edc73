// The board's API on a real zirks-board: names, errors (always JSON, with the listed
// statuses), the limits, the boards' rows and hiding a game or a player.

#include "BoardServer.h"
#include "Games.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zirks::board::testing {
namespace {

const std::vector<std::string> Unlimited = {
    "--address-rate",     "1000000", "--player-rate",     "1000000",
    "--players-per-hour", "1000000", "--tokens-per-hour", "1000000"};

struct NameCase {
    const char* name;
    int status;
};

TEST(BoardApi, NamesAreCheckedAndUniqueIgnoringCase) {
    BoardServer board(Unlimited);
    const std::string unique = std::to_string(std::rand() % 100000);
    const NameCase cases[] = {
        {"", 400},
        {"abcdefghijklmnopq", 400},        // 17 characters
        {"Zoë Ångström", 201},             // letters with accents, composed
        {"Анна-Мария_1", 201},             // another script
        {"\xE5\x90\x8D\xE5\x89\x8D", 201}, // CJK
        {"a\xE2\x80\x8B"
         "b",
         400},                // a zero-width space
        {"tab\there", 400},   // a control character
        {"<b>bold</b>", 400}, // no markup
        {" space", 400},      // a space at the start
        {"two  spaces", 400},
        {"---", 400},      // no letter or digit
        {"\xFF\xFE", 400}, // not UTF-8
    };
    for (const NameCase& c : cases) {
        std::string name = c.name;
        if (c.status == 201)
            name += unique.substr(0, 4);
        const Answer joined = board.Post(
            "/v1/players", nlohmann::json{{"name", name}}.dump(
                               -1, ' ', false, nlohmann::json::error_handler_t::replace));
        EXPECT_EQ(joined.Status, c.status) << c.name << ": " << joined.Body;
        EXPECT_TRUE(joined.Json().is_object()) << joined.Body;
    }
    const std::string name = "Casey" + unique;
    EXPECT_EQ(board.Post("/v1/players", nlohmann::json{{"name", name}}.dump()).Status, 201);
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Answer again = board.Post("/v1/players", nlohmann::json{{"name", upper}}.dump());
    EXPECT_EQ(again.Status, 409) << again.Body;
    // Nor with a letter of another script that looks the same: a Cyrillic С, a Greek Α.
    for (const char* lookalike : {"\u0421asey", "C\u0391sey"}) {
        const Answer alike =
            board.Post("/v1/players", nlohmann::json{{"name", lookalike + unique}}.dump());
        EXPECT_EQ(alike.Status, 409) << alike.Body;
    }
}

struct ErrorCase {
    const char* what;
    const char* method;
    const char* path;
    httplib::Headers headers;
    std::string body;
    const char* type;
    int status;
};

TEST(BoardApi, ErrorsAreJsonWithTheirStatus) {
    BoardServer board(Unlimited);
    const std::string secret = board.Join("errors");
    const auto token = board.TokenFor(secret);
    const ErrorCase cases[] = {
        {"an unknown route", "GET", "/v1/nothing", {}, "", "", 404},
        {"an unknown board", "GET", "/v1/boards/yesterday", {}, "", "", 404},
        {"level 33", "GET", "/v1/boards/level-33", {}, "", "", 404},
        {"a limit of 0", "GET", "/v1/boards/all?limit=0", {}, "", "", 400},
        {"a limit of 101", "GET", "/v1/boards/all?limit=101", {}, "", "", 400},
        {"no such game", "GET", "/v1/games/999999999", {}, "", "", 404},
        {"a game that is no number", "GET", "/v1/games/abc", {}, "", "", 404},
        {"not JSON", "POST", "/v1/players", {}, "{name", "application/json", 400},
        {"no name", "POST", "/v1/players", {}, "{}", "application/json", 400},
        {"a token without a secret", "POST", "/v1/boards/all/tokens", {}, "", "", 401},
        {"a token with a wrong secret",
         "POST",
         "/v1/boards/all/tokens",
         {{"Authorization", "Bearer 1." + std::string(64, '0')}},
         "",
         "",
         401},
        {"a token for level 99",
         "POST",
         "/v1/boards/all/tokens",
         {{"Authorization", "Bearer " + secret}},
         R"({"level": 99})",
         "application/json",
         400},
        {"a game without a token", "POST", "/v1/games", {}, "x", "application/octet-stream", 401},
        {"a game with a made-up token",
         "POST",
         "/v1/games",
         {{"X-Zirks-Token", "1." + std::string(64, 'a')}},
         "x",
         "application/octet-stream",
         401},
        {"a game sent as a form",
         "POST",
         "/v1/games",
         {{"X-Zirks-Token", token.Text}},
         "x",
         "application/x-www-form-urlencoded",
         400},
        {"an empty game",
         "POST",
         "/v1/games",
         {{"X-Zirks-Token", token.Text}},
         "",
         "application/octet-stream",
         400},
        {"a game too large",
         "POST",
         "/v1/games",
         {{"X-Zirks-Token", token.Text}},
         std::string(2 << 20, 'z'),
         "application/octet-stream",
         413},
        {"a recording not counted", "GET", "/v1/games/999999999/recording", {}, "", "", 404},
    };
    for (const ErrorCase& c : cases) {
        const Answer answer = std::string(c.method) == "GET"
                                  ? board.Get(c.path)
                                  : board.Post(c.path, c.body, c.headers, c.type);
        EXPECT_EQ(answer.Status, c.status) << c.what << ": " << answer.Body;
        const auto error = answer.Json();
        EXPECT_TRUE(error.is_object() && error.contains("error") && error["error"].is_string())
            << c.what << ": " << answer.Body;
    }
    const Answer health = board.Get("/healthz");
    EXPECT_EQ(health.Status, 200);
    EXPECT_EQ(health.Json()["ok"], true);
}

TEST(BoardApi, LimitsAnswer429WithRetryAfter) {
    BoardServer board({"--address-rate", "10000", "--player-rate", "10000", "--players-per-hour",
                       "3", "--tokens-per-hour", "2"});
    const std::string secret = board.Join("limited");
    board.Join("second");
    board.Join("third");
    const Answer fourth = board.Post("/v1/players", R"({"name": "fourth"})");
    EXPECT_EQ(fourth.Status, 429) << fourth.Body;
    EXPECT_GE(std::atoi(fourth.RetryAfter.c_str()), 1);

    board.TokenFor(secret);
    board.TokenFor(secret);
    const Answer third =
        board.Post("/v1/boards/all/tokens", "", {{"Authorization", "Bearer " + secret}});
    EXPECT_EQ(third.Status, 429) << third.Body;
    EXPECT_GE(std::atoi(third.RetryAfter.c_str()), 1);
    // An hour later there are tokens again.
    board.Pass(3600001);
    EXPECT_NO_THROW(board.TokenFor(secret));
}

// The limits below are one request a minute from an address, a burst of one: the second
// within the minute is refused, however long the board takes to answer the first.
TEST(BoardApi, AFloodFromOneAddressIsTurnedAway) {
    BoardServer board({"--address-rate", "1"});
    int refused = 0;
    std::string retry;
    for (int i = 0; i < 40; ++i) {
        const Answer answer = board.Get("/v1/boards/all");
        if (answer.Status == 429) {
            ++refused;
            retry = answer.RetryAfter;
            EXPECT_TRUE(answer.Json().contains("error"));
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GE(std::atoi(retry.c_str()), 1);
}

TEST(BoardApi, BehindAProxyEachClientHasALimitOfItsOwn) {
    BoardServer board({"--address-rate", "1", "--behind-proxy", "127.0.0.1"});
    int refusedApart = 0, refusedAlike = 0;
    for (int i = 0; i < 30; ++i) {
        const std::string client = "192.0.2." + std::to_string(i);
        refusedApart +=
            board.Get("/v1/boards/all", {{"X-Forwarded-For", "203.0.113.9, " + client}}).Status ==
            429;
        refusedAlike +=
            board.Get("/v1/boards/all", {{"X-Forwarded-For", "198.51.100.7"}}).Status == 429;
    }
    EXPECT_EQ(refusedApart, 0);
    EXPECT_GT(refusedAlike, 0);
}

// A client that reaches the board past its proxy cannot name itself another address.
TEST(BoardApi, XForwardedForIsBelievedFromTheProxyOnly) {
    BoardServer board({"--address-rate", "1", "--behind-proxy", "192.0.2.254"});
    int refused = 0;
    for (int i = 0; i < 30; ++i)
        refused +=
            board.Get("/v1/boards/all", {{"X-Forwarded-For", "192.0.2." + std::to_string(i)}})
                .Status == 429;
    EXPECT_GT(refused, 0);
}

TEST(BoardApi, SubmitSendsARecordingAndTellsItsVerdict) {
    BoardServer board(Unlimited);
    const auto token = board.TokenFor(board.Join("submitter"));
    const auto folder = NewFolder();
    std::ofstream(folder / "game.zrec", std::ios::binary) << PersonGame(token.Clock, token.Level);
    board.Pass(600000);
    const std::string command = std::string(ZIRKS_BOARD) + " submit " + board.Url() + " '" +
                                (folder / "game.zrec").string() + "' --token " + token.Text +
                                " --wait";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[256];
    while (const std::size_t got = fread(buffer, 1, sizeof buffer, pipe))
        printed.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << printed;
    EXPECT_NE(printed.find(R"("verdict":"counted")"), std::string::npos) << printed;
    std::filesystem::remove_all(folder);
}

TEST(BoardApi, BoardsRankEachPlayersBestAndHideWhatTheOperatorHides) {
    BoardServer board(Unlimited);
    // Three players; the second plays twice. Their games are the same keys at different
    // levels: the higher the level, the more a cleared run scores.
    struct Played {
        std::string secret;
        std::int64_t player;
        std::int64_t game;
    };
    std::vector<Played> played;
    const auto play = [&](const std::string& secret, int level) {
        const auto token = board.TokenFor(secret, "all", nlohmann::json{{"level", level}}.dump());
        const std::string bytes = PersonGame(token.Clock, token.Level);
        board.Pass(600000);
        const Answer sent = board.Send(token.Text, bytes);
        EXPECT_EQ(sent.Status, 202) << sent.Body;
        const auto verdict = board.Verdict(sent.Json()["game"]);
        EXPECT_EQ(verdict["verdict"], "counted") << verdict.dump();
        played.push_back({secret, verdict["player"], verdict["game"]});
        return verdict;
    };
    const std::string a = board.Join("ann"), b = board.Join("ben"), c = board.Join("cid");
    play(a, 1);
    play(b, 5);
    play(b, 2);
    play(c, 3);
    const auto rows = board.Get("/v1/boards/all?limit=100").Json()["rows"];
    // Each player once, best first.
    std::vector<std::int64_t> players;
    for (const auto& row : rows)
        players.push_back(row["player"]);
    for (const Played& p : played)
        EXPECT_EQ(std::count(players.begin(), players.end(), p.player), 1);
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows[i - 1]["score"].get<int>(), rows[i]["score"].get<int>());
    const auto levelFive = board.Get("/v1/boards/level-5").Json()["rows"];
    ASSERT_FALSE(levelFive.empty());
    const auto around =
        board.Get("/v1/boards/all?around=" + std::to_string(played[3].player)).Json()["around"];
    ASSERT_FALSE(around.empty());
    // A counted game's recording is there to watch.
    const Answer recording =
        board.Get("/v1/games/" + std::to_string(played[0].game) + "/recording");
    EXPECT_EQ(recording.Status, 200);
    EXPECT_EQ(recording.Body.substr(0, 8), "ZIRKSREC");

    // The operator hides a game, then a player.
    const auto admin = [&](const std::string& action, const std::string& which) {
        const std::string command = std::string(ZIRKS_BOARD) + " admin " + action + " '" + which +
                                    "' --db '" + board.Database() + "' >/dev/null";
        return std::system(command.c_str());
    };
    EXPECT_EQ(admin("hide-game", std::to_string(played[3].game)), 0);
    EXPECT_EQ(board.Get("/v1/games/" + std::to_string(played[3].game)).Status, 404);
    EXPECT_EQ(board.Get("/v1/games/" + std::to_string(played[3].game) + "/recording").Status, 404);
    const auto name = board.Get("/v1/games/" + std::to_string(played[1].game)).Json()["name"];
    EXPECT_EQ(admin("hide-player", name), 0);
    const auto after = board.Get("/v1/boards/all").Json();
    for (const auto& row : after["rows"]) {
        EXPECT_NE(row["game"], played[3].game);
        EXPECT_NE(row["player"], played[1].player);
    }
    EXPECT_NE(admin("hide-game", "999999999"), 0);
}

} // namespace
} // namespace zirks::board::testing
