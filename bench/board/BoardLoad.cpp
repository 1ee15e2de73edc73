// The board under load, on loopback: a real zirks-board (started here, its clock moved on
// by a file as the tests do), 1,000 distinct games sent over 32 keep-alive connections.
// Prints the ingest latency (p50, p99), each game's time from submission to verdict, the
// database's size per thousand games; and, in this process, what verifying costs: games a
// second a core and play-minutes a core-second, for people's games and the computer's.
//
// Options: --rate R paces the games at R a second in all (each sent at its time, the
// latency counted from then, so that a late sender's wait counts too); --workers N
// verification threads (default 4); --threads N the server's route threads (its default
// when not given); --no-costs skips the verifying costs.
//
//   Usage: BoardLoad ZIRKS-BOARD [GAMES [CONNECTIONS]] [--rate R] [--workers N]
//                    [--threads N] [--no-costs]

#include "app/sim/Sim.h"
#include "board/Storage.h"
#include "board/Verify.h"
#include "record/Format.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Times the verifier in this process first, then starts the server as a child process and loads it
// over HTTP. The order of the second part matters: players join, tokens are given, a game is
// recorded on the clock of its token, the server's clock is moved on, and only then does the timed
// sending begin, so that making the games costs the latencies nothing. Sender threads share a
// counter of games and keep their results apart until they are joined. The verdicts are then
// polled for, and the server is stopped before its database is measured.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the simulator inside this process and hands back the bytes of the recording it wrote. The
// bytes are read into memory, so the caller may use the same file name for the next game. A failed
// run throws, with whatever the simulator printed.
std::string Sim(std::vector<std::string> args, const fs::path& file) {
    args.insert(args.end(), {"--record", file.string()});
    std::ostringstream quiet;
    zirks::app::SimIo io;
    // All three outputs go to one buffer, which keeps the benchmark's own output clear and
    // supplies the message if the run fails.
    io.Text = io.Err = io.Terminal = &quiet;
    if (zirks::app::RunSim(args, io) != 0)
        throw std::runtime_error("zirks-sim: " + quiet.str());
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A person's keys: one every half second to a second and a half, for `seconds`.
std::string PersonGame(const fs::path& folder, std::mt19937& random, const std::string& clock,
                       int seconds) {
    static const char* Keys[] = {"Left", "Right", "Up", "Down", "Space"};
    std::ostringstream script;
    double at = 1;
    // The first key comes at 1 s and the gaps run from 0.5 to 1.499 s. The loop ends at the first
    // time not below the length, so the Esc written after it is the latest entry and the times
    // stay in ascending order.
    while (at < seconds) {
        script << at << " " << Keys[random() % 5] << "\n";
        at += 0.5 + static_cast<double>(random() % 1000) / 1000;
    }
    script << seconds << " Esc\n";
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the script before the simulator opens it.
    std::ofstream(folder / "keys") << script.str();
    return Sim({"--keys", (folder / "keys").string(), "--clock", clock}, folder / "game.zrec");
}

// Processor time of the calling thread alone: waiting and the work of other threads are left out,
// so both readings of a difference must be taken on the thread that does the work.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Sorts its own copy, so the caller's order is kept. Of 1000 values, p = 0.99 takes index 990; the
// minimum keeps p = 1 from reaching past the end. The vector must not be empty, as the size less
// one would wrap round.
double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// Verifies each recording once on this thread: games a second and play-minutes a second
// of processor time.
void VerifyCost(const char* what, const std::vector<std::string>& games) {
    double cpu = 0, playMs = 0, most = 0;
    for (const std::string& bytes : games) {
        zirks::record::RecordReader reader(bytes);
        reader.ReadHeader();
        // No server gave out this token: it is filled from the recording's own header, so that its
        // clock and level agree with the game.
        zirks::board::Token token;
        token.ClockMs = reader.TheHeader().StartMs;
        token.Level = reader.TheHeader().StartingLevel;
        // Read after the header has been parsed here, so that only the call to Verify is measured.
        const double before = CpuSeconds();
        const auto outcome = zirks::board::Verify(bytes, token, INT64_MAX / 2, {});
        const double took = CpuSeconds() - before;
        // A refusal might come before the whole game is replayed and make verifying look cheap, so
        // the averages accept counted games only.
        if (outcome.What != zirks::board::Verdict::Counted)
            throw std::runtime_error(std::string(what) + " refused: " + outcome.Reason);
        cpu += took;
        most = std::max(most, took);
        playMs += static_cast<double>(outcome.LengthMs);
    }
    // For example, 50 games of one minute that take 0.5 s of processor time come to 100 games a
    // second, 100 play-minutes a core-second and 10 ms a game.
    std::printf("verify %s: %zu games, %.1f play-minutes each on average: %.0f games a second "
                "a core, %.0f play-minutes a core-second, %.2f ms of processor time a game "
                "(at most %.2f ms)\n",
                what, games.size(), playMs / 60000 / static_cast<double>(games.size()),
                static_cast<double>(games.size()) / cpu, playMs / 60000 / cpu,
                cpu * 1000 / static_cast<double>(games.size()), most * 1000);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    double rate = 0;
    // Both stay text because they are passed on to the server's command line and printed; empty
    // threads means that the option is left out there.
    std::string workers = "4", threads;
    bool costs = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-costs")
            costs = false;
        else if ((arg == "--rate" || arg == "--workers" || arg == "--threads") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--rate")
                rate = std::atof(value.c_str());
            else
                (arg == "--workers" ? workers : threads) = value;
        } else
            positional.push_back(arg);
    }
    if (positional.empty() || positional.size() > 3 || rate < 0) {
        std::fprintf(stderr, "usage: BoardLoad ZIRKS-BOARD [GAMES [CONNECTIONS]] [--rate R] "
                             "[--workers N] [--threads N] [--no-costs]\n");
        return 2;
    }
    const std::string board = positional[0];
    const int games = positional.size() > 1 ? std::atoi(positional[1].c_str()) : 1000;
    const int connections = positional.size() > 2 ? std::atoi(positional[2].c_str()) : 32;
    // mkdtemp writes the name it chose over the six X's, so this must be a string that can be
    // changed, and the path is taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "zirks-board-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const fs::path folder = pattern;
    // The fixed seed gives the same keys on each run with the same options. The cost games draw
    // from it first, so with --no-costs the games sent to the server are different ones.
    std::mt19937 random(19);

    // What verifying costs, on one core: people's games of up to a minute (keys at a
    // person's pace fill the bottle in about a minute), and the computer player's 10
    // minutes.
    if (costs) {
        std::vector<std::string> minute, bot;
        for (int i = 0; i < 50; ++i)
            minute.push_back(PersonGame(folder, random, "10:00:00.00", 60));
        for (int level : {1, 5, 10})
            bot.push_back(Sim({"--bot", "--level", std::to_string(level), "--max-seconds", "600"},
                              folder / "bot.zrec"));
        VerifyCost("a person's minute", minute);
        // The computer's games end at the time limit, which the board refuses after the
        // whole replay: the cost is that of a counted game.
        double cpu = 0, playMs = 0;
        for (const std::string& bytes : bot) {
            zirks::record::RecordReader reader(bytes);
            reader.ReadHeader();
            zirks::board::Token token;
            token.ClockMs = reader.TheHeader().StartMs;
            token.Level = reader.TheHeader().StartingLevel;
            const double before = CpuSeconds();
            // Both processor-time limits are raised for these long games, so that the figure is
            // the cost of the replay and not the point where a limit cuts it short.
            zirks::board::VerifyLimits limits;
            limits.MostCpuMs = limits.CpuMs = 60000;
            zirks::board::Verify(bytes, token, INT64_MAX / 2, limits);
            cpu += CpuSeconds() - before;
            // Counts the ten minutes asked of the simulator, as the outcome of Verify isn't used
            // here.
            playMs += 600000;
        }
        std::printf("verify the computer player's ten minutes: %zu games: %.0f play-minutes a "
                    "core-second, %.0f ms of processor time a game\n",
                    bot.size(), playMs / 60000 / cpu, cpu * 1000 / static_cast<double>(bot.size()));
    }

    // The server, its clock moved on by a file.
    std::ofstream(folder / "offset") << 0;
    // The board's store: a new SQLite file, or the database ZIRKS_BOARD_TEST_DB names (a
    // PostgreSQL server that tests/board/pg_suite_test.sh starts, say).
    const char* shared = std::getenv("ZIRKS_BOARD_TEST_DB");
    // A variable that is set but empty counts as not set. The same test at the end decides whether
    // there are database files to measure.
    const std::string db = shared && *shared ? shared : (folder / "board.sqlite").string();
    // Every sender is on 127.0.0.1: no cap on one address's connections.
    std::vector<std::string> args = {board,
                                     "serve",
                                     "--create",
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--db",
                                     db,
                                     "--clock-offset-file",
                                     (folder / "offset").string(),
                                     "--address-rate",
                                     "1e8",
                                     "--player-rate",
                                     "1e8",
                                     "--players-per-hour",
                                     "1e8",
                                     "--tokens-per-hour",
                                     "100000000",
                                     "--live-tokens",
                                     "1000000",
                                     "--player-bytes-a-day",
                                     "1099511627776",
                                     "--address-bytes-a-day",
                                     "1099511627776",
                                     "--hold-top",
                                     "0",
                                     "--workers",
                                     workers,
                                     "--connections-per-address",
                                     "100000",
                                     "--access-log",
                                     "off"};
    if (!threads.empty())
        args.insert(args.end(), {"--threads", threads});
    // These pointers lead into the strings of args, so args must not change from here on; that is
    // why --threads is added before. The null pointer marks the end of the list.
    std::vector<char*> argvs;
    for (std::string& arg : args)
        argvs.push_back(arg.data());
    argvs.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, from which its address is
    // read; its standard error stays that of this process.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    // The path is used as given, with no search of PATH. The child gets this process's
    // environment.
    if (posix_spawn(&pid, board.c_str(), &actions, nullptr, argvs.data(), environ) != 0)
        return 1;
    // With this copy of the write end still open, the read below would never see the end of the
    // pipe, and a server that died before printing a line would leave this process waiting for
    // ever.
    close(out[1]);
    std::string line;
    char c = 0;
    // Waits for the server's first line, which tells the port: it was asked to listen on port 0,
    // so the system picks a free one. Reading byte by byte takes nothing beyond that line.
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    const auto at = line.find("http://");
    if (at == std::string::npos) {
        std::fprintf(stderr, "zirks-board did not start: %s\n", line.c_str());
        return 1;
    }
    // The search starts 7 characters on, past the two slashes of the scheme, and the address ends
    // before the next slash. If there is none, the count is larger than what is left and substr
    // takes the rest of the line.
    const std::string url = line.substr(at, line.find('/', at + 7) - at);

    httplib::Client setup(url);
    std::vector<std::string> secrets;
    // One player joins for each connection, and the games are shared out among them: with 32
    // connections, player 0 gets the tokens of games 0, 32, 64 and so on.
    for (int i = 0; i < connections; ++i) {
        auto joined =
            setup.Post("/v1/players", nlohmann::json{{"name", "bench " + std::to_string(i)}}.dump(),
                       "application/json");
        secrets.push_back(nlohmann::json::parse(joined->body)["secret"]);
    }
    struct Game {
        std::string token, bytes;
    };
    std::vector<Game> sent;
    double playMs = 0;
    for (int i = 0; i < games; ++i) {
        auto given = setup.Post("/v1/boards/all/tokens",
                                {{"Authorization", "Bearer " + secrets[i % connections]}}, "",
                                "application/json");
        const auto token = nlohmann::json::parse(given->body);
        // The game is recorded on the clock its token names, so it can't be made before the token
        // is given. Lengths run from 20 to 79 s and then repeat: game 59 lasts 79 s, game 60 again
        // 20 s.
        std::string bytes = PersonGame(folder, random, token["clock"], 20 + i % 60);
        playMs += static_cast<double>(20 + i % 60) * 1000;
        sent.push_back({token["token"], std::move(bytes)});
    }
    // The new offset is written under another name and then renamed over the old file in one step,
    // so that the server can't read a half-written number. It must come after the last token and
    // before the first submission.
    std::ofstream(folder / "offset.next") << 3600000;
    fs::rename(folder / "offset.next", folder / "offset");

    // One inner vector for each sender, made before the threads start: a thread appends to its own
    // alone, so no lock is needed, and main reads them after the join.
    std::vector<std::vector<double>> latencies(connections);
    std::vector<std::vector<std::int64_t>> numbers(connections);
    std::atomic<int> next = 0;
    const auto start = Clock::now();
    std::vector<std::thread> senders;
    for (int i = 0; i < connections; ++i)
        senders.emplace_back([&, i] {
            httplib::Client client(url);
            client.set_keep_alive(true);
            // Small packets go out at once; held back to be joined with later ones, they would add
            // a delay to the latency that isn't the server's.
            client.set_tcp_nodelay(true);
            // Any connection may send any game, whichever player's token it carries: a sender
            // takes the next number as soon as it is free.
            for (int n; (n = next++) < games;) {
                auto before = Clock::now();
                if (rate > 0) {
                    // At 200 games a second, game 50 is due 250 ms after the start. If its sender
                    // comes free only at 300 ms, the sleep returns at once and the 50 ms are part
                    // of the latency.
                    before = start + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(n / rate));
                    std::this_thread::sleep_until(before);
                }
                auto answer = client.Post("/v1/games", {{"X-Zirks-Token", sent[n].token}},
                                          sent[n].bytes, "application/octet-stream");
                // The clock is read as soon as the answer is there, before its status and JSON are
                // looked at.
                latencies[i].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - before).count());
                // 202 means accepted but not yet judged; the verdict is asked for later by the
                // number in the answer.
                if (!answer || answer->status != 202)
                    throw std::runtime_error("not taken: " +
                                             (answer ? answer->body : std::string("no answer")));
                numbers[i].push_back(nlohmann::json::parse(answer->body)["game"]);
            }
        });
    for (std::thread& sender : senders)
        sender.join();
    const double ingest = std::chrono::duration<double>(Clock::now() - start).count();
    std::size_t totalBytes = 0;
    for (const Game& game : sent)
        totalBytes += game.bytes.size();
    std::vector<double> all, later;
    for (const auto& some : latencies) {
        all.insert(all.end(), some.begin(), some.end());
        // A sender that got no game has an empty list, where stepping past the first entry would
        // be invalid.
        if (!some.empty())
            later.insert(later.end(), some.begin() + 1, some.end());
    }
    std::printf("ingest: %d games (%.1f KB on average) over %d keep-alive connections in %.2f s "
                "(%.0f a second%s, %s route threads): latency p50 %.2f ms, p99 %.2f ms, max "
                "%.2f ms\n",
                games, static_cast<double>(totalBytes) / 1000 / games, connections, ingest,
                games / ingest, rate > 0 ? ", paced" : ", back to back",
                threads.empty() ? "the default" : threads.c_str(), Percentile(all, 0.5),
                Percentile(all, 0.99), *std::max_element(all.begin(), all.end()));
    // A connection's first request also opens it, and all start at once.
    if (!later.empty())
        std::printf("ingest after each connection's first game: p50 %.2f ms, p99 %.2f ms, max "
                    "%.2f ms\n",
                    Percentile(later, 0.5), Percentile(later, 0.99),
                    *std::max_element(later.begin(), later.end()));

    // Every verdict, and how long after its submission it came (the board's own times).
    std::vector<double> waits;
    for (const auto& some : numbers)
        for (const std::int64_t number : some) {
            // Asks again every 5 ms while the game is queued. Neither the pause nor the order of
            // asking affects the waits, which come from the server's own two times, but both can
            // lengthen the total measured below.
            for (;;) {
                auto info = setup.Get(("/v1/games/" + std::to_string(number)).c_str());
                const auto game = nlohmann::json::parse(info->body);
                if (game["verdict"] == "queued") {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                // The games are made to be counted, so any other verdict means that the load
                // wasn't the one intended, and the run stops.
                if (game["verdict"] != "counted")
                    throw std::runtime_error("refused: " + info->body);
                waits.push_back(static_cast<double>(game["verified"].get<std::int64_t>() -
                                                    game["received"].get<std::int64_t>()));
                break;
            }
        }
    const double all_done = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("submission to verdict (%s verification threads): p50 %.0f ms, p99 %.0f ms, max "
                "%.0f ms; all %d verdicts %.2f s after the first submission\n",
                workers.c_str(), Percentile(waits, 0.5), Percentile(waits, 0.99),
                *std::max_element(waits.begin(), waits.end()), games, all_done);

    kill(pid, SIGTERM);
    int status = 0;
    // Waits until the server has gone, so that its files no longer change while they are measured
    // and removed.
    waitpid(pid, &status, 0);
    // With a database named from outside there is no file in the folder to measure, so the run
    // ends without the size.
    if (shared && *shared) {
        fs::remove_all(folder);
        return 0;
    }
    std::uintmax_t size = 0;
    // Matching the start of the name also takes in the files SQLite may keep beside the database,
    // such as its write-ahead log, whose name adds a suffix.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("board.sqlite"))
            size += entry.file_size();
    // Megabytes are of 1000000 bytes, and the last figure scales to a thousand games: 2.5 MB for
    // 500 games is 5.00 MB per thousand.
    std::printf("database: %.2f MB for %d games (%.1f play-hours): %.2f MB per thousand games\n",
                static_cast<double>(size) / 1e6, games, playMs / 3600000,
                static_cast<double>(size) / 1e6 * 1000 / games);
    fs::remove_all(folder);
    return 0;
}
