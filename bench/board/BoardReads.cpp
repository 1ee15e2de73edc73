// What a read of a board costs at a million counted games against ten: the boards the
// store keeps ranked (all, a level's, a week's, a day's; the top 100 and the rows around a
// player), and, for comparison, ranking every game at the read as the board once did.
// The games are written straight into a new SQLite file (a million verdicts through the
// store would take an hour of syncs), then each board is read through the store.
//
//   Usage: BoardReads [GAMES [READS]]   (default 1000000 games, 200 reads of each)

#include "board/Schema.h"
#include "board/Storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace zirks::board;

constexpr TimeMs Day = 86400000;
// The games are received over 100 days from this one (a Monday).
constexpr long long FirstDay = 20000 - (20000 + 3) % 7;

void Run(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(why + "\n" + sql);
    }
}

// A board of `games` counted games by a tenth as many players (ten at least), so each plays ten at
// most.
fs::path Fill(const fs::path& folder, long long games) {
    const fs::path file = folder / ("board-" + std::to_string(games) + ".sqlite");
    OpenStorage(file.string(), OpenOptions::Creating());
    sqlite3* db = nullptr;
    if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open " + file.string());
    const long long players = std::min(games, std::max(10LL, games / 10));
    const std::string n = std::to_string(games), p = std::to_string(players),
                      spread = std::to_string(100 * Day / games),
                      first = std::to_string(FirstDay * Day);
    Run(db, "BEGIN");
    Run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + p +
                ") INSERT INTO players (id, name, name_key, secret_hash, created) "
                "SELECT i, 'player ' || i, 'player ' || i, CAST('s' AS BLOB), 0 FROM n");
    // Every tenth game a daily one; levels 1 to 20; scores in tens, 0 to 200,000.
    Run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n +
                ") INSERT INTO tokens (id, player, secret_hash, board, clock_ms, level, issued, "
                "game) SELECT i, 1 + i % " +
                p +
                ", CAST('t' AS BLOB), CASE WHEN i % 10 = 0 THEN 'today' ELSE 'all' END, 0, "
                "1 + i % 20, " +
                first + " + i * " + spread + ", i FROM n");
    Run(db, "INSERT INTO games (id, player, token, token_board, start_level, digest, received, "
            "verdict, score, level, length_ms, fingerprint, verified) "
            "SELECT id, player, id, board, level, CAST(id AS BLOB), issued, 'counted', "
            "(id * 2654435761) % 20011 * 10, level + 2, 60000, CAST(id AS BLOB), issued + 1 "
            "FROM tokens");
    Run(db, "INSERT INTO standings (board, player, score, received, game) " +
                schema::StandingsOf("true"));
    Run(db, "COMMIT");
    sqlite3_close(db);
    return file;
}

// The median time of `reads` calls, in microseconds.
double Median(int reads, const std::function<void()>& read) {
    std::vector<double> times;
    for (int i = 0; i < reads; ++i) {
        const auto start = std::chrono::steady_clock::now();
        read();
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Read {
    const char* what;
    std::function<void(Storage&)> call;
};

std::vector<double> Measure(Storage& store, const std::vector<Read>& reads, int count) {
    std::vector<double> times;
    for (const Read& read : reads)
        times.push_back(Median(count, [&] { read.call(store); }));
    return times;
}

BoardFilter Kept(const std::string& key) {
    BoardFilter filter;
    filter.Standing = key;
    return filter;
}

} // namespace

int main(int argc, char** argv) {
    const long long games = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const int count = argc > 2 ? std::atoi(argv[2]) : 200;
    if (games < 10 || count < 1) {
        std::fprintf(stderr, "usage: BoardReads [GAMES (10 or more) [READS]]\n");
        return 2;
    }
    std::string pattern = (fs::temp_directory_path() / "zirks-board-reads-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const fs::path folder = pattern;
    try {
        const std::string week = "week-" + std::to_string(FirstDay + 49);
        const std::string today = "today-" + std::to_string(FirstDay + 50);
        BoardFilter ranked;
        ranked.Level = 5;
        const std::vector<Read> reads = {
            {"all, top 10", [](Storage& s) { s.Best(Kept("all"), 10); }},
            {"level-5, top 10", [](Storage& s) { s.Best(Kept("level-5"), 10); }},
            {"a week, top 10", [&](Storage& s) { s.Best(Kept(week), 10); }},
            {"a day, top 10", [&](Storage& s) { s.Best(Kept(today), 10); }},
            {"all, around a player", [](Storage& s) { s.Around(Kept("all"), 1, 5); }},
            {"level-5, around a player", [](Storage& s) { s.Around(Kept("level-5"), 5, 5); }},
            {"the mark", [](Storage& s) { s.BoardMark(); }},
        };
        const std::vector<Read> old = {
            {"ranked at the read: level-5, top 10", [&](Storage& s) { s.Best(ranked, 10); }},
        };
        const fs::path small = Fill(folder, 10);
        const auto start = std::chrono::steady_clock::now();
        const fs::path large = Fill(folder, games);
        const double filled =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto smallStore = OpenStorage(small.string(), {});
        const auto largeStore = OpenStorage(large.string(), {});
        const auto atTen = Measure(*smallStore, reads, count);
        const auto atMany = Measure(*largeStore, reads, count);
        const auto oldTen = Measure(*smallStore, old, 3);
        const auto oldMany = Measure(*largeStore, old, 3);
        std::printf("BoardReads: %lld games (%lld players) written in %.1f s; median of %d reads\n",
                    games, std::min(games, std::max(10LL, games / 10)), filled, count);
        std::printf("%-40s %12s %14s %8s\n", "read", "10 games", "many games", "ratio");
        for (std::size_t i = 0; i < reads.size(); ++i)
            std::printf("%-40s %10.1f us %12.1f us %8.2f\n", reads[i].what, atTen[i], atMany[i],
                        atMany[i] / atTen[i]);
        std::printf("%-40s %10.1f us %12.1f us %8.2f\n", old[0].what, oldTen[0], oldMany[0],
                    oldMany[0] / oldTen[0]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "BoardReads: %s\n", error.what());
        fs::remove_all(folder);
        return 1;
    }
    fs::remove_all(folder);
    return 0;
}
