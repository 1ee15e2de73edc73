/*
 * Copies an SQLite board while it is in use, and checks such a copy. BackUpSqlite has SQLite write
 * into a temporary file, syncs that, gives it the final name and syncs the folder; the order
 * matters, since the name must not appear before the contents are on disk. CheckCopy opens a copy
 * as immutable and hands one report to three checks in turn, for schema, integrity and recordings,
 * each adding its faults. Database and Query own the SQLite handles and turn errors into
 * BackupError.
 */
#include "board/Backup.h"

#include "board/Digest.h"
#include "board/SqliteStorage.h"
#include "board/Storage.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace zirks::board {

namespace {

namespace fs = std::filesystem;

// The faults named one by one; beyond these, how many more there were.
constexpr std::size_t FaultsNamed = 20;

std::string Why(int error) {
    return std::strerror(error);
}

// One connection of its own, closed however the work ends.
class Database {
public:
    Database(const std::string& path, int flags) {
        const int code = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
        if (code != SQLITE_OK) {
            // SQLite usually hands back a connection even when opening fails, and it carries the
            // message; without one, only the code can be explained. It is closed here because the
            // destructor does not run when a constructor throws.
            const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
            sqlite3_close(db_);
            throw BackupError("cannot open " + path + ": " + why);
        }
        sqlite3_extended_result_codes(db_, 1);
        // A board that is writing holds its lock for a moment at a time.
        sqlite3_busy_timeout(db_, 10000);
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    sqlite3* Handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// One prepared statement. It refers to its Database, which must outlive it: declared after the
// connection, it is finalized before the connection closes, as sqlite3_close needs.
class Query {
public:
    Query(const Database& db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db.Handle(), sql, -1, &statement_, nullptr) != SQLITE_OK)
            throw BackupError(std::string("the database refused \"") + sql +
                              "\": " + sqlite3_errmsg(db.Handle()));
    }
    ~Query() { sqlite3_finalize(statement_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Indexes count from 1. SQLITE_TRANSIENT makes SQLite take its own copy, so `text` may be a
    // temporary.
    Query& Bind(int index, const std::string& text) {
        sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        return *this;
    }
    // True while there is a row to read, false once the statement is done; any other outcome
    // throws, so a loop over Step cannot mistake a failure for the end.
    bool Step() {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW)
            return true;
        if (code != SQLITE_DONE)
            throw BackupError(std::string("the database failed: ") + sqlite3_errmsg(db_.Handle()));
        return false;
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    // NULL and an empty blob both come back as an empty string; a caller to whom the difference
    // matters asks IsNull first.
    std::string Bytes(int column) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return data ? std::string(data, sqlite3_column_bytes(statement_, column)) : std::string();
    }

private:
    const Database& db_;
    sqlite3_stmt* statement_ = nullptr;
};

std::int64_t SchemaVersion(const Database& db) {
    Query version(db, "PRAGMA user_version");
    return version.Step() ? version.Int(0) : 0;
}

// Every table of a database and its columns, SQLite's own tables left out.
std::map<std::string, std::set<std::string>> Tables(const Database& db) {
    std::map<std::string, std::set<std::string>> tables;
    Query names(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                    "'sqlite_%'");
    // Naming the key is enough to make an entry with no columns yet; the loop below fills them in.
    while (names.Step())
        tables[names.Bytes(0)];
    for (auto& [table, columns] : tables) {
        Query info(db, "SELECT name FROM pragma_table_info(?1)");
        info.Bind(1, table);
        while (info.Step())
            columns.insert(info.Bytes(0));
    }
    return tables;
}

// The schema a board made by this program starts with: made afresh in a temporary folder
// by the store itself, so that the check follows the store as its schema grows.
struct FreshSchema {
    std::map<std::string, std::set<std::string>> Tables;
    std::int64_t Version = 0;
};

FreshSchema ProgramSchema() {
    std::string folder = (fs::temp_directory_path() / "zirks-board-check.XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in `folder`, so the path below must be built
    // after it.
    if (!::mkdtemp(folder.data()))
        throw BackupError("cannot make a temporary folder in " +
                          fs::temp_directory_path().string() + ": " + Why(errno));
    const auto removed = [](std::string* path) {
        std::error_code ignored;
        fs::remove_all(*path, ignored);
    };
    // The pointer owns the folder on disk, not the string: its deleter removes the tree and frees
    // nothing. Being declared before the connection below, it acts after that one has closed.
    const std::unique_ptr<std::string, decltype(removed)> cleanup(&folder, removed);
    const std::string path = folder + "/board.sqlite";
    try {
        OpenSqlite(path, OpenOptions::Creating());
    } catch (const StorageError& error) {
        throw BackupError(std::string("cannot make a board to compare with: ") + error.what());
    }
    const Database fresh(path, SQLITE_OPEN_READONLY);
    return {Tables(fresh), SchemaVersion(fresh)};
}

// Counts every fault but keeps only the first FaultsNamed. The caller holds the count and reports
// the remainder: 25 faults give 20 lines and then "5 more".
void Note(CopyReport& report, std::size_t& faults, const std::string& fault) {
    if (++faults <= FaultsNamed)
        report.Faults.push_back(fault);
}

void CheckSchema(const Database& copy, CopyReport& report) {
    const FreshSchema program = ProgramSchema();
    report.ProgramSchemaVersion = program.Version;
    report.SchemaVersion = SchemaVersion(copy);
    // The tables of a newer schema are unknown to this program, so the comparison ends with this
    // one fault.
    if (report.SchemaVersion > program.Version) {
        report.Faults.push_back("the copy's schema is version " +
                                std::to_string(report.SchemaVersion) + ", newer than this " +
                                "program's (" + std::to_string(program.Version) + ")");
        return;
    }
    // An older copy is brought up to date when a board opens it; only what every version
    // has is asked of it then.
    const bool current = report.SchemaVersion == program.Version;
    const auto tables = Tables(copy);
    // The search goes from the program's tables to the copy's, so further tables or columns in the
    // copy are not faults.
    for (const auto& [table, columns] : program.Tables) {
        const auto found = tables.find(table);
        if (found == tables.end()) {
            if (current)
                report.Faults.push_back("the table " + table + " is missing");
            continue;
        }
        for (const std::string& column : columns)
            if (current && !found->second.contains(column))
                report.Faults.push_back("the table " + table + " has no column " + column);
    }
}

void CheckIntegrity(const Database& copy, CopyReport& report) {
    std::size_t faults = 0;
    Query integrity(copy, "PRAGMA integrity_check");
    while (integrity.Step()) {
        const std::string line = integrity.Bytes(0);
        // A sound database answers with the single row "ok"; otherwise each row describes a
        // problem.
        if (line != "ok")
            Note(report, faults, "integrity: " + line);
    }
    Query keys(copy, "PRAGMA foreign_key_check");
    while (keys.Step())
        Note(report, faults,
             "the table " + keys.Bytes(0) + ", row " + std::to_string(keys.Int(1)) +
                 ", refers to a missing row of " + keys.Bytes(2));
    if (faults > FaultsNamed)
        report.Faults.push_back(std::to_string(faults - FaultsNamed) + " more such faults");
}

// The left join keeps games without a recording, and its third column tells a missing row from a
// row whose bytes are NULL. The players and the recordings without a game are counted afterwards.
void CheckRecordings(const Database& copy, CopyReport& report) {
    std::size_t faults = 0;
    Query games(copy, "SELECT g.id, g.digest, r.game IS NULL, r.bytes FROM games g "
                      "LEFT JOIN recordings r ON r.game = g.id ORDER BY g.id");
    while (games.Step()) {
        ++report.Games;
        const std::string game = std::to_string(games.Int(0));
        if (games.Int(2) != 0) {
            Note(report, faults, "the game " + game + " has no recording");
            continue;
        }
        // Counts the recordings found, including those whose digest turns out not to match.
        ++report.Recordings;
        // NULL is asked about first, since Bytes would turn it into an empty string and the digest
        // of that would be compared.
        if (games.IsNull(3) || Sha256Of(games.Bytes(3)) != games.Bytes(1))
            Note(report, faults, "the recording of the game " + game + " is not the one stored");
    }
    if (faults > FaultsNamed)
        report.Faults.push_back(std::to_string(faults - FaultsNamed) + " more such games");
    Query orphans(copy, "SELECT count(*) FROM recordings WHERE game NOT IN (SELECT id FROM games)");
    if (orphans.Step() && orphans.Int(0) > 0)
        report.Faults.push_back(std::to_string(orphans.Int(0)) + " recordings belong to no game");
    Query players(copy, "SELECT count(*) FROM players");
    if (players.Step())
        report.Players = players.Int(0);
}

// The temporary file of a copy: removed unless it became the copy.
class Partial {
public:
    // The file lies beside the target so that renaming or linking stays within one file system.
    // mkstemp creates it empty, which VACUUM INTO accepts; it refuses a file with contents.
    explicit Partial(const fs::path& file) : path_(file.string() + ".partial-XXXXXX") {
        const int fd = ::mkstemp(path_.data());
        if (fd < 0)
            throw BackupError("cannot write beside " + file.string() + ": " + Why(errno));
        ::close(fd);
    }
    ~Partial() {
        if (!kept_)
            ::unlink(path_.c_str());
    }
    Partial(const Partial&) = delete;
    Partial& operator=(const Partial&) = delete;
    const std::string& Path() const { return path_; }
    void Kept() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

void Sync(const std::string& path, int flags, const std::string& what) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Kept before close, which may set errno itself.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw BackupError("cannot sync " + what + " " + path + ": " + Why(error));
    }
    ::close(fd);
}

} // namespace

void BackUpSqlite(const std::string& db, const std::string& file, bool overwrite) {
    // Made absolute so that a bare file name has a parent folder too; the sync at the end needs
    // one to open.
    const fs::path target = fs::absolute(file);
    std::error_code error;
    // The status is that of the path itself, not of a link's target, so even a link to nothing
    // counts as being there.
    if (!overwrite && fs::symlink_status(target, error).type() != fs::file_type::not_found)
        throw BackupError(file + " is already there (--force replaces it)");
    // For the same reason a symbolic link to a board is refused here.
    if (fs::symlink_status(db, error).type() != fs::file_type::regular)
        throw BackupError("there is no SQLite board at " + db);
    // Read-only: the copy takes nothing from the board but a read transaction.
    const Database source(db, SQLITE_OPEN_READONLY);
    Partial partial(target);
    Query vacuum(source, "VACUUM INTO ?1");
    vacuum.Bind(1, partial.Path());
    try {
        // VACUUM gives no rows, so this one step runs the whole copy.
        vacuum.Step();
    } catch (const BackupError& failed) {
        throw BackupError("cannot copy " + db + " to " + file + ": " + failed.what());
    }
    // Synced before it is named, or a crash could leave the final name on contents that never
    // reached the disk.
    Sync(partial.Path(), O_RDONLY, "the copy");
    if (overwrite) {
        if (::rename(partial.Path().c_str(), target.c_str()) != 0)
            throw BackupError("cannot name the copy " + file + ": " + Why(errno));
    } else {
        // A link fails where a file appeared since the look above; a rename would replace it.
        if (::link(partial.Path().c_str(), target.c_str()) != 0) {
            // Saved at once, because building the message could change errno.
            const int why = errno;
            throw BackupError(why == EEXIST ? file + " is already there (--force replaces it)"
                                            : "cannot name the copy " + file + ": " + Why(why));
        }
    }
    // After a rename the temporary name is gone and there is nothing to remove. After a link both
    // names lead to the same file, so Partial is left to remove the temporary one and the copy
    // stays under its own.
    if (overwrite)
        partial.Kept();
    Sync(target.parent_path().string(), O_RDONLY | O_DIRECTORY, "the folder");
}

CopyReport CheckCopy(const std::string& file) {
    std::error_code error;
    if (fs::symlink_status(file, error).type() == fs::file_type::not_found)
        throw BackupError("there is no " + file);
    // Immutable: nothing is written beside the copy (no journal, no lock files), and a
    // copy on a read-only medium is read as well.
    std::string uri = "file:";
    for (const char c : fs::absolute(file).string()) {
        // In a URI '?' starts the parameters, '#' the fragment and '%' an escape, so a path
        // holding them would be misread. '?' is 0x3f and becomes "%3f".
        if (c == '%' || c == '?' || c == '#') {
            constexpr const char* Digits = "0123456789abcdef";
            uri += '%';
            uri += Digits[static_cast<unsigned char>(c) >> 4];
            uri += Digits[c & 0xf];
        } else {
            uri += c;
        }
    }
    uri += "?immutable=1";
    CopyReport report;
    // Without SQLITE_OPEN_URI the "file:" text could be taken for a plain file name.
    const Database copy(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    // Each check on its own: a copy too damaged for one may still say more to another.
    for (const auto check : {CheckSchema, CheckIntegrity, CheckRecordings}) {
        try {
            check(copy, report);
        } catch (const BackupError& failed) {
            // What the failed check had already counted or noted stays in the report, and the next
            // check still runs.
            report.Faults.push_back(std::string("not readable as a board: ") + failed.what());
        }
    }
    return report;
}

} // namespace zirks::board
