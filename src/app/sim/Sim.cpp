#include "app/sim/Sim.h"

#include "app/common/LevelOption.h"
#include "app/common/OutputFile.h"
#include "app/common/PlayedSession.h"
#include "app/common/StateJson.h"
#include "base/ClockText.h"
#include "base/Decimal.h"
#include "base/Quote.h"
#include "game/Game.h"
#include "hosts/virtual/VirtualHost.h"
#include "record/Recorder.h"
#include "record/Replay.h"
#include "screen/Png.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace zirks::app {

namespace {

namespace record = zirks::record;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string clock = "12:00:00.00";
    std::string keys;
    std::string maxSeconds = "36000";
    std::string screenshot;
    std::string dump;
    std::string trace;
    std::string record;
    std::string replay;
    std::string level = "1";
    bool bot = false;
    bool strict = false;
};

std::int16_t ParseLevel(const std::string& text) {
    const auto level = ParseLevelOption(text);
    if (!level)
        throw UsageError(LevelOptionMessage(text));
    return *level;
}

// Closes a file this run opened, whatever way the run ends.
struct FileCloser {
    int fd = -1;
    ~FileCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

hosts::KeyScript ReadScript(const std::string& path, int standardInput) {
    const std::string name = path == "-" ? "from standard input" : DescribeOutput(path);
    FileCloser file;
    int fd = standardInput;
    if (path != "-") {
        file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (file.fd < 0)
            throw UsageError("cannot read key script " + name + ": " + std::strerror(errno));
        fd = file.fd;
    }
    try {
        return hosts::ReadKeyScript(fd);
    } catch (const hosts::ScriptReadError& error) {
        throw UsageError("cannot read key script " + name + ": " + error.what());
    } catch (const hosts::ScriptError& error) {
        throw UsageError((path == "-" ? "standard input" : name) + ": " + error.what());
    }
}

struct Named {
    const char* option;
    const std::string* path;
};

// Two results in one file would spoil both, and a result written over the key script
// would lose the script.
void RefuseSharedFiles(const Options& options, int standardInput, int standardOutput) {
    const Named outputs[] = {{"--screenshot", &options.screenshot},
                             {"--dump", &options.dump},
                             {"--trace", &options.trace},
                             {"--record", &options.record}};
    std::vector<std::pair<const Named*, FileIdentity>> named;
    for (const Named& output : outputs)
        if (!output.path->empty())
            named.emplace_back(&output, IdentifyFile(*output.path, standardOutput));
    for (std::size_t i = 0; i < named.size(); ++i)
        for (std::size_t j = i + 1; j < named.size(); ++j) {
            // Two results on standard output would run into each other, even on a terminal.
            const bool bothStdout = *named[i].first->path == "-" && *named[j].first->path == "-";
            if (bothStdout || SameFile(named[i].second, named[j].second))
                throw UsageError(
                    std::string(named[i].first->option) + " and " + named[j].first->option +
                    (bothStdout
                         ? " both write to standard output"
                         : " name the same file (" + DescribeOutput(*named[j].first->path) + ")"));
        }
    const Named inputs[] = {{"--keys", &options.keys}, {"--replay", &options.replay}};
    for (const Named& input : inputs) {
        if (input.path->empty())
            continue;
        const FileIdentity read = IdentifyFile(*input.path, standardInput);
        if (!read.regular)
            continue;
        for (const auto& [output, identity] : named)
            if (SameFile(read, identity))
                throw UsageError(std::string(input.option) + " and " + output->option +
                                 " name the same file (" + DescribeOutput(*output->path) + ")");
    }
}

// The outputs a run writes, opened before the game so that a path that cannot be
// written is reported before the run.
struct Outputs {
    std::optional<OutputFile> trace;
    std::optional<OutputFile> dump;
    std::optional<OutputFile> screenshot;

    Outputs(const Options& options, const SimIo& io) {
        try {
            if (!options.trace.empty())
                trace.emplace("--trace", options.trace, io.out);
            if (!options.dump.empty())
                dump.emplace("--dump", options.dump, io.out);
            if (!options.screenshot.empty())
                screenshot.emplace("--screenshot", options.screenshot, io.out);
        } catch (const OutputError& error) {
            throw UsageError(error.what());
        }
    }

    void Screenshot(const Game& game) {
        if (!screenshot)
            return;
        const std::vector<unsigned char> png = EncodePng(game.TheScreen);
        screenshot->Write(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }

    // Only once every result is safely on the disk does any of them replace its file.
    void Commit() {
        for (std::optional<OutputFile>* output : {&trace, &screenshot, &dump})
            if (*output)
                (*output)->Finish();
        for (std::optional<OutputFile>* output : {&trace, &screenshot, &dump})
            if (*output)
                (*output)->Commit();
    }
};

// The virtual run's length: --max-seconds, within the caller's ceiling.
std::int64_t LimitMs(const Options& options, const SimIo& io) {
    auto limitMs = base::ThousandthsFromDecimal(options.maxSeconds, true);
    if (!limitMs)
        throw UsageError("--max-seconds: " + base::Quoted(options.maxSeconds) +
                         " is not a number of seconds (a non-negative decimal, at most 12 "
                         "digits before the point)");
    if (io.longestMs)
        return std::min(*limitMs, *io.longestMs);
    return *limitMs;
}

// Reads the recording of --replay: a file, or standard input for "-".
record::Recording ReadReplayed(const Options& options, const SimIo& io) {
    try {
        if (options.replay == "-")
            return record::ReadRecording(io.in, "standard input");
        return record::ReadRecordingFile(options.replay);
    } catch (const std::runtime_error& error) {
        throw UsageError(error.what());
    }
}

// Plays a recording again, with every output a script run has, and stops where the game
// departs from it.
int Replay(const Options& options, const SimIo& io) {
    const std::int64_t limitMs = LimitMs(options, io);
    RefuseSharedFiles(options, io.in, io.out);
    const std::string name = DescribeOutput(options.replay);
    const record::Recording recording = ReadReplayed(options, io);
    if (const std::string why = record::WhyNotReplayable(recording.TheHeader); !why.empty())
        throw UsageError(name + ": " + why);

    Outputs outputs(options, io);
    record::ReplayHooks watch;
    watch.Start = [&](Game& game) {
        game.Terminal = io.terminal;
        if (options.trace == "-" || options.dump == "-" || options.screenshot == "-")
            game.Terminal = io.err;
    };
    watch.Landed = [&](const Game& game, std::int64_t ms) {
        if (outputs.trace)
            outputs.trace->Write(app::StateJson(game, ms).dump() + '\n');
    };
    watch.End = [&](const Game& game, const record::ReplayOutcome& outcome) {
        outputs.Screenshot(game);
        if (outputs.dump) {
            auto state = app::StateJson(game, outcome.Ms, platform::EndReason::Esc);
            // The replay's own limit ends the game as the time limit does.
            state["end"] = outcome.End == record::ReplayEnd::Limit ? "time-limit"
                                                                   : record::EndName(outcome.End);
            outputs.dump->Write(state.dump() + '\n');
        }
    };
    const record::ReplayOutcome outcome =
        record::Replay(recording, record::ReplayLimits::ForRecordedTime(limitMs), watch);

    std::ostream& err = io.err ? *io.err : std::cerr;
    // A refusal comes before the game, as the reading's: no result is written.
    if (outcome.End == record::ReplayEnd::Refused)
        throw UsageError(name + ": " + outcome.Why);
    int status = 0;
    if (const std::string said = record::DescribeOutcome(outcome); !said.empty())
        err << "zirks-sim: " << name << ": " << said << "\n";
    if (outcome.End == record::ReplayEnd::Departed)
        status = SimFailed;
    else if (options.strict && !outcome.Whole()) {
        if (outcome.End == record::ReplayEnd::Limit)
            err << "zirks-sim: " << name << ": the replay stopped at --max-seconds, "
                << record::DescribeMs(outcome.Ms) << " in, before the recording's end\n";
        status = SimFailed;
    }
    outputs.Commit();
    return status;
}

int RunWith(const Options& options, const SimIo& io) {
    if (!options.replay.empty())
        return Replay(options, io);
    const auto startMs = base::ParseClock(options.clock);
    if (!startMs)
        throw UsageError("--clock: " + base::Quoted(options.clock) + " is not a time HH:MM:SS.cc");
    const std::int64_t limitMs = LimitMs(options, io);
    const std::int16_t level = ParseLevel(options.level);
    RefuseSharedFiles(options, io.in, io.out);

    hosts::KeyScript script;
    if (!options.keys.empty())
        script = ReadScript(options.keys, io.in);

    Outputs outputs(options, io);

    hosts::VirtualHost host(std::move(script), *startMs, limitMs);

    // A recording is written as the game goes, straight into its file: a run cut short
    // keeps all but its last moments. It never stops the game.
    std::ostream& err = io.err ? *io.err : std::cerr;
    std::unique_ptr<record::FileSink> sink;
    if (!options.record.empty()) {
        try {
            sink = options.record == "-"
                       ? std::make_unique<record::FileSink>(io.out, "standard output")
                       : std::make_unique<record::FileSink>(
                             options.record, [&err](const std::string& note) {
                                 err << "zirks-sim: " << base::Printable(note) << "\n";
                             });
        } catch (const std::runtime_error& error) {
            throw UsageError(error.what());
        }
    }
    // The simulator's clock has no date.
    PlayedSession session(host,
                          {level, *startMs, "", options.bot ? "simulator (bot)" : "simulator",
                           options.bot, false, sink.get(), [&host] { return host.ElapsedMs(); }});
    bool recordingStopped = false;
    if (record::Recorder* recorder = session.Recorder())
        recorder->OnStop = [&err, &recordingStopped](const std::string& why) {
            err << "zirks-sim: the recording stopped: " << base::Printable(why) << "\n";
            recordingStopped = true;
        };

    Game& game = session.TheGame();
    game.Terminal = io.terminal;
    // When a result goes to standard output, what the game says to the player (the
    // joystick build's calibration prompts) must not end up inside it.
    if (options.trace == "-" || options.dump == "-" || options.screenshot == "-" ||
        options.record == "-")
        game.Terminal = io.err;
    // Without play, the results are those of a game that has not begun.
    platform::EndReason end = platform::EndReason::Esc;
    if (io.play)
        end = session.Play([&](Game& played) {
            if (outputs.trace)
                outputs.trace->Write(app::StateJson(played, host.ElapsedMs()).dump() + '\n');
        });
    else
        session.Finish(end);

    outputs.Screenshot(game);
    if (outputs.dump)
        outputs.dump->Write(app::StateJson(game, host.ElapsedMs(), end).dump() + '\n');
    outputs.Commit();
    // A recording that could not be written is a result that could not be written.
    return recordingStopped ? SimFailed : 0;
}

} // namespace

struct SimCommand::Parser {
    CLI::App cli{"Plays Zirks on a virtual machine: keys from a script, a virtual clock, "
                 "no window.",
                 "zirks-sim"};
    // What the options are bound to: set back to the defaults before every run.
    Options options;

    Parser() {
        CLI::Option* clock = cli.add_option("--clock", options.clock,
                                            "time of day at the start (default 12:00:00.00)")
                                 ->type_name("HH:MM:SS.cc");
        CLI::Option* keys = cli.add_option("--keys", options.keys,
                                           "key script: lines \"SECONDS KEY\" ('-' = stdin)")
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
        CLI::Option* level =
            cli.add_option("--level", options.level, LevelOptionHelp())->type_name("N");
        // The computer player presses every key itself; a script's keys would be lost.
        CLI::Option* bot =
            cli.add_flag("--bot", options.bot, "let the computer player press the keys")
                ->excludes(keys);
        CLI::Option* recordOption =
            cli.add_option("--record", options.record,
                           "record the game into FILE: every answer the game is given, checked "
                           "at every landing ('-' = stdout)")
                ->type_name("FILE");
        CLI::Option* replay =
            cli.add_option("--replay", options.replay,
                           "play a recording again, checking every landing (with --dump, "
                           "--trace, --screenshot, --max-seconds; '-' = stdin)")
                ->type_name("FILE")
                ->excludes(keys)
                ->excludes(recordOption)
                ->excludes(bot)
                ->excludes(clock)
                ->excludes(level);
        cli.add_flag("--strict", options.strict,
                     "with --replay: exit 1 unless the recording is replayed to its end (a "
                     "recording cut short, or stopped by --max-seconds, exits 1 as one the "
                     "game departs from does)")
            ->needs(replay);
        cli.set_version_flag("--version", std::string("zirks-sim ") + ZIRKS_VERSION);
    }
};

SimCommand::SimCommand() : parser_(std::make_unique<Parser>()) {}

SimCommand::~SimCommand() = default;

int SimCommand::Run(const std::vector<std::string>& args, const SimIo& io) {
    std::ostream& err = io.err ? *io.err : std::cerr;
    CLI::App& cli = parser_->cli;
    Options& options = parser_->options;
    options = Options{};
    cli.clear();

    try {
        // CLI11 reads a vector of arguments from its back (as it would pop them), so the
        // arguments go in last first; given in order they would be parsed backwards.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        try {
            cli.parse(reversed);
        } catch (const CLI::Success& success) {
            return cli.exit(success, io.text ? *io.text : std::cout, err);
        } catch (const CLI::ParseError& error) {
            err << "zirks-sim: " << base::Printable(error.what()) << "\n"
                << "Run with --help for more information.\n";
            return SimBadUsage;
        }
        return RunWith(options, io);
    } catch (const UsageError& error) {
        err << "zirks-sim: " << base::Printable(error.what()) << "\n";
        return SimBadUsage;
    } catch (const std::bad_alloc&) {
        err << "zirks-sim: out of memory\n";
        return SimFailed;
    } catch (const std::exception& error) {
        err << "zirks-sim: " << base::Printable(error.what()) << "\n";
        return SimFailed;
    }
}

int RunSim(const std::vector<std::string>& args, const SimIo& io) {
    SimCommand command;
    return command.Run(args, io);
}

} // namespace zirks::app
