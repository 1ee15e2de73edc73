// What a read of a board costs at a million counted games against ten: the boards the
// store keeps ranked (all, a level's, a week's, a day's; the top 100 and the rows around a
// player), and, for comparison, ranking every game at the read as the board once did.
// The games are written straight into a new SQLite file (a million verdicts through the
// store would take an hour of syncs), then each board is read through the store.
//
// With --http, the same million games are read over HTTP instead: a real `zirks-board
// serve` on the filled board (SQLite, or the PostgreSQL database ZIRKS_BOARD_TEST_DB
// names, filled by one INSERT … SELECT from generate_series through psql), read by
// CONNECTIONS keep-alive clients in turn from all, level-5, a week, a day and all around a
// player, for SECONDS; it prints p50, p99, p99.9 and the reads a second.
//
//   Usage: BoardReads [GAMES [READS]]   (default 1000000 games, 200 reads of each)
//          BoardReads --http ZIRKS-BOARD [GAMES [SECONDS [CONNECTIONS [THREADS]]]]
//                     (default 1000000 games, 10 s, 16 connections, 64 route threads)

#include "board/Schema.h"
#include "board/Storage.h"

#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Both modes build a synthetic board in bulk, then time reads of it, and main picks between them
// by its first argument. Without --http, Fill makes a ten-game and a large SQLite file, and
// Measure runs one list of reads against each through Median, so the printed ratio shows how a
// read grows with the games. With --http, Http fills one database, starts the server as a child
// process, learns its address from the first line it prints, and lets several threads read until a
// common deadline. Fill and FillPostgres must keep writing the same rows, and the keys and players
// that are read depend on the formulas in their SQL. Everything local goes in a temporary folder,
// removed at the end.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zirks::board;

// In milliseconds. FirstDay counts days since 1970-01-01, a Thursday, so (d + 3) % 7 is 0 on
// Mondays: 20003 % 7 is 4, which makes FirstDay 19996. Times in the database are FirstDay * Day
// plus an offset.
constexpr TimeMs Day = 86400000;
// The games are received over 100 days from this one (a Monday).
constexpr long long FirstDay = 20000 - (20000 + 3) % 7;

// Runs one statement or several. The message belongs to SQLite, so it is copied before it is
// freed; the SQL is added to the exception because the statements here are pieced together from
// numbers.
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
    // The number of games is part of the name, so the small and the large board can lie in the
    // same folder.
    const fs::path file = folder / ("board-" + std::to_string(games) + ".sqlite");
    // Opened only so that the store makes its schema; the result is dropped, and the rows are
    // written through a plain SQLite connection of their own.
    OpenStorage(file.string(), OpenOptions::Creating());
    sqlite3* db = nullptr;
    if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open " + file.string());
    // A million games give 100,000 players, 50 games give 10. Game i belongs to player 1 + i %
    // players, so player ids run from 1 to this number without a gap.
    const long long players = std::min(games, std::max(10LL, games / 10));
    // The games are spread evenly: a million lie 100 * 86400000 / 1000000 = 8640 ms apart, 10,000
    // to a day, while ten games lie ten days apart.
    const std::string n = std::to_string(games), p = std::to_string(players),
                      spread = std::to_string(100 * Day / games),
                      first = std::to_string(FirstDay * Day);
    // One transaction for all the rows, so that SQLite syncs at the commit and not after each
    // statement.
    Run(db, "BEGIN");
    // The recursive query counts from 1 to the number of players; it stands in for
    // generate_series, which FillPostgres uses.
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
    // Each token becomes one game with the same id, so this has to come after the tokens, whose
    // game column already names that id. The multiplication scatters the scores over the ids: id 1
    // gives 2654435761 % 20011 = 16633, a score of 166330, and id 2 gives 132550. The scores
    // repeat every 20,011 ids, so a large board has many ties.
    Run(db, "INSERT INTO games (id, player, token, token_board, start_level, digest, received, "
            "verdict, score, level, length_ms, fingerprint, verified) "
            "SELECT id, player, id, board, level, CAST(id AS BLOB), issued, 'counted', "
            "(id * 2654435761) % 20011 * 10, level + 2, 60000, CAST(id AS BLOB), issued + 1 "
            "FROM tokens");
    // Comes last because the standings are worked out from the games. The SELECT is the schema's
    // own, so this benchmark keeps no second copy of the ranking rules.
    Run(db, "INSERT INTO standings (board, player, score, received, game) " +
                schema::StandingsOf("true"));
    Run(db, "COMMIT");
    sqlite3_close(db);
    return file;
}

// The median time of `reads` calls, in microseconds.
double Median(int reads, const std::function<void()>& read) {
    // The reads must be at least one, or there is no middle element to return; main checks this
    // for its count.
    std::vector<double> times;
    for (int i = 0; i < reads; ++i) {
        const auto start = std::chrono::steady_clock::now();
        read();
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    // For an even number this takes the upper of the two middle times: index 100 of 200 reads,
    // index 1 of 3. A few slow reads, such as the first ones on a cold cache, hardly move it.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A labelled read that gets its store as an argument, so that the same list can be run on the
// small and on the large board.
struct Read {
    const char* what;
    std::function<void(Storage&)> call;
};

// The medians come back in the order of the reads; main pairs them with the labels by index.
std::vector<double> Measure(Storage& store, const std::vector<Read>& reads, int count) {
    std::vector<double> times;
    for (const Read& read : reads)
        times.push_back(Median(count, [&] { read.call(store); }));
    return times;
}

// Picks a ranked board by its key, such as "all", "level-5" or "week-20045". The filter main calls
// ranked sets Level and leaves Standing alone, which is how it asks for the other way of reading.
BoardFilter Kept(const std::string& key) {
    BoardFilter filter;
    filter.Standing = key;
    return filter;
}

// The same board in the PostgreSQL database at `url` (made empty by the caller): the store
// makes the schema, psql fills it in one transaction.
void FillPostgres(const std::string& url, long long games) {
    OpenStorage(url, OpenOptions::Creating());
    const long long players = std::min(games, std::max(10LL, games / 10));
    // The same numbers as in Fill, so that both databases hold the same players, times and scores.
    const std::string n = std::to_string(games), p = std::to_string(players),
                      spread = std::to_string(100 * Day / games),
                      first = std::to_string(FirstDay * Day);
    // The ids are given explicitly, which identity columns made GENERATED ALWAYS accept only with
    // OVERRIDING SYSTEM VALUE. Explicit ids don't move the sequences, so setval sets each to its
    // last id; otherwise the next ordinary insert would be handed an id already taken. The series
    // are bigint because i * 8640 no longer fits 32 bits from i = 248552 on. ANALYZE comes after
    // the commit and gives the planner statistics for the newly filled tables.
    const std::string sql =
        "BEGIN;"
        "INSERT INTO players (id, name, name_key, secret_hash, created) OVERRIDING SYSTEM VALUE "
        "SELECT i, 'player ' || i, 'player ' || i, 's'::bytea, 0 FROM generate_series(1::bigint, " +
        p +
        ") i;"
        "INSERT INTO tokens (id, player, secret_hash, board, clock_ms, level, issued, game) "
        "OVERRIDING SYSTEM VALUE SELECT i, 1 + i % " +
        p + ", 't'::bytea, CASE WHEN i % 10 = 0 THEN 'today' ELSE 'all' END, 0, 1 + i % 20, " +
        first + " + i * " + spread + ", i FROM generate_series(1::bigint, " + n +
        ") i;"
        "INSERT INTO games (id, player, token, token_board, start_level, digest, received, "
        "verdict, score, level, length_ms, fingerprint, verified) OVERRIDING SYSTEM VALUE "
        "SELECT id, player, id, board, level, int8send(id), issued, 'counted', "
        "(id * 2654435761) % 20011 * 10, level + 2, 60000, int8send(id), issued + 1 FROM tokens;"
        "SELECT setval(pg_get_serial_sequence('players', 'id'), " +
        p +
        ");"
        "SELECT setval(pg_get_serial_sequence('tokens', 'id'), " +
        n +
        ");"
        "SELECT setval(pg_get_serial_sequence('games', 'id'), " +
        n +
        ");"
        "INSERT INTO standings (board, player, score, received, game) " +
        schema::StandingsOf("true") + ";COMMIT;ANALYZE;";
    // The process id in the name keeps two runs at the same time from writing the same script.
    const fs::path script =
        fs::temp_directory_path() / ("zirks-board-reads-" + std::to_string(getpid()) + ".sql");
    {
        std::FILE* out = std::fopen(script.c_str(), "w");
        if (!out)
            throw std::runtime_error("cannot write " + script.string());
        std::fputs(sql.c_str(), out);
        // Closing flushes the script to the file before psql is started to read it.
        std::fclose(out);
    }
    const std::string psql = std::getenv("ZIRKS_PSQL") ? std::getenv("ZIRKS_PSQL") : "psql";
    // -X skips the user's psqlrc, which could change how the script runs. ON_ERROR_STOP makes psql
    // stop at the first failing statement with a nonzero status; without it a half-failed script
    // would still count as a success. Only standard output is thrown away, so psql's errors still
    // show.
    const std::string command =
        psql + " -X -q -v ON_ERROR_STOP=1 -d '" + url + "' -f '" + script.string() + "' >/dev/null";
    const int status = std::system(command.c_str());
    // Before the status is looked at, so that the script goes away after a failure too.
    fs::remove(script);
    if (status != 0)
        throw std::runtime_error("psql could not fill " + url);
}

// Takes times already sorted in ascending order, and at least one, since size() - 1 would wrap on
// an empty vector. The index is p times the size, rounded down: 0.5 of 1000 times is index 500,
// 0.999 of 100 is index 99. The min keeps a p of 1 within the vector.
double Percentile(std::vector<double>& sorted, double p) {
    return sorted[std::min(sorted.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
}

// Returns 2 for bad arguments, 1 when the setup or any timed read failed, and 0 otherwise.
int Http(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: BoardReads --http ZIRKS-BOARD [GAMES [SECONDS [CONNECTIONS "
                             "[THREADS]]]]\n");
        return 2;
    }
    const std::string board = argv[2];
    const long long games = argc > 3 ? std::atoll(argv[3]) : 1000000;
    const double seconds = argc > 4 ? std::atof(argv[4]) : 10;
    const int connections = argc > 5 ? std::atoi(argv[5]) : 16;
    const std::string threads = argc > 6 ? argv[6] : "64";
    if (games < 10 || seconds <= 0 || seconds > 600 || connections < 1 || connections > 1000) {
        std::fprintf(stderr, "BoardReads --http: GAMES 10 or more, SECONDS up to 600, "
                             "CONNECTIONS 1 to 1000\n");
        return 2;
    }
    // mkdtemp writes the name it chose over the X's, so it needs a buffer of its own that can be
    // changed.
    std::string pattern = (fs::temp_directory_path() / "zirks-board-reads-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const fs::path folder = pattern;
    const char* shared = std::getenv("ZIRKS_BOARD_TEST_DB");
    // Stays 0 until a server is started, which tells the cleanup below whether there is a child to
    // end.
    pid_t pid = 0;
    // Failure until the run gets to its end, so an exception caught below needs no status of its
    // own.
    int status = 1;
    try {
        const auto start = std::chrono::steady_clock::now();
        std::string db;
        if (shared && *shared) {
            db = shared;
            FillPostgres(db, games);
        } else {
            db = Fill(folder, games).string();
        }
        const double filled =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The clock at the day the reads ask for, so that its week and day are this week
        // and today; rate limits out of the way (every reader is on 127.0.0.1).
        const long long now = (FirstDay + 50) * Day + Day / 2;
        // The file holds the milliseconds from the real time to the wanted one, noon on day
        // FirstDay + 50. Noon leaves twelve hours before the day changes, far more than the 600
        // seconds a run may last.
        std::FILE* offset = std::fopen((folder / "offset").c_str(), "w");
        if (!offset)
            throw std::runtime_error("cannot write the clock's offset");
        std::fprintf(offset, "%lld\n",
                     now - std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
        std::fclose(offset);
        // Port 0 lets the system choose a free port, which is why the address has to be read back
        // from the server's output.
        std::vector<std::string> args = {board,
                                         "serve",
                                         "--listen",
                                         "127.0.0.1:0",
                                         "--db",
                                         db,
                                         "--clock-offset-file",
                                         (folder / "offset").string(),
                                         "--threads",
                                         threads,
                                         "--address-rate",
                                         "1e9",
                                         "--connections-per-address",
                                         "100000",
                                         "--access-log",
                                         "off"};
        // These pointers lead into the strings of args, so args must not change or go away before
        // the spawn. The list has to end with a null pointer.
        std::vector<char*> argvs;
        for (std::string& arg : args)
            argvs.push_back(arg.data());
        argvs.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The server's standard output becomes the write end of the pipe; its standard error stays
        // the same as ours.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // posix_spawn takes a path and does not search PATH, unlike posix_spawnp. It returns an
        // error number, not -1, hence the test against 0.
        if (posix_spawn(&pid, board.c_str(), &actions, nullptr, argvs.data(), environ) != 0)
            throw std::runtime_error("cannot start " + board);
        // With our copy of the write end closed, the loop below sees the end of the pipe if the
        // server exits without printing a line; otherwise it would wait for ever.
        close(out[1]);
        std::string line;
        char c = 0;
        // One byte at a time, so that nothing after the first line is taken from the pipe.
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        const auto at = line.find("http://");
        if (at == std::string::npos)
            throw std::runtime_error("zirks-board did not start: " + line);
        const std::string url = line.substr(at, line.find('/', at + 7) - at);
        const std::string week = "week-" + std::to_string(FirstDay + 49);
        // The week and today paths carry no day of their own, so what they show depends on the
        // server's clock and thus on the offset file.
        const std::vector<std::string> paths = {
            "/v1/boards/all?limit=10", "/v1/boards/level-5?limit=10", "/v1/boards/week?limit=10",
            "/v1/boards/today?limit=10", "/v1/boards/all?limit=10&around=1"};
        // Each path once, to see that it answers rows before the clock starts.
        {
            httplib::Client check(url);
            for (const std::string& path : paths) {
                auto answer = check.Get(path.c_str());
                // A status of 200 is not enough: a board without rows could answer that too, and
                // reading it would measure nothing.
                if (!answer || answer->status != 200 ||
                    answer->body.find("\"rank\"") == std::string::npos)
                    throw std::runtime_error(
                        path + " answered " +
                        (answer ? std::to_string(answer->status) + " " + answer->body.substr(0, 200)
                                : std::string("nothing")));
            }
        }
        // One vector for each connection, made before the threads start, so each reader appends to
        // its own without a lock. They are merged only after every thread has been joined.
        std::vector<std::vector<double>> times(static_cast<std::size_t>(connections));
        std::atomic<int> failed = 0;
        const auto begun = std::chrono::steady_clock::now();
        // The deadline is common to all readers and checked before each request, so a request
        // begun in time is still finished. The run can therefore last a little longer than asked,
        // and the rate is worked out from the time it really took.
        const auto until = begun + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::duration<double>(seconds));
        std::vector<std::thread> readers;
        for (int i = 0; i < connections; ++i)
            readers.emplace_back([&, i] {
                httplib::Client client(url);
                client.set_keep_alive(true);
                // Turns off Nagle's algorithm, so that small requests are not held back and the
                // delay counted as the server's.
                client.set_tcp_nodelay(true);
                // Each connection starts at a different place in the list, so that they don't all
                // ask for the same board at once: connection 3 begins with today, then goes on to
                // around=1 and all.
                for (std::size_t n = static_cast<std::size_t>(i);
                     std::chrono::steady_clock::now() < until; ++n) {
                    const auto before = std::chrono::steady_clock::now();
                    auto answer = client.Get(paths[n % paths.size()].c_str());
                    // Taken before the answer is checked, so failed reads count in the percentiles
                    // and in the rate as well.
                    times[static_cast<std::size_t>(i)].push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                  before)
                            .count());
                    if (!answer || answer->status != 200)
                        ++failed;
                }
            });
        for (std::thread& reader : readers)
            reader.join();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        std::vector<double> all;
        for (const auto& some : times)
            all.insert(all.end(), some.begin(), some.end());
        // Percentile and the printed maximum, all.back(), both rely on this order.
        std::sort(all.begin(), all.end());
        std::printf("BoardReads --http: %lld games in %s, filled in %.1f s; %zu reads over %d "
                    "keep-alive connections in %.1f s (%d failed), %s route threads: %.0f reads "
                    "a second; p50 %.2f ms, p99 %.2f ms, p99.9 %.2f ms, max %.2f ms\n",
                    games, shared && *shared ? "PostgreSQL" : "SQLite", filled, all.size(),
                    connections, took, failed.load(), threads.c_str(),
                    static_cast<double>(all.size()) / took, Percentile(all, 0.5),
                    Percentile(all, 0.99), Percentile(all, 0.999), all.back());
        status = failed.load() == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "BoardReads --http: %s\n", error.what());
    }
    // Reached after a failure too. The server is ended and waited for before the folder is
    // removed, because its SQLite file and offset file lie there.
    if (pid > 0) {
        kill(pid, SIGTERM);
        int ended = 0;
        waitpid(pid, &ended, 0);
    }
    // A PostgreSQL database is not in this folder and stays filled after the run.
    fs::remove_all(folder);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--http")
        return Http(argc, argv);
    const long long games = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const int count = argc > 2 ? std::atoi(argv[2]) : 200;
    // Ten is the size of the small board, so a smaller one would leave nothing to compare; Median
    // needs at least one read.
    if (games < 10 || count < 1) {
        std::fprintf(stderr, "usage: BoardReads [GAMES (10 or more) [READS]]\n");
        return 2;
    }
    std::string pattern = (fs::temp_directory_path() / "zirks-board-reads-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const fs::path folder = pattern;
    try {
        // A week's key carries the number of its Monday: 49 is seven whole weeks after FirstDay,
        // giving week-20045. The day read is the Tuesday after it, today-20046, within that week.
        const std::string week = "week-" + std::to_string(FirstDay + 49);
        const std::string today = "today-" + std::to_string(FirstDay + 50);
        BoardFilter ranked;
        ranked.Level = 5;
        // The player asked for must have games on the board being read. Player 5 has the games
        // with i % players = 4, and at ten or a million games these all start at level 1 + 4 = 5,
        // so it fits level-5. A change to the level or player formula in Fill has to be followed
        // here.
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
        // The small board is filled before the clock starts, so the printed time is the large
        // one's alone.
        const auto start = std::chrono::steady_clock::now();
        const fs::path large = Fill(folder, games);
        const double filled =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto smallStore = OpenStorage(small.string(), {});
        const auto largeStore = OpenStorage(large.string(), {});
        const auto atTen = Measure(*smallStore, reads, count);
        const auto atMany = Measure(*largeStore, reads, count);
        // Three reads are enough here, as each ranks the games anew and takes far longer on a
        // large board.
        const auto oldTen = Measure(*smallStore, old, 3);
        const auto oldMany = Measure(*largeStore, old, 3);
        std::printf("BoardReads: %lld games (%lld players) written in %.1f s; median of %d reads\n",
                    games, std::min(games, std::max(10LL, games / 10)), filled, count);
        std::printf("%-40s %12s %14s %8s\n", "read", "10 games", "many games", "ratio");
        // The index joins each label with its two medians; the ratio is the large board's time
        // over the small one's, so a value near 1 means the read does not grow with the games.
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
