/*
 * Stores players, tokens, games, recordings and ranked boards in one SQLite file. Opening checks
 * and migrates the schema in one transaction before the writer connects. Reads borrow a connection
 * from a pool, while changes are functions handed to the single writer. A game is queued by
 * Submit, leased by Claim and given its verdict by Finish, which puts a counted one on the boards
 * or holds it until Approve or RefuseHeld. The standings table is derived from the games, so a
 * change to which games may stand there has to update it in the same write, through Stand or
 * Restand.
 */
#include "board/SqliteStorage.h"

#include "board/GroupCommit.h"
#include "board/Names.h"
#include "board/Schema.h"
#include "board/Sqlite.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace zirks::board {

namespace {

using sqlite::Connection;
using sqlite::Statement;
using sqlite::Transaction;

// One schema for both stores: the recordings apart from the games, so that reading a
// board never reads the bytes. Version 1, the first board's, which recorded no version.
constexpr const char* Version1 = R"sql(
CREATE TABLE players (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL UNIQUE,
    secret_hash BLOB NOT NULL,
    created INTEGER NOT NULL,
    hidden INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE tokens (
    id INTEGER PRIMARY KEY,
    player INTEGER NOT NULL REFERENCES players(id),
    secret_hash BLOB NOT NULL,
    board TEXT NOT NULL,
    clock_ms INTEGER NOT NULL,
    level INTEGER NOT NULL,
    issued INTEGER NOT NULL,
    game INTEGER UNIQUE
);
CREATE INDEX tokens_by_player ON tokens(player, issued);
CREATE TABLE games (
    id INTEGER PRIMARY KEY,
    player INTEGER NOT NULL REFERENCES players(id),
    token INTEGER NOT NULL UNIQUE REFERENCES tokens(id),
    token_board TEXT NOT NULL,
    start_level INTEGER NOT NULL,
    digest BLOB NOT NULL UNIQUE,
    received INTEGER NOT NULL,
    verdict TEXT NOT NULL DEFAULT 'queued',
    reason TEXT NOT NULL DEFAULT '',
    score INTEGER NOT NULL DEFAULT 0,
    level INTEGER NOT NULL DEFAULT 0,
    length_ms INTEGER NOT NULL DEFAULT 0,
    review INTEGER NOT NULL DEFAULT 0,
    fingerprint BLOB,
    verified INTEGER,
    hidden INTEGER NOT NULL DEFAULT 0,
    lease_owner TEXT,
    lease_until INTEGER
);
CREATE INDEX games_queued ON games(id) WHERE verdict = 'queued';
CREATE UNIQUE INDEX games_counted_once ON games(fingerprint) WHERE verdict = 'counted';
CREATE INDEX games_on_boards ON games(score DESC, received, id) WHERE verdict = 'counted';
CREATE TABLE recordings (
    game INTEGER PRIMARY KEY REFERENCES games(id),
    bytes BLOB NOT NULL
);
)sql";

// Version 2: what the verifier measured, and whether the computer played.
constexpr const char* Version2 = R"sql(
ALTER TABLE games ADD COLUMN assisted INTEGER NOT NULL DEFAULT 0;
ALTER TABLE games ADD COLUMN signals TEXT NOT NULL DEFAULT '';
)sql";

// Version 3: each board kept ranked (see schema::StandingsOf), filled from the games there.
std::string Version3() {
    // The standings table starts empty here: Prepared runs schema::Restanding once the last step
    // is done, when the columns of later versions are there too. Its key allows a player one row
    // on a board, and standings_ranked has the order in which boards are read, ties going to the
    // earlier game.
    return R"sql(
CREATE TABLE standings (
    board TEXT NOT NULL,
    player INTEGER NOT NULL REFERENCES players(id),
    score INTEGER NOT NULL,
    received INTEGER NOT NULL,
    game INTEGER NOT NULL REFERENCES games(id),
    PRIMARY KEY (board, player)
);
CREATE INDEX standings_ranked ON standings(board, score DESC, received, game);
CREATE INDEX standings_by_player ON standings(player);
CREATE INDEX games_by_player ON games(player);
CREATE TABLE board_marks (mark INTEGER NOT NULL);
INSERT INTO board_marks (mark) VALUES (0);
)sql";
}

// Version 4: a counted game held off the boards until a person approves it; one marked for
// review is held from now on, as it would be when counted.
constexpr const char* Version4 = R"sql(
ALTER TABLE games ADD COLUMN held INTEGER NOT NULL DEFAULT 0;
UPDATE games SET held = 1 WHERE verdict = 'counted' AND review = 1;
CREATE INDEX games_held ON games(id) WHERE held <> 0;
)sql";

// Version 5: tokens given up for newer ones, and the secret the daily opening is drawn
// from, made here (SQLite's randomness is drawn from the system's). One daily token a player
// a day.
constexpr const char* Version5 = R"sql(
ALTER TABLE tokens ADD COLUMN voided INTEGER;
CREATE TABLE board_secrets (name TEXT PRIMARY KEY, value BLOB NOT NULL);
INSERT INTO board_secrets (name, value) VALUES ('daily', randomblob(32));
CREATE UNIQUE INDEX tokens_daily ON tokens(player, issued / 86400000) WHERE board = 'today';
)sql";

// Version 6: what each game's recording takes while it is kept, and each day's bytes by
// player and by address, for the day's caps.
constexpr const char* Version6 = R"sql(
ALTER TABLE games ADD COLUMN stored_bytes INTEGER NOT NULL DEFAULT 0;
UPDATE games SET stored_bytes =
    coalesce((SELECT length(r.bytes) FROM recordings r WHERE r.game = games.id), 0);
CREATE INDEX games_refused_kept ON games(verified) WHERE verdict = 'refused' AND stored_bytes > 0;
CREATE INDEX tokens_unused ON tokens(issued) WHERE game IS NULL;
CREATE TABLE byte_counts (
    who TEXT NOT NULL,
    day INTEGER NOT NULL,
    bytes INTEGER NOT NULL,
    PRIMARY KEY (who, day)
);
)sql";

// Version 7: what moderators need: where each game came from, their actions, the bans.
constexpr const char* Version7 = R"sql(
ALTER TABLE games ADD COLUMN peer TEXT NOT NULL DEFAULT '';
CREATE INDEX games_by_peer ON games(peer);
CREATE TABLE audit (
    id INTEGER PRIMARY KEY,
    at INTEGER NOT NULL,
    who TEXT NOT NULL,
    action TEXT NOT NULL,
    target TEXT NOT NULL,
    why TEXT NOT NULL
);
CREATE TABLE bans (addresses TEXT PRIMARY KEY, at INTEGER NOT NULL);
)sql";

// Version 8 keeps the tables as they are: the players' name keys become the skeletons of
// their names (Rekey, run beside it).
constexpr const char* Version8 = "SELECT 1";

// The steps from an empty file to the current version, in order: step i makes version
// i + 1. The version is the file's user_version.
const std::vector<std::string>& Steps() {
    // Prepared uses the version a file has as the index of the next step: a file at version 5
    // starts with steps[5], which is Version6. A step's place must therefore not change, and a new
    // version goes at the end.
    static const std::vector<std::string> steps = {Version1, Version2, Version3(), Version4,
                                                   Version5, Version6, Version7,   Version8};
    return steps;
}

// Each player's best counted game on a board, ranked; ?1 to ?4 and ?7 to ?9 are the filter.
constexpr const char* Ranked = R"sql(
WITH best AS (
    SELECT g.id, g.player, p.name, g.score, g.level, g.received,
           ROW_NUMBER() OVER (PARTITION BY g.player ORDER BY g.score DESC, g.received, g.id) AS n
    FROM games g JOIN players p ON p.id = g.player JOIN tokens t ON t.id = g.token
    WHERE g.verdict = 'counted' AND g.hidden = 0 AND p.hidden = 0 AND g.held = 0
      AND g.assisted = ?7 AND t.issued >= ?8 AND t.issued < ?9
      AND g.received >= ?1 AND g.received < ?2
      AND (?3 IS NULL OR g.token_board = ?3) AND (?4 IS NULL OR g.start_level = ?4)
), ranked AS (
    SELECT ROW_NUMBER() OVER (ORDER BY score DESC, received, id) AS rank,
           player, name, score, level, id
    FROM best WHERE n = 1
)
)sql";

// Names kept before their keys were skeletons get their keys now (version 8); what
// clashed is told.
std::vector<std::string> Rekey(Connection& db) {
    std::vector<std::pair<std::int64_t, std::string>> players;
    // All names are read before a key is written, and the keys come back in the same order, so
    // keys[i] belongs to players[i]. Clashes are collected rather than told at once, because the
    // caller's transaction may still roll back.
    Statement read(db, "SELECT id, name FROM players ORDER BY id");
    while (read.Step())
        players.emplace_back(read.Int(0), read.Text(1));
    std::vector<std::string> clashes;
    const std::vector<std::string> keys =
        MigratedNameKeys(players, [&](const std::string& line) { clashes.push_back(line); });
    // Out of the way first, so that no new key meets an old one on its way.
    db.Execute("UPDATE players SET name_key = char(31) || id");
    // By now each key is a control character and the player's number, unique by itself, so the
    // UNIQUE constraint holds after each single update. Were player 1 to take a key that player 2
    // still had, the update would fail.
    Statement write(db, "UPDATE players SET name_key = ?1 WHERE id = ?2");
    for (std::size_t i = 0; i < players.size(); ++i)
        write.Bind(1, keys[i]).Bind(2, players[i].first).Run();
    return clashes;
}

std::map<std::string, std::set<std::string>> ColumnsFound(Connection& db) {
    std::map<std::string, std::set<std::string>> found;
    Statement columns(db, "SELECT m.name, c.name FROM sqlite_schema m, pragma_table_info(m.name) c "
                          "WHERE m.type = 'table'");
    while (columns.Step())
        found[columns.Text(0)].insert(columns.Text(1));
    return found;
}

// The file, written ahead, with its schema checked and brought up to date: its path, for
// the writer to open.
const std::string& Prepared(const std::string& path, const OpenOptions& options) {
    Connection first(path);
    // Set before the transaction begins, since SQLite cannot change to or from WAL inside one. The
    // mode is stored in the file, so later connections find it.
    first.Execute("PRAGMA journal_mode = WAL");
    // The write lock is held from the first look at the version to the commit. A second process
    // that opens the same old file waits here, then reads the new version and has no steps left to
    // run. A throw before the commit rolls the whole migration back.
    Transaction transaction(first, true);
    Statement read(first, "PRAGMA user_version");
    read.Step();
    int version = static_cast<int>(read.Int(0));
    const auto found = ColumnsFound(first);
    // The first board's files say no version: any tables at all are version 1's.
    if (version == 0 && !found.empty())
        version = 1;
    if (version == 0 && !options.Create)
        throw StorageError(schema::NoBoard(path));
    if (version > schema::Current)
        throw StorageError(schema::TooNew(path, version));
    if (version > 0) {
        // The tables are compared with what the claimed version should have before a step touches
        // them, so a damaged or foreign file is refused with its tables unchanged.
        const std::string mismatch = schema::Mismatch(version, found);
        if (!mismatch.empty())
            throw StorageError(schema::Broken(path, version, mismatch));
        if (version < schema::Current && !options.Migrate)
            throw StorageError(schema::NotMigrated(path, version));
    }
    const int from = version;
    static_assert(schema::Current == 8, "a step for each version");
    for (; version < schema::Current; ++version)
        first.Execute(Steps()[static_cast<std::size_t>(version)].c_str());
    std::vector<std::string> clashes;
    // A new file has no players to rekey, and one at version 8 already has skeletons for keys.
    if (from > 0 && from < 8)
        clashes = Rekey(first);
    // The version number is written in the same transaction as the steps, and the result is
    // checked again before the commit. A migration that leaves the wrong columns throws here and
    // the file stays at its old version.
    if (from < schema::Current) {
        first.Execute(schema::Restanding().c_str());
        first.Execute(("PRAGMA user_version = " + std::to_string(schema::Current)).c_str());
        const std::string mismatch = schema::Mismatch(schema::Current, ColumnsFound(first));
        if (!mismatch.empty())
            throw StorageError("the migration of " + path + " left " + mismatch);
    }
    transaction.Commit();
    // Told after the commit, so nothing is reported that was rolled back.
    if (options.Told)
        for (const std::string& clash : clashes)
            options.Told(path + ": " + clash);
    if (from < schema::Current && options.Told)
        options.Told(from == 0
                         ? "made a new board in " + path + " (schema version " +
                               std::to_string(schema::Current) + ")"
                         : "migrated " + path + " from schema version " + std::to_string(from) +
                               " to " + std::to_string(schema::Current));
    return path;
}

// How long the check for /readyz waits on another's write lock.
constexpr int WritableWaitMs = 1000;

// Storage over one file, for several threads at once. Methods that read declare their borrowed
// connection before their statements; destruction runs in reverse, so a statement is back in its
// connection's cache before the connection is back in the pool. Methods that write do their checks
// and changes inside one function given to the writer, so that no other writer comes between a
// check and the change that relies on it.
class SqliteStorage final : public Storage {
public:
    // path_ is declared before writer_ and so is set before Prepared reads it. Prepared's own
    // connection is closed when it returns, before the writer opens another.
    SqliteStorage(std::string path, const OpenOptions& options)
        : path_(std::move(path)), holdTop_(options.HoldTop), writer_(Prepared(path_, options)) {}

    void Ping() override {
        auto held = Hold();
        Statement(*held, "SELECT COUNT(*) FROM players").Step();
    }

    void CheckWritable() override {
        // A connection of its own, waiting briefly: the writer's would wait on a lock for
        // the writer's whole timeout, and an answer that long is no answer to "ready?".
        Connection probe(path_);
        // Replaces the ten-second wait the Connection set for itself. BEGIN IMMEDIATE then either
        // gets the write lock or throws, and the rollback lets it go with nothing written.
        sqlite3_busy_timeout(probe.Handle(), WritableWaitMs);
        probe.Execute("BEGIN IMMEDIATE");
        probe.Execute("ROLLBACK");
    }

    std::optional<Id> AddPlayer(const std::string& name, const std::string& nameKey,
                                const std::string& secretHash, TimeMs now) override {
        return writer_.Write([&](Connection& db) -> std::optional<Id> {
            // A name already taken is an ordinary answer, so it is looked for first; left to the
            // UNIQUE constraint on name_key, it would come out as a StorageError.
            Statement taken(db, "SELECT 1 FROM players WHERE name_key = ?1");
            if (taken.Bind(1, nameKey).Step())
                return std::nullopt;
            Statement insert(db, "INSERT INTO players (name, name_key, secret_hash, created) "
                                 "VALUES (?1, ?2, ?3, ?4)");
            insert.Bind(1, name).Bind(2, nameKey).BindBlob(3, secretHash).Bind(4, now).Run();
            const Id number = sqlite3_last_insert_rowid(db.Handle());
            return number;
        });
    }

    std::optional<Player> PlayerByNumber(Id number) override {
        return FindPlayer("id = ?1", [&](Statement& s) { s.Bind(1, number); });
    }

    std::optional<Player> PlayerByNameKey(const std::string& nameKey) override {
        return FindPlayer("name_key = ?1", [&](Statement& s) { s.Bind(1, nameKey); });
    }

    bool HidePlayer(Id number, bool hidden) override {
        return writer_.Write([&](Connection& db) -> bool {
            Statement change(db, "UPDATE players SET hidden = ?2 WHERE id = ?1");
            change.Bind(1, number).Bind(2, std::int64_t{hidden}).Run();
            // SQLite counts the rows matched, not those whose value differs: hiding a hidden
            // player again still gives true, and false means there is no such player.
            if (sqlite3_changes(db.Handle()) == 0)
                return false;
            Restand(db, number);
            return true;
        });
    }

    Id AddToken(const Token& token) override {
        return writer_.Write([&](Connection& db) -> Id {
            if (token.VoidsFrom) {
                // Voids the player's unused tokens on this board except the newest KeepsLive.
                // LIMIT -1 OFFSET n passes over n rows and takes the rest: with KeepsLive 2 and
                // tokens issued at 10, 20 and 30, the one from 10 is voided. The new token is
                // inserted afterwards, so it is not among those counted.
                Statement voiding(db, "UPDATE tokens SET voided = ?4 WHERE id IN (SELECT id "
                                      "FROM tokens WHERE player = ?1 AND board = ?2 AND "
                                      "issued >= ?3 AND game IS NULL AND voided IS NULL "
                                      "ORDER BY issued DESC, id DESC LIMIT -1 OFFSET ?5)");
                voiding.Bind(1, token.PlayerNumber)
                    .Bind(2, token.Board)
                    .Bind(3, *token.VoidsFrom)
                    .Bind(4, token.Issued)
                    .Bind(5, std::int64_t{std::max(0, token.KeepsLive)})
                    .Run();
            }
            // For the board 'today' the unique index tokens_daily allows a player one token for
            // each day of `issued`; a second insert fails with a StorageError.
            Statement insert(db, "INSERT INTO tokens (player, secret_hash, board, clock_ms, "
                                 "level, issued) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            insert.Bind(1, token.PlayerNumber)
                .BindBlob(2, token.SecretHash)
                .Bind(3, token.Board)
                .Bind(4, token.ClockMs)
                .Bind(5, std::int64_t{token.Level})
                .Bind(6, token.Issued)
                .Run();
            const Id number = sqlite3_last_insert_rowid(db.Handle());
            return number;
        });
    }

    std::optional<Token> TokenByNumber(Id number) override {
        auto held = Hold();
        Statement find(*held, "SELECT id, player, secret_hash, board, clock_ms, level, issued, "
                              "game, voided FROM tokens WHERE id = ?1");
        if (!find.Bind(1, number).Step())
            return std::nullopt;
        return TokenFrom(find, 0);
    }

    std::int64_t TokensSince(Id player, TimeMs since) override {
        auto held = Hold();
        // Used and voided tokens count too, so giving tokens up does not lower the number. A token
        // issued exactly at `since` is included.
        Statement count(*held, "SELECT COUNT(*) FROM tokens WHERE player = ?1 AND issued >= ?2");
        count.Bind(1, player).Bind(2, since).Step();
        return count.Int(0);
    }

    std::int64_t TokensOfBoardSince(Id player, const std::string& board, TimeMs since) override {
        auto held = Hold();
        Statement count(*held, "SELECT COUNT(*) FROM tokens WHERE player = ?1 AND issued >= ?2 "
                               "AND board = ?3");
        count.Bind(1, player).Bind(2, since).Bind(3, board).Step();
        return count.Int(0);
    }

    std::string DailySecret() override {
        auto held = Hold();
        Statement secret(*held, "SELECT value FROM board_secrets WHERE name = 'daily'");
        // The migration to version 5 writes this row. A missing one is an error: a new secret made
        // here would change the openings drawn from it.
        if (!secret.Step())
            throw StorageError(path_ + " holds no secret for the daily openings");
        return secret.Text(0);
    }

    using Storage::Submit;
    Submitted Submit(const Submission& submission, const Quota& quota) override {
        return writer_.Write([&](Connection& db) -> Submitted {
            // The digest is looked up before the token: a recording sent a second time finds its
            // own game and is answered as a duplicate, where the token alone would say it was
            // used.
            Statement same(db, "SELECT id FROM games WHERE digest = ?1");
            if (same.BindBlob(1, submission.Digest).Step())
                return {Submitted::Kind::Duplicate, same.Int(0)};
            Statement token(db, "SELECT player, board, game, level FROM tokens WHERE id = ?1");
            if (!token.Bind(1, submission.TokenNumber).Step())
                throw StorageError("no token " + std::to_string(submission.TokenNumber));
            if (!token.IsNull(2))
                return {Submitted::Kind::TokenUsed, token.Int(2)};
            const Id player = token.Int(0);
            const auto size = static_cast<std::int64_t>(submission.Bytes.size());
            // Whole days of 86400000 ms: a time of 172800001 falls in day 2.
            const std::int64_t day = submission.Received / 86400000;
            // Players and addresses share one table; the leading letter keeps their names apart,
            // so player 12 is "p12".
            const std::string who[] = {"p" + std::to_string(player), "a" + quota.Peer};
            const std::int64_t most[] = {quota.PlayerBytesADay, quota.AddressBytesADay};
            Statement sent(db, "SELECT bytes FROM byte_counts WHERE who = ?1 AND day = ?2");
            for (int i = 0; i < 2; ++i) {
                sent.Bind(1, who[i]).Bind(2, day);
                const std::int64_t before = sent.Step() ? sent.Int(0) : 0;
                // Ends the query and resets it, for the next round binds new values to the same
                // statement.
                sent.Run();
                // Reaching a cap exactly is allowed: with 900 bytes sent of 1000, a recording of
                // 100 is stored and one of 101 is not. Both caps are checked before the first
                // insert, so a refused recording leaves no trace in the tables.
                if (before + size > most[i])
                    return {Submitted::Kind::Full, 0};
            }
            // The board and starting level are copied from the token, and the Ranked query filters
            // on the copies. The verdict is left to its default, 'queued', which is what Claim
            // looks for.
            Statement insert(db, "INSERT INTO games (player, token, token_board, start_level, "
                                 "digest, received, stored_bytes, peer) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
            insert.Bind(1, player)
                .Bind(2, submission.TokenNumber)
                .Bind(3, token.Text(1))
                .Bind(4, token.Int(3))
                .BindBlob(5, submission.Digest)
                .Bind(6, submission.Received)
                .Bind(7, size)
                .Bind(8, quota.Peer)
                .Run();
            const Id game = sqlite3_last_insert_rowid(db.Handle());
            Statement bytes(db, "INSERT INTO recordings (game, bytes) VALUES (?1, ?2)");
            bytes.Bind(1, game).BindBlob(2, submission.Bytes).Run();
            // From here on the token is used: another recording sent with it is answered with this
            // game's number.
            Statement tie(db, "UPDATE tokens SET game = ?2 WHERE id = ?1");
            tie.Bind(1, submission.TokenNumber).Bind(2, game).Run();
            Statement count(db,
                            "INSERT INTO byte_counts (who, day, bytes) VALUES (?1, ?2, ?3) "
                            "ON CONFLICT (who, day) DO UPDATE SET bytes = bytes + excluded.bytes");
            // Adds to the day's row or makes it. Deleting the game or its recording later does not
            // lower these counts, so the caps measure what was sent, not what is kept.
            for (const std::string& one : who)
                count.Bind(1, one).Bind(2, day).Bind(3, size).Run();
            return {Submitted::Kind::Stored, game};
        });
    }

    void Audit(const AuditEntry& entry) override {
        writer_.Write([&](Connection& db) -> bool {
            Statement add(db, "INSERT INTO audit (at, who, action, target, why) "
                              "VALUES (?1, ?2, ?3, ?4, ?5)");
            add.Bind(1, entry.At)
                .Bind(2, entry.Who)
                .Bind(3, entry.Action)
                .Bind(4, entry.Target)
                .Bind(5, entry.Why)
                .Run();
            return true;
        });
    }

    std::vector<AuditEntry> AuditTrail(int limit) override {
        auto held = Hold();
        Statement find(*held, "SELECT at, who, action, target, why FROM audit "
                              "ORDER BY id DESC LIMIT ?1");
        find.Bind(1, std::int64_t{limit});
        std::vector<AuditEntry> entries;
        while (find.Step())
            entries.push_back(
                {find.Int(0), find.Text(1), find.Text(2), find.Text(3), find.Text(4)});
        return entries;
    }

    std::vector<StoredGame> FindGames(const GameSearch& search) override {
        auto held = Hold();
        // Each condition begins with AND, so there must be one for it to follow. Just the fixed
        // text of the conditions goes into the SQL; the values are bound.
        std::string sql = std::string(GameColumns) + "WHERE true";
        if (search.Player)
            sql += " AND g.player = ?1";
        if (search.Peer)
            sql += " AND g.peer = ?2";
        if (search.MinScore)
            sql += " AND g.score >= ?3";
        if (search.Review)
            sql += " AND g.review <> 0";
        if (search.State)
            sql += std::string(" AND ") + StateCondition(*search.State);
        sql += " ORDER BY g.id DESC LIMIT ?4";
        Statement find(*held, sql.c_str());
        // The numbers are fixed, so a condition left out needs no renumbering. ?4 is always in the
        // text, which makes 1 to 3 valid to bind even when the text does not mention them.
        find.Bind(1, search.Player.value_or(0))
            .Bind(2, search.Peer.value_or(""))
            .Bind(3, std::int64_t{search.MinScore.value_or(0)})
            .Bind(4, std::int64_t{search.Limit});
        std::vector<StoredGame> games;
        while (find.Step())
            games.push_back(GameFrom(find));
        return games;
    }

    std::vector<Player> FindPlayers(const std::string& part, int limit) override {
        auto held = Hold();
        // Compared with name_key, not the name shown, so `part` has to be in the form of a key.
        // instr has no wildcards: a percent sign in it is matched as itself.
        Statement find(*held, "SELECT id, name, name_key, secret_hash, created, hidden FROM "
                              "players WHERE instr(name_key, ?1) > 0 ORDER BY id LIMIT ?2");
        find.Bind(1, part).Bind(2, std::int64_t{limit});
        std::vector<Player> players;
        while (find.Step())
            players.push_back({find.Int(0), find.Text(1), find.Text(2), find.Text(3), find.Int(4),
                               find.Int(5) != 0});
        return players;
    }

    bool RenamePlayer(Id number, const std::string& name, const std::string& nameKey) override {
        return writer_.Write([&](Connection& db) -> bool {
            // A key that another player has breaks the UNIQUE constraint and throws, unlike in
            // AddPlayer. The standings hold no names, so moving the mark on is enough.
            Statement rename(db, "UPDATE players SET name = ?2, name_key = ?3 WHERE id = ?1");
            rename.Bind(1, number).Bind(2, name).Bind(3, nameKey).Run();
            if (sqlite3_changes(db.Handle()) == 0)
                return false;
            Marked(db);
            return true;
        });
    }

    bool Revoke(Id number, const std::string& secretHash, TimeMs now) override {
        return writer_.Write([&](Connection& db) -> bool {
            // The stored secret is replaced and the unused tokens are voided in one write. Tokens
            // that already have a game keep it.
            Statement secret(db, "UPDATE players SET secret_hash = ?2 WHERE id = ?1");
            secret.Bind(1, number).BindBlob(2, secretHash).Run();
            if (sqlite3_changes(db.Handle()) == 0)
                return false;
            Statement tokens(db, "UPDATE tokens SET voided = ?2 WHERE player = ?1 AND "
                                 "game IS NULL AND voided IS NULL");
            tokens.Bind(1, number).Bind(2, now).Run();
            return true;
        });
    }

    bool DeleteGame(Id number, TimeMs now) override {
        return writer_.Write([&](Connection& db) -> bool {
            Statement find(db, "SELECT player FROM games WHERE id = ?1");
            if (!find.Bind(1, number).Step())
                return false;
            const Id player = find.Int(0);
            find.Run();
            // Rows that refer to the game go first, as games(id) is their foreign key. All of the
            // player's standings are removed, not just this game's, since Restand builds them
            // again from the games that remain, where a lesser one may take its place.
            Statement(db, "DELETE FROM standings WHERE player = ?1").Bind(1, player).Run();
            Statement(db, "DELETE FROM recordings WHERE game = ?1").Bind(1, number).Run();
            // The token is parted from the game and voided in one step, so it does not turn back
            // into an unused, live one.
            Statement(db, "UPDATE tokens SET game = NULL, voided = ?2 WHERE game = ?1")
                .Bind(1, number)
                .Bind(2, now)
                .Run();
            Statement(db, "DELETE FROM games WHERE id = ?1").Bind(1, number).Run();
            Restand(db, player);
            return true;
        });
    }

    bool Ban(const std::string& addresses, bool banned, TimeMs now) override {
        return writer_.Write([&](Connection& db) -> bool {
            // The answer is whether anything changed: false for addresses already banned, whose
            // first date stays, and for lifting a ban that was not there.
            Statement change(db, banned ? "INSERT INTO bans (addresses, at) VALUES (?1, ?2) "
                                          "ON CONFLICT (addresses) DO NOTHING"
                                        : "DELETE FROM bans WHERE addresses = ?1");
            change.Bind(1, addresses);
            if (banned)
                change.Bind(2, now);
            change.Run();
            const bool changed = sqlite3_changes(db.Handle()) > 0;
            return changed;
        });
    }

    std::vector<std::string> Bans() override {
        auto held = Hold();
        Statement find(*held, "SELECT addresses FROM bans ORDER BY addresses");
        std::vector<std::string> bans;
        while (find.Step())
            bans.push_back(find.Text(0));
        return bans;
    }

    Retained Retain(TimeMs refusedBefore, TimeMs tokensBefore, TimeMs countsBefore) override {
        // A thousand at a time: each transaction holds the writer only briefly.
        constexpr std::int64_t Batch = 1000;
        Retained retained;
        for (;;) {
            const auto [games, bytes] =
                writer_.Write([&](Connection& db) -> std::pair<std::int64_t, std::int64_t> {
                    Statement pick(db, "SELECT id, stored_bytes FROM games WHERE verdict = "
                                       "'refused' AND stored_bytes > 0 AND verified < ?1 LIMIT ?2");
                    pick.Bind(1, refusedBefore).Bind(2, Batch);
                    // Collected first, so that the updates below do not change rows the query is
                    // still walking.
                    std::vector<std::pair<Id, std::int64_t>> picked;
                    while (pick.Step())
                        picked.emplace_back(pick.Int(0), pick.Int(1));
                    Statement drop(db, "DELETE FROM recordings WHERE game = ?1");
                    // The game and its verdict stay; zero bytes takes it out of the query above,
                    // so each round finds others and the loop ends.
                    Statement mark(db, "UPDATE games SET stored_bytes = 0 WHERE id = ?1");
                    std::int64_t size = 0;
                    for (const auto& [game, stored] : picked) {
                        drop.Bind(1, game).Run();
                        mark.Bind(1, game).Run();
                        size += stored;
                    }
                    return {static_cast<std::int64_t>(picked.size()), size};
                });
            retained.Recordings += games;
            retained.Bytes += bytes;
            // A short batch is the last: 2500 recordings go as 1000, 1000 and 500. Exactly 1000
            // take one more round, which finds none.
            if (games < Batch)
                break;
        }
        for (;;) {
            const std::int64_t removed = writer_.Write([&](Connection& db) -> std::int64_t {
                // Tokens that have a game stay, since the game refers to them.
                Statement remove(db, "DELETE FROM tokens WHERE id IN (SELECT id FROM tokens "
                                     "WHERE game IS NULL AND issued < ?1 LIMIT ?2)");
                remove.Bind(1, tokensBefore).Bind(2, Batch).Run();
                const std::int64_t changed = sqlite3_changes(db.Handle());
                return changed;
            });
            retained.Tokens += removed;
            if (removed < Batch)
                break;
        }
        writer_.Write([&](Connection& db) -> bool {
            // The division gives the day countsBefore falls in; that day is kept and the earlier
            // ones go.
            Statement(db, "DELETE FROM byte_counts WHERE day < ?1")
                .Bind(1, countsBefore / 86400000)
                .Run();
            return true;
        });
        return retained;
    }

    std::optional<StoredGame> GameByNumber(Id number) override {
        auto held = Hold();
        Statement find(*held, (std::string(GameColumns) + "WHERE g.id = ?1").c_str());
        if (!find.Bind(1, number).Step())
            return std::nullopt;
        return GameFrom(find);
    }

    std::vector<StoredGame> HeldGames(int limit) override {
        auto held = Hold();
        Statement find(*held, (std::string(GameColumns) +
                               "WHERE g.held <> 0 AND g.verdict = 'counted' ORDER BY g.id LIMIT ?1")
                                  .c_str());
        find.Bind(1, std::int64_t{limit});
        std::vector<StoredGame> games;
        while (find.Step())
            games.push_back(GameFrom(find));
        return games;
    }

    bool Approve(Id game) override {
        return writer_.Write([&](Connection& db) -> bool {
            // The condition is in the UPDATE itself, so a second approval changes nothing and
            // gives false. Stand runs after it, once the game is no longer held.
            Statement approve(db, "UPDATE games SET held = 0 WHERE id = ?1 AND held <> 0 AND "
                                  "verdict = 'counted'");
            approve.Bind(1, game).Run();
            if (sqlite3_changes(db.Handle()) == 0)
                return false;
            Stand(db, game);
            return true;
        });
    }

    bool RefuseHeld(Id game, const std::string& reason) override {
        return writer_.Write([&](Connection& db) -> bool {
            // A held game was not put in the standings, so nothing has to be taken out of them.
            // `verified` is left as Finish set it, so Retain counts the recording's age from then.
            // No longer counted, the game also stops blocking others with its fingerprint.
            Statement refuse(db, "UPDATE games SET held = 0, verdict = 'refused', reason = ?2 "
                                 "WHERE id = ?1 AND held <> 0 AND verdict = 'counted'");
            refuse.Bind(1, game).Bind(2, reason).Run();
            const bool refused = sqlite3_changes(db.Handle()) > 0;
            return refused;
        });
    }

    std::optional<std::string> RecordingOf(Id number) override {
        auto held = Hold();
        // Nothing comes back both for an unknown game and for one whose recording Retain has
        // dropped.
        Statement find(*held, "SELECT bytes FROM recordings WHERE game = ?1");
        if (!find.Bind(1, number).Step())
            return std::nullopt;
        return find.Text(0);
    }

    bool HideGame(Id number, bool hidden) override {
        return writer_.Write([&](Connection& db) -> bool {
            // RETURNING gives the player in the same statement, and no row when there is no such
            // game. Run then steps it to its end before Restand writes.
            Statement change(db, "UPDATE games SET hidden = ?2 WHERE id = ?1 RETURNING player");
            if (!change.Bind(1, number).Bind(2, std::int64_t{hidden}).Step())
                return false;
            const Id player = change.Int(0);
            change.Run();
            Restand(db, player);
            return true;
        });
    }

    std::vector<Claimed> Claim(int count, const std::string& owner, TimeMs now,
                               TimeMs until) override {
        return writer_.Write([&](Connection& db) -> std::vector<Claimed> {
            // Takes the lowest numbers first, among games with no lease or one that has run out.
            // The comparison is strict: a lease until 1000 still holds at 1000. The whole batch is
            // read before a lease is written, and both happen in one write, so two verifiers do
            // not get the same game.
            Statement pick(db, "SELECT g.id, g.received, r.bytes, t.id, t.player, t.secret_hash, "
                               "t.board, t.clock_ms, t.level, t.issued, t.game, t.voided "
                               "FROM games g JOIN recordings r ON r.game = g.id "
                               "JOIN tokens t ON t.id = g.token "
                               "WHERE g.verdict = 'queued' AND (g.lease_until IS NULL OR "
                               "g.lease_until < ?1) ORDER BY g.id LIMIT ?2");
            pick.Bind(1, now).Bind(2, std::int64_t{count});
            std::vector<Claimed> claimed;
            while (pick.Step()) {
                Claimed game;
                game.Number = pick.Int(0);
                game.Received = pick.Int(1);
                game.Bytes = pick.Text(2);
                game.Given = TokenFrom(pick, 3);
                claimed.push_back(std::move(game));
            }
            Statement lease(db,
                            "UPDATE games SET lease_owner = ?2, lease_until = ?3 WHERE id = ?1");
            for (const Claimed& game : claimed)
                lease.Bind(1, game.Number).Bind(2, owner).Bind(3, until).Run();
            return claimed;
        });
    }

    std::optional<Outcome> Finish(Id game, const std::string& owner, TimeMs now,
                                  const Outcome& outcome) override {
        return writer_.Write([&](Connection& db) -> std::optional<Outcome> {
            // A verdict is taken from the lease's owner while the game is queued. The time is not
            // checked, so a late owner may still finish as long as nobody has claimed the game
            // since and Reclaim has not cleared it. A second Finish finds no queued game and gets
            // nothing.
            Statement mine(db, "SELECT 1 FROM games WHERE id = ?1 AND verdict = 'queued' AND "
                               "lease_owner = ?2");
            if (!mine.Bind(1, game).Bind(2, owner).Step())
                return std::nullopt;
            Outcome stored = outcome;
            if (stored.What == Verdict::Counted) {
                // The unique index games_counted_once would make the update fail for a second
                // counted game with this fingerprint. Looked up first, the copy is refused with a
                // reason instead. The earlier game counts here even while it is held.
                Statement copy(db, "SELECT id FROM games WHERE verdict = 'counted' AND "
                                   "fingerprint = ?1 AND id <> ?2");
                if (copy.BindBlob(1, stored.Fingerprint).Bind(2, game).Step()) {
                    stored.What = Verdict::Refused;
                    stored.Reason = CopyReason(copy.Int(0));
                    stored.Review = false;
                }
            }
            Statement write(db,
                            "UPDATE games SET verdict = ?2, reason = ?3, score = ?4, level = ?5, "
                            "length_ms = ?6, review = ?7, fingerprint = ?8, verified = ?9, "
                            "assisted = ?10, signals = ?11, lease_owner = NULL, "
                            "lease_until = NULL WHERE id = ?1");
            write.Bind(1, game)
                .Bind(2, std::string_view(VerdictName(stored.What)))
                .Bind(3, stored.Reason)
                .Bind(4, std::int64_t{stored.Score})
                .Bind(5, std::int64_t{stored.Level})
                .Bind(6, stored.LengthMs)
                .Bind(7, std::int64_t{stored.Review})
                .BindBlob(8, stored.Fingerprint)
                .Bind(9, now)
                .Bind(10, std::int64_t{stored.Assisted})
                .Bind(11, stored.Signals)
                .Run();
            if (stored.What == Verdict::Counted) {
                // Decided after the verdict is written, as WouldLead reads the game back from the
                // tables as a counted one. A game for review is held whether assisted or not; the
                // hold for the top places skips assisted ones.
                const HeldFor wait = stored.Review                             ? HeldFor::Review
                                     : !stored.Assisted && WouldLead(db, game) ? HeldFor::Top
                                                                               : HeldFor::Not;
                if (wait == HeldFor::Not) {
                    Stand(db, game);
                } else {
                    Statement hold(db, "UPDATE games SET held = ?2 WHERE id = ?1");
                    hold.Bind(1, game).Bind(2, static_cast<std::int64_t>(wait)).Run();
                }
            }
            // May differ from the outcome passed in, when a copy was refused; the caller learns
            // from this one what was stored.
            return stored;
        });
    }

    std::int64_t Reclaim(TimeMs now) override {
        return writer_.Write([&](Connection& db) -> std::int64_t {
            // Claim takes expired leases by itself; clearing the owner also means that a late
            // Finish by it is turned away.
            Statement free(db, "UPDATE games SET lease_owner = NULL, lease_until = NULL "
                               "WHERE verdict = 'queued' AND lease_until < ?1");
            free.Bind(1, now).Run();
            const std::int64_t freed = sqlite3_changes(db.Handle());
            return freed;
        });
    }

    std::int64_t QueuedCount() override {
        auto held = Hold();
        Statement count(*held, "SELECT COUNT(*) FROM games WHERE verdict = 'queued'");
        count.Step();
        return count.Int(0);
    }

    std::optional<TimeMs> OldestUnclaimed(TimeMs now) override {
        auto held = Hold();
        Statement oldest(*held, "SELECT received FROM games WHERE verdict = 'queued' AND "
                                "(lease_until IS NULL OR lease_until < ?1) ORDER BY id LIMIT 1");
        if (!oldest.Bind(1, now).Step())
            return std::nullopt;
        return oldest.Int(0);
    }

    GameCounts CountGames() override {
        auto held = Hold();
        // Held is split off for counted games. Hidden games are included in their verdict's
        // number, unlike in the "counted" state of FindGames.
        Statement count(*held, "SELECT verdict, held <> 0, COUNT(*) FROM games GROUP BY 1, 2");
        GameCounts counts;
        while (count.Step()) {
            const std::string verdict = count.Text(0);
            const std::int64_t n = count.Int(2);
            if (verdict == "queued")
                counts.Queued += n;
            else if (verdict == "counted" && count.Int(1) != 0)
                counts.Held += n;
            else if (verdict == "counted")
                counts.Counted += n;
            else
                counts.Refused += n;
        }
        return counts;
    }

    std::vector<BoardRow> Best(const BoardFilter& filter, int limit) override {
        auto held = Hold();
        // A standing board is read straight from its table in ranked order, so a row's place in
        // the result is its rank. Any other filter ranks the games afresh through the Ranked
        // query, one best game for each player.
        if (filter.Standing) {
            Statement rows(*held, std::string(StandingRows)
                                      .append("WHERE s.board = ?1 "
                                              "ORDER BY s.score DESC, s.received, s.game LIMIT ?2")
                                      .c_str());
            rows.Bind(1, *filter.Standing).Bind(2, std::int64_t{limit});
            return RankedFrom(RowsFrom(rows), 1);
        }
        const std::string sql = std::string(Ranked) +
                                "SELECT rank, player, name, score, level, id FROM ranked "
                                "WHERE rank <= ?5 ORDER BY rank";
        Statement rows(*held, sql.c_str());
        BindFilter(rows, filter).Bind(5, std::int64_t{limit});
        return RowsFrom(rows);
    }

    std::vector<BoardRow> Around(const BoardFilter& filter, Id player, int around) override {
        auto held = Hold();
        if (filter.Standing)
            return AroundStanding(*held, *filter.Standing, player, around);
        // When the player is not on the board, `mine` is empty and so is the join. The range needs
        // no trimming at the ends: rank 2 with 5 around asks for -3 to 7 and gets 1 to 7.
        const std::string sql =
            std::string(Ranked) +
            ", mine AS (SELECT rank FROM ranked WHERE player = ?5) "
            "SELECT r.rank, r.player, r.name, r.score, r.level, r.id FROM ranked r, mine m "
            "WHERE r.rank BETWEEN m.rank - ?6 AND m.rank + ?6 ORDER BY r.rank";
        Statement rows(*held, sql.c_str());
        BindFilter(rows, filter).Bind(5, player).Bind(6, std::int64_t{around});
        return RowsFrom(rows);
    }

    std::int64_t BoardMark() override {
        auto held = Hold();
        // The mark moves with each change made through Stand, Restand or a rename, so an unchanged
        // mark means the kept boards read as before.
        Statement mark(*held, "SELECT mark FROM board_marks");
        mark.Step();
        return mark.Int(0);
    }

private:
    // The columns of a kept board's rows as RowsFrom reads them (the rank left to fill).
    static constexpr const char* StandingRows =
        "SELECT 0, s.player, p.name, s.score, g.level, s.game FROM standings s "
        "JOIN players p ON p.id = s.player JOIN games g ON g.id = s.game ";

    static std::vector<BoardRow> RankedFrom(std::vector<BoardRow> rows, std::int64_t first) {
        for (BoardRow& row : rows)
            row.Rank = first++;
        return rows;
    }

    // The player's row on a kept board and `around` either side: its rank is one more than
    // the rows above it, and the rows either side are two short ranges of the index each
    // (the same score, then the scores beyond).
    static std::vector<BoardRow> AroundStanding(Connection& db, const std::string& board, Id player,
                                                int around) {
        Statement mine(db, "SELECT s.player, p.name, s.score, g.level, s.game, s.received "
                           "FROM standings s JOIN players p ON p.id = s.player "
                           "JOIN games g ON g.id = s.game WHERE s.board = ?1 AND s.player = ?2");
        if (!mine.Bind(1, board).Bind(2, player).Step())
            return {};
        BoardRow row{0,
                     mine.Int(0),
                     mine.Text(1),
                     static_cast<std::int32_t>(mine.Int(2)),
                     static_cast<int>(mine.Int(3)),
                     mine.Int(4)};
        const std::int64_t received = mine.Int(5);
        // ?1 the board, ?2 the score, ?3 and ?4 when and which game (for ties), ?5 a limit.
        const auto run = [&](const std::string& sql) {
            Statement statement(db, sql.c_str());
            statement.Bind(1, board).Bind(2, std::int64_t{row.Score});
            // SQLite accepts a parameter's number up to the highest in the text, so what the text
            // lacks is not bound.
            if (sql.find("?3") != std::string::npos)
                statement.Bind(3, received).Bind(4, row.Game);
            if (sql.find("?5") != std::string::npos)
                statement.Bind(5, std::int64_t{around});
            return statement;
        };
        const std::string tiedAbove = "s.board = ?1 AND s.score = ?2 AND (s.received < ?3 OR "
                                      "(s.received = ?3 AND s.game < ?4))";
        const std::string tiedBelow = "s.board = ?1 AND s.score = ?2 AND (s.received > ?3 OR "
                                      "(s.received = ?3 AND s.game > ?4))";
        const std::string count = "SELECT COUNT(*) FROM standings s WHERE ";
        Statement higher = run(count + "s.board = ?1 AND s.score > ?2");
        higher.Step();
        Statement tied = run(count + tiedAbove);
        tied.Step();
        row.Rank = 1 + higher.Int(0) + tied.Int(0);
        const auto range = [&](const std::string& where, const char* order) {
            Statement rows = run(std::string(StandingRows) + "WHERE " + where + " ORDER BY " +
                                 order + " LIMIT ?5");
            return RowsFrom(rows);
        };
        const auto upTo = [&](std::vector<BoardRow> rows, const std::string& where,
                              const char* order) {
            // Ties are the nearest rows and come first; scores beyond them fill what is left. With
            // `around` 5 and 3 ties, up to 5 more are fetched and the list is cut to 5, so 2 of
            // them stay.
            if (static_cast<int>(rows.size()) < around)
                for (BoardRow& more : range(where, order))
                    rows.push_back(std::move(more));
            rows.resize(std::min(rows.size(), static_cast<std::size_t>(around)));
            return rows;
        };
        // Nearest first, in the exact reverse of the board's order, so that LIMIT drops the far
        // rows and not the near ones; the reversed copy below puts them in board order.
        const std::vector<BoardRow> before =
            upTo(range(tiedAbove, "s.received DESC, s.game DESC"), "s.board = ?1 AND s.score > ?2",
                 "s.score, s.received DESC, s.game DESC");
        const std::vector<BoardRow> after =
            upTo(range(tiedBelow, "s.received, s.game"), "s.board = ?1 AND s.score < ?2",
                 "s.score DESC, s.received, s.game");
        std::vector<BoardRow> rows(before.rbegin(), before.rend());
        rows.push_back(row);
        rows.insert(rows.end(), after.begin(), after.end());
        // The first row's rank follows from the player's: at rank 6 with 2 rows before, the list
        // starts at 4.
        return RankedFrom(std::move(rows), row.Rank - static_cast<std::int64_t>(before.size()));
    }

    // What a GameSearch state asks of `games g`.
    static const char* StateCondition(const std::string& state) {
        // These names are not the verdicts themselves: "counted" leaves out held and hidden games,
        // while "hidden" takes any verdict. An unknown name throws, so a misspelt one does not
        // list all games.
        if (state == "queued")
            return "g.verdict = 'queued'";
        if (state == "counted")
            return "g.verdict = 'counted' AND g.held = 0 AND g.hidden = 0";
        if (state == "refused")
            return "g.verdict = 'refused'";
        if (state == "held")
            return "g.verdict = 'counted' AND g.held <> 0";
        if (state == "hidden")
            return "g.hidden <> 0";
        throw StorageError("no state of a game is called " + state);
    }

    // The columns GameFrom reads, of `games g` and `players p`.
    static constexpr const char* GameColumns =
        "SELECT g.id, g.player, p.name, g.token, g.digest, g.received, g.verified, g.verdict, "
        "g.reason, g.score, g.level, g.length_ms, g.review, g.fingerprint, g.hidden, p.hidden, "
        "g.assisted, g.signals, g.held FROM games g JOIN players p ON p.id = g.player ";

    static StoredGame GameFrom(const Statement& find) {
        StoredGame game;
        // The numbers are places in GameColumns; a column added there belongs at the end, or those
        // after it shift.
        game.Number = find.Int(0);
        game.PlayerNumber = find.Int(1);
        game.PlayerName = find.Text(2);
        game.TokenNumber = find.Int(3);
        game.Digest = find.Text(4);
        game.Received = find.Int(5);
        if (!find.IsNull(6))
            game.Verified = find.Int(6);
        game.Result.What = VerdictNamed(find.Text(7));
        game.Result.Reason = find.Text(8);
        game.Result.Score = static_cast<std::int32_t>(find.Int(9));
        game.Result.Level = static_cast<int>(find.Int(10));
        game.Result.LengthMs = find.Int(11);
        game.Result.Review = find.Int(12) != 0;
        game.Result.Fingerprint = find.Text(13);
        game.Hidden = find.Int(14) != 0;
        game.PlayerHidden = find.Int(15) != 0;
        game.Result.Assisted = find.Int(16) != 0;
        game.Result.Signals = find.Text(17);
        // The number in the column is the HeldFor that Finish stored; clamping brings one out of
        // range back to 0 to 2, so 5 is read as 2.
        game.Waiting = static_cast<HeldFor>(std::clamp<std::int64_t>(find.Int(18), 0, 2));
        return game;
    }

    // The game on its kept boards, where it beats the player's row there.
    static void Stand(Connection& db, Id game) {
        // Built once, as the condition is fixed and just the bound number changes. It can raise a
        // player's row but not lower it, which is why hiding and deleting go through Restand.
        static const std::string stand = schema::StandBetter("g.id = ?1");
        Statement(db, stand.c_str()).Bind(1, game).Run();
        Marked(db);
    }

    // Whether the counted game would be among the best `holdTop_` of a board it is on:
    // fewer rows of other players than that rank above it. Each count stops at the limit.
    bool WouldLead(Connection& db, Id game) const {
        // Zero or less turns holding for the top places off.
        if (holdTop_ <= 0)
            return false;
        static const std::string boards = schema::StandingsOf("g.id = ?1");
        Statement mine(db, boards.c_str());
        mine.Bind(1, game);
        while (mine.Step()) {
            const std::string board = mine.Text(0);
            const Id player = mine.Int(1);
            const std::int64_t score = mine.Int(2), received = mine.Int(3);
            const auto count = [&](const char* where) {
                // The player's own row is left out, as a player has one row on a board and does
                // not rank above themselves. The inner LIMIT ends the count at holdTop_, so a game
                // far down the board costs little.
                Statement above(db, (std::string("SELECT COUNT(*) FROM (SELECT 1 FROM standings "
                                                 "WHERE board = ?1 AND player <> ?2 AND ") +
                                     where + " LIMIT ?6)")
                                        .c_str());
                above.Bind(1, board).Bind(2, player).Bind(3, score).Bind(4, received);
                above.Bind(5, game).Bind(6, std::int64_t{holdTop_}).Step();
                return above.Int(0);
            };
            const std::int64_t higher = count("score > ?3");
            if (higher >= holdTop_)
                continue;
            // With holdTop_ 3, two higher scores and no earlier tie give 2, and the game would
            // lead; one earlier tie makes it 3, and it would not. One board is enough.
            if (higher + count("score = ?3 AND (received < ?4 OR (received = ?4 AND game < ?5))") <
                holdTop_)
                return true;
        }
        return false;
    }

    // The player's rows on the kept boards made again from their games (after a game or the
    // player was hidden or shown), and the boards' mark moved on.
    static void Restand(Connection& db, Id player) {
        // Deleted and refilled rather than updated: the player's next best game may have to take
        // the place, or no row may be left at all.
        Statement(db, "DELETE FROM standings WHERE player = ?1").Bind(1, player).Run();
        static const std::string fill =
            "INSERT INTO standings (board, player, score, received, game) " +
            schema::StandingsOf("g.player = ?1");
        Statement(db, fill.c_str()).Bind(1, player).Run();
        Marked(db);
    }

    // Part of the caller's write, so the mark and the boards it stands for change together.
    static void Marked(Connection& db) { db.Execute("UPDATE board_marks SET mark = mark + 1"); }

    // A connection lent to one call: SQLite connections are not shared between threads.
    class Held {
    public:
        Held(SqliteStorage& store, std::unique_ptr<Connection> connection)
            : store_(store), connection_(std::move(connection)) {}
        // Runs on a throw as well, so a failed read still gives its connection back.
        ~Held() { store_.Give(std::move(connection_)); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        Connection& operator*() const { return *connection_; }
        Connection* operator->() const { return connection_.get(); }

    private:
        SqliteStorage& store_;
        std::unique_ptr<Connection> connection_;
    };

    Held Hold() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                auto connection = std::move(idle_.back());
                idle_.pop_back();
                return Held(*this, std::move(connection));
            }
        }
        // Opened after the lock is released, so other threads need not wait on the disk. The pool
        // grows to the most reads that ran at one time, and connections stay in it until the
        // storage goes.
        auto connection = std::make_unique<Connection>(path_);
        // Both settings belong to the connection, not the file, so each new one has to be told.
        connection->Execute("PRAGMA synchronous = FULL");
        connection->Execute("PRAGMA foreign_keys = ON");
        return Held(*this, std::move(connection));
    }

    void Give(std::unique_ptr<Connection> connection) {
        std::lock_guard lock(mutex_);
        if (connection)
            idle_.push_back(std::move(connection));
    }

    template <typename BindFn>
    std::optional<Player> FindPlayer(const std::string& where, BindFn bind) {
        auto held = Hold();
        // `where` becomes part of the SQL, so callers pass fixed text with ?1 in it and give the
        // value through `bind`.
        const std::string sql =
            "SELECT id, name, name_key, secret_hash, created, hidden FROM players WHERE " + where;
        Statement find(*held, sql.c_str());
        bind(find);
        if (!find.Step())
            return std::nullopt;
        return Player{find.Int(0),  find.Text(1), find.Text(2),
                      find.Text(3), find.Int(4),  find.Int(5) != 0};
    }

    static Token TokenFrom(const Statement& row, int first) {
        Token token;
        // `first` lets a query put other columns ahead: TokenByNumber starts at 0, Claim at 3.
        token.Number = row.Int(first);
        token.PlayerNumber = row.Int(first + 1);
        token.SecretHash = row.Text(first + 2);
        token.Board = row.Text(first + 3);
        token.ClockMs = row.Int(first + 4);
        token.Level = static_cast<int>(row.Int(first + 5));
        token.Issued = row.Int(first + 6);
        // NULL is kept apart from a number: an unset Game means the token is unused, an unset
        // Voided that it was not given up.
        if (!row.IsNull(first + 7))
            token.Game = row.Int(first + 7);
        if (!row.IsNull(first + 8))
            token.Voided = row.Int(first + 8);
        return token;
    }

    static Statement& BindFilter(Statement& statement, const BoardFilter& filter) {
        // Numbers 5 and 6 are left for the caller's own parameters. A board or level that is not
        // given is bound as NULL, which the query takes as no limit.
        statement.Bind(1, filter.From).Bind(2, filter.To).BindMaybe(3, filter.TokenBoard);
        statement.Bind(7, std::int64_t{filter.Assisted})
            .Bind(8, filter.IssuedFrom)
            .Bind(9, filter.IssuedTo);
        return statement.BindMaybe(4, filter.Level ? std::optional<std::int64_t>(*filter.Level)
                                                   : std::nullopt);
    }

    static std::vector<BoardRow> RowsFrom(Statement& rows) {
        std::vector<BoardRow> found;
        while (rows.Step())
            found.push_back({rows.Int(0), rows.Int(1), rows.Text(2),
                             static_cast<std::int32_t>(rows.Int(3)), static_cast<int>(rows.Int(4)),
                             rows.Int(5)});
        return found;
    }

    // Not changed after construction, so Hold reads it without the lock.
    std::string path_;
    int holdTop_ = 0;
    // Guards idle_ alone; a connection taken out belongs to one call and needs no lock.
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    // Every write of this process, many to a transaction (and so to a sync of the disk);
    // writers in other processes queue on SQLite's busy timeout.
    sqlite::GroupCommit writer_;
};

} // namespace

std::unique_ptr<Storage> OpenSqlite(const std::string& path, const OpenOptions& options) {
    const std::filesystem::path file(path);
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        // SQLite would make any path it is given a new, empty board.
        if (!options.Create)
            throw StorageError(schema::NoBoard(path) + " (there is no such file)");
        if (file.has_parent_path()) {
            std::filesystem::create_directories(file.parent_path(), error);
            if (error)
                throw StorageError("cannot create the directory " + file.parent_path().string() +
                                   ": " + error.message());
        }
    }
    // An existing but empty file gets this far; Prepared then refuses it in the constructor unless
    // Create is set.
    return std::make_unique<SqliteStorage>(path, options);
}

} // namespace zirks::board
