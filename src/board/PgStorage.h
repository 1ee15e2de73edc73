#pragma once
// The board's store in PostgreSQL, for a board that runs on several machines: every serve
// process and every verification worker connects to the same database. See Storage.h for
// what each call promises.

#include "board/Storage.h"

#include <memory>
#include <string>

namespace zirks::board {

// Connects to the database a "postgresql://…" or "postgres://…" URL names (a password
// belongs in a password file, PGPASSFILE or ~/.pgpass, rather than in the URL that `ps`
// shows), creates the schema or checks it, and returns the store. Throws StorageError
// naming the database (without its password) and what is wrong.
std::unique_ptr<Storage> OpenPgStorage(const std::string& url, const OpenOptions& options);

// True for a --db value that names a PostgreSQL database.
bool IsPgUrl(const std::string& where);

// The URL with any password in it replaced by "***", for messages and logs.
std::string WithoutPassword(const std::string& url);

} // namespace zirks::board
