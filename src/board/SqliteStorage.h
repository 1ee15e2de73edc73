#pragma once
// The board's store in one SQLite file: written ahead (WAL) so readers never wait for a
// writer, every writing transaction begun IMMEDIATE so two writers queue instead of
// failing half-way, and a busy timeout so a writer waits its turn, also across processes.

#include "board/Storage.h"

#include <memory>
#include <string>

namespace zirks::board {

// Opens the file and checks its schema (see OpenStorage). Throws StorageError.
std::unique_ptr<Storage> OpenSqlite(const std::string& path, const OpenOptions& options);

} // namespace zirks::board
