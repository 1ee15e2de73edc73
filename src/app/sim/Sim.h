#pragma once
// zirks-sim's whole work as a function: options in, results out, an exit status back.
// It never ends the process, so a test or a fuzzer can run it over and over in one.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zirks::app {

constexpr int SimFailed = 1;
constexpr int SimBadUsage = 2;

struct SimIo {
    // Standard input and output, for a key script or a result named "-".
    int In = 0;
    int Out = 1;
    // --help and --version.
    std::ostream* Text = nullptr;
    // Messages.
    std::ostream* Err = nullptr;
    // What the game says to the player (the joystick build's calibration); messages
    // take its place when a result goes to standard output.
    std::ostream* Terminal = nullptr;
    // A ceiling on the virtual run, whatever --max-seconds says (a fuzzer's bound).
    std::optional<std::int64_t> LongestMs;
    // Without play, everything but the game itself happens: the options, the script and
    // every file, with the results of a game that has not begun. For a fuzzer of the
    // options, to which the game is another subject.
    bool Play = true;
};

// zirks-sim's command line, built once and run as often as wanted: each run starts from
// the defaults. Building the parser costs more than reading most command lines, so a
// caller that runs many (the options fuzzer) keeps one.
class SimCommand {
public:
    SimCommand();
    ~SimCommand();
    SimCommand(const SimCommand&) = delete;
    SimCommand& operator=(const SimCommand&) = delete;

    // `args` are the command line's arguments after the program's name.
    int Run(const std::vector<std::string>& args, const SimIo& io);

private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
};

// One run with a parser of its own.
int RunSim(const std::vector<std::string>& args, const SimIo& io);

} // namespace zirks::app
