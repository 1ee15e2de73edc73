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
#include <sys/stat.h>
#include <unistd.h>

namespace zirks::app {

namespace {

namespace record = zirks::record;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string Clock = "12:00:00.00";
    std::string Keys;
    std::string MaxSeconds = "36000";
    std::string Screenshot;
    std::string Dump;
    std::string Trace;
    std::string Record;
    std::string Replay;
    std::string Level = "1";
    bool Bot = false;
    bool Strict = false;
};

// A line about a wait, said as the wait begins.
void SayWaiting(const SimIo& io, const std::string& note) {
    std::ostream& err = io.Err ? *io.Err : std::cerr;
    err << "zirks-sim: " << base::Printable(note) << std::endl;
}

std::int16_t ParseLevel(const std::string& text) {
    const auto level = ParseLevelOption(text);
    if (!level)
        throw UsageError(LevelOptionMessage(text));
    return *level;
}

// Closes a file this run opened, whatever way the run ends.
struct FileCloser {
    int Fd = -1;
    ~FileCloser() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

hosts::KeyScript ReadScript(const std::string& path, const SimIo& io) {
    const int standardInput = io.In;
    const std::string name = path == "-" ? "from standard input" : DescribeOutput(path);
    FileCloser file;
    int fd = standardInput;
    if (path != "-") {
        struct stat named {};
        if (::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode))
            SayWaiting(io, "waiting for a program to write into the FIFO " + name);
        file.Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (file.Fd < 0)
            throw UsageError("cannot read key script " + name + ": " + std::strerror(errno));
        fd = file.Fd;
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
    const char* Option;
    const std::string* Path;
};

// Two results in one file would spoil both, and a result written over the key script
// would lose the script.
void RefuseSharedFiles(const Options& options, int standardInput, int standardOutput) {
    // Binary results are not for a terminal, where they would show as garbage and upset it.
    for (const Named binary :
         {Named{"--screenshot", &options.Screenshot}, Named{"--record", &options.Record}})
        if (*binary.Path == "-" && ::isatty(standardOutput) == 1)
            throw UsageError(std::string(binary.Option) +
                             " -: standard output is a terminal; send it to a file or a program");
    const Named outputs[] = {{"--screenshot", &options.Screenshot},
                             {"--dump", &options.Dump},
                             {"--trace", &options.Trace},
                             {"--record", &options.Record}};
    std::vector<std::pair<const Named*, FileIdentity>> named;
    for (const Named& output : outputs)
        if (!output.Path->empty())
            named.emplace_back(&output, IdentifyFile(*output.Path, standardOutput));
    for (std::size_t i = 0; i < named.size(); ++i)
        for (std::size_t j = i + 1; j < named.size(); ++j) {
            // Two results on standard output would run into each other, even on a terminal.
            const bool bothStdout = *named[i].first->Path == "-" && *named[j].first->Path == "-";
            if (bothStdout || SameFile(named[i].second, named[j].second))
                throw UsageError(
                    std::string(named[i].first->Option) + " and " + named[j].first->Option +
                    (bothStdout
                         ? " both write to standard output"
                         : " name the same file (" + DescribeOutput(*named[j].first->Path) + ")"));
        }
    const Named inputs[] = {{"--keys", &options.Keys}, {"--replay", &options.Replay}};
    for (const Named& input : inputs) {
        if (input.Path->empty())
            continue;
        const FileIdentity read = IdentifyFile(*input.Path, standardInput);
        if (!read.Regular)
            continue;
        for (const auto& [output, identity] : named)
            if (SameFile(read, identity))
                throw UsageError(std::string(input.Option) + " and " + output->Option +
                                 " name the same file (" + DescribeOutput(*output->Path) + ")");
    }
}

// The outputs a run writes, opened before the game so that a path that cannot be
// written is reported before the run.
struct Outputs {
    std::optional<OutputFile> Trace;
    std::optional<OutputFile> Dump;
    std::optional<OutputFile> ScreenshotFile;

    Outputs(const Options& options, const SimIo& io) {
        try {
            if (!options.Trace.empty())
                Trace.emplace("--trace", options.Trace, io.Out);
            if (!options.Dump.empty())
                Dump.emplace("--dump", options.Dump, io.Out);
            if (!options.Screenshot.empty())
                ScreenshotFile.emplace("--screenshot", options.Screenshot, io.Out);
        } catch (const OutputError& error) {
            throw UsageError(error.what());
        }
    }

    void Screenshot(const Game& game) {
        if (!ScreenshotFile)
            return;
        const std::vector<unsigned char> png = EncodePng(game.TheScreen);
        ScreenshotFile->Write(
            std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }

    // Only once every result is safely on the disk does any of them replace its file.
    void Commit() {
        for (std::optional<OutputFile>* output : {&Trace, &ScreenshotFile, &Dump})
            if (*output)
                (*output)->Finish();
        for (std::optional<OutputFile>* output : {&Trace, &ScreenshotFile, &Dump})
            if (*output)
                (*output)->Commit();
    }
};

// The virtual run's length: --max-seconds, within the caller's ceiling.
std::int64_t LimitMs(const Options& options, const SimIo& io) {
    auto limitMs = base::ThousandthsFromDecimal(options.MaxSeconds, true);
    if (!limitMs)
        throw UsageError("--max-seconds: " + base::Quoted(options.MaxSeconds) +
                         " is not a number of seconds (a non-negative decimal, at most 12 "
                         "digits before the point)");
    if (io.LongestMs)
        return std::min(*limitMs, *io.LongestMs);
    return *limitMs;
}

// Reads the recording of --replay: a file, or standard input for "-".
record::Recording ReadReplayed(const Options& options, const SimIo& io) {
    try {
        if (options.Replay == "-")
            return record::ReadRecording(io.In, "standard input");
        return record::ReadRecordingFile(options.Replay, record::LargestRecording,
                                         [&io](const std::string& note) { SayWaiting(io, note); });
    } catch (const std::runtime_error& error) {
        throw UsageError(error.what());
    }
}

// Plays a recording again, with every output a script run has, and stops where the game
// departs from it.
int Replay(const Options& options, const SimIo& io) {
    const std::int64_t limitMs = LimitMs(options, io);
    RefuseSharedFiles(options, io.In, io.Out);
    const std::string name = DescribeOutput(options.Replay);
    const record::Recording recording = ReadReplayed(options, io);
    if (const std::string why = record::WhyNotReplayable(recording.TheHeader); !why.empty())
        throw UsageError(name + ": " + why);

    Outputs outputs(options, io);
    record::ReplayHooks watch;
    watch.Start = [&](Game& game) {
        game.Terminal = io.Terminal;
        if (options.Trace == "-" || options.Dump == "-" || options.Screenshot == "-")
            game.Terminal = io.Err;
    };
    watch.Landed = [&](const Game& game, std::int64_t ms) {
        if (outputs.Trace)
            outputs.Trace->Write(app::StateJson(game, ms).dump() + '\n');
    };
    watch.End = [&](const Game& game, const record::ReplayOutcome& outcome) {
        outputs.Screenshot(game);
        if (outputs.Dump) {
            auto state = app::StateJson(game, outcome.Ms, platform::EndReason::Esc);
            // The replay's own limit ends the game as the time limit does.
            state["end"] = outcome.End == record::ReplayEnd::Limit ? "time-limit"
                                                                   : record::EndName(outcome.End);
            outputs.Dump->Write(state.dump() + '\n');
        }
    };
    const record::ReplayOutcome outcome =
        record::Replay(recording, record::ReplayLimits::ForRecordedTime(limitMs), watch);

    std::ostream& err = io.Err ? *io.Err : std::cerr;
    // A refusal comes before the game, as the reading's: no result is written.
    if (outcome.End == record::ReplayEnd::Refused)
        throw UsageError(name + ": " + outcome.Why);
    int status = 0;
    if (const std::string said = record::DescribeOutcome(outcome); !said.empty())
        err << "zirks-sim: " << name << ": " << said << "\n";
    if (outcome.End == record::ReplayEnd::Departed)
        status = SimFailed;
    else if (options.Strict && !outcome.Whole()) {
        if (outcome.End == record::ReplayEnd::Limit)
            err << "zirks-sim: " << name << ": the replay stopped at --max-seconds, "
                << record::DescribeMs(outcome.Ms) << " in, before the recording's end\n";
        status = SimFailed;
    }
    outputs.Commit();
    return status;
}

int RunWith(const Options& options, const SimIo& io) {
    if (!options.Replay.empty())
        return Replay(options, io);
    const auto startMs = base::ParseClock(options.Clock);
    if (!startMs)
        throw UsageError("--clock: " + base::Quoted(options.Clock) + " is not a time HH:MM:SS.cc");
    const std::int64_t limitMs = LimitMs(options, io);
    const std::int16_t level = ParseLevel(options.Level);
    RefuseSharedFiles(options, io.In, io.Out);

    hosts::KeyScript script;
    if (!options.Keys.empty())
        script = ReadScript(options.Keys, io);

    Outputs outputs(options, io);

    hosts::VirtualHost host(std::move(script), *startMs, limitMs);

    // A recording is written as the game goes, straight into its file: a run cut short
    // keeps all but its last moments. It never stops the game.
    std::ostream& err = io.Err ? *io.Err : std::cerr;
    std::unique_ptr<record::FileSink> sink;
    if (!options.Record.empty()) {
        try {
            sink = options.Record == "-"
                       ? std::make_unique<record::FileSink>(io.Out, "standard output")
                       : std::make_unique<record::FileSink>(
                             options.Record, [&err](const std::string& note) {
                                 err << "zirks-sim: " << base::Printable(note) << "\n";
                             });
        } catch (const std::runtime_error& error) {
            throw UsageError(error.what());
        }
    }
    // The simulator's clock has no date.
    PlayedSession session(host,
                          {level, *startMs, "", options.Bot ? "simulator (bot)" : "simulator",
                           options.Bot, false, sink.get(), [&host] { return host.ElapsedMs(); }});
    bool recordingStopped = false;
    if (record::Recorder* recorder = session.Recorder())
        recorder->OnStop = [&err, &recordingStopped](const std::string& why) {
            err << "zirks-sim: the recording stopped: " << base::Printable(why) << "\n";
            recordingStopped = true;
        };

    Game& game = session.TheGame();
    game.Terminal = io.Terminal;
    // When a result goes to standard output, what the game says to the player (the
    // joystick build's calibration prompts) must not end up inside it.
    if (options.Trace == "-" || options.Dump == "-" || options.Screenshot == "-" ||
        options.Record == "-")
        game.Terminal = io.Err;
    // Without play, the results are those of a game that has not begun.
    platform::EndReason end = platform::EndReason::Esc;
    if (io.Play)
        end = session.Play([&](Game& played) {
            if (outputs.Trace)
                outputs.Trace->Write(app::StateJson(played, host.ElapsedMs()).dump() + '\n');
        });
    else
        session.Finish(end);

    outputs.Screenshot(game);
    if (outputs.Dump)
        outputs.Dump->Write(app::StateJson(game, host.ElapsedMs(), end).dump() + '\n');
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
    Options Bound;

    Parser() {
        CLI::Option* clock =
            cli.add_option("--clock", Bound.Clock, "time of day at the start (default 12:00:00.00)")
                ->type_name("HH:MM:SS.cc");
        CLI::Option* keys =
            cli.add_option("--keys", Bound.Keys, "key script: lines \"SECONDS KEY\" ('-' = stdin)")
                ->type_name("FILE");
        cli.add_option("--max-seconds", Bound.MaxSeconds,
                       "end the run at the first key poll (or stick query) this many virtual "
                       "seconds after the start (default 36000)")
            ->type_name("S");
        cli.add_option("--screenshot", Bound.Screenshot,
                       "write the final screen as a 320 x 200 PNG ('-' = stdout)")
            ->type_name("FILE.png");
        cli.add_option("--dump", Bound.Dump, "write the final state as JSON ('-' = stdout)")
            ->type_name("FILE");
        cli.add_option("--trace", Bound.Trace,
                       "write the state as a JSON line after every landing ('-' = stdout)")
            ->type_name("FILE");
        CLI::Option* level =
            cli.add_option("--level", Bound.Level, LevelOptionHelp())->type_name("N");
        // The computer player presses every key itself; a script's keys would be lost.
        CLI::Option* bot =
            cli.add_flag("--bot", Bound.Bot, "let the computer player press the keys")
                ->excludes(keys);
        CLI::Option* recordOption =
            cli.add_option("--record", Bound.Record,
                           "record the game into FILE: every answer the game is given, checked "
                           "at every landing ('-' = stdout)")
                ->type_name("FILE");
        CLI::Option* replay =
            cli.add_option("--replay", Bound.Replay,
                           "play a recording again, checking every landing (with --dump, "
                           "--trace, --screenshot, --max-seconds; '-' = stdin)")
                ->type_name("FILE")
                ->excludes(keys)
                ->excludes(recordOption)
                ->excludes(bot)
                ->excludes(clock)
                ->excludes(level);
        cli.add_flag("--strict", Bound.Strict,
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
    std::ostream& err = io.Err ? *io.Err : std::cerr;
    CLI::App& cli = parser_->cli;
    Options& options = parser_->Bound;
    options = Options{};
    cli.clear();

    try {
        // CLI11 reads a vector of arguments from its back (as it would pop them), so the
        // arguments go in last first; given in order they would be parsed backwards.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        try {
            cli.parse(reversed);
        } catch (const CLI::Success& success) {
            return cli.exit(success, io.Text ? *io.Text : std::cout, err);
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
