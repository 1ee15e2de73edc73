/*
 * Picks the storage backend from the text naming it: a PostgreSQL URL, or else anything not empty
 * goes to SQLite.
 */
#include "board/PgStorage.h"
#include "board/SqliteStorage.h"
#include "board/Storage.h"

namespace zirks::board {

std::unique_ptr<Storage> OpenStorage(const std::string& where, const OpenOptions& options) {
    if (where.empty())
        throw StorageError("the database is not named");
    if (IsPgUrl(where))
        return OpenPgStorage(where, options);
    return OpenSqlite(where, options);
}

} // namespace zirks::board
