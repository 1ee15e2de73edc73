#pragma once
// zirks's command line: what a player can ask for, and the one parser that reads it.

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zirks::app {

struct ZirksOptions {
    // 0: as the settings have it.
    int Scale = 0;
    bool Fullscreen = false;
    // 0: the settings' starting level.
    int Level = 0;
    bool Classic = false;
    bool Scores = false;
    bool SendOutbox = false;
    bool Demo = false;
    std::string RecordPath;
    std::string ReplayPath;
    bool Strict = false;
    double Speed = 1.0;
};

class ZirksCommand {
public:
    ZirksCommand();
    ZirksCommand(const ZirksCommand&) = delete;
    ZirksCommand& operator=(const ZirksCommand&) = delete;

    // The options, or the exit status to end with: 0 after --help or --version, 2 after
    // a command line it cannot read, which it has explained on `err` with the usage.
    std::optional<ZirksOptions> Parse(int argc, char** argv, int& status, std::ostream& err);

    // Every option the parser takes, as "--name".
    std::vector<std::string> OptionNames() const;

private:
    CLI::App cli_;
    ZirksOptions options_;
    std::string levelText_;
    CLI::Option* level_ = nullptr;
};

} // namespace zirks::app
