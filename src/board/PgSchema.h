#pragma once
// The board's tables in PostgreSQL: created when missing, and refused when the database
// holds a newer schema than this program knows.

#include "board/PgConnections.h"

namespace zirks::board {

void PreparePgSchema(PgConnections& connections);

} // namespace zirks::board
