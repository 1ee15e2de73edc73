#include "board/SqliteStorage.h"
#include "board/Storage.h"

namespace zirks::board {

namespace {

bool NamesPostgres(const std::string& where) {
    return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

} // namespace

std::unique_ptr<Storage> OpenStorage(const std::string& where) {
    if (where.empty())
        throw StorageError("the database is not named");
    if (NamesPostgres(where))
        throw StorageError("this build of zirks-board keeps its boards in SQLite only");
    return OpenSqlite(where);
}

} // namespace zirks::board
