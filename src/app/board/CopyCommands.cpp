/*
 * Registers the two subcommands on the CLI11 parser and later runs the one that was parsed.
 * AddCopyCommands ties the options to the fields of one CopyCommands, so that object must stay
 * where it is until parsing is done; RunCopyCommands then reads the same fields. Results go to
 * standard output, refusals and faults to standard error.
 */
#include "app/board/CopyCommands.h"

#include "base/Quote.h"
#include "board/Backup.h"
#include "board/PgStorage.h"

#include <iostream>

namespace zirks::boardapp {

void AddCopyCommands(CLI::App& cli, CopyCommands& commands) {
    commands.Backup = cli.add_subcommand(
        "backup", "copy an SQLite board to FILE while it serves (PostgreSQL: pg_dump -Fc)");
    commands.Backup->add_option("FILE", commands.File, "the copy")->required();
    // RunCopyCommands does not read this field: it works on the `db` its caller hands it.
    commands.Backup->add_option("--db", commands.Db, "the database (as for serve)")
        ->type_name("PATH");
    commands.Backup->add_flag("--force", commands.Force, "replace FILE if it is there");

    commands.Check = cli.add_subcommand(
        "check", "check a copy: its integrity, its schema and every game's recording");
    // Shares commands.File with backup, where it names the copy to write instead of the one to
    // read.
    commands.Check->add_option("FILE", commands.File, "the copy (an SQLite file)")->required();
}

// AddCopyCommands must have run first: both pointers are null until then and are followed here.
std::optional<int> RunCopyCommands(const CopyCommands& commands, const std::string& db) {
    if (commands.Backup->parsed()) {
        if (board::IsPgUrl(db)) {
            std::cerr << "zirks-board: a PostgreSQL board is copied with its own tools: "
                         "pg_dump -Fc (see zirks-board(1))\n";
            return 2;
        }
        board::BackUpSqlite(db, commands.File, commands.Force);
        std::cout << "zirks-board: copied " << base::Printable(db) << " to "
                  << base::Printable(commands.File) << std::endl;
        return 0;
    }
    if (commands.Check->parsed()) {
        const board::CopyReport report = board::CheckCopy(commands.File);
        const std::string file = base::Printable(commands.File);
        for (const std::string& fault : report.Faults)
            std::cerr << "zirks-board: " << file << ": " << base::Printable(fault) << "\n";
        // The loop has printed every fault before this gives status 1.
        if (!report.Faults.empty()) {
            std::cerr << "zirks-board: " << file << " is not a good copy\n";
            return 1;
        }
        std::cout << file << ": a good copy: " << report.Players << " players, " << report.Games
                  << " games, every recording as stored (schema version " << report.SchemaVersion
                  << ")" << std::endl;
        return 0;
    }
    return std::nullopt;
}

} // namespace zirks::boardapp
