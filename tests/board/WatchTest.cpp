// What a board's operator watches, on a real zirks-board: /readyz saying why the board is
// not ready (a queue no verifier takes, a database that takes no writes), the board's own
// figures at /metrics in the text exposition format, and the verdict lines of `serve` and
// `verify` with their time and how long each replay took.

#include "BoardServer.h"
#include "Games.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zirks::board::testing {
namespace {

const std::vector<std::string> Unlimited = {
    "--address-rate", "1000000",           "--player-rate", "1000000",    "--players-per-hour",
    "1000000",        "--tokens-per-hour", "1000000",       "--hold-top", "0"};

std::vector<std::string> With(std::vector<std::string> options,
                              const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

bool OnPostgres(const BoardServer& board) {
    return board.Database().starts_with("postgres");
}

// A game of a new player's, sent: its number.
std::int64_t SendGame(BoardServer& board, const std::string& name, bool damaged = false) {
    const auto token = board.TokenFor(board.Join(name));
    std::string bytes = PersonGame(token.Clock, token.Level);
    if (damaged)
        bytes = FlipLastCheck(bytes);
    board.Pass(600000);
    const Answer sent = board.Send(token.Text, bytes);
    EXPECT_EQ(sent.Status, 202) << sent.Body;
    return sent.Json().value("game", std::int64_t{0});
}

TEST(BoardWatch, ReadyzTellsOfAQueueNoVerifierTakes) {
    BoardServer board(With(Unlimited, {"--workers", "0", "--ready-queue-seconds", "60"}));
    // A shared database may hold other runs' games, queued long ago: only a board of its
    // own starts ready.
    const bool own = !OnPostgres(board);
    if (own) {
        const Answer empty = board.Get("/readyz");
        EXPECT_EQ(empty.Status, 200) << empty.Body;
        EXPECT_EQ(empty.Json().value("ok", false), true) << empty.Body;
    }

    SendGame(board, "waiter");
    if (own) {
        const Answer fresh = board.Get("/readyz");
        EXPECT_EQ(fresh.Status, 200) << fresh.Body;
    }

    board.Pass(120000);
    const Answer stale = board.Get("/readyz");
    EXPECT_EQ(stale.Status, 503) << stale.Body;
    const auto said = stale.Json();
    EXPECT_EQ(said.value("ok", true), false) << stale.Body;
    EXPECT_NE(said.value("why", "").find("no verifier claiming it"), std::string::npos)
        << stale.Body;
    // Liveness is another question: the process answers and reaches its store.
    EXPECT_EQ(board.Get("/healthz").Status, 200);
}

TEST(BoardWatch, ReadyzTellsOfADatabaseThatTakesNoWrites) {
    BoardServer board(Unlimited);
    if (OnPostgres(board))
        GTEST_SKIP() << "a lock on the SQLite file";
    EXPECT_EQ(board.Get("/readyz").Status, 200);

    // Another connection holds the write lock, as a stuck writer of another process would:
    // even root is kept from writing by it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(board.Database().c_str(), &other), SQLITE_OK);
    // The board writes at start (its retention) too: the lock waits for that write to end.
    sqlite3_busy_timeout(other, 60000);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(other);
    const Answer locked = board.Get("/readyz");
    EXPECT_EQ(locked.Status, 503) << locked.Body;
    EXPECT_NE(locked.Json().value("why", "").find("cannot be written"), std::string::npos)
        << locked.Body;
    EXPECT_EQ(board.Get("/healthz").Status, 200);
    // A write waits out the store's busy timeout and is answered 503, and counted.
    const Answer refused = board.Post("/v1/players", R"({"name": "locked out"})");
    EXPECT_EQ(refused.Status, 503) << refused.Body;
    const std::string metrics = board.Get("/metrics").Body;
    EXPECT_NE(metrics.find("\nzirks_board_store_failures_total 1\n"), std::string::npos) << metrics;

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const Answer again = board.Get("/readyz");
    EXPECT_EQ(again.Status, 200) << again.Body;
}

TEST(BoardWatch, ReadyzTellsOfAPostgresqlDatabaseThatTakesNoWrites) {
    const char* shared = std::getenv("ZIRKS_BOARD_TEST_DB");
    const std::string url = shared ? shared : "";
    if (!url.starts_with("postgres"))
        GTEST_SKIP() << "a read-only PostgreSQL session";
    // The board's sessions default to read-only transactions, as on a server made
    // read-only: the board opens (its schema needs no change) but takes no writes.
    const std::string readOnly = url + (url.find('?') == std::string::npos ? "?" : "&") +
                                 "options=-c%20default_transaction_read_only%3Don";
    setenv("ZIRKS_BOARD_TEST_DB", readOnly.c_str(), 1);
    BoardServer board(Unlimited);
    setenv("ZIRKS_BOARD_TEST_DB", url.c_str(), 1);
    const Answer answer = board.Get("/readyz");
    EXPECT_EQ(answer.Status, 503) << answer.Body;
    EXPECT_NE(answer.Json().value("why", "").find("takes no writes"), std::string::npos)
        << answer.Body;
    EXPECT_EQ(board.Get("/healthz").Status, 200);
}

// One scrape, as a scraper reads it: every sample of a family that was given its HELP and
// TYPE first, names and labels as the format has them, values that are numbers.
struct Scrape {
    std::map<std::string, double> Samples; // "name{labels}" → value
    std::map<std::string, std::string> Types;
    std::vector<std::string> Faults;
};

Scrape Parse(const std::string& text) {
    static const std::regex Sample(
        R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[a-zA-Z_][a-zA-Z0-9_]*="[^"\\]*"(,[a-zA-Z_][a-zA-Z0-9_]*="[^"\\]*")*\})? ([^ ]+))");
    static const std::regex Help(R"(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) .+)");
    static const std::regex Type(
        R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped))");
    Scrape scrape;
    std::set<std::string> helped;
    std::istringstream lines(text);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, match, Help)) {
            helped.insert(match[1]);
        } else if (std::regex_match(line, match, Type)) {
            if (!helped.contains(match[1]))
                scrape.Faults.push_back("TYPE before HELP: " + line);
            scrape.Types[match[1]] = match[2];
        } else if (std::regex_match(line, match, Sample)) {
            std::string family = match[1];
            if (!scrape.Types.contains(family))
                for (const char* end : {"_bucket", "_sum", "_count"})
                    if (family.ends_with(end) &&
                        scrape.Types.contains(family.substr(0, family.size() - strlen(end))))
                        family = family.substr(0, family.size() - strlen(end));
            if (!scrape.Types.contains(family))
                scrape.Faults.push_back("no TYPE: " + line);
            std::size_t used = 0;
            const std::string value = match[4];
            try {
                std::stod(value, &used);
            } catch (const std::exception&) {
            }
            if (used != value.size() && value != "+Inf" && value != "NaN")
                scrape.Faults.push_back("not a number: " + line);
            scrape.Samples[std::string(match[1]) + std::string(match[2])] =
                used ? std::stod(value) : 0;
        } else if (!line.empty()) {
            scrape.Faults.push_back("not the format: " + line);
        }
    }
    return scrape;
}

TEST(BoardWatch, MetricsHoldTheBoardsFigures) {
    BoardServer board(Unlimited);
    const std::int64_t counted = SendGame(board, "counted");
    const std::int64_t refused = SendGame(board, "refused", true);
    EXPECT_EQ(board.Verdict(counted).value("verdict", ""), "counted");
    EXPECT_EQ(board.Verdict(refused).value("verdict", ""), "refused");

    const Answer metrics = board.Get("/metrics");
    ASSERT_EQ(metrics.Status, 200);
    const Scrape scrape = Parse(metrics.Body);
    EXPECT_TRUE(scrape.Faults.empty()) << ::testing::PrintToString(scrape.Faults);
    const auto at = [&](const std::string& sample) {
        const auto found = scrape.Samples.find(sample);
        EXPECT_NE(found, scrape.Samples.end()) << sample << " in\n" << metrics.Body;
        return found == scrape.Samples.end() ? -1.0 : found->second;
    };
    const std::map<std::string, std::string> types = {
        {"zirks_board_queued_games", "gauge"},
        {"zirks_board_oldest_unclaimed_seconds", "gauge"},
        {"zirks_board_games", "gauge"},
        {"zirks_board_store_failures_total", "counter"},
        {"zirks_board_verdicts_total", "counter"},
        {"zirks_board_verify_seconds", "histogram"}};
    for (const auto& [name, type] : types)
        EXPECT_EQ(scrape.Types.contains(name) ? scrape.Types.at(name) : "", type) << name;
    // A shared database may hold other runs' games; this process judged these two alone.
    EXPECT_GE(at(R"(zirks_board_games{state="counted"})"), 1);
    EXPECT_GE(at(R"(zirks_board_games{state="refused"})"), 1);
    EXPECT_GE(at(R"(zirks_board_games{state="queued"})"), 0);
    EXPECT_GE(at(R"(zirks_board_games{state="held"})"), 0);
    EXPECT_GE(at("zirks_board_queued_games"), 0);
    EXPECT_GE(at("zirks_board_oldest_unclaimed_seconds"), 0);
    EXPECT_EQ(at("zirks_board_store_failures_total"), 0);
    EXPECT_EQ(at(R"(zirks_board_verdicts_total{verdict="counted"})"), 1);
    EXPECT_EQ(at(R"(zirks_board_verdicts_total{verdict="refused"})"), 1);
    EXPECT_EQ(at("zirks_board_verify_seconds_count"), 2);
    EXPECT_EQ(at(R"(zirks_board_verify_seconds_bucket{le="+Inf"})"), 2);
    EXPECT_GT(at("zirks_board_verify_seconds_sum"), 0);
}

TEST(BoardWatch, MetricsTellOfGamesWaitingUnclaimed) {
    BoardServer board(With(Unlimited, {"--workers", "0"}));
    if (OnPostgres(board))
        GTEST_SKIP() << "a shared database holds other runs' queues";
    SendGame(board, "waiting");
    board.Pass(90000);
    const Scrape scrape = Parse(board.Get("/metrics").Body);
    EXPECT_EQ(scrape.Samples.at("zirks_board_queued_games"), 1);
    EXPECT_EQ(scrape.Samples.at(R"(zirks_board_games{state="queued"})"), 1);
    EXPECT_GE(scrape.Samples.at("zirks_board_oldest_unclaimed_seconds"), 90);
}

const std::regex VerdictLine(
    R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z game (\d+): (counted, score \d+, level \d+|refused: .+) \(replay \d+ ms\))");

// The lines that tell of verdicts, by game.
std::map<std::int64_t, std::string> VerdictLines(const std::string& log) {
    std::map<std::int64_t, std::string> found;
    std::istringstream lines(log);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line))
        if (std::regex_search(line, match, VerdictLine))
            found[std::stoll(match[1])] = line;
    return found;
}

TEST(BoardWatch, ServeLogsEachVerdictWithItsTimeAndDuration) {
    BoardServer board(Unlimited);
    const std::int64_t counted = SendGame(board, "logged");
    const std::int64_t refused = SendGame(board, "logref", true);
    board.Verdict(counted);
    board.Verdict(refused);
    // The line is written as the verdict is stored: it may come a moment after the answer.
    std::map<std::int64_t, std::string> lines;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!lines.contains(counted) || !lines.contains(refused)) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = VerdictLines(board.Log());
    }
    EXPECT_NE(lines[counted].find(": counted, score "), std::string::npos) << board.Log();
    EXPECT_NE(lines[refused].find(": refused: "), std::string::npos) << board.Log();
}

TEST(BoardWatch, VerifyLogsEachVerdictWithItsTimeAndDuration) {
    BoardServer board(With(Unlimited, {"--workers", "0"}));
    const std::int64_t game = SendGame(board, "verified");
    const auto folder = NewFolder();
    const std::string log = (folder / "verify.log").string();
    const pid_t worker = fork();
    ASSERT_GE(worker, 0);
    if (worker == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
            _exit(127);
        execl(ZIRKS_BOARD, ZIRKS_BOARD, "verify", "--db", board.Database().c_str(), nullptr);
        _exit(127);
    }
    std::string said;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!VerdictLines(said).contains(game) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(log);
        said.assign(std::istreambuf_iterator<char>(in), {});
    }
    kill(worker, SIGTERM);
    int status = 0;
    waitpid(worker, &status, 0);
    EXPECT_TRUE(VerdictLines(said).contains(game)) << said;
    EXPECT_EQ(board.Verdict(game).value("verdict", ""), "counted");
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace zirks::board::testing
