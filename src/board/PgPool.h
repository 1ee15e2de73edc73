#pragma once
// The bounds of the board's pool of PostgreSQL connections, apart from libpqxx, for the
// program that sets them from its options.

#include <chrono>

namespace zirks::board {

// How many connections one process keeps open at most, and how long a call waits for one
// of them before the board answers that it cannot take the request now: a database
// serves a few hundred sessions in all, shared by every process of the board.
struct PgPoolLimits {
    int Most = 16;
    std::chrono::milliseconds Wait{10000};
};

// The limits every PgConnections made after this takes (zirks-board sets them from its
// options before it opens the store).
void SetPgPoolLimits(const PgPoolLimits& limits);
PgPoolLimits CurrentPgPoolLimits();

} // namespace zirks::board
