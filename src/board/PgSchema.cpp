#include "board/PgSchema.h"

#include "board/Storage.h"

#include <cstdint>
#include <string>

namespace zirks::board {

namespace {

constexpr int SchemaVersion = 1;

// Every process of a board (the serve processes, the verification workers) may start at
// once; one at a time creates the schema, under this lock.
constexpr std::int64_t SchemaLock = 0x7a69726b73626431; // "zirksbd1"

// The SQLite store's schema in PostgreSQL's types. Times are milliseconds since 1970 by the
// board's clock; digests, hashes and fingerprints are SHA-256 values (32 bytes). A game's
// recording lives in a table of its own, so that reading the boards never touches the
// bytes.
constexpr const char* Tables = R"sql(
CREATE TABLE board_schema (
    version integer NOT NULL
);
CREATE TABLE players (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name text NOT NULL,
    name_key text NOT NULL UNIQUE,
    secret_hash bytea NOT NULL,
    created bigint NOT NULL,
    hidden boolean NOT NULL DEFAULT false
);
CREATE TABLE tokens (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    player bigint NOT NULL REFERENCES players (id),
    secret_hash bytea NOT NULL,
    board text NOT NULL,
    clock_ms bigint NOT NULL,
    level integer NOT NULL,
    issued bigint NOT NULL,
    game bigint UNIQUE
);
CREATE INDEX tokens_by_player ON tokens (player, issued);
CREATE TABLE games (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    player bigint NOT NULL REFERENCES players (id),
    token bigint NOT NULL UNIQUE REFERENCES tokens (id),
    token_board text NOT NULL,
    start_level integer NOT NULL,
    digest bytea NOT NULL UNIQUE,
    received bigint NOT NULL,
    verdict text NOT NULL DEFAULT 'queued'
        CHECK (verdict IN ('queued', 'counted', 'refused')),
    reason text NOT NULL DEFAULT '',
    score integer NOT NULL DEFAULT 0,
    level integer NOT NULL DEFAULT 0,
    length_ms bigint NOT NULL DEFAULT 0,
    review boolean NOT NULL DEFAULT false,
    fingerprint bytea,
    verified bigint,
    hidden boolean NOT NULL DEFAULT false,
    lease_owner text,
    lease_until bigint
);
CREATE INDEX games_queued ON games (id) WHERE verdict = 'queued';
CREATE UNIQUE INDEX games_counted_once ON games (fingerprint) WHERE verdict = 'counted';
CREATE INDEX games_on_boards ON games (score DESC, received, id) WHERE verdict = 'counted';
CREATE TABLE recordings (
    game bigint PRIMARY KEY REFERENCES games (id),
    bytes bytea NOT NULL
);
)sql";

} // namespace

void PreparePgSchema(PgConnections& connections) {
    connections.Run([&](pqxx::work& w) {
        w.exec_params("SELECT pg_advisory_xact_lock($1)", SchemaLock);
        // Creating the tables only when they are missing: a CREATE INDEX, even of one
        // that exists, would hold up the games being sent to a running board.
        if (w.exec("SELECT to_regclass('board_schema')")[0][0].is_null()) {
            w.exec(Tables);
            w.exec_params("INSERT INTO board_schema (version) VALUES ($1)", SchemaVersion);
            return;
        }
        const pqxx::result found = w.exec("SELECT max(version) FROM board_schema");
        const int version = found[0][0].as<int>();
        if (version > SchemaVersion) {
            throw StorageError(connections.Shown() + " holds a board of schema version " +
                               std::to_string(version) + "; this zirks-board knows up to " +
                               std::to_string(SchemaVersion));
        }
    });
}

} // namespace zirks::board
