// The board's API on a real zirks-board: names, errors (always JSON, with the listed
// statuses), the limits, the boards' rows and hiding a game or a player.

#include "BoardServer.h"
#include "Games.h"
#include "board/Digest.h"
#include "board/Verify.h"
#include "platform/TimeOfDay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include <unistd.h>

namespace zirks::board::testing {
namespace {

// Limits too high for a case to meet, with nothing held for review. The value of --hold-top must
// stay last, because the review case replaces it through options.back(). Names and values
// alternate, so more options are appended in pairs, as the retention case does.
const std::vector<std::string> Unlimited = {
    "--address-rate", "1000000",           "--player-rate", "1000000",    "--players-per-hour",
    "1000000",        "--tokens-per-hour", "1000000",       "--hold-top", "0"};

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
        // Only names meant to pass get the digits: appended to a bad name they could mend it, as
        // "---" would gain a digit. Four digits at most keep the accented name at 12 + 4 = 16
        // characters, one under the 17 that are refused.
        if (c.status == 201)
            name += unique.substr(0, 4);
        // By default dump throws on text that is not UTF-8; with replace the bytes FF FE go out as
        // U+FFFD, so the request can be sent and the refusal is the board's.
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
        // The second of these needs two rules at once: the Greek capital looks like a Latin
        // capital A, and the name already taken has a small a there, so it matches only when both
        // look and case are set aside.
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
    // The rows run in order against one board and share one token, so they count on a refused send
    // not using it up. Two sizes are tried: 2 << 20 is 2,097,152 bytes, and 600 << 10 is 614,400,
    // not far over the 524,288 of 512 KiB; both give 413. Limits of 0 and 101 are refused, while
    // other cases ask with 99 and 100.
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
        {"a game past the longest a person plays (512 KiB)",
         "POST",
         "/v1/games",
         {{"X-Zirks-Token", token.Text}},
         std::string(600 << 10, 'z'),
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
        // The order of these tests matters: error is const, and operator[] on a const object
        // without the key is undefined.
        EXPECT_TRUE(error.is_object() && error.contains("error") && error["error"].is_string())
            << c.what << ": " << answer.Body;
    }
    const Answer health = board.Get("/healthz");
    EXPECT_EQ(health.Status, 200);
    EXPECT_EQ(health.Json()["ok"], true);
}

TEST(BoardApi, LimitsAnswer429WithRetryAfter) {
    // The rates per address and per player are high, so that the hourly counts are what refuses:
    // three players and two tokens.
    BoardServer board({"--address-rate", "10000", "--player-rate", "10000", "--players-per-hour",
                       "3", "--tokens-per-hour", "2"});
    const std::string secret = board.Join("limited");
    board.Join("second");
    board.Join("third");
    const Answer fourth = board.Post("/v1/players", R"({"name": "fourth"})");
    EXPECT_EQ(fourth.Status, 429) << fourth.Body;
    // atoi gives 0 for an empty string, so a missing header fails too.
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
    // Not an exact count: on a slow machine the loop may run past a minute, and then another
    // request is let through.
    EXPECT_GT(refused, 0);
    EXPECT_GE(std::atoi(retry.c_str()), 1);
}

TEST(BoardApi, BehindAProxyEachClientHasALimitOfItsOwn) {
    BoardServer board({"--address-rate", "1", "--behind-proxy", "127.0.0.1"});
    int refusedApart = 0, refusedAlike = 0;
    for (int i = 0; i < 30; ++i) {
        // The first entry is the same in every request and the last one changes. A board that went
        // by the first, which a client can write itself, would refuse nearly all of these; by the
        // last, which the proxy adds, each request has a limit of its own.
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
    // The proxy named here is not the address the test connects from, so the header must be
    // ignored and all 30 requests count against one address.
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
    // The unnamed stream is closed at the end of this statement, so the file is whole before the
    // command opens it.
    std::ofstream(folder / "game.zrec", std::ios::binary) << PersonGame(token.Clock, token.Level);
    // Ten minutes pass on the board's clock, because a game sent faster than it was played is
    // refused, as the retention case below shows.
    board.Pass(600000);
    const std::string command = std::string(ZIRKS_BOARD) + " submit " + board.Url() + " '" +
                                (folder / "game.zrec").string() + "' --token " + token.Text +
                                " --wait";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[256];
    // Read to the end before pclose: fread returns 0 only when there is no more output to come,
    // and pclose then gives the exit status.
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
    // Games in the order played. The checks below pick them by index: 0 is ann at level 1, 1 and 2
    // are ben at 5 and 2, 3 is cid at 3, and later 4 is cid at 4. Another call to play in between
    // would shift them.
    std::vector<Played> played;
    // Plays one game from token to verdict. The recording is made from the token's clock and
    // level, so the token comes first, and the clock moves on before the sending. A 202 only means
    // that the game was taken in; Verdict gives what came of it.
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
    // A board carries its validator: asked again with it, unchanged, it is not sent again;
    // a game counted since changes it.
    const Answer first = board.Get("/v1/boards/all?limit=100");
    EXPECT_FALSE(first.ETag.empty());
    EXPECT_NE(first.CacheControl.find("max-age="), std::string::npos) << first.CacheControl;
    const Answer same = board.Get("/v1/boards/all?limit=100", {{"If-None-Match", first.ETag}});
    EXPECT_EQ(same.Status, 304) << same.Body;
    EXPECT_EQ(same.Body, "");
    // Three players have joined, so limits of 99 and 100 give the same rows, yet the validator has
    // to tell the two requests apart.
    EXPECT_NE(board.Get("/v1/boards/all?limit=99").ETag, first.ETag) << "another read";
    play(c, 4);
    const Answer changed = board.Get("/v1/boards/all?limit=100", {{"If-None-Match", first.ETag}});
    EXPECT_EQ(changed.Status, 200);
    EXPECT_NE(changed.ETag, first.ETag);
    const auto levelFive = board.Get("/v1/boards/level-5").Json()["rows"];
    ASSERT_FALSE(levelFive.empty());
    const auto around =
        board.Get("/v1/boards/all?around=" + std::to_string(played[3].player)).Json()["around"];
    ASSERT_FALSE(around.empty());
    // A counted game's recording is there to watch.
    const Answer recording =
        board.Get("/v1/games/" + std::to_string(played[0].game) + "/recording");
    EXPECT_EQ(recording.Status, 200);
    // A recording starts with this eight-byte mark, so this shows that the answer is the recording
    // itself and not JSON.
    EXPECT_EQ(recording.Body.substr(0, 8), "ZIRKSREC");

    // The operator hides a game, then a player.
    const auto admin = [&](const std::string& action, const std::string& which) {
        const std::string command = std::string(ZIRKS_BOARD) + " admin " + action + " '" + which +
                                    "' --db '" + board.Database() + "' >/dev/null";
        return std::system(command.c_str());
    };
    EXPECT_EQ(admin("hide-game", std::to_string(played[3].game)), 0);
    // The game hidden is cid's at level 3, which the higher-scoring one at level 4 has already
    // replaced in the rows; the validator must change all the same.
    EXPECT_NE(board.Get("/v1/boards/all?limit=100").ETag, changed.ETag) << "hiding changes it";
    EXPECT_EQ(board.Get("/v1/games/" + std::to_string(played[3].game)).Status, 404);
    EXPECT_EQ(board.Get("/v1/games/" + std::to_string(played[3].game) + "/recording").Status, 404);
    // hide-player goes by name, which played does not keep, so it is read back from one of the
    // player's games.
    const auto name = board.Get("/v1/games/" + std::to_string(played[1].game)).Json()["name"];
    EXPECT_EQ(admin("hide-player", name), 0);
    const auto after = board.Get("/v1/boards/all").Json();
    for (const auto& row : after["rows"]) {
        EXPECT_NE(row["game"], played[3].game);
        EXPECT_NE(row["player"], played[1].player);
    }
    EXPECT_NE(admin("hide-game", "999999999"), 0);
}

// A game that would enter a board's best waits for a person: its verdict says it is held,
// no board lists it, and `admin review` lists it, approves it or refuses it.
TEST(BoardApi, AGameThatWouldLeadWaitsForAPersonsReview) {
    std::vector<std::string> options = Unlimited;
    options.back() = "1000"; // --hold-top: every game here is among a board's best
    BoardServer board(options);
    const std::string secret = board.Join("held");
    const auto play = [&] {
        const auto token = board.TokenFor(secret, "all", nlohmann::json{{"level", 3}}.dump());
        const std::string bytes = PersonGame(token.Clock, token.Level);
        board.Pass(600000);
        const Answer sent = board.Send(token.Text, bytes);
        EXPECT_EQ(sent.Status, 202) << sent.Body;
        return board.Verdict(sent.Json()["game"]);
    };
    // Runs one review command and returns its status and all it printed, errors included, since
    // 2>&1 comes after the redirection to the file. The process number in the file's name keeps
    // test programs that run side by side apart.
    const auto admin = [&](const std::string& args) {
        const auto out =
            std::filesystem::temp_directory_path() / ("zirks-review-" + std::to_string(getpid()));
        const std::string command = std::string(ZIRKS_BOARD) + " admin review " + args + " --db '" +
                                    board.Database() + "' >'" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out);
        std::string said((std::istreambuf_iterator<char>(in)), {});
        std::filesystem::remove(out);
        return std::pair{status, said};
    };
    const auto listed = [&](std::int64_t game) {
        const auto rows = board.Get("/v1/boards/all?limit=100").Json();
        for (const auto& row : rows["rows"])
            if (row["game"] == game)
                return true;
        return false;
    };

    const auto first = play();
    ASSERT_EQ(first["verdict"], "counted") << first.dump();
    // Counted and held at once: the game passed its checks, and held only keeps it off the boards.
    EXPECT_EQ(first["held"], "top") << first.dump();
    const std::int64_t game = first["game"];
    EXPECT_FALSE(listed(game));
    const auto [listedStatus, queue] = admin("list");
    EXPECT_EQ(listedStatus, 0) << queue;
    // The comma ends the number, so that game 1 is not found in game 12.
    EXPECT_NE(queue.find("\"game\":" + std::to_string(game) + ","), std::string::npos) << queue;
    EXPECT_NE(queue.find("\"held\":\"top\""), std::string::npos) << queue;

    const auto approved = admin("approve " + std::to_string(game));
    EXPECT_EQ(approved.first, 0) << approved.second;
    EXPECT_TRUE(listed(game)) << approved.second;
    EXPECT_EQ(board.Verdict(game)["held"], nullptr);
    EXPECT_NE(admin("approve " + std::to_string(game)).first, 0) << "held no more";

    const auto second = play();
    const std::int64_t other = second["game"];
    // Without a reason the command must fail and leave the game held, or the refusal on the next
    // line would have nothing to act on.
    EXPECT_NE(admin("refuse " + std::to_string(other)).first, 0) << "a refusal says why";
    EXPECT_EQ(admin("refuse " + std::to_string(other) + " --reason 'not a person'").first, 0);
    const auto refused = board.Verdict(other);
    EXPECT_EQ(refused["verdict"], "refused");
    EXPECT_EQ(refused["reason"], "not a person");
    EXPECT_FALSE(listed(other));
    EXPECT_NE(admin("frobnicate").first, 0);
}

// A token takes a game for six hours; a newer token of its board gives it up; the daily
// board gives a player one token a day.
TEST(BoardApi, TokensRunOutAreGivenUpForNewerOnesAndTheDailyIsOneADay) {
    BoardServer board(Unlimited);
    const std::string secret = board.Join("tokens");
    // wait is in milliseconds on the board's clock; newer says whether a second token is taken
    // before the sending; said is a piece of the answer.
    struct Case {
        const char* what;
        std::int64_t wait;
        bool newer;
        int status;
        const char* said;
    };
    // The waits are one hour, 21,660,000 ms (six hours and a minute) and one minute. The last row
    // stays far inside the six hours, so that its 409 can come only from the newer token.
    for (const Case& c :
         {Case{"sent within the hour", 3600000, false, 202, ""},
          Case{"sent six hours and a minute later", 6 * 3600000 + 60000, false, 409, "ran out"},
          Case{"a newer token taken", 60000, true, 409, "given up"}}) {
        const auto token = board.TokenFor(secret, "all");
        const std::string bytes = PersonGame(token.Clock, token.Level);
        if (c.newer)
            board.TokenFor(secret, "all");
        board.Pass(c.wait);
        const Answer sent = board.Send(token.Text, bytes);
        EXPECT_EQ(sent.Status, c.status) << c.what << ": " << sent.Body;
        EXPECT_NE(sent.Body.find(c.said), std::string::npos) << c.what << ": " << sent.Body;
    }

    // The clock moves to 01:00 UTC the next day, so that two tokens are of one day.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // now % 86400000 is the time since midnight UTC. At 22:00 that is 79,200,000, so the step is
    // 7,200,000 to midnight and 3,600,000 more, 10,800,000 ms in all. Without it a run just before
    // midnight could take its two tokens on different days.
    board.Pass(86400000 - (now % 86400000) + 3600000);
    const auto daily = board.TokenFor(secret, "today");
    const Answer again =
        board.Post("/v1/boards/today/tokens", "", {{"Authorization", "Bearer " + secret}});
    EXPECT_EQ(again.Status, 409) << again.Body;
    EXPECT_NE(again.Body.find("daily"), std::string::npos) << again.Body;
    const auto other = board.TokenFor(board.Join("tokens"), "today");
    EXPECT_EQ(other.Clock, daily.Clock) << "one opening a day for every player";
    // Drawn from the board's secret, not from what anyone can work out days before.
    const std::int64_t day = (now + 86400000) / 86400000;
    // Works out an opening from public text alone, as an outsider could: the first four bytes of
    // the hash as a number, reduced to a hundredth of a second within the day, then times ten for
    // milliseconds. A remainder of 4,250,000 would be 42,500,000 ms, or 11:48:20. The clock the
    // board gave must differ from it.
    const std::string known = Sha256Of("zirks daily opening " + std::to_string(day));
    std::uint32_t value = 0;
    std::memcpy(&value, known.data(), sizeof value);
    EXPECT_NE(daily.Clock,
              ClockText(static_cast<std::int64_t>(value % platform::HundredthsPerDay) * 10));
    board.Pass(86400000);
    EXPECT_EQ(board.TokenFor(secret, "today").Text.empty(), false) << "the next day, another";
}

// A refused game's bytes go after the days they are kept, its verdict stays; retention runs
// in serve by itself, and `admin retention` runs it now. New bytes are capped a day.
TEST(BoardApi, RefusedBytesGoAfterTheirDaysAndEachDaysBytesAreCapped) {
    std::vector<std::string> options = Unlimited;
    options.insert(options.end(), {"--player-bytes-a-day", "40000"});
    BoardServer board(options);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Retention runs by itself after the start, so its line may not be in the log yet; the loop
    // polls for it for at most a minute, and the check below then decides.
    while (board.Log().find("zirks-board: retention: dropped the bytes of ") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(board.Log().find("zirks-board: retention: "), std::string::npos)
        << "serve runs retention at start: " << board.Log();

    const std::string secret = board.Join("bytes");
    const auto token = board.TokenFor(secret, "all");
    // Sent at once, faster than it was played: refused, on the board's clock as it is now.
    const Answer sent = board.Send(token.Text, PersonGame(token.Clock, token.Level));
    ASSERT_EQ(sent.Status, 202) << sent.Body;
    const std::int64_t game = sent.Json()["game"];
    const auto verdict = board.Verdict(game);
    ASSERT_EQ(verdict["verdict"], "refused") << verdict.dump();

    // Zero days to keep makes the game just refused due at once.
    const std::string command = std::string(ZIRKS_BOARD) + " admin retention --db '" +
                                board.Database() + "' --keep-refused-days 0";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string printed;
    char buffer[256];
    while (const std::size_t got = fread(buffer, 1, sizeof buffer, pipe))
        printed.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << printed;
    EXPECT_NE(printed.find("zirks-board: retention: dropped the bytes of "), std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("dropped the bytes of 0 "), std::string::npos) << printed;
    const auto kept = board.Verdict(game);
    EXPECT_EQ(kept["verdict"], "refused") << "the verdict stays";
    EXPECT_EQ(kept["reason"], verdict["reason"]);

    // 40,000 bytes a day for a player: games go in until the next would pass it.
    int stored = 0;
    Answer last;
    for (int i = 0; i < 40 && last.Status != 429; ++i) {
        const auto next = board.TokenFor(secret, "all");
        // The bodies are no recordings, but that does not stop the 202, and the number at the end
        // makes each one different. At 4,001 bytes each, nine make 36,009 and a tenth would pass
        // 40,000; the lower bound of 8 below leaves room for the game sent earlier.
        last = board.Send(next.Text, std::string(4000, 'z') + std::to_string(i));
        stored += last.Status == 202;
    }
    EXPECT_EQ(last.Status, 429) << last.Body;
    EXPECT_NE(last.Body.find("most bytes"), std::string::npos) << last.Body;
    EXPECT_FALSE(last.RetryAfter.empty());
    EXPECT_GE(stored, 8);
    EXPECT_LE(stored * 4000, 40000);
}

// The moderators' commands: they find players and games, ban addresses, hide, rename, free a
// name, revoke a secret and delete a game, and every change is in the audit trail with who
// did it and why.
TEST(BoardApi, ModeratorsFindChangeAndAccountForEverything) {
    BoardServer board(Unlimited);
    const auto admin = [&](const std::string& args) {
        const auto out =
            std::filesystem::temp_directory_path() / ("zirks-moderate-" + std::to_string(getpid()));
        // The name given to --by goes with every command, so that the audit trail can be searched
        // for it at the end.
        const std::string command = std::string(ZIRKS_BOARD) + " admin " + args + " --db '" +
                                    board.Database() + "' --by 'Mo Derator' >'" + out.string() +
                                    "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out);
        std::string said((std::istreambuf_iterator<char>(in)), {});
        std::filesystem::remove(out);
        return std::pair{status, said};
    };
    const auto bearer = [](const std::string& secret) {
        return httplib::Headers{{"Authorization", "Bearer " + secret}};
    };
    // Asks for a token and returns the status: 201 when granted, 401 for a secret that is not
    // valid, 403 for a banned address or a hidden player. A 201 also gives up an unused token the
    // player had for this board, so calls to it cannot be moved about freely.
    const auto tokenStatus = [&](const std::string& secret) {
        return board.Post("/v1/boards/all/tokens", "", bearer(secret)).Status;
    };
    const std::string secret = board.Join("mod");
    const auto token = board.TokenFor(secret, "all");
    const std::string bytes = PersonGame(token.Clock, token.Level);
    board.Pass(600000);
    const Answer sent = board.Send(token.Text, bytes);
    ASSERT_EQ(sent.Status, 202) << sent.Body;
    const std::int64_t game = sent.Json()["game"];
    const auto verdict = board.Verdict(game);
    ASSERT_EQ(verdict["verdict"], "counted") << verdict.dump();
    const std::string name = verdict["name"];

    const auto [foundStatus, found] = admin("players '" + name + "'");
    EXPECT_EQ(foundStatus, 0) << found;
    EXPECT_NE(found.find("\"name\":\"" + name + "\""), std::string::npos) << found;
    const auto games = admin("games '" + name + "' --state counted --address 127.0.0.1");
    EXPECT_NE(games.second.find("\"game\":" + std::to_string(game) + ","), std::string::npos)
        << games.second;
    EXPECT_EQ(admin("games --state held '" + name + "'").second, "");

    // A ban takes hold within seconds of the board's clock; lifted, the address plays again.
    EXPECT_EQ(admin("ban 127.0.0.0/8 --reason 'a flood'").first, 0);
    EXPECT_NE(admin("ban 300.1.2.3").first, 0) << "not an address";
    // The ban is written by another process; the board's clock must move on before the server goes
    // by it, and eleven seconds are enough.
    board.Pass(11000);
    EXPECT_EQ(tokenStatus(secret), 403);
    EXPECT_EQ(admin("unban 127.0.0.0/8").first, 0);
    board.Pass(11000);
    EXPECT_EQ(tokenStatus(secret), 201);

    // A hidden player gets no tokens and sends no games, even with one taken before.
    const auto before = board.TokenFor(secret, "all");
    EXPECT_EQ(admin("hide-player '" + name + "' --reason 'cheating'").first, 0);
    EXPECT_EQ(tokenStatus(secret), 403);
    EXPECT_EQ(board.Send(before.Text, PersonGame(before.Clock, before.Level)).Status, 403);
    EXPECT_EQ(admin("show-player '" + name + "'").first, 0);

    // Renamed, the player's games say the new name; a name freed is anyone's.
    const std::string renamed = "Renamed" + std::to_string(getpid() % 10000);
    EXPECT_EQ(admin("rename '" + name + "' " + renamed).first, 0);
    EXPECT_EQ(board.Verdict(game)["name"], renamed);
    EXPECT_EQ(admin("free-name " + renamed).first, 0);
    // A name still taken would give 409, so 201 shows that it was freed.
    EXPECT_EQ(board.Post("/v1/players", nlohmann::json{{"name", renamed}}.dump()).Status, 201);

    // Revoked, the old secret opens nothing; the new one, printed once, does.
    const std::string freed = board.Verdict(game)["name"];
    const auto [revokedStatus, revoked] = admin("revoke '" + freed + "'");
    EXPECT_EQ(revokedStatus, 0) << revoked;
    EXPECT_EQ(tokenStatus(secret), 401);
    const auto at = revoked.find("the new secret is ");
    ASSERT_NE(at, std::string::npos) << revoked;
    // The words searched for are 18 characters long, so the secret starts at at + 18 and runs to
    // the end of the line: with at 10 and the newline at 94 it is 94 - 10 - 18 = 66 characters.
    const std::string fresh = revoked.substr(at + 18, revoked.find('\n', at) - at - 18);
    EXPECT_EQ(tokenStatus(fresh), 201) << fresh;

    EXPECT_EQ(admin("delete-game " + std::to_string(game) + " --reason 'a test'").first, 0);
    // The player was shown again above, so the 404 comes from the deletion and not from the
    // hiding.
    EXPECT_EQ(board.Get("/v1/games/" + std::to_string(game)).Status, 404);
    EXPECT_NE(admin("delete-game " + std::to_string(game)).first, 0) << "gone already";

    const auto [auditStatus, audit] = admin("audit");
    EXPECT_EQ(auditStatus, 0);
    // Looks for the actions, one reason and the moderator's name anywhere in the trail; their
    // order is not checked.
    for (const char* action :
         {"\"action\":\"ban\"", "\"action\":\"unban\"", "\"action\":\"hide-player\"",
          "\"action\":\"rename\"", "\"action\":\"free-name\"", "\"action\":\"revoke\"",
          "\"action\":\"delete-game\"", "\"why\":\"cheating\"", "\"who\":\"Mo Derator\""})
        EXPECT_NE(audit.find(action), std::string::npos) << action << "\n" << audit;
}

} // namespace
} // namespace zirks::board::testing
