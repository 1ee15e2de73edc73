// zirks-sim: the game on the virtual host. Keys come from a script, the clock is
// virtual, and the results are a screenshot, a final dump and a trace of landings.

#include "app/StateJson.h"
#include "autoplay/Bot.h"
#include "game/Game.h"
#include "hosts/virtual/VirtualHost.h"
#include "screen/Png.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using namespace zirks;

// Plays one game on the virtual host and writes what came of it. main turns the command line into
// an Options; Run checks the values, reads the key script and opens the outputs before it builds
// the host, so bad input stops the program before any play. The game then runs to its end, the
// trace growing during play, and the screenshot and dump follow. Bad input travels as a UsageError
// to main, which returns BadUsage; other standard exceptions give status 1.
constexpr int BadUsage = 2;

// Kept apart from other runtime errors so that main can answer it with status 2 instead of 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An output named on the command line: standard output for "-", else a file opened at
// once, so a wrong path is reported before the game runs rather than after.
class Output {
public:
    // Without a path there is no stream: the object tests false and must not be dereferenced.
    Output() = default;
    explicit Output(const std::string& path) {
        if (path == "-") {
            stream_ = &std::cout;
            return;
        }
        file_ = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
        if (!*file_)
            throw UsageError("cannot write " + path + ": " + std::strerror(errno));
        stream_ = file_.get();
    }
    explicit operator bool() const { return stream_ != nullptr; }
    std::ostream& operator*() { return *stream_; }

private:
    // On the heap, so that stream_ still points at the right stream after an Output is moved.
    std::unique_ptr<std::ofstream> file_;
    std::ostream* stream_ = nullptr;
};

hosts::KeyScript ReadScript(const std::string& path) {
    try {
        if (path == "-")
            return hosts::ParseKeyScript(std::cin);
        std::ifstream in(path);
        if (!in)
            throw UsageError("cannot read key script " + path + ": " + std::strerror(errno));
        return hosts::ParseKeyScript(in);
    } catch (const hosts::ScriptError& error) {
        // Puts the path in front of the parser's complaint. The UsageError for an unreadable file
        // is not a ScriptError and passes by.
        throw UsageError(path + ": " + error.what());
    }
}

// The clock and the time limit stay text until Run parses them. An empty path means that the file
// is not wanted.
struct Options {
    std::string clock = "12:00:00.00";
    std::string keys;
    std::string maxSeconds = "36000";
    std::string screenshot;
    std::string dump;
    std::string trace;
    int level = 1;
    bool bot = false;
};

int Run(const Options& options) {
    const auto startMs = hosts::ParseClock(options.clock);
    if (!startMs)
        throw UsageError("--clock: \"" + options.clock + "\" is not a time HH:MM:SS.cc");
    // Seconds become whole milliseconds: "1.5" gives 1500.
    const auto limitMs = hosts::ThousandthsFromDecimal(options.maxSeconds, true);
    if (!limitMs)
        throw UsageError("--max-seconds: \"" + options.maxSeconds +
                         "\" is not a number of seconds (a non-negative decimal)");
    hosts::KeyScript script;
    if (!options.keys.empty())
        script = ReadScript(options.keys);

    Output trace = options.trace.empty() ? Output() : Output(options.trace);
    Output dump = options.dump.empty() ? Output() : Output(options.dump);
    // The temporary creates or empties the file and closes it at the end of the statement, so an
    // older screenshot is gone even if the run then fails.
    if (!options.screenshot.empty() && options.screenshot != "-")
        Output{options.screenshot}; // only to learn now that it can be written

    hosts::VirtualHost host(std::move(script), *startMs, *limitMs);
    // Declared before the game, which plays through it, so that it is destroyed after the game.
    std::optional<autoplay::BotHost> bot;
    if (options.bot)
        bot.emplace(host, false);
    Game game(bot ? static_cast<platform::Host&>(*bot) : host);
    if (bot)
        bot->Watch(game);
    // The option's check has kept the level within 1 to 32, so the cast loses nothing.
    game.StartingLevel = static_cast<std::int16_t>(options.level);
    // When a result goes to standard output, what the game says to the player (the
    // joystick build's calibration prompts) must not end up inside it.
    if (options.trace == "-" || options.dump == "-" || options.screenshot == "-")
        game.Terminal = &std::cerr;
    if (trace)
        game.AfterLanding = [&] {
            *trace << app::StateJson(game, host.ElapsedMs()).dump() << '\n' << std::flush;
        };

    // Esc stands if Run returns of itself; an ending thrown as ProgramEnd brings its own reason.
    platform::EndReason end = platform::EndReason::Esc;
    try {
        game.Run();
    } catch (const platform::ProgramEnd& programEnd) {
        end = programEnd.reason;
    }

    // Written after the catch, so that a game ended by ProgramEnd still gives its results.
    if (!options.screenshot.empty())
        WritePng(game.TheScreen, options.screenshot);
    if (dump)
        *dump << app::StateJson(game, host.ElapsedMs(), end).dump() << '\n' << std::flush;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Plays Zirks on a virtual machine: keys from a script, a virtual clock, "
                 "no window.",
                 "zirks-sim"};
    Options options;
    cli.add_option("--clock", options.clock, "time of day at the start (default 12:00:00.00)")
        ->type_name("HH:MM:SS.cc");
    CLI::Option* keys =
        cli.add_option("--keys", options.keys, "key script: lines \"SECONDS KEY\" ('-' = stdin)")
            ->type_name("FILE");
    cli.add_option("--max-seconds", options.maxSeconds,
                   "end the run at the first key poll (or stick query) this many virtual "
                   "seconds after the start (default 36000)")
        ->type_name("S");
    cli.add_option("--screenshot", options.screenshot,
                   "write the final screen as a 320 x 200 PNG ('-' = stdout)")
        ->type_name("FILE.png");
    cli.add_option("--dump", options.dump, "write the final state as JSON ('-' = stdout)")
        ->type_name("FILE");
    cli.add_option("--trace", options.trace,
                   "write the state as a JSON line after every landing ('-' = stdout)")
        ->type_name("FILE");
    cli.add_option("--level", options.level, "start at this level, 1 to 32 (default 1)")
        ->type_name("N")
        ->check(CLI::Range(1, 32));
    // The computer player presses every key itself; a script's keys would be lost.
    cli.add_flag("--bot", options.bot, "let the computer player press the keys")->excludes(keys);
    cli.set_version_flag("--version", std::string("zirks-sim ") + ZIRKS_VERSION);

    try {
        cli.parse(argc, argv);
    } catch (const CLI::Success& success) {
        // Help and the version arrive as Success, itself a ParseError: caught second, they would
        // end as bad usage.
        return cli.exit(success);
    } catch (const CLI::ParseError& error) {
        std::cerr << "zirks-sim: " << error.what() << "\n"
                  << "Run with --help for more information.\n";
        return BadUsage;
    }

    try {
        return Run(options);
    } catch (const UsageError& error) {
        std::cerr << "zirks-sim: " << error.what() << "\n";
        return BadUsage;
    } catch (const std::exception& error) {
        std::cerr << "zirks-sim: " << error.what() << "\n";
        return 1;
    }
}
