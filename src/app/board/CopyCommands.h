#pragma once
// `backup` and `check`: a copy of an SQLite board taken while it serves, and the check of
// a copy before a board is served from it.

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace zirks::boardapp {

struct CopyCommands {
    CLI::App* Backup = nullptr;
    CLI::App* Check = nullptr;
    std::string Db;
    std::string File;
    bool Force = false;
};

void AddCopyCommands(CLI::App& cli, CopyCommands& commands);

// Runs whichever of the two was given, on the database `db` (for backup); its exit
// status, or nothing when neither was.
std::optional<int> RunCopyCommands(const CopyCommands& commands, const std::string& db);

} // namespace zirks::boardapp
