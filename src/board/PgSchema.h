#pragma once
// The board's tables in PostgreSQL: created (with --create) in an empty database, brought
// up to this program's schema version, and refused when newer or not what their version
// says.

#include "board/PgConnections.h"
#include "board/Storage.h"

namespace zirks::board {

void PreparePgSchema(PgConnections& connections, const OpenOptions& options);

} // namespace zirks::board
