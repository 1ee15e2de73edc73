#include "board/PgSchema.h"

#include "board/Names.h"
#include "board/Schema.h"
#include "board/Storage.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zirks::board {

namespace {

// Every process of a board (the serve processes, the verification workers) may start at
// once; one at a time creates the schema, under this lock.
constexpr std::int64_t SchemaLock = 0x7a69726b73626431; // "zirksbd1"

// Version 1: the SQLite store's schema in PostgreSQL's types. Times are milliseconds since 1970 by
// the board's clock; digests, hashes and fingerprints are SHA-256 values (32 bytes). A game's
// recording lives in a table of its own, so that reading the boards never touches the
// bytes.
constexpr const char* Version1 = R"sql(
CREATE TABLE board_schema (
    version integer NOT NULL
);
INSERT INTO board_schema (version) VALUES (0);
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

// Version 2: what the verifier measured, and whether the computer played.
constexpr const char* Version2 = R"sql(
ALTER TABLE games ADD COLUMN assisted boolean NOT NULL DEFAULT false;
ALTER TABLE games ADD COLUMN signals text NOT NULL DEFAULT '';
)sql";

// Version 3: each board kept ranked (see schema::StandingsOf), filled from the games there.
std::string Version3() {
    return R"sql(
CREATE TABLE standings (
    board text NOT NULL,
    player bigint NOT NULL REFERENCES players (id),
    score integer NOT NULL,
    received bigint NOT NULL,
    game bigint NOT NULL REFERENCES games (id),
    PRIMARY KEY (board, player)
);
CREATE INDEX standings_ranked ON standings (board, score DESC, received, game);
CREATE INDEX standings_by_player ON standings (player);
CREATE INDEX games_by_player ON games (player);
CREATE TABLE board_marks (mark bigint NOT NULL);
INSERT INTO board_marks (mark) VALUES (0);
)sql";
}

// Version 4: a counted game held off the boards until a person approves it; one marked for
// review is held from now on, as it would be when counted.
constexpr const char* Version4 = R"sql(
ALTER TABLE games ADD COLUMN held integer NOT NULL DEFAULT 0;
UPDATE games SET held = 1 WHERE verdict = 'counted' AND review;
CREATE INDEX games_held ON games (id) WHERE held <> 0;
)sql";

// Version 5: tokens given up for newer ones, and the secret the daily opening is drawn
// from, made here from the server's strong random source. One daily token a player a day.
constexpr const char* Version5 = R"sql(
ALTER TABLE tokens ADD COLUMN voided bigint;
CREATE TABLE board_secrets (name text PRIMARY KEY, value bytea NOT NULL);
INSERT INTO board_secrets (name, value) VALUES ('daily', sha256(convert_to(
    gen_random_uuid()::text || gen_random_uuid()::text || gen_random_uuid()::text, 'UTF8')));
CREATE UNIQUE INDEX tokens_daily ON tokens (player, (issued / 86400000)) WHERE board = 'today';
)sql";

// Version 6: what each game's recording takes while it is kept, and each day's bytes by
// player and by address, for the day's caps.
constexpr const char* Version6 = R"sql(
ALTER TABLE games ADD COLUMN stored_bytes bigint NOT NULL DEFAULT 0;
UPDATE games SET stored_bytes = r.size FROM (SELECT game, octet_length(bytes) AS size
    FROM recordings) r WHERE r.game = games.id;
CREATE INDEX games_refused_kept ON games (verified) WHERE verdict = 'refused' AND stored_bytes > 0;
CREATE INDEX tokens_unused ON tokens (issued) WHERE game IS NULL;
CREATE TABLE byte_counts (
    who text NOT NULL,
    day bigint NOT NULL,
    bytes bigint NOT NULL,
    PRIMARY KEY (who, day)
);
)sql";

// Version 7: what moderators need: where each game came from, their actions, the bans.
constexpr const char* Version7 = R"sql(
ALTER TABLE games ADD COLUMN peer text NOT NULL DEFAULT '';
CREATE INDEX games_by_peer ON games (peer);
CREATE TABLE audit (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    at bigint NOT NULL,
    who text NOT NULL,
    action text NOT NULL,
    target text NOT NULL,
    why text NOT NULL
);
CREATE TABLE bans (addresses text PRIMARY KEY, at bigint NOT NULL);
)sql";

// Version 8 keeps the tables as they are: the players' name keys become the skeletons of
// their names (Rekey, run beside it).
constexpr const char* Version8 = "SELECT 1";

// Names kept before their keys were skeletons get their keys now; what clashed is told.
std::vector<std::string> Rekey(pqxx::work& w) {
    std::vector<std::pair<std::int64_t, std::string>> players;
    for (const auto& row : w.exec("SELECT id, name FROM players ORDER BY id"))
        players.emplace_back(row[0].as<std::int64_t>(), row[1].as<std::string>());
    std::vector<std::string> clashes;
    const std::vector<std::string> keys =
        MigratedNameKeys(players, [&](const std::string& line) { clashes.push_back(line); });
    // Out of the way first, so that no new key meets an old one on its way.
    w.exec("UPDATE players SET name_key = chr(31) || id::text");
    for (std::size_t i = 0; i < players.size(); ++i)
        w.exec_params("UPDATE players SET name_key = $1 WHERE id = $2", keys[i], players[i].first);
    return clashes;
}

// The steps from an empty database to the current version, in order: step i makes
// version i + 1.
const std::vector<std::string>& Steps() {
    static const std::vector<std::string> steps = {Version1, Version2, Version3(), Version4,
                                                   Version5, Version6, Version7,   Version8};
    return steps;
}

// The columns of the board's tables as they are in the database.
std::map<std::string, std::set<std::string>> ColumnsFound(pqxx::work& w) {
    std::map<std::string, std::set<std::string>> found;
    for (const auto& row : w.exec("SELECT table_name, column_name FROM information_schema.columns "
                                  "WHERE table_schema = current_schema()"))
        found[row[0].as<std::string>()].insert(row[1].as<std::string>());
    return found;
}

} // namespace

void PreparePgSchema(PgConnections& connections, const OpenOptions& options) {
    std::string told;
    std::vector<std::string> clashes;
    connections.Run([&](pqxx::work& w) {
        told.clear();
        clashes.clear();
        w.exec_params("SELECT pg_advisory_xact_lock($1)", SchemaLock);
        const std::string& where = connections.Shown();
        int version = 0;
        if (w.exec("SELECT to_regclass('board_schema')")[0][0].is_null()) {
            // No board yet: an empty database is made one when asked; one with tables of
            // something else is left alone.
            if (!options.Create)
                throw StorageError(schema::NoBoard(where));
            if (!w.exec("SELECT 1 FROM information_schema.tables WHERE table_schema = "
                        "current_schema() AND table_name IN ('players', 'tokens', 'games', "
                        "'recordings')")
                     .empty())
                throw StorageError(where + " holds tables named as the board's but no "
                                           "board_schema: it is not a board's database");
        } else {
            const pqxx::result found = w.exec("SELECT max(version) FROM board_schema");
            if (found[0][0].is_null())
                throw StorageError(where + ": the table board_schema holds no version");
            version = found[0][0].as<int>();
            if (version < 1)
                throw StorageError(where + ": board_schema holds the version " +
                                   std::to_string(version) + ", which no board has");
            if (version > schema::Current)
                throw StorageError(schema::TooNew(where, version));
            const std::string mismatch = schema::Mismatch(version, ColumnsFound(w));
            if (!mismatch.empty())
                throw StorageError(schema::Broken(where, version, mismatch));
            if (version == schema::Current)
                return;
            if (!options.Migrate)
                throw StorageError(schema::NotMigrated(where, version));
        }
        const int from = version;
        static_assert(schema::Current == 8, "a step for each version");
        for (; version < schema::Current; ++version)
            w.exec(Steps()[static_cast<std::size_t>(version)]);
        if (from > 0 && from < 8)
            clashes = Rekey(w);
        w.exec(schema::Restanding());
        w.exec_params("UPDATE board_schema SET version = $1", schema::Current);
        const std::string mismatch = schema::Mismatch(schema::Current, ColumnsFound(w));
        if (!mismatch.empty())
            throw StorageError("the migration of " + where + " left " + mismatch);
        told = from == 0 ? "made a new board in " + where + " (schema version " +
                               std::to_string(schema::Current) + ")"
                         : "migrated " + where + " from schema version " + std::to_string(from) +
                               " to " + std::to_string(schema::Current);
    });
    if (options.Told)
        for (const std::string& clash : clashes)
            options.Told(connections.Shown() + ": " + clash);
    if (!told.empty() && options.Told)
        options.Told(told);
}

} // namespace zirks::board
