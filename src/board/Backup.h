#pragma once
// Copies of an SQLite board taken while it serves, and the check of such a copy before it
// is trusted. A copy is one consistent moment of the board: SQLite's VACUUM INTO reads it
// in one transaction, so writers go on and are not waited for, and the copy never starts
// again because of them (as the online backup does on every write).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zirks::board {

// A copy that could not be made: the reason names the file.
struct BackupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes a copy of the SQLite board `db` to `file`: made under a temporary name beside
// it, synced, then renamed, so that `file` is either the whole copy or not there. An
// existing `file` is kept (BackupError) unless `overwrite`.
void BackUpSqlite(const std::string& db, const std::string& file, bool overwrite);

struct CopyReport {
    std::int64_t Players = 0;
    std::int64_t Games = 0;
    std::int64_t Recordings = 0;
    // The copy's schema version (PRAGMA user_version) and this program's.
    std::int64_t SchemaVersion = 0;
    std::int64_t ProgramSchemaVersion = 0;
    // Everything wrong with the copy, one line each; none for a good copy.
    std::vector<std::string> Faults;
};

// Checks a copy without changing it: SQLite's integrity check and foreign keys, every
// table and column a board made by this program has, and every game's recording against
// its stored SHA-256 digest. Throws BackupError when the file cannot be opened at all.
CopyReport CheckCopy(const std::string& file);

} // namespace zirks::board
