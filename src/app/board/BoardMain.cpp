// zirks-board: a score board that re-plays every game before it counts. `serve` runs it
// (the JSON API, verification threads, the page's site); `submit` sends a recording;
// `judge` gives the verdict on a file here; `admin` hides a game or a player; `verify` runs
// verification workers apart from the servers, on any machine that reaches the database;
// `backup` and `check` copy an SQLite board while it serves and check a copy; `migrate`
// brings a board's database up to this program's schema.

#include "app/board/CopyCommands.h"
#include "app/board/SettingsFile.h"

#include "base/Bounded.h"
#include "base/ClockText.h"
#include "base/Quote.h"
#include "base/ReadFile.h"
#include "board/Board.h"
#include "board/BoardFigures.h"
#include "board/Digest.h"
#include "board/HttpMetrics.h"
#include "board/Names.h"
#include "board/PgPool.h"
#include "board/PgStorage.h"
#include "board/Process.h"
#include "board/Server.h"
#include "board/Storage.h"
#include "board/Verifiers.h"
#include "board/Verify.h"
#include "board/VerifyWorker.h"
#include "boardclient/BoardClient.h"
#include "platform/Levels.h"
#include "record/Format.h"
#include "saved/Files.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace zirks::board;

// Turns a command line into one of the board's commands and an exit status. main registers the
// subcommands, each filling an argument struct of its own, parses, and hands the struct to the
// function that does the work. serve joins a store, a Board, verification threads and an HTTP
// server through callbacks, and takes them down in order after a stop signal. Admin actions on a
// named game, player or address are written to the audit trail before they are carried out.
// Mistakes in use are thrown as UsageError and end with status 2, other failures with status 1.
constexpr int Failed = 1;
constexpr int BadUsage = 2;

// An IPv4 or IPv6 address, as a connection's peer is written ("127.0.0.1", "::1").
const CLI::Validator IpAddress(
    [](std::string& text) -> std::string {
        // Large enough for both families: inet_pton writes 4 bytes for IPv4 and 16 for IPv6. The
        // bytes are not used; only a return of exactly 1 means that the text was an address.
        unsigned char address[sizeof(in6_addr)];
        if (inet_pton(AF_INET, text.c_str(), address) == 1 ||
            inet_pton(AF_INET6, text.c_str(), address) == 1)
            return {};
        return "\"" + zirks::base::Printable(text) + "\" is not an IP address";
    },
    "ADDRESS");

// "http://HOST[:PORT]" or "https://HOST[:PORT]", as a browser sends it in Origin.
const CLI::Validator OriginText(
    [](std::string& text) -> std::string {
        const bool secure = text.starts_with("https://");
        if (!secure && !text.starts_with("http://"))
            return "\"" + zirks::base::Printable(text) + "\" is not http(s)://HOST[:PORT]";
        const std::string host = text.substr(secure ? 8 : 7);
        // A browser's Origin has no path, query or user part, so text with one could not match it.
        // Even a lone slash at the end is refused.
        if (host.empty() || host.find_first_of("/?#@ ") != std::string::npos)
            return "\"" + zirks::base::Printable(text) + "\" is not http(s)://HOST[:PORT]";
        return {};
    },
    "ORIGIN");

// ADDRESS or ADDRESS/PREFIX.
const CLI::Validator AddressRange(
    [](std::string& text) -> std::string {
        try {
            // Building the object is the whole test: it is dropped at once, and only a thrown
            // error matters.
            AddressRanges{{text}};
        } catch (const std::runtime_error& error) {
            // CLI11 names the option in its own message, so the 16 characters "--metrics-from: "
            // are cut off lest they show twice. The cut goes by length, which ties this line to
            // the way AddressRanges words its errors.
            return std::string(error.what()).substr(std::string("--metrics-from: ").size());
        }
        return {};
    },
    "ADDRESS[/PREFIX]");

// A mistake in what was asked for, which main turns into status 2. A plain runtime_error is for a
// well-formed command that could not be carried out, and gives status 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The board's clock. For tests, it may run ahead of the system's by the milliseconds a
// file says, read at every look, so that a test can let an hour pass at once.
std::function<TimeMs()> BoardClock(const std::string& offsetFile) {
    if (offsetFile.empty())
        return SystemNow;
    return [offsetFile] {
        // Opened afresh at each call, so a test can rewrite the file while the board runs. A file
        // that is missing or holds no number leaves the offset at 0; with 3600000 in it the board
        // is an hour ahead.
        std::ifstream in(offsetFile);
        TimeMs offset = 0;
        in >> offset;
        return SystemNow() + offset;
    };
}

// Throws when there is no data directory, so callers must ask for it only when no database was
// named.
std::string DefaultDatabase() {
    const auto data = zirks::saved::DataDirectory();
    if (!data)
        throw UsageError("neither XDG_DATA_HOME nor HOME is set: name the database with --db");
    return (*data / "board.sqlite").string();
}

// How a command opens the board's database.
struct StoreArgs {
    // Empty means not given, and DefaultDatabase is taken.
    std::string Db;
    bool Create = false;
    bool NoMigrate = false;
    int HoldTop = 10;
};

// serve and verify pass true for `creates`. admin passes false, so its Create stays false and a
// mistyped path cannot be asked to become a new board.
void AddStoreOptions(CLI::App* command, StoreArgs& store, bool creates) {
    command
        ->add_option("--db", store.Db,
                     "the database: an SQLite file (default "
                     "$XDG_DATA_HOME/zirks/board.sqlite) or postgresql://…")
        ->type_name("PATH|URL");
    if (creates) {
        command->add_flag("--create", store.Create,
                          "make a new board when the database holds none (without it, a "
                          "missing file or an empty database is refused)");
        command
            ->add_option("--hold-top", store.HoldTop,
                         "hold a person's counted game that would enter the best N of a board "
                         "until zirks-board admin review approves it (default 10; 0: none)")
            ->check(CLI::Range(0, 1000));
    }
    command->add_flag("--no-migrate", store.NoMigrate,
                      "refuse a board of an older schema version instead of migrating it at "
                      "start (migrate it with zirks-board migrate)");
}

// The store, opened as the options say; what opening changed is told on stderr.
std::unique_ptr<Storage> Open(const StoreArgs& args, std::string& where) {
    where = args.Db.empty() ? DefaultDatabase() : args.Db;
    // `where` goes back to the caller, which may name the database in its output. It can be a URL
    // with a password in it, so Serve and VerifyGames print it through WithoutPassword.
    OpenOptions options;
    options.Create = args.Create;
    options.Migrate = !args.NoMigrate;
    options.HoldTop = args.HoldTop;
    options.Told = [](const std::string& what) {
        std::cerr << "zirks-board: " << zirks::base::Printable(what) << std::endl;
    };
    return OpenStorage(where, options);
}

std::string ReadFile(const std::string& path) {
    // The read is bounded by the largest recording. No result is taken as a missing file, which is
    // a mistake in the arguments.
    const auto bytes = zirks::base::ReadWholeFile(path, zirks::record::LargestRecording);
    if (!bytes)
        throw UsageError("there is no " + path);
    return *bytes;
}

// "ADDRESS:PORT" as its two parts.
std::pair<std::string, int> ParseListen(const std::string& text) {
    // The last colon parts the address from the port, since an IPv6 address has colons of its own:
    // "[::1]:8080" gives "[::1]" and 8080. A colon in first place leaves no address and is
    // refused.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw UsageError("--listen: " + zirks::base::Quoted(text) + " is not ADDRESS:PORT");
    const auto port = zirks::base::ParseBoundedAs<int>(text.substr(colon + 1), 0, 65535);
    if (!port)
        throw UsageError("--listen: the port is 0 to 65535");
    std::string host = text.substr(0, colon);
    // The brackets belong to the written form only: "[::1]" becomes "::1" here, and Serve puts
    // them back when it prints its URL.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return {host, *port};
}

// CLI11 leaves a member alone when its option is not given, so these initial values are the
// defaults. The help texts repeat the numbers by hand and must be changed along with them.
// SettingsOf and ServeOptionsOf carry the values on to the board and the server.
struct ServeArgs {
    std::string Listen = "127.0.0.1:8080";
    StoreArgs Store;
    std::string Site;
    int Workers = 2;
    int Threads = 64;
    std::string BehindProxy;
    std::size_t MaxBody = BoardSettings{}.MaxBody;
    std::int64_t PlayerBytesADay = BoardSettings{}.PlayerBytesADay;
    std::int64_t AddressBytesADay = BoardSettings{}.AddressBytesADay;
    double KeepRefusedDays = 7;
    double AddressPerMinute = 600;
    // None given: a fifth of the rate.
    double AddressBurst = 0;
    double PlayerPerMinute = 120;
    double PlayersPerHour = 60;
    int DbConnections = 16;
    std::int64_t TokensPerHour = 60;
    double TokenHours = 6;
    int LiveTokens = 1;
    std::string ClockOffsetFile;
    double ReadyQueueSeconds = 300;
    int MaxConnections = 10000;
    int ConnectionsPerAddress = 64;
    std::vector<std::string> AllowOrigins;
    std::string AccessLog = "on";
    std::vector<std::string> MetricsFrom = {"127.0.0.1", "::1"};
};

// As many descriptors as the system lets this process have: each connection takes one.
void RaiseFileLimit() {
    // Only the soft limit goes up, as far as the hard one, which needs no privilege. If either
    // call fails, the process goes on with the limit it had.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// Turns the options into the units the board works in. Durations become whole milliseconds,
// rounded because the options take fractions: 0.01 token hours are 36000 ms, and 7 days of refused
// games 604800000 ms.
BoardSettings SettingsOf(const ServeArgs& args) {
    BoardSettings settings;
    settings.MaxBody = args.MaxBody;
    settings.AddressPerMinute = args.AddressPerMinute;
    // 0 can only mean that the option was not given, as its check starts at 1. The default rate of
    // 600 then gives a burst of 120. A rate of 1 would give 0.2, less than a single request, so
    // the floor is 1.
    settings.AddressBurst =
        args.AddressBurst > 0 ? args.AddressBurst : std::max(1.0, args.AddressPerMinute / 5);
    settings.PlayerPerMinute = args.PlayerPerMinute;
    // There is no option for this one: a quarter of the rate, 30 for the default 120, and never
    // below 1.
    settings.PlayerBurst = std::max(1.0, args.PlayerPerMinute / 4);
    settings.PlayersPerHour = args.PlayersPerHour;
    settings.TokensPerHour = args.TokensPerHour;
    settings.TokenLifeMs = std::llround(args.TokenHours * 3600000);
    settings.LiveTokens = args.LiveTokens;
    settings.PlayerBytesADay = args.PlayerBytesADay;
    settings.AddressBytesADay = args.AddressBytesADay;
    settings.KeepRefusedMs = std::llround(args.KeepRefusedDays * 86400000);
    settings.Now = BoardClock(args.ClockOffsetFile);
    settings.ReadyQueueMs = std::llround(args.ReadyQueueSeconds * 1000);
    return settings;
}

// Host and port come in beside `args` because Serve has already split --listen. ExtraMetrics is
// left for Serve to set, since it needs the figures object.
ServeOptions ServeOptionsOf(const ServeArgs& args, const std::string& host, int port) {
    ServeOptions options;
    options.Host = host;
    options.Port = port;
    options.Site = args.Site;
    options.Threads = args.Threads;
    options.BehindProxy = args.BehindProxy;
    options.MaxConnections = args.MaxConnections;
    options.ConnectionsPerAddress = args.ConnectionsPerAddress;
    options.AllowOrigins = args.AllowOrigins;
    // The option's check admits only "on" and "off".
    options.AccessLog = args.AccessLog == "on";
    options.MetricsFrom = args.MetricsFrom;
    return options;
}

// Until `stop` is set: what is kept no longer goes at start and every hour after, said in
// a line each time.
void RetainHourly(Board& board, std::mutex& retaining, std::condition_variable& stopping,
                  const bool& stop) {
    // The mutex guards `stop`. It is given up while Retain runs, so that Serve can set the flag in
    // the meantime without waiting for the pass to end.
    std::unique_lock lock(retaining);
    do {
        lock.unlock();
        try {
            std::cerr << "zirks-board: retention: " << board.Retain() << std::endl;
        } catch (const std::exception& error) {
            // A failure is told and the loop goes on. An exception that left the thread's function
            // would end the whole server through std::terminate.
            std::cerr << "zirks-board: retention failed (it runs again in an hour): "
                      << zirks::base::Printable(error.what()) << std::endl;
        }
        // Taken again for the wait, which tests `stop` before it sleeps: a stop set while Retain
        // ran is seen at once, not an hour later. After an hour without a stop the wait gives
        // false and the next pass begins; a spurious wakeup does neither.
        lock.lock();
    } while (!stopping.wait_for(lock, std::chrono::hours(1), [&] { return stop; }));
}

int Serve(const ServeArgs& args) {
    // Stopped by SIGINT, SIGTERM or SIGHUP, taken by one thread of its own: blocked before
    // any other thread (the store's writer) starts, as threads inherit the mask.
    BlockStopSignals();
    // Writing to a connection that the other side has closed then fails with an error instead of
    // killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    const auto [host, port] = ParseListen(args.Listen);
    std::string db;
    // Set before Open, so that the limit is in place when the store makes its first connection.
    // The wait for a free connection keeps its present value.
    SetPgPoolLimits({args.DbConnections, CurrentPgPoolLimits().Wait});
    auto store = Open(args.Store, db);
    const BoardSettings settings = SettingsOf(args);
    Board board(*store, settings);
    BoardFigures figures(*store, board, settings.Now);

    // Declared before the verifiers, like the figures, because their callback uses both. Locals
    // are destroyed in reverse order, so these two outlast the verifiers.
    std::mutex logged;
    Verifiers verifiers(
        *store, settings.Limits, settings.Now, args.Workers, WorkerName(), DefaultLease,
        [&](Id game, const Outcome& outcome, double seconds) {
            // May run on several verification threads at once. The line is built before the lock
            // is taken, and the lock keeps two verdicts from mixing on stderr.
            figures.Judged(outcome.What, seconds);
            const std::string line = VerdictLine(game, outcome, seconds);
            std::lock_guard lock(logged);
            std::cerr << "zirks-board: " << line << std::endl;
        },
        [](const std::string& what) {
            std::cerr << "zirks-board: verifying: " << zirks::base::Printable(what) << "\n";
        });
    board.OnQueued = [&] { verifiers.Wake(); };

    ServeOptions options = ServeOptionsOf(args, host, port);
    options.ExtraMetrics = [&] { return figures.Text(); };
    // Raised before the server is made, as its connections will need the descriptors.
    RaiseFileLimit();
    HttpServer server(board, options);
    // The port really bound is printed, not the one asked for: with port 0 the system chooses, and
    // the line below is where a caller can read the choice.
    const int bound = server.Bind();
    // Only an IPv6 address has a colon here, and a URL needs brackets around it.
    const bool v6 = host.find(':') != std::string::npos;
    std::cout << "zirks-board: serving http://" << (v6 ? "[" + host + "]" : host) << ":" << bound
              << "/ (" << WithoutPassword(db) << ")" << std::endl;

    // Run keeps this thread busy, so the signal is awaited on another, whose call to Stop makes
    // Run return.
    std::thread stopper([&] {
        WaitForStopSignal();
        server.Stop();
    });
    std::mutex retaining;
    std::condition_variable stopping;
    // A plain bool is enough, because both threads touch it only while they hold `retaining`.
    bool stopped = false;
    std::thread retainer([&] { RetainHourly(board, retaining, stopping, stopped); });
    server.Run();
    {
        // Without the lock the change could fall between the retainer's test and its sleep. The
        // notice would then be lost, and the join below could take up to an hour.
        std::lock_guard lock(retaining);
        stopped = true;
    }
    stopping.notify_all();
    // A retention pass under way is waited for, as it still uses the board and the store, which
    // are destroyed when Serve returns.
    retainer.join();
    // Ran out some other way: the stopper is still waiting for its signal.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}

int VerifyGames(const StoreArgs& db, int threads, double leaseSeconds,
                const std::string& stopAfterClaim) {
    // Before the store is opened: no thread of this process takes the stopping signals
    // but the one that waits for them.
    BlockStopSignals();
    std::signal(SIGPIPE, SIG_IGN);
    std::string where;
    // A connection for each thread, and one for the worker's own housekeeping.
    SetPgPoolLimits({threads + 1, CurrentPgPoolLimits().Wait});
    auto store = Open(db, where);
    VerifyWorkerOptions options;
    options.Threads = threads;
    // The option's 300 seconds become 300000 ms.
    options.LeaseMs = std::llround(leaseSeconds * 1000);
    options.StopAfterClaim = stopAfterClaim;
    std::cout << "zirks-board: verifying with " << threads
              << (threads == 1 ? " thread" : " threads") << " as " << WorkerName() << " ("
              << WithoutPassword(where) << ")" << std::endl;
    RunVerifyWorker(*store, options, std::cout);
    return 0;
}

// The board's answer to a call that did not go through, as the program says it.
[[noreturn]] void Unanswered(const std::string& url, const BoardAnswer& answer) {
    // An unreachable board gave no status, so only the cause is told. Both branches throw, which
    // lets Submit use the answer's value after its check without a further test.
    if (answer.What == BoardAnswer::Kind::Unreachable)
        throw std::runtime_error("cannot reach " + url + " (" + answer.Why + ")");
    throw std::runtime_error("the board at " + url + " answered " + std::to_string(answer.Status) +
                             ": " + answer.Why);
}

// Sends a recording and prints the game's number; with `wait` it also asks for the verdict until
// there is one. Standard output gets one JSON object a line, for a script to read. Without `wait`,
// status 0 says that the board took the game, not that it counts.
int Submit(const std::string& url, const std::string& file, const std::string& token, bool wait) {
    // Optional because the client is made inside the try, where a bad address is caught, but is
    // used after it.
    std::optional<BoardClient> client;
    try {
        // A call as a whole takes at most a minute: a board that trickles its answer ends too.
        client.emplace(url, ClientTimeouts{std::chrono::seconds(10), std::chrono::seconds(30),
                                           std::chrono::seconds(60)});
    } catch (const BadBoardAddress& error) {
        throw UsageError(zirks::base::Quoted(url) + ": " + error.what());
    }
    const std::string bytes = ReadFile(file);
    const auto sent = client->Send(token, bytes);
    if (!sent.Answer.Ok()) {
        // A refusal is the board's answer about this game, so it is printed as a result, with
        // status 1. Other failures are thrown and reach stderr.
        if (sent.Answer.What == BoardAnswer::Kind::Refused) {
            std::cout << nlohmann::json{{"error", sent.Answer.Why}}.dump() << "\n";
            return Failed;
        }
        Unanswered(url, sent.Answer);
    }
    std::cout << nlohmann::json{{"game", sent.Value}}.dump() << "\n";
    if (!wait)
        return 0;
    // The steady clock is not moved by a change of the system's time. The limit is looked at
    // between calls, so a call under way when the minute ends is still heard and its verdict used.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
        const auto verdict = client->Verdict(sent.Value);
        if (!verdict.Answer.Ok())
            Unanswered(url, verdict.Answer);
        const GameVerdict& found = verdict.Value;
        // Whatever is no longer queued ends the wait. A counted game is told with score and level,
        // any other with its reason, and only a counted one gives status 0.
        if (found.Verdict != zirks::platform::Verdict::Queued) {
            nlohmann::json said = {{"game", sent.Value},
                                   {"verdict", zirks::platform::VerdictName(found.Verdict)}};
            if (found.Verdict == zirks::platform::Verdict::Counted) {
                said["score"] = found.Score;
                said["level"] = found.Level;
            } else {
                said["reason"] = found.Reason;
            }
            std::cout << said.dump() << "\n";
            return found.Verdict == zirks::platform::Verdict::Counted ? 0 : Failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("no verdict within a minute");
}

// Verifies a file against a token made up here from the given level and clock, and prints the
// verdict as JSON. It opens no store, so nothing is kept. The status is 0 only for a game that
// counts.
int Judge(const std::string& file, const std::string& clock, int level) {
    const std::string bytes = ReadFile(file);
    Token token;
    token.Level = level;
    // Without a clock, the recording's own start is taken as the token's.
    if (clock.empty()) {
        // A recording whose header cannot be read raises nothing here and leaves the token's clock
        // as it was, so that Verify gives the verdict on such a file too.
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
    // Only this check is switched off; the other limits keep their defaults.
    limits.CheckDay = false;
    const Outcome outcome = Verify(bytes, token, INT64_MAX / 2, limits);
    // Any outcome but Counted is shown as refused, so whoever reads the output meets just two
    // verdicts.
    nlohmann::json verdict = {
        {"verdict",
         VerdictName(outcome.What == Verdict::Counted ? Verdict::Counted : Verdict::Refused)}};
    if (outcome.What == Verdict::Counted) {
        verdict["score"] = outcome.Score;
        verdict["level"] = outcome.Level;
        // The fraction is kept: 90500 ms are 90.5 seconds.
        verdict["seconds"] = static_cast<double>(outcome.LengthMs) / 1000;
        verdict["review"] = outcome.Review;
        verdict["assisted"] = outcome.Assisted;
        verdict["signals"] = nlohmann::json::parse(outcome.Signals, nullptr, false);
    } else {
        verdict["reason"] = outcome.Reason;
    }
    std::cout << verdict.dump() << "\n";
    return outcome.What == Verdict::Counted ? 0 : Failed;
}

// Serves hiding and showing alike: `hidden` is the state to set. `what` is "game", or else a
// player is meant. A game number that does not parse is told in the same way as one the store does
// not find, with status 1.
int Hide(const StoreArgs& db, const std::string& what, const std::string& which, bool hidden) {
    std::string where;
    auto store = Open(db, where);
    bool found = false;
    if (what == "game") {
        const auto number = zirks::base::ParseBounded(which, 1, INT64_MAX);
        found = number && store->HideGame(*number, hidden);
    } else {
        // By its key, which every name has, even one the rules now refuse.
        const std::string key = NameKeyOf(which);
        // Text that gives an empty key counts as unknown, without a look in the store.
        const auto player = key.empty() ? std::nullopt : store->PlayerByNameKey(key);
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

// What one address, one player and one day may take and keep.
void AddServeLimits(CLI::App* command, ServeArgs& serve) {
    command
        ->add_option("--max-body", serve.MaxBody,
                     "the largest recording taken, in bytes (default 524288)")
        ->check(CLI::Range(std::size_t{1024}, std::size_t{1} << 30));
    // Range needs both ends in one type, and the braces make it the option's own. The shift by 40
    // also needs 64 bits: on a plain int it would be undefined.
    command
        ->add_option("--player-bytes-a-day", serve.PlayerBytesADay,
                     "bytes of new recordings one player may store a day, UTC (default 16 MiB)")
        ->check(CLI::Range(std::int64_t{1024}, std::int64_t{1} << 40));
    command
        ->add_option("--address-bytes-a-day", serve.AddressBytesADay,
                     "bytes of new recordings one address may store a day, UTC (default 64 MiB)")
        ->check(CLI::Range(std::int64_t{1024}, std::int64_t{1} << 40));
    command
        ->add_option("--keep-refused-days", serve.KeepRefusedDays,
                     "days a refused game's bytes are kept; its verdict stays (default 7)")
        ->check(CLI::Range(0.0, 36500.0));
    command
        ->add_option("--address-rate", serve.AddressPerMinute,
                     "requests a minute from one address (default 600)")
        ->check(CLI::Range(1.0, 1e9));
    command
        ->add_option("--address-burst", serve.AddressBurst,
                     "requests at once from one address (default: a fifth of --address-rate, 120)")
        ->check(CLI::Range(1.0, 1e9));
    command
        ->add_option("--player-rate", serve.PlayerPerMinute,
                     "requests a minute from one player (default 120)")
        ->check(CLI::Range(1.0, 1e9));
    command
        ->add_option(
            "--players-per-hour", serve.PlayersPerHour,
            "new players an hour from one address, all of them at once if need be (default 60)")
        ->check(CLI::Range(1.0, 1e9));
    command
        ->add_option("--tokens-per-hour", serve.TokensPerHour,
                     "tokens an hour for one player (default 60)")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1000000000}));
    // The shortest life that is taken, 0.01 hours, is 36 seconds.
    command
        ->add_option("--token-hours", serve.TokenHours,
                     "hours a token takes a game after it is given (default 6)")
        ->check(CLI::Range(0.01, 24.0 * 366));
    command
        ->add_option("--live-tokens", serve.LiveTokens,
                     "unused tokens of one board a player may hold: one more gives up the "
                     "oldest, which then takes no game (default 1)")
        ->check(CLI::Range(1, 1000000));
}

// The connections: to the database, from clients, and who may read the figures.
void AddServeConnections(CLI::App* command, ServeArgs& serve) {
    command
        ->add_option("--db-connections", serve.DbConnections,
                     "PostgreSQL connections this process keeps open at most; a request waits "
                     "for one up to 10 s, then is answered 503 (default 16)")
        ->check(CLI::Range(1, 1000));
    command
        ->add_option("--max-connections", serve.MaxConnections,
                     "connections open at once; past it the longest idle are closed for new "
                     "ones (default 10000)")
        ->check(CLI::Range(16, 1000000));
    command
        ->add_option("--connections-per-address", serve.ConnectionsPerAddress,
                     "connections open at once from one address, the proxy's not counted "
                     "(default 64)")
        ->check(CLI::Range(1, 1000000));
    // Each use adds to the list, and the check runs on each origin.
    command
        ->add_option("--allow-origin", serve.AllowOrigins,
                     "an origin (https://HOST[:PORT]) besides the board's own whose pages may "
                     "send it players, tokens and games; repeatable")
        ->type_name("ORIGIN")
        ->check(OriginText);
    command
        ->add_option("--access-log", serve.AccessLog,
                     "one JSON line for each request on stderr (default on)")
        ->check(CLI::IsMember({"on", "off"}));
    // The first address given replaces the two loopback defaults instead of joining them, so a
    // list that should keep them has to name them.
    command
        ->add_option("--metrics-from", serve.MetricsFrom,
                     "an address (ADDRESS or ADDRESS/PREFIX) that may read /metrics; repeatable "
                     "(default 127.0.0.1 and ::1)")
        ->type_name("ADDRESS[/PREFIX]")
        ->check(AddressRange);
    command
        ->add_option("--ready-queue-seconds", serve.ReadyQueueSeconds,
                     "/readyz answers 503 once a queued game has waited this long with no "
                     "verifier claiming it (default 300)")
        ->check(CLI::Range(1.0, 86400.0 * 7))
        ->type_name("S");
}

// CLI11 keeps references to the members of `serve` and writes through them when it parses, so the
// struct must stay where it is until then. The same goes for the other Add functions here, and
// main therefore holds all their structs as locals.
CLI::App* AddServe(CLI::App& cli, ServeArgs& serve) {
    CLI::App* command = cli.add_subcommand("serve", "serve the board's API (and the page)");
    command->add_option("--listen", serve.Listen,
                        "ADDRESS:PORT (default 127.0.0.1:8080; port 0: any free one)");
    AddStoreOptions(command, serve.Store, true);
    command->add_option("--site", serve.Site, "serve the browser edition's site from DIR")
        ->type_name("DIR");
    // 0 is allowed, unlike for verify: the queued games are then left to verify processes.
    command->add_option("--workers", serve.Workers, "verification threads (default 2)")
        ->check(CLI::Range(0, 256));
    command
        ->add_option("--threads", serve.Threads,
                     "threads that answer requests, each waiting on the database (default 64)")
        ->check(CLI::Range(1, 4096));
    command
        ->add_option("--behind-proxy", serve.BehindProxy,
                     "the address of the proxy in front (nginx): on its connections each "
                     "client's address is taken from X-Forwarded-For, as the proxy writes it")
        ->check(IpAddress);
    AddServeLimits(command, serve);
    AddServeConnections(command, serve);
    // For tests only: the board's clock runs ahead by the milliseconds this file holds.
    command->add_option("--clock-offset-file", serve.ClockOffsetFile)->group("");
    return command;
}

struct SubmitArgs {
    std::string url, file, Token;
    bool Wait = false;
};

CLI::App* AddSubmit(CLI::App& cli, SubmitArgs& submit) {
    CLI::App* command = cli.add_subcommand("submit", "send a recording to a board");
    command->add_option("URL", submit.url, "the board, http(s)://HOST[:PORT][/PATH]")->required();
    command->add_option("FILE", submit.file, "the recording")->required();
    command->add_option("--token", submit.Token, "the token the game was played with")->required();
    command->add_flag("--wait", submit.Wait, "wait for the verdict and print it");
    return command;
}

struct JudgeArgs {
    std::string file, Clock;
    int Level = zirks::platform::FirstLevel;
};

CLI::App* AddJudge(CLI::App& cli, JudgeArgs& judge) {
    CLI::App* command =
        cli.add_subcommand("judge", "give the verdict on a recording here, without a board");
    command->add_option("FILE", judge.file, "the recording")->required();
    command
        ->add_option("--clock", judge.Clock,
                     "the start clock the game must have (default: its own)")
        ->type_name("HH:MM:SS.cc");
    // The braces make both level constants int, so that Range sees a single type.
    command->add_option("--level", judge.Level, "the level it must start at (default 1)")
        ->check(CLI::Range(int{zirks::platform::FirstLevel}, int{zirks::platform::LastLevel}));
    return command;
}

// One struct serves all the admin actions, so what a member holds depends on the action. WHICH may
// be a game's number, a player's name, an address range or a step of the review; GAME is the held
// game, or the new name in a rename.
struct AdminArgs {
    StoreArgs db;
    std::string what, Which, Game, Reason, By, Address, State;
    // No value means no lower limit, which a 0 could not say, as 0 is a score like any other.
    std::optional<std::int32_t> MinScore;
    bool Review = false;
    // The same defaults as in ServeArgs. A board served with other values needs them given here
    // too, or retention by hand would go by other ages than the hourly one.
    double KeepRefusedDays = 7;
    double TokenHours = 6;
};

CLI::App* AddAdmin(CLI::App& cli, AdminArgs& admin) {
    CLI::App* command = cli.add_subcommand(
        "admin", "hide or show a game or a player; list, approve or refuse the held games");
    // WHICH and GAME are optional to the parser, since the need for them differs by action; Need,
    // Review and main look for them later. An action added to this set also needs its place in
    // main or Moderate, because main passes on to Moderate whatever it does not handle itself.
    command
        ->add_option("ACTION", admin.what,
                     "hide-game, show-game, hide-player, show-player, delete-game GAME, rename "
                     "NAME NEW, free-name NAME, revoke NAME, ban|unban ADDRESS[/BITS], bans, "
                     "players [PART], games [NAME], audit, review, or retention")
        ->required()
        ->check(CLI::IsMember({"hide-game", "show-game", "hide-player", "show-player", "review",
                               "retention", "players", "games", "delete-game", "rename",
                               "free-name", "revoke", "ban", "unban", "bans", "audit"}));
    command->add_option("WHICH", admin.Which,
                        "the game's number or the player's name; after review: list, approve "
                        "GAME or refuse GAME --reason TEXT");
    command->add_option("GAME", admin.Game,
                        "review approve/refuse: the held game; rename: the new name");
    command->add_option("--reason", admin.Reason,
                        "why: kept with the action in the audit trail (and the reason a game "
                        "is refused with, for review refuse)");
    command->add_option("--by", admin.By,
                        "who does this, for the audit trail (default: the system's user name)");
    command->add_option("--address", admin.Address, "games: those sent from this address");
    command->add_option("--state", admin.State, "games: queued, counted, refused, held or hidden")
        ->check(CLI::IsMember({"queued", "counted", "refused", "held", "hidden"}));
    command->add_option("--min-score", admin.MinScore, "games: those of this score or more");
    command->add_flag("--review", admin.Review, "games: those marked for review only");
    command
        ->add_option("--keep-refused-days", admin.KeepRefusedDays,
                     "retention: days a refused game's bytes are kept (default 7, as for serve)")
        ->check(CLI::Range(0.0, 36500.0));
    command
        ->add_option("--token-hours", admin.TokenHours,
                     "retention: hours a token takes a game (default 6, as for serve)")
        ->check(CLI::Range(0.01, 24.0 * 366));
    AddStoreOptions(command, admin.db, false);
    return command;
}

struct VerifyArgs {
    StoreArgs Db;
    // hardware_concurrency may give 0 when it cannot tell, hence the floor of one thread.
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // DefaultLease is in milliseconds and the option in seconds; VerifyGames turns the value back.
    double lease = static_cast<double>(DefaultLease) / 1000;
    std::string StopAfterClaim;
};

CLI::App* AddVerify(CLI::App& cli, VerifyArgs& verify) {
    CLI::App* command = cli.add_subcommand(
        "verify", "re-play queued games and store their verdicts, in a process of its own");
    AddStoreOptions(command, verify.Db, true);
    command
        ->add_option("--workers", verify.threads, "verification threads (default: one a processor)")
        ->check(CLI::Range(1, 256));
    command
        ->add_option("--lease", verify.lease,
                     "seconds the games a thread claimed are this worker's before another may "
                     "claim them (default 300)")
        ->check(CLI::Range(1.0, 86400.0))
        ->type_name("S");
    // For tests only: after the first claim, the games held are written to this file and
    // the worker stops itself (SIGSTOP) until it is continued or killed.
    command->add_option("--stop-after-claim", verify.StopAfterClaim)->group("");
    return command;
}

// Declared ahead, because Review calls it before its definition.
std::string Moderator(const AdminArgs& admin);

// The review queue: the held games, one JSON object a line, with what the verifier
// measured; or one of them approved or refused.
int Review(const AdminArgs& admin) {
    // A function, so that the number is asked for only where it is needed: list has none.
    const auto number = [&]() -> Id {
        const auto game = zirks::base::ParseBounded(admin.Game, 1, INT64_MAX);
        if (!game)
            throw UsageError("admin review " + admin.Which + ": name the game by its number");
        return *game;
    };
    // This test and the next come before Open, so that a mistyped step or a missing reason touches
    // no database.
    if (admin.Which != "list" && admin.Which != "approve" && admin.Which != "refuse")
        throw UsageError("admin review: " + zirks::base::Quoted(admin.Which) +
                         " is not list, approve or refuse");
    if (admin.Which == "refuse" && admin.Reason.empty())
        throw UsageError("admin review refuse: say why with --reason TEXT");
    std::string where;
    auto store = Open(admin.db, where);
    if (admin.Which == "list") {
        for (const StoredGame& game : store->HeldGames(1000)) {
            // With exceptions off, text that is not JSON gives a discarded value. It is replaced
            // by null, so that the line stays valid JSON and the list goes on.
            nlohmann::json signals = nlohmann::json::parse(game.Result.Signals, nullptr, false);
            if (signals.is_discarded())
                signals = nullptr;
            // Bytes that are not UTF-8 are replaced in the output. The library's default is to
            // throw, which would break off the list at one odd name.
            std::cout
                << nlohmann::json{{"game", game.Number},
                                  {"player", game.PlayerNumber},
                                  {"name", game.PlayerName},
                                  {"score", game.Result.Score},
                                  {"level", game.Result.Level},
                                  {"seconds", static_cast<double>(game.Result.LengthMs) / 1000},
                                  {"received", game.Received},
                                  {"held", game.Waiting == HeldFor::Review ? "review" : "top"},
                                  {"signals", signals}}
                       .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                << "\n";
        }
        return 0;
    }
    const Id game = number();
    // Written before the change, so that no decision is carried out without its entry; a game that
    // then proves not to be held leaves an entry too. The step is spelled out here because the
    // Audit helper would record the bare action "review".
    store->Audit(
        {SystemNow(), Moderator(admin), "review " + admin.Which, admin.Game, admin.Reason});
    const bool done =
        admin.Which == "approve" ? store->Approve(game) : store->RefuseHeld(game, admin.Reason);
    if (!done) {
        std::cerr << "zirks-board: no held game " << game << "\n";
        return Failed;
    }
    std::cout << (admin.Which == "approve" ? "approved: game " : "refused: game ") << game << "\n";
    return 0;
}

// Who runs an admin command, for the audit trail: as they say, or the system's user.
std::string Moderator(const AdminArgs& admin) {
    if (!admin.By.empty())
        return admin.By;
    // The effective user is looked up first. Without an entry for it USER is tried, and last comes
    // the bare number, as in "uid 1000", so the trail has something to show in each case. pw_name
    // lies in storage that belongs to the library, and the return copies it into a string.
    if (const passwd* user = getpwuid(geteuid()))
        return user->pw_name;
    if (const char* name = std::getenv("USER"))
        return name;
    return "uid " + std::to_string(geteuid());
}

// Records the action under the name it has on the command line. It is to be called before the
// change itself. `target` is free text: a rename puts both the old and the new name in it.
void Audit(Storage& store, const AdminArgs& admin, const std::string& target) {
    store.Audit({SystemNow(), Moderator(admin), admin.what, target, admin.Reason});
}

// Finds the player or throws, so callers need no test of their own. A name that the rules refuse
// counts as unknown. The error is not a UsageError, because the command itself was well formed:
// the status is 1.
Player NamedPlayer(Storage& store, const std::string& name) {
    const NameCheck checked = CheckName(name);
    const auto player = checked.Good ? store.PlayerByNameKey(checked.Good->Key) : std::nullopt;
    if (!player)
        throw std::runtime_error("no player " + zirks::base::Quoted(name));
    return *player;
}

nlohmann::json GameLine(const StoredGame& game) {
    nlohmann::json line = {{"game", game.Number},
                           {"player", game.PlayerNumber},
                           {"name", game.PlayerName},
                           {"verdict", VerdictName(game.Result.What)},
                           {"reason", game.Result.Reason},
                           {"score", game.Result.Score},
                           {"level", game.Result.Level},
                           {"received", game.Received},
                           {"review", game.Result.Review},
                           {"hidden", game.Hidden},
                           {"held", nullptr}};
    // Stays null for a game that is held for neither cause.
    if (game.Waiting == HeldFor::Review)
        line["held"] = "review";
    else if (game.Waiting == HeldFor::Top)
        line["held"] = "top";
    return line;
}

// Replaces bytes that are not UTF-8, as Review's list does, instead of throwing on them.
void PrintLine(const nlohmann::json& line) {
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

// A change's end: what it did, or that there was nothing to do.
int Done(bool changed, const std::string& said) {
    // `changed` is what the store's call gave back. When it is false nothing is thrown, but the
    // status is 1, so a script can tell that nothing was done.
    if (!changed) {
        std::cerr << "zirks-board: nothing to do: " << zirks::base::Printable(said) << "\n";
        return Failed;
    }
    std::cout << zirks::base::Printable(said) << "\n";
    return 0;
}

// The parser lets WHICH be left out, so the actions that depend on it call this before they use
// it.
void Need(const AdminArgs& admin, const std::string& what) {
    if (admin.Which.empty())
        throw UsageError("admin " + admin.what + ": name " + what);
}

// What the moderators list: players, games, the audit trail and the bans; nothing for
// another action.
std::optional<int> ListForModerators(Storage& store, const AdminArgs& admin) {
    // These actions only read and leave no audit entry, and an empty list is still a success. No
    // value tells Moderate that the action was not a listing and that it must go on.
    const std::string& what = admin.what;
    if (what == "players") {
        std::string part;
        if (!admin.Which.empty()) {
            // A valid name is searched for by its key; other text goes to the search as it was
            // typed. Without WHICH the part stays empty.
            const NameCheck checked = CheckName(admin.Which);
            part = checked.Good ? checked.Good->Key : admin.Which;
        }
        for (const Player& player : store.FindPlayers(part, 1000))
            PrintLine({{"player", player.Number},
                       {"name", player.Name},
                       {"created", player.Created},
                       {"hidden", player.Hidden}});
        return 0;
    }
    if (what == "games") {
        // Player, address and state are set only when they were given. NamedPlayer throws for an
        // unknown name, so a mistyped one is not taken for a player without games.
        Storage::GameSearch search;
        if (!admin.Which.empty())
            search.Player = NamedPlayer(store, admin.Which).Number;
        if (!admin.Address.empty())
            search.Peer = admin.Address;
        if (!admin.State.empty())
            search.State = admin.State;
        search.MinScore = admin.MinScore;
        search.Review = admin.Review;
        search.Limit = 1000;
        for (const StoredGame& game : store.FindGames(search))
            PrintLine(GameLine(game));
        return 0;
    }
    if (what == "audit") {
        for (const auto& entry : store.AuditTrail(1000))
            PrintLine({{"at", entry.At},
                       {"who", entry.Who},
                       {"action", entry.Action},
                       {"target", entry.Target},
                       {"why", entry.Why}});
        return 0;
    }
    if (what == "bans") {
        // Plain text, unlike the other lists, which print JSON.
        for (const std::string& addresses : store.Bans())
            std::cout << addresses << "\n";
        return 0;
    }
    return std::nullopt;
}

// What the moderators change of a player: the name, or the secret.
int ChangePlayer(Storage& store, const AdminArgs& admin) {
    const std::string& what = admin.what;
    Need(admin, "the player by their name");
    // Looked up before anything is recorded, so an unknown player leaves no audit entry.
    const Player player = NamedPlayer(store, admin.Which);
    if (what == "rename" || what == "free-name") {
        std::string name, key;
        if (what == "rename") {
            const NameCheck checked = CheckName(admin.Game);
            if (!checked.Good)
                throw UsageError("admin rename: the new name: " + checked.Problem);
            name = checked.Good->Name;
            key = checked.Good->Key;
        } else {
            // The name goes back to anyone who asks for it; the player keeps their games.
            name = "player " + std::to_string(player.Number);
            // This name is made here, for example "player 42", and does not go through CheckName
            // as a new name from the command line does.
            key = NameKeyOf(name);
        }
        // Tested before the entry is written, so that a rename to a name already held leaves
        // nothing in the trail.
        if (store.PlayerByNameKey(key))
            throw std::runtime_error("the name " + zirks::base::Quoted(name) + " is taken");
        Audit(store, admin, player.Name + " -> " + name);
        return Done(store.RenamePlayer(player.Number, name, key),
                    "renamed: " + player.Name + " is " + name);
    }
    if (what == "revoke") {
        // A new secret, shown here once, for the player if they are who they say.
        const std::string secret = RandomBytes(32);
        // The trail gets the player's name only, not the secret.
        Audit(store, admin, player.Name);
        // The store is given just the SHA-256 of the secret, so the line printed below is the only
        // place to read the secret itself. Its 32 bytes become 64 hex digits, written after the
        // player's number and a point.
        if (!store.Revoke(player.Number, Sha256Of(secret), SystemNow()))
            return Done(false, "no player " + player.Name);
        std::cout << "revoked: the secret and unused tokens of "
                  << zirks::base::Printable(player.Name) << "; the new secret is " << player.Number
                  << "." << Hex(secret) << "\n";
        return 0;
    }
    // The actions that the parser admits are all dealt with before this point. One added to its
    // set alone would end here, if WHICH names a player.
    throw UsageError("admin: no action " + what);
}

// The moderators' commands: what they list, and what they change, each change told to the
// audit trail before it is made.
int Moderate(const AdminArgs& admin) {
    std::string where;
    auto store = Open(admin.db, where);
    if (const auto listed = ListForModerators(*store, admin))
        return *listed;
    const std::string& what = admin.what;
    if (what == "ban" || what == "unban") {
        Need(admin, "the address or range (ADDRESS or ADDRESS/BITS)");
        // A range is tested by asking whether its own address lies within it: for ADDRESS/24, the
        // part before the slash against the whole text. Without a slash, find gives npos and
        // substr takes all of it.
        if (!WithinAddresses(admin.Which.substr(0, admin.Which.find('/')), admin.Which))
            throw UsageError("admin " + what + ": " + zirks::base::Quoted(admin.Which) +
                             " is not an address or a range ADDRESS/BITS");
        Audit(*store, admin, admin.Which);
        // One call does both: the flag says whether the ban is set or lifted.
        return Done(store->Ban(admin.Which, what == "ban", SystemNow()),
                    (what == "ban" ? "banned: " : "ban lifted: ") + admin.Which);
    }
    if (what == "delete-game") {
        Need(admin, "the game by its number");
        const auto game = zirks::base::ParseBounded(admin.Which, 1, INT64_MAX);
        if (!game)
            throw UsageError("admin delete-game: name the game by its number");
        Audit(*store, admin, admin.Which);
        return Done(store->DeleteGame(*game, SystemNow()), "deleted: game " + admin.Which);
    }
    // What is left by now is rename, free-name and revoke, which all start from a player's name.
    return ChangePlayer(*store, admin);
}

// Retention now, as serve runs it every hour.
int RetainNow(const AdminArgs& admin) {
    std::string where;
    auto store = Open(admin.db, where);
    // A Board is made only for its Retain: no server and no verifier runs here. Its clock is the
    // system's, without the offset file that serve can take.
    BoardSettings settings;
    settings.KeepRefusedMs = std::llround(admin.KeepRefusedDays * 86400000);
    settings.TokenLifeMs = std::llround(admin.TokenHours * 3600000);
    settings.Now = SystemNow;
    Board board(*store, settings);
    std::cout << "zirks-board: retention: " << board.Retain() << std::endl;
    return 0;
}

CLI::App* AddMigrate(CLI::App& cli, StoreArgs& migrate) {
    CLI::App* command = cli.add_subcommand(
        "migrate", "bring a board's database up to this zirks-board's schema, and stop");
    command
        ->add_option("--db", migrate.Db,
                     "the database: an SQLite file (default "
                     "$XDG_DATA_HOME/zirks/board.sqlite) or postgresql://…")
        ->type_name("PATH|URL");
    return command;
}

int Migrate(const StoreArgs& args) {
    const std::string where = args.Db.empty() ? DefaultDatabase() : args.Db;
    // Set only from Told, so the closing line depends on whether the opening had something to
    // report. The reports go to standard output here, not to stderr as in Open, because they are
    // the command's result.
    bool changed = false;
    OpenOptions options;
    options.Told = [&](const std::string& what) {
        changed = true;
        std::cout << "zirks-board: " << zirks::base::Printable(what) << std::endl;
    };
    // The store is not kept: it is closed again at the end of this statement.
    OpenStorage(where, options);
    if (!changed)
        std::cout << "zirks-board: " << WithoutPassword(where) << " is up to date" << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Under systemd the output goes to the journal through a pipe: each line as it is
    // written, not a buffer at a time.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    CLI::App cli("A score board for Zirks that re-plays every game before it counts.",
                 "zirks-board");
    // Exactly one command must be given, so once the others have been ruled out below, it can only
    // be admin.
    cli.require_subcommand(1);
    cli.set_version_flag("--version", std::string("zirks-board ") + ZIRKS_VERSION);
    ServeArgs serve;
    SubmitArgs submit;
    JudgeArgs judge;
    AdminArgs admin;
    VerifyArgs verify;
    StoreArgs migrate;
    CLI::App* serveCommand = AddServe(cli, serve);
    const CLI::App* submitCommand = AddSubmit(cli, submit);
    const CLI::App* judgeCommand = AddJudge(cli, judge);
    CLI::App* verifyCommand = AddVerify(cli, verify);
    const CLI::App* migrateCommand = AddMigrate(cli, migrate);
    AddAdmin(cli, admin);
    zirks::boardapp::CopyCommands copies;
    zirks::boardapp::AddCopyCommands(cli, copies);
    // One settings file for the server and the workers (an option of either is a setting).
    for (CLI::App* command : {serveCommand, verifyCommand})
        zirks::boardapp::AddSettingsFile(*command);
    try {
        // The inner try is for the parser's own errors. cli.exit prints the help, the version or
        // the complaint; CLI11's various error codes are all turned into 2.
        try {
            cli.parse(argc, argv);
        } catch (const CLI::ParseError& error) {
            // Help and the version are answers; anything else is a mistake in the options.
            return cli.exit(error) == 0 ? 0 : BadUsage;
        }
        // Comes after the parse and before any command runs, so that the structs are complete when
        // Serve or VerifyGames gets them.
        for (CLI::App* command : {serveCommand, verifyCommand})
            zirks::boardapp::ReadSettingsFile(*command, {serveCommand, verifyCommand});
        if (serveCommand->parsed())
            return Serve(serve);
        if (submitCommand->parsed())
            return Submit(submit.url, submit.file, submit.Token, submit.Wait);
        if (judgeCommand->parsed())
            return Judge(judge.file, judge.Clock, judge.Level);
        if (verifyCommand->parsed())
            return VerifyGames(verify.Db, verify.threads, verify.lease, verify.StopAfterClaim);
        // The default is worked out only for a backup without a database. DefaultDatabase throws
        // when neither variable is set, which would otherwise stop commands that have no need of
        // it.
        const bool backup = copies.Backup->parsed() && copies.Db.empty();
        // No value means that the command was not one of the copy commands, and the tests go on.
        if (const auto status = RunCopyCommands(copies, backup ? DefaultDatabase() : copies.Db))
            return *status;
        if (migrateCommand->parsed())
            return Migrate(migrate);
        // From here on the command is admin. review and retention have functions of their own,
        // hide and show follow at the end, and Moderate takes the rest.
        if (admin.what == "review")
            return Review(admin);
        if (admin.what == "retention")
            return RetainNow(admin);
        if (!admin.what.starts_with("hide-") && !admin.what.starts_with("show-"))
            return Moderate(admin);
        // hide and show do not pass through Moderate and its calls of Need, so WHICH is tested
        // here.
        if (admin.Which.empty())
            throw UsageError("admin " + admin.what +
                             ": name the game by its number or the "
                             "player by their name");
        {
            // The store opened for the entry is a temporary and is closed at the end of the next
            // statement, before Hide opens its own. The entry is there even if Hide then finds no
            // such game or player.
            std::string where;
            Audit(*Open(admin.db, where), admin, admin.Which);
        }
        // In "show-player" the dash is at index 4, so the text from 5 on, "player", is what Hide
        // gets, with false for `hide`.
        const bool hide = admin.what.starts_with("hide");
        return Hide(admin.db, admin.what.substr(admin.what.find('-') + 1), admin.Which, hide);
    } catch (const zirks::boardapp::SettingsError& error) {
        std::cerr << "zirks-board: " << zirks::base::Printable(error.what()) << "\n";
        return BadUsage;
    } catch (const UsageError& error) {
        // This handler has to stay above the one for std::exception, a base of UsageError, or the
        // status would be 1. Messages may quote what the user typed, so they go through Printable.
        std::cerr << "zirks-board: " << zirks::base::Printable(error.what()) << "\n";
        return BadUsage;
    } catch (const std::exception& error) {
        std::cerr << "zirks-board: " << zirks::base::Printable(error.what()) << "\n";
        return Failed;
    }
}
