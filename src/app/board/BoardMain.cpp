// zirks-board: a score board that re-plays every game before it counts. `serve` runs it
// (the JSON API, verification threads, the page's site); `submit` sends a recording;
// `judge` gives the verdict on a file here; `admin` hides a game or a player; `verify` runs
// verification workers apart from the servers, on any machine that reaches the database.

#include "base/Bounded.h"
#include "base/ClockText.h"
#include "base/Quote.h"
#include "base/ReadFile.h"
#include "board/Board.h"
#include "board/Names.h"
#include "board/PgStorage.h"
#include "board/Server.h"
#include "board/Storage.h"
#include "board/Verifiers.h"
#include "board/Verify.h"
#include "board/VerifyWorker.h"
#include "record/Format.h"
#include "saved/Files.h"

#include <CLI/CLI.hpp>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <pthread.h>
#include <unistd.h>

namespace {

using namespace zirks::board;

constexpr int Failed = 1;
constexpr int BadUsage = 2;

// An IPv4 or IPv6 address, as a connection's peer is written ("127.0.0.1", "::1").
const CLI::Validator IpAddress(
    [](std::string& text) -> std::string {
        unsigned char address[sizeof(in6_addr)];
        if (inet_pton(AF_INET, text.c_str(), address) == 1 ||
            inet_pton(AF_INET6, text.c_str(), address) == 1)
            return {};
        return "\"" + zirks::base::Printable(text) + "\" is not an IP address";
    },
    "ADDRESS");

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TimeMs SystemNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The board's clock. For tests, it may run ahead of the system's by the milliseconds a
// file says, read at every look, so that a test can let an hour pass at once.
std::function<TimeMs()> BoardClock(const std::string& offsetFile) {
    if (offsetFile.empty())
        return SystemNow;
    return [offsetFile] {
        std::ifstream in(offsetFile);
        TimeMs offset = 0;
        in >> offset;
        return SystemNow() + offset;
    };
}

std::string DefaultDatabase() {
    const auto data = zirks::saved::DataDirectory();
    if (!data)
        throw UsageError("neither XDG_DATA_HOME nor HOME is set: name the database with --db");
    return (*data / "board.sqlite").string();
}

std::string ReadFile(const std::string& path) {
    const auto bytes = zirks::base::ReadWholeFile(path, zirks::record::LargestRecording);
    if (!bytes)
        throw UsageError("there is no " + path);
    return *bytes;
}

// "ADDRESS:PORT" as its two parts.
std::pair<std::string, int> ParseListen(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw UsageError("--listen: " + zirks::base::Quoted(text) + " is not ADDRESS:PORT");
    const auto port = zirks::base::ParseBoundedAs<int>(text.substr(colon + 1), 0, 65535);
    if (!port)
        throw UsageError("--listen: the port is 0 to 65535");
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return {host, *port};
}

struct ServeArgs {
    std::string listen = "127.0.0.1:8080";
    std::string db;
    std::string site;
    int workers = 2;
    int threads = 64;
    std::string behindProxy;
    std::size_t maxBody = 1 << 20;
    double addressPerMinute = 600;
    double playerPerMinute = 120;
    double playersPerHour = 20;
    std::int64_t tokensPerHour = 60;
    std::string clockOffsetFile;
};

int Serve(const ServeArgs& args) {
    // Stopped by SIGINT or SIGTERM, taken by one thread of its own: blocked before any
    // other thread (the store's writer) starts, as threads inherit the mask.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const auto [host, port] = ParseListen(args.listen);
    const std::string db = args.db.empty() ? DefaultDatabase() : args.db;
    auto store = OpenStorage(db);

    BoardSettings settings;
    settings.MaxBody = args.maxBody;
    settings.AddressPerMinute = args.addressPerMinute;
    settings.AddressBurst = std::max(1.0, args.addressPerMinute / 5);
    settings.PlayerPerMinute = args.playerPerMinute;
    settings.PlayerBurst = std::max(1.0, args.playerPerMinute / 4);
    settings.PlayersPerHour = args.playersPerHour;
    settings.TokensPerHour = args.tokensPerHour;
    settings.Now = BoardClock(args.clockOffsetFile);
    Board board(*store, settings);

    char hostname[256] = "board";
    gethostname(hostname, sizeof hostname - 1);
    Verifiers verifiers(*store, settings.Limits, settings.Now, args.workers,
                        std::string(hostname) + ":" + std::to_string(getpid()), DefaultLease, {},
                        [](const std::string& what) {
                            std::cerr << "zirks-board: verifying: " << zirks::base::Printable(what)
                                      << "\n";
                        });
    board.OnQueued = [&] { verifiers.Wake(); };

    ServeOptions options;
    options.Host = host;
    options.Port = port;
    options.Site = args.site;
    options.Threads = args.threads;
    options.BehindProxy = args.behindProxy;
    HttpServer server(board, options);
    const int bound = server.Bind();
    const bool v6 = host.find(':') != std::string::npos;
    std::cout << "zirks-board: serving http://" << (v6 ? "[" + host + "]" : host) << ":" << bound
              << "/ (" << WithoutPassword(db) << ")" << std::endl;

    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopping, &signal);
        server.Stop();
    });
    server.Run();
    // Ran out some other way: the stopper is still waiting for its signal.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}

int VerifyGames(const std::string& db, int threads, double leaseSeconds,
                const std::string& stopAfterClaim) {
    // Before the store is opened: no thread of this process takes the stopping signals
    // but the one that waits for them.
    BlockStopSignals();
    std::signal(SIGPIPE, SIG_IGN);
    const std::string where = db.empty() ? DefaultDatabase() : db;
    auto store = OpenStorage(where);
    VerifyWorkerOptions options;
    options.Threads = threads;
    options.LeaseMs = std::llround(leaseSeconds * 1000);
    options.StopAfterClaim = stopAfterClaim;
    std::cout << "zirks-board: verifying with " << threads
              << (threads == 1 ? " thread" : " threads") << " as " << WorkerName() << " ("
              << WithoutPassword(where) << ")" << std::endl;
    RunVerifyWorker(*store, options, std::cout);
    return 0;
}

// A URL as the client's "scheme://host:port" and the path before /v1/.
std::pair<std::string, std::string> SplitUrl(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos || (url.substr(0, scheme) != "http"))
        throw UsageError(zirks::base::Quoted(url) + " is not an http:// address");
    const auto path = url.find('/', scheme + 3);
    if (path == std::string::npos)
        return {url, ""};
    std::string prefix = url.substr(path);
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    return {url.substr(0, path), prefix};
}

int Submit(const std::string& url, const std::string& file, const std::string& token, bool wait) {
    const auto [origin, prefix] = SplitUrl(url);
    const std::string bytes = ReadFile(file);
    httplib::Client client(origin);
    client.set_connection_timeout(10);
    client.set_read_timeout(30);
    auto sent = client.Post((prefix + "/v1/games").c_str(), {{"X-Zirks-Token", token}}, bytes,
                            "application/octet-stream");
    if (!sent)
        throw std::runtime_error("cannot reach " + url + " (" + httplib::to_string(sent.error()) +
                                 " error)");
    std::cout << sent->body << "\n";
    if (sent->status != 200 && sent->status != 202)
        return Failed;
    if (!wait)
        return 0;
    const auto game = nlohmann::json::parse(sent->body, nullptr, false);
    if (!game.is_object() || !game.contains("game") || !game["game"].is_number_integer())
        throw std::runtime_error("the board's answer has no game number");
    const std::string path = prefix + "/v1/games/" + std::to_string(game["game"].get<long>());
    for (int round = 0; round < 600; ++round) {
        auto info = client.Get(path.c_str());
        if (!info)
            throw std::runtime_error("cannot reach " + url + " (" +
                                     httplib::to_string(info.error()) + " error)");
        const auto verdict = nlohmann::json::parse(info->body, nullptr, false);
        if (info->status != 200 || !verdict.is_object() ||
            verdict.value("verdict", "") != "queued") {
            std::cout << info->body << "\n";
            return info->status == 200 && verdict.value("verdict", "") == "counted" ? 0 : Failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("no verdict within a minute");
}

int Judge(const std::string& file, const std::string& clock, int level) {
    const std::string bytes = ReadFile(file);
    Token token;
    token.Level = level;
    // Without a clock, the recording's own start is taken as the token's.
    if (clock.empty()) {
        try {
            zirks::record::RecordReader reader(bytes);
            if (reader.ReadHeader())
                token.ClockMs = reader.TheHeader().StartMs;
        } catch (const std::exception&) {
        }
    } else {
        const auto ms = zirks::base::ParseClock(clock);
        if (!ms)
            throw UsageError("--clock: " + zirks::base::Quoted(clock) +
                             " is not a time HH:MM:SS.cc");
        token.ClockMs = *ms;
    }
    VerifyLimits limits;
    limits.CheckDay = false;
    const Outcome outcome = Verify(bytes, token, INT64_MAX / 2, limits);
    nlohmann::json verdict = {
        {"verdict", outcome.What == Verdict::Counted ? "counted" : "refused"}};
    if (outcome.What == Verdict::Counted) {
        verdict["score"] = outcome.Score;
        verdict["level"] = outcome.Level;
        verdict["seconds"] = static_cast<double>(outcome.LengthMs) / 1000;
        verdict["review"] = outcome.Review;
    } else {
        verdict["reason"] = outcome.Reason;
    }
    std::cout << verdict.dump() << "\n";
    return outcome.What == Verdict::Counted ? 0 : Failed;
}

int Hide(const std::string& db, const std::string& what, const std::string& which, bool hidden) {
    auto store = OpenStorage(db.empty() ? DefaultDatabase() : db);
    bool found = false;
    if (what == "game") {
        const auto number = zirks::base::ParseBounded(which, 1, INT64_MAX);
        found = number && store->HideGame(*number, hidden);
    } else {
        const NameCheck name = CheckName(which);
        const auto player = name.Good ? store->PlayerByNameKey(name.Good->Key) : std::nullopt;
        found = player && store->HidePlayer(player->Number, hidden);
    }
    if (!found) {
        std::cerr << "zirks-board: no " << what << " " << zirks::base::Quoted(which) << "\n";
        return Failed;
    }
    std::cout << (hidden ? "hidden: " : "shown: ") << what << " " << zirks::base::Printable(which)
              << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli("A score board for Zirks that re-plays every game before it counts.",
                 "zirks-board");
    cli.require_subcommand(1);
    cli.set_version_flag("--version", std::string("zirks-board ") + ZIRKS_VERSION);

    ServeArgs serve;
    CLI::App* serveCommand = cli.add_subcommand("serve", "serve the board's API (and the page)");
    serveCommand->add_option("--listen", serve.listen,
                             "ADDRESS:PORT (default 127.0.0.1:8080; port 0: any free one)");
    serveCommand
        ->add_option("--db", serve.db,
                     "the database: an SQLite file (default "
                     "$XDG_DATA_HOME/zirks/board.sqlite) or postgresql://…")
        ->type_name("PATH|URL");
    serveCommand->add_option("--site", serve.site, "serve the browser edition's site from DIR")
        ->type_name("DIR");
    serveCommand->add_option("--workers", serve.workers, "verification threads (default 2)")
        ->check(CLI::Range(0, 256));
    serveCommand->add_option("--threads", serve.threads, "connections served at once (default 64)")
        ->check(CLI::Range(1, 4096));
    serveCommand
        ->add_option("--behind-proxy", serve.behindProxy,
                     "the address of the proxy in front (nginx): on its connections each "
                     "client's address is taken from X-Forwarded-For, as the proxy writes it")
        ->check(IpAddress);
    serveCommand
        ->add_option("--max-body", serve.maxBody,
                     "the largest recording taken, in bytes (default 1048576)")
        ->check(CLI::Range(std::size_t{1024}, std::size_t{1} << 30));
    serveCommand
        ->add_option("--address-rate", serve.addressPerMinute,
                     "requests a minute from one address (default 600)")
        ->check(CLI::Range(1.0, 1e9));
    serveCommand
        ->add_option("--player-rate", serve.playerPerMinute,
                     "requests a minute from one player (default 120)")
        ->check(CLI::Range(1.0, 1e9));
    serveCommand
        ->add_option("--players-per-hour", serve.playersPerHour,
                     "new players an hour from one address (default 20)")
        ->check(CLI::Range(1.0, 1e9));
    serveCommand
        ->add_option("--tokens-per-hour", serve.tokensPerHour,
                     "tokens an hour for one player (default 60)")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1000000000}));
    // For tests only: the board's clock runs ahead by the milliseconds this file holds.
    serveCommand->add_option("--clock-offset-file", serve.clockOffsetFile)->group("");

    std::string url, file, token;
    bool wait = false;
    CLI::App* submitCommand = cli.add_subcommand("submit", "send a recording to a board");
    submitCommand->add_option("URL", url, "the board, http://HOST:PORT")->required();
    submitCommand->add_option("FILE", file, "the recording")->required();
    submitCommand->add_option("--token", token, "the token the game was played with")->required();
    submitCommand->add_flag("--wait", wait, "wait for the verdict and print it");

    std::string clock;
    int level = 1;
    CLI::App* judgeCommand =
        cli.add_subcommand("judge", "give the verdict on a recording here, without a board");
    judgeCommand->add_option("FILE", file, "the recording")->required();
    judgeCommand
        ->add_option("--clock", clock, "the start clock the game must have (default: its own)")
        ->type_name("HH:MM:SS.cc");
    judgeCommand->add_option("--level", level, "the level it must start at (default 1)")
        ->check(CLI::Range(1, 32));

    std::string db, what, which;
    CLI::App* adminCommand = cli.add_subcommand("admin", "hide or show a game or a player");
    adminCommand->add_option("ACTION", what, "hide-game, show-game, hide-player or show-player")
        ->required()
        ->check(CLI::IsMember({"hide-game", "show-game", "hide-player", "show-player"}));
    adminCommand->add_option("WHICH", which, "the game's number or the player's name")->required();
    adminCommand->add_option("--db", db, "the database (as for serve)")->type_name("PATH|URL");

    std::string verifyDb;
    int verifyThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    double lease = static_cast<double>(DefaultLease) / 1000;
    CLI::App* verifyCommand = cli.add_subcommand(
        "verify", "re-play queued games and store their verdicts, in a process of its own");
    verifyCommand->add_option("--db", verifyDb, "the database (as for serve)")
        ->type_name("PATH|URL");
    verifyCommand
        ->add_option("--workers", verifyThreads, "verification threads (default: one a processor)")
        ->check(CLI::Range(1, 256));
    verifyCommand
        ->add_option("--lease", lease,
                     "seconds the games a thread claimed are this worker's before another may "
                     "claim them (default 300)")
        ->check(CLI::Range(1.0, 86400.0))
        ->type_name("S");
    // For tests only: after the first claim, the games held are written to this file and
    // the worker stops itself (SIGSTOP) until it is continued or killed.
    std::string stopAfterClaim;
    verifyCommand->add_option("--stop-after-claim", stopAfterClaim)->group("");

    try {
        try {
            cli.parse(argc, argv);
        } catch (const CLI::ParseError& error) {
            // Help and the version are answers; anything else is a mistake in the options.
            return cli.exit(error) == 0 ? 0 : BadUsage;
        }
        if (serveCommand->parsed())
            return Serve(serve);
        if (submitCommand->parsed())
            return Submit(url, file, token, wait);
        if (judgeCommand->parsed())
            return Judge(file, clock, level);
        if (verifyCommand->parsed())
            return VerifyGames(verifyDb, verifyThreads, lease, stopAfterClaim);
        const bool hide = what.starts_with("hide");
        return Hide(db, what.substr(what.find('-') + 1), which, hide);
    } catch (const UsageError& error) {
        std::cerr << "zirks-board: " << zirks::base::Printable(error.what()) << "\n";
        return BadUsage;
    } catch (const std::exception& error) {
        std::cerr << "zirks-board: " << zirks::base::Printable(error.what()) << "\n";
        return Failed;
    }
}
