/*
 * Keeps the board's players, tokens, games, recordings and moderation records in PostgreSQL. A
 * submission enters as a queued game, Claim leases it to a worker with its recording and token,
 * and Finish writes the verdict and either puts the game on the kept boards or holds it for
 * Approve or RefuseHeld. The standings table is derived from games, so a change that can alter a
 * board updates it in the same transaction and ends by moving the mark in board_marks. All
 * database work goes through PgConnections, which may run a lambda again after a lost connection
 * or a rollback, so each lambda builds its result afresh. The constructor brings the schema up to
 * date before any other method can run.
 */
#include "board/PgStorage.h"

#include "board/PgConnections.h"
#include "board/PgSchema.h"
#include "board/Schema.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zirks::board {

namespace {

// Wraps the bytes as a binary parameter, so that a zero byte inside a hash or a recording does not
// end the value; the statements cast such parameters to bytea.
pqxx::binarystring Bytes(const std::string& bytes) {
    return pqxx::binarystring(bytes);
}

// A null column reads as an empty string. The fingerprint is such a column: it stays null until
// Finish writes the game's outcome.
std::string BytesOf(const pqxx::field& field) {
    return field.is_null() ? std::string() : pqxx::binarystring(field).str();
}

// PlayerFrom reads these by position, so a column added or moved here must be added or moved there
// too.
constexpr const char* PlayerColumns = "id, name, name_key, secret_hash, created, hidden";

Player PlayerFrom(const pqxx::row& row) {
    Player player;
    player.Number = row[0].as<Id>();
    player.Name = row[1].as<std::string>();
    player.NameKey = row[2].as<std::string>();
    player.SecretHash = BytesOf(row[3]);
    player.Created = row[4].as<TimeMs>();
    player.Hidden = row[5].as<bool>();
    return player;
}

// TokenFrom reads these nine by position, and a query that uses them must name the tokens table t.
constexpr const char* TokenColumns =
    "t.id, t.player, t.secret_hash, t.board, t.clock_ms, t.level, t.issued, t.game, t.voided";

// Reads a token whose columns begin at `first`: TokenByNumber selects nothing else and passes 0,
// while Claim puts the game's number, bytes and time of receipt before them and passes 3. Game and
// Voided stay unset when their columns are null, which is how an unused or still valid token is
// told.
Token TokenFrom(const pqxx::row& row, int first) {
    Token token;
    token.Number = row[first].as<Id>();
    token.PlayerNumber = row[first + 1].as<Id>();
    token.SecretHash = BytesOf(row[first + 2]);
    token.Board = row[first + 3].as<std::string>();
    token.ClockMs = row[first + 4].as<std::int64_t>();
    token.Level = row[first + 5].as<int>();
    token.Issued = row[first + 6].as<TimeMs>();
    if (!row[first + 7].is_null()) {
        token.Game = row[first + 7].as<Id>();
    }
    if (!row[first + 8].is_null()) {
        token.Voided = row[first + 8].as<TimeMs>();
    }
    return token;
}

// Finishers of games with one fingerprint take turns, so that two copies verified at once
// cannot both be counted (the unique index would refuse the second's transaction).
std::int64_t FingerprintLock(const std::string& fingerprint) {
    // Only the first eight bytes make the key, and a shorter fingerprint leaves the rest zero. Two
    // different fingerprints with the same beginning merely wait for each other, because Finish
    // compares the whole value once it holds the lock.
    std::int64_t key = 0;
    std::memcpy(&key, fingerprint.data(), std::min(sizeof key, fingerprint.size()));
    return key;
}

// The boards' query: the eligible games, each player's best, ranked. $1 From, $2 To,
// $3 whether a token board is asked for and $4 which, $5 whether a level is and $6 which.
constexpr const char* Ranked = R"sql(
WITH eligible AS (
    SELECT g.id, g.player, p.name, g.score, g.level, g.received,
           row_number() OVER (PARTITION BY g.player
                              ORDER BY g.score DESC, g.received, g.id) AS nth
    FROM games g
    JOIN players p ON p.id = g.player
    JOIN tokens t ON t.id = g.token
    WHERE g.verdict = 'counted' AND NOT g.hidden AND NOT p.hidden AND g.held = 0
      AND g.received >= $1 AND g.received < $2
      AND (NOT $3::boolean OR g.token_board = $4)
      AND (NOT $5::boolean OR g.start_level = $6) AND )sql";

// The rest of it, after the conditions RankedFor writes (numbers and words of the board's
// own, never a client's).
constexpr const char* RankedEnd = R"sql(
), ranked AS (
    SELECT row_number() OVER (ORDER BY score DESC, received, id) AS rank,
           player, name, score, level, id
    FROM eligible
    WHERE nth = 1
)
)sql";

// Joins the two halves of the query around the conditions on assistance and on the token's time of
// issue, which includes IssuedFrom and leaves out IssuedTo. These are written into the text, so
// the parameters still end at $6 and the caller's own begin at $7. The text stops after the
// `ranked` table, where a caller adds either its SELECT or a comma and another table.
std::string RankedFor(const BoardFilter& filter) {
    return std::string(Ranked) + "g.assisted = " + (filter.Assisted ? "true" : "false") +
           " AND t.issued >= " + std::to_string(filter.IssuedFrom) + " AND t.issued < " +
           std::to_string(filter.IssuedTo) + RankedEnd;
}

// Expects rank, player, name, score, level and game in this order; both the `ranked` table and
// StandingRows supply it.
std::vector<BoardRow> RowsFrom(const pqxx::result& result) {
    std::vector<BoardRow> rows;
    rows.reserve(result.size());
    for (const auto& row : result) {
        BoardRow board;
        board.Rank = row[0].as<std::int64_t>();
        board.PlayerNumber = row[1].as<Id>();
        board.Name = row[2].as<std::string>();
        board.Score = row[3].as<std::int32_t>();
        board.Level = row[4].as<int>();
        board.Game = row[5].as<Id>();
        rows.push_back(std::move(board));
    }
    return rows;
}

// Holds no state that changes after construction except the pool, which does its own locking. The
// private helpers that take a transaction work inside the caller's and commit with it. FindPlayer
// opens one of its own, so calling it from inside another lambda would take a second connection
// and would not see that lambda's uncommitted changes.
class PgStorage final : public Storage {
public:
    // Members are built first, so db_ has already connected when the schema is prepared. If either
    // step throws, no storage object comes into being, and so none ever serves a schema of another
    // version.
    PgStorage(const std::string& url, const OpenOptions& options)
        : db_(url), holdTop_(options.HoldTop) {
        PreparePgSchema(db_, options);
    }

    // A round trip through the pool: it proves that a connection can be had and a transaction
    // committed, but touches no table.
    void Ping() override {
        db_.Run([](pqxx::work& w) { w.exec("SELECT 1"); });
    }

    // Asks the server for its state instead of trying a write, so the check leaves nothing behind
    // in the tables.
    void CheckWritable() override {
        const auto [readOnly, recovering] = db_.Transact<std::pair<bool, bool>>([](pqxx::work& w) {
            const pqxx::row row = w.exec1(
                "SELECT current_setting('transaction_read_only') = 'on', pg_is_in_recovery()");
            return std::pair{row[0].as<bool>(), row[1].as<bool>()};
        });
        // A standby reports its transactions as read-only too, so recovery is tested first; in the
        // other order the message would name the setting and hide the real cause.
        if (recovering)
            throw StorageUnavailable("the database server is a standby (in recovery): it takes "
                                     "no writes");
        if (readOnly)
            throw StorageUnavailable("the database takes no writes (transaction_read_only is on)");
    }

    // Returns nothing when the name key is taken. The unique constraint decides this and not an
    // earlier look, so of two players who ask for one name at the same moment exactly one gets it.
    std::optional<Id> AddPlayer(const std::string& name, const std::string& nameKey,
                                const std::string& secretHash, TimeMs now) override {
        return db_.Transact<std::optional<Id>>([&](pqxx::work& w) -> std::optional<Id> {
            const pqxx::result added =
                w.exec_params("INSERT INTO players (name, name_key, secret_hash, created) "
                              "VALUES ($1, $2, $3::bytea, $4) ON CONFLICT (name_key) DO NOTHING "
                              "RETURNING id",
                              name, nameKey, Bytes(secretHash), now);
            if (added.empty()) {
                return std::nullopt;
            }
            return added[0][0].as<Id>();
        });
    }

    std::optional<Player> PlayerByNumber(Id number) override {
        return FindPlayer("id = $1", std::to_string(number));
    }

    std::optional<Player> PlayerByNameKey(const std::string& nameKey) override {
        return FindPlayer("name_key = $1", nameKey);
    }

    // False only when there is no such player; setting the flag to the value it already has still
    // counts as done. The standings are remade in the same transaction, so the flag and the boards
    // change together.
    bool HidePlayer(Id number, bool hidden) override {
        return db_.Transact<bool>([&](pqxx::work& w) {
            if (w.exec_params("UPDATE players SET hidden = $2 WHERE id = $1", number, hidden)
                    .affected_rows() != 1)
                return false;
            Restand(w, number);
            return true;
        });
    }

    // Voiding the older tokens and adding the new one commit or fail together. The index
    // tokens_daily allows a player one token a day for the board 'today', so a second insert there
    // fails as StorageError and the voiding is undone with it.
    Id AddToken(const Token& token) override {
        return db_.Transact<Id>([&](pqxx::work& w) {
            // Of the player's live tokens for this board issued at or after VoidsFrom, the newest
            // KeepsLive are skipped by the OFFSET and the rest are voided. With five live tokens
            // and KeepsLive 2, the three oldest are voided, and the insert below brings the live
            // ones to three. PostgreSQL rejects a negative OFFSET, so a negative KeepsLive is
            // taken as 0. The voiding bears the new token's time of issue.
            if (token.VoidsFrom) {
                w.exec_params("UPDATE tokens SET voided = $4 WHERE id IN (SELECT id FROM tokens "
                              "WHERE player = $1 AND board = $2 AND issued >= $3 AND game IS "
                              "NULL AND voided IS NULL ORDER BY issued DESC, id DESC OFFSET $5)",
                              token.PlayerNumber, token.Board, *token.VoidsFrom, token.Issued,
                              std::max(0, token.KeepsLive));
            }
            return w
                .exec_params1("INSERT INTO tokens (player, secret_hash, board, clock_ms, "
                              "level, issued) VALUES ($1, $2::bytea, $3, $4, $5, $6) "
                              "RETURNING id",
                              token.PlayerNumber, Bytes(token.SecretHash), token.Board,
                              token.ClockMs, token.Level, token.Issued)[0]
                .as<Id>();
        });
    }

    std::optional<Token> TokenByNumber(Id number) override {
        return db_.Transact<std::optional<Token>>([&](pqxx::work& w) -> std::optional<Token> {
            const pqxx::result found = w.exec_params(
                std::string("SELECT ") + TokenColumns + " FROM tokens t WHERE t.id = $1", number);
            if (found.empty()) {
                return std::nullopt;
            }
            return TokenFrom(found[0], 0);
        });
    }

    // Counts used and voided tokens as well as live ones, so giving up a token does not lower the
    // count. Retain deletes old unused tokens, so the count is complete only when `since` is no
    // earlier than the time given to Retain for tokens.
    std::int64_t TokensSince(Id player, TimeMs since) override {
        return db_.Transact<std::int64_t>([&](pqxx::work& w) {
            return w
                .exec_params1("SELECT count(*) FROM tokens WHERE player = $1 AND issued >= $2",
                              player, since)[0]
                .as<std::int64_t>();
        });
    }

    // Counts like TokensSince, but for one token board.
    std::int64_t TokensOfBoardSince(Id player, const std::string& board, TimeMs since) override {
        return db_.Transact<std::int64_t>([&](pqxx::work& w) {
            return w
                .exec_params1("SELECT count(*) FROM tokens WHERE player = $1 AND issued >= $2 "
                              "AND board = $3",
                              player, since, board)[0]
                .as<std::int64_t>();
        });
    }

    std::string DailySecret() override {
        return db_.Transact<std::string>([&](pqxx::work& w) {
            const pqxx::result found =
                w.exec("SELECT value FROM board_secrets WHERE name = 'daily'");
            // The row is made once, by the schema's fifth step. Its absence is an error, because
            // an empty secret returned in its place would pass for a real one.
            if (found.empty())
                throw StorageError(db_.Shown() + " holds no secret for the daily openings");
            return BytesOf(found[0][0]);
        });
    }

    using Storage::Submit;
    // Stores the game, its recording, the token's link to it and the day's byte counts in one
    // transaction. When nothing is stored the answer says why, in a fixed order: the same bytes
    // already kept, then the token already used, then the day's quota. A client that repeats a
    // submission whose answer was lost is therefore told Duplicate with its game's number, even if
    // that game used up the quota.
    Submitted Submit(const Submission& submission, const Quota& quota) override {
        return db_.Transact<Submitted>([&](pqxx::work& w) {
            const auto size = static_cast<std::int64_t>(submission.Bytes.size());
            // Whole days since 1970 in UTC, the division dropping the time of day: 172800005 ms
            // gives day 2. Retain divides by the same number, and the two must stay alike.
            const std::int64_t day = submission.Received / 86400000;
            const pqxx::result owner =
                w.exec_params("SELECT player FROM tokens WHERE id = $1", submission.TokenNumber);
            if (owner.empty()) {
                throw StorageError("no token " + std::to_string(submission.TokenNumber));
            }
            // Players and addresses share the table byte_counts, and the first letter keeps their
            // keys apart: player 7 is "p7", whatever text an address has.
            const std::string who[] = {"p" + owner[0][0].as<std::string>(), "a" + quota.Peer};
            const std::int64_t most[] = {quota.PlayerBytesADay, quota.AddressBytesADay};
            bool full = false;
            for (int i = 0; i < 2; ++i) {
                const pqxx::result sent = w.exec_params(
                    "SELECT bytes FROM byte_counts WHERE who = $1 AND day = $2", who[i], day);
                // A submission that reaches the cap exactly still fits: with a cap of 100 and 60
                // bytes sent today, 40 more are taken and 41 are not. Either cap alone makes the
                // quota full. The method does not stop here, since a duplicate must be recognised
                // even when the quota is full; `full` only keeps the insert below from storing.
                full |= (sent.empty() ? 0 : sent[0][0].as<std::int64_t>()) + size > most[i];
            }
            // The insert waits for a transaction that is storing the same bytes or the
            // same token, and stores nothing once that one commits.
            const pqxx::result stored = w.exec_params(
                "INSERT INTO games (player, token, token_board, start_level, digest, received, "
                "stored_bytes, peer) SELECT player, id, board, level, $2::bytea, $3, $4, $6 "
                "FROM tokens WHERE id = $1 AND NOT $5 ON CONFLICT DO NOTHING RETURNING id",
                submission.TokenNumber, Bytes(submission.Digest), submission.Received, size, full,
                quota.Peer);
            // The game's player, board and level were copied from the token's row and not taken
            // from the submission, so a client cannot choose them here.
            if (!stored.empty()) {
                const Id game = stored[0][0].as<Id>();
                w.exec_params("INSERT INTO recordings (game, bytes) VALUES ($1, $2::bytea)", game,
                              Bytes(submission.Bytes));
                // This link marks the token as used. Without it Retain would try to delete the
                // token as unused, and AddToken or Revoke could void it.
                w.exec_params("UPDATE tokens SET game = $2 WHERE id = $1", submission.TokenNumber,
                              game);
                // Only a stored game adds to the day's counts; duplicates and refused submissions
                // cost the sender nothing. The upsert adds to the value in the row at that moment,
                // so two submissions that commit one after the other are both counted.
                for (const std::string& one : who) {
                    w.exec_params("INSERT INTO byte_counts (who, day, bytes) VALUES ($1, $2, $3) "
                                  "ON CONFLICT (who, day) DO UPDATE "
                                  "SET bytes = byte_counts.bytes + excluded.bytes",
                                  one, day, size);
                }
                return Submitted{Submitted::Kind::Stored, game};
            }
            // Under read committed, PostgreSQL's default, each statement sees what was committed
            // before it began. These lookups therefore find the game that a competing transaction
            // stored while the insert above waited for it.
            const pqxx::result same = w.exec_params("SELECT id FROM games WHERE digest = $1::bytea",
                                                    Bytes(submission.Digest));
            if (!same.empty()) {
                return Submitted{Submitted::Kind::Duplicate, same[0][0].as<Id>()};
            }
            const pqxx::result used =
                w.exec_params("SELECT id FROM games WHERE token = $1", submission.TokenNumber);
            if (!used.empty()) {
                return Submitted{Submitted::Kind::TokenUsed, used[0][0].as<Id>()};
            }
            if (full) {
                return Submitted{Submitted::Kind::Full, 0};
            }
            // Reached when the token was there at the start but gone by the insert, for example
            // because Retain deleted it in between.
            throw StorageError("no token " + std::to_string(submission.TokenNumber));
        });
    }

    void Audit(const AuditEntry& entry) override {
        db_.Run([&](pqxx::work& w) {
            w.exec_params("INSERT INTO audit (at, who, action, target, why) "
                          "VALUES ($1, $2, $3, $4, $5)",
                          entry.At, entry.Who, entry.Action, entry.Target, entry.Why);
        });
    }

    // Newest entries first, by number and not by time, so entries written in the same millisecond
    // keep a definite order.
    std::vector<AuditEntry> AuditTrail(int limit) override {
        return db_.Transact<std::vector<AuditEntry>>([&](pqxx::work& w) {
            std::vector<AuditEntry> entries;
            for (const auto& row : w.exec_params("SELECT at, who, action, target, why FROM audit "
                                                 "ORDER BY id DESC LIMIT $1",
                                                 limit)) {
                entries.push_back({row[0].as<TimeMs>(), row[1].as<std::string>(),
                                   row[2].as<std::string>(), row[3].as<std::string>(),
                                   row[4].as<std::string>()});
            }
            return entries;
        });
    }

    // Each search field that is set adds its condition, and all of them must hold; with none set,
    // the newest games of any state come back. The parameter numbers are fixed, so a field that is
    // not set still binds a stand-by value, which only the closing null tests read.
    std::vector<StoredGame> FindGames(const GameSearch& search) override {
        std::string sql = std::string(GameColumns) + "WHERE true";
        if (search.Player) {
            sql += " AND g.player = $1";
        }
        if (search.Peer) {
            sql += " AND g.peer = $2";
        }
        if (search.MinScore) {
            sql += " AND g.score >= $3";
        }
        if (search.Review) {
            sql += " AND g.review";
        }
        // The state never reaches the SQL as the caller wrote it: StateCondition returns one of
        // its own fixed texts. An unknown state throws here, before a connection is taken.
        if (search.State) {
            sql += std::string(" AND ") + StateCondition(*search.State);
        }
        // Every parameter appears, so that each has a type.
        sql += " AND $1::bigint IS NOT NULL AND $2::text IS NOT NULL AND $3::integer IS NOT NULL"
               " ORDER BY g.id DESC LIMIT $4";
        return db_.Transact<std::vector<StoredGame>>([&](pqxx::work& w) {
            std::vector<StoredGame> games;
            for (const auto& row :
                 w.exec_params(sql, search.Player.value_or(0), search.Peer.value_or(""),
                               search.MinScore.value_or(0), search.Limit)) {
                games.push_back(GameFrom(row));
            }
            return games;
        });
    }

    // Matches `part` anywhere in the name key as plain text, so % and _ have no special meaning.
    // The caller must pass it in the form of a key, since nothing is folded here. An empty part
    // matches every player.
    std::vector<Player> FindPlayers(const std::string& part, int limit) override {
        return db_.Transact<std::vector<Player>>([&](pqxx::work& w) {
            std::vector<Player> players;
            for (const auto& row :
                 w.exec_params(std::string("SELECT ") + PlayerColumns +
                                   " FROM players WHERE strpos(name_key, $1) > 0 ORDER BY id "
                                   "LIMIT $2",
                               part, limit)) {
                players.push_back(PlayerFrom(row));
            }
            return players;
        });
    }

    // False when there is no such player. A key that belongs to another player breaks the unique
    // constraint and comes out as StorageError, not as false.
    bool RenamePlayer(Id number, const std::string& name, const std::string& nameKey) override {
        return db_.Transact<bool>([&](pqxx::work& w) {
            if (w.exec_params("UPDATE players SET name = $2, name_key = $3 WHERE id = $1", number,
                              name, nameKey)
                    .affected_rows() != 1) {
                return false;
            }
            // The standings hold no names but join them from players, so their rows stay as they
            // are and only the mark has to tell that the boards read differently.
            Marked(w);
            return true;
        });
    }

    // Replaces the player's secret and voids the tokens still unused, in one transaction, so no
    // token issued under the old secret outlives it unvoided. Games already submitted keep their
    // tokens and their standing.
    bool Revoke(Id number, const std::string& secretHash, TimeMs now) override {
        return db_.Transact<bool>([&](pqxx::work& w) {
            if (w.exec_params("UPDATE players SET secret_hash = $2::bytea WHERE id = $1", number,
                              Bytes(secretHash))
                    .affected_rows() != 1) {
                return false;
            }
            w.exec_params("UPDATE tokens SET voided = $2 WHERE player = $1 AND game IS NULL AND "
                          "voided IS NULL",
                          number, now);
            return true;
        });
    }

    bool DeleteGame(Id number, TimeMs now) override {
        return db_.Transact<bool>([&](pqxx::work& w) {
            // The row lock keeps a worker's Finish from changing the game while its dependent rows
            // are being removed.
            const pqxx::result found =
                w.exec_params("SELECT player FROM games WHERE id = $1 FOR UPDATE", number);
            if (found.empty()) {
                return false;
            }
            const Id player = found[0][0].as<Id>();
            // The order follows the foreign keys: standings and recordings refer to the game, so
            // their rows must go before it. Restand below deletes the player's standings as well,
            // but by then the game itself would already have been refused deletion.
            w.exec_params("DELETE FROM standings WHERE player = $1", player);
            w.exec_params("DELETE FROM recordings WHERE game = $1", number);
            // The token is freed from the game but voided at once, so it does not count as live
            // again. With its game null, Retain may later delete it like any other unused token.
            w.exec_params("UPDATE tokens SET game = NULL, voided = $2 WHERE game = $1", number,
                          now);
            w.exec_params("DELETE FROM games WHERE id = $1", number);
            // Runs after the game is gone, so that the player's rows are made from the remaining
            // games only.
            Restand(w, player);
            return true;
        });
    }

    // True only when the list changed. Banning addresses already on it returns false and keeps the
    // time of the first ban; lifting a ban that is not there returns false too. The addresses are
    // compared as exact text.
    bool Ban(const std::string& addresses, bool banned, TimeMs now) override {
        return db_.Transact<bool>([&](pqxx::work& w) {
            const pqxx::result changed =
                banned ? w.exec_params("INSERT INTO bans (addresses, at) VALUES ($1, $2) "
                                       "ON CONFLICT (addresses) DO NOTHING",
                                       addresses, now)
                       : w.exec_params("DELETE FROM bans WHERE addresses = $1", addresses);
            return changed.affected_rows() > 0;
        });
    }

    std::vector<std::string> Bans() override {
        return db_.Transact<std::vector<std::string>>([&](pqxx::work& w) {
            std::vector<std::string> bans;
            for (const auto& row : w.exec("SELECT addresses FROM bans ORDER BY addresses")) {
                bans.push_back(row[0].as<std::string>());
            }
            return bans;
        });
    }

    // Drops the recordings of games refused before the first time, unused tokens issued before the
    // second, and the byte counts of days before the third. The games' own rows stay. Each batch
    // commits by itself, so a failure part of the way keeps what was done and the next call goes
    // on from there.
    Retained Retain(TimeMs refusedBefore, TimeMs tokensBefore, TimeMs countsBefore) override {
        // A thousand at a time: each transaction holds its rows only briefly.
        constexpr std::int64_t Batch = 1000;
        Retained retained;
        for (;;) {
            const auto [games, bytes] = db_.Transact<std::pair<std::int64_t, std::int64_t>>(
                [&](pqxx::work& w) -> std::pair<std::int64_t, std::int64_t> {
                    // Setting stored_bytes to 0 takes a game out of the next round's choice, which
                    // is what lets the loop end. The size is returned from `picked`, because the
                    // updated row would already show 0. PostgreSQL runs the delete in `gone` even
                    // though nothing reads its result. Rows locked by others are skipped and left
                    // to a later call.
                    const pqxx::result dropped = w.exec_params(
                        "WITH picked AS (SELECT id, stored_bytes FROM games WHERE verdict = "
                        "'refused' AND stored_bytes > 0 AND verified < $1 LIMIT $2 FOR UPDATE "
                        "SKIP LOCKED), gone AS (DELETE FROM recordings r USING picked "
                        "WHERE r.game = picked.id) UPDATE games g SET stored_bytes = 0 "
                        "FROM picked WHERE g.id = picked.id RETURNING picked.stored_bytes",
                        refusedBefore, Batch);
                    std::int64_t size = 0;
                    for (const auto& row : dropped) {
                        size += row[0].as<std::int64_t>();
                    }
                    return {static_cast<std::int64_t>(dropped.size()), size};
                });
            // Added only after the transaction has committed. Inside the lambda, a batch that had
            // to be run again would be counted twice.
            retained.Recordings += games;
            retained.Bytes += bytes;
            // A batch that is not full means nothing more was found: 2500 games take rounds of
            // 1000, 1000 and 500. Exactly 1000 take a second round that finds none.
            if (games < Batch) {
                break;
            }
        }
        for (;;) {
            // A token with a game is left alone whatever its age, as the games table refers to it.
            const auto removed = db_.Transact<std::int64_t>([&](pqxx::work& w) {
                return static_cast<std::int64_t>(
                    w.exec_params("DELETE FROM tokens WHERE id IN (SELECT id FROM tokens "
                                  "WHERE game IS NULL AND issued < $1 LIMIT $2 FOR UPDATE "
                                  "SKIP LOCKED)",
                                  tokensBefore, Batch)
                        .affected_rows());
            });
            retained.Tokens += removed;
            if (removed < Batch) {
                break;
            }
        }
        // The day that holds countsBefore is itself kept, since its caps may still be in use.
        db_.Run([&](pqxx::work& w) {
            w.exec_params("DELETE FROM byte_counts WHERE day < $1", countsBefore / 86400000);
        });
        return retained;
    }

    std::optional<StoredGame> GameByNumber(Id number) override {
        return db_.Transact<std::optional<StoredGame>>(
            [&](pqxx::work& w) -> std::optional<StoredGame> {
                const pqxx::result found =
                    w.exec_params(std::string(GameColumns) + "WHERE g.id = $1", number);
                if (found.empty()) {
                    return std::nullopt;
                }
                return GameFrom(found[0]);
            });
    }

    // The oldest games come first, so those that have waited longest are seen first.
    std::vector<StoredGame> HeldGames(int limit) override {
        return db_.Transact<std::vector<StoredGame>>([&](pqxx::work& w) {
            std::vector<StoredGame> games;
            for (const auto& row :
                 w.exec_params(std::string(GameColumns) + "WHERE g.held <> 0 AND g.verdict = "
                                                          "'counted' ORDER BY g.id LIMIT $1",
                               limit))
                games.push_back(GameFrom(row));
            return games;
        });
    }

    // The conditions in the update let a held game be approved once: a second call, or one for a
    // game that is not held, changes no row and returns false. Releasing and standing share a
    // transaction, so no approved game is left off the boards by a failure between them.
    bool Approve(Id game) override {
        return db_.Transact<bool>([&](pqxx::work& w) {
            if (w.exec_params("UPDATE games SET held = 0 WHERE id = $1 AND held <> 0 AND "
                              "verdict = 'counted'",
                              game)
                    .affected_rows() != 1)
                return false;
            Stand(w, game);
            return true;
        });
    }

    // Finish gives a held game no standing, so neither the standings nor the mark are touched
    // here. Once refused, the game leaves the index games_counted_once, and another with its
    // fingerprint can be counted. The time in `verified` is kept, so Retain measures the
    // recording's age from the verification and not from this decision.
    bool RefuseHeld(Id game, const std::string& reason) override {
        return db_.Transact<bool>([&](pqxx::work& w) {
            return w.exec_params("UPDATE games SET held = 0, verdict = 'refused', reason = $2 "
                                 "WHERE id = $1 AND held <> 0 AND verdict = 'counted'",
                                 game, reason)
                       .affected_rows() == 1;
        });
    }

    // Nothing comes back both for a game that does not exist and for a refused one whose recording
    // Retain has dropped; GameByNumber tells the two apart.
    std::optional<std::string> RecordingOf(Id number) override {
        return db_.Transact<std::optional<std::string>>(
            [&](pqxx::work& w) -> std::optional<std::string> {
                const pqxx::result found =
                    w.exec_params("SELECT bytes FROM recordings WHERE game = $1", number);
                if (found.empty()) {
                    return std::nullopt;
                }
                return BytesOf(found[0][0]);
            });
    }

    bool HideGame(Id number, bool hidden) override {
        return db_.Transact<bool>([&](pqxx::work& w) {
            // The update hands back the game's player because Restand works by player; an empty
            // result means there is no such game.
            const pqxx::result changed = w.exec_params(
                "UPDATE games SET hidden = $2 WHERE id = $1 RETURNING player", number, hidden);
            if (changed.empty())
                return false;
            Restand(w, changed[0][0].as<Id>());
            return true;
        });
    }

    // Gives up to `count` queued games to `owner` until the given time, lowest numbers first. A
    // game whose lease has run out is taken again without waiting for Reclaim; one whose lease
    // ends exactly at `now` is not yet free. If the answer to the commit is lost, the games stay
    // leased to the owner and come back when the lease ends.
    std::vector<Claimed> Claim(int count, const std::string& owner, TimeMs now,
                               TimeMs until) override {
        return db_.Transact<std::vector<Claimed>>([&](pqxx::work& w) {
            // Rows another claimer has locked are passed over, not waited for: many
            // workers claim at once without queueing behind each other.
            const pqxx::result claimed =
                w.exec_params(std::string("WITH picked AS ("
                                          "  SELECT id FROM games"
                                          "  WHERE verdict = 'queued' AND (lease_until IS NULL OR "
                                          "lease_until < $3)"
                                          "  ORDER BY id LIMIT $4 FOR UPDATE SKIP LOCKED"
                                          "), leased AS ("
                                          "  UPDATE games g SET lease_owner = $1, lease_until = $2"
                                          "  FROM picked WHERE g.id = picked.id"
                                          "  RETURNING g.id, g.received, g.token"
                                          ") SELECT l.id, r.bytes, l.received, ") +
                                  TokenColumns +
                                  " FROM leased l JOIN recordings r ON r.game = l.id"
                                  " JOIN tokens t ON t.id = l.token ORDER BY l.id",
                              owner, until, now, count);
            std::vector<Claimed> games;
            games.reserve(claimed.size());
            // The rows were sorted again at the end of the statement, because an UPDATE with
            // RETURNING promises no order.
            for (const auto& row : claimed) {
                Claimed game;
                game.Number = row[0].as<Id>();
                game.Bytes = BytesOf(row[1]);
                game.Received = row[2].as<TimeMs>();
                game.Given = TokenFrom(row, 3);
                games.push_back(std::move(game));
            }
            return games;
        });
    }

    // Writes the verdict of a claimed game and returns what was stored, which differs from the
    // outcome passed in when the game proves to be a copy. Nothing is returned, and nothing
    // changed, when the game is no longer queued or no longer leased to `owner`. The lease's end
    // is not compared with `now`: a late owner may still finish as long as nobody has reclaimed or
    // claimed the game.
    std::optional<Outcome> Finish(Id game, const std::string& owner, TimeMs now,
                                  const Outcome& outcome) override {
        return db_.Transact<std::optional<Outcome>>([&](pqxx::work& w) -> std::optional<Outcome> {
            Outcome stored = outcome;
            if (stored.What == Verdict::Counted) {
                // Taken before the search and kept until the transaction ends. A second finisher
                // with the same fingerprint waits here, and its search then sees the first one's
                // game as counted.
                w.exec_params("SELECT pg_advisory_xact_lock($1)",
                              FingerprintLock(stored.Fingerprint));
                const pqxx::result original =
                    w.exec_params("SELECT id FROM games WHERE fingerprint = $1::bytea AND "
                                  "verdict = 'counted' AND id <> $2",
                                  Bytes(stored.Fingerprint), game);
                // The other game may itself be held, as a held game has the verdict 'counted' too.
                // Review is cleared because a refused copy has nothing left for a person to
                // decide.
                if (!original.empty()) {
                    stored.What = Verdict::Refused;
                    stored.Reason = CopyReason(original[0][0].as<Id>());
                    stored.Review = false;
                }
            }
            const pqxx::result finished = w.exec_params(
                "UPDATE games SET verdict = $3, reason = $4, score = $5, level = $6, "
                "length_ms = $7, review = $8, fingerprint = $9::bytea, verified = $10, "
                "assisted = $11, signals = $12, lease_owner = NULL, lease_until = NULL "
                "WHERE id = $1 AND verdict = 'queued' AND lease_owner = $2",
                game, owner, VerdictName(stored.What), stored.Reason, stored.Score, stored.Level,
                stored.LengthMs, stored.Review, Bytes(stored.Fingerprint), now, stored.Assisted,
                stored.Signals);
            // The update names both the state and the lease's owner, so of two workers that
            // verified one game after a lease ran out, only the present holder's result is kept.
            if (finished.affected_rows() != 1) {
                return std::nullopt;
            }
            if (stored.What == Verdict::Counted) {
                // Review goes before Top, so a game marked for review is held for that reason even
                // if it would also lead. An assisted game is never held for leading.
                const HeldFor wait = stored.Review                            ? HeldFor::Review
                                     : !stored.Assisted && WouldLead(w, game) ? HeldFor::Top
                                                                              : HeldFor::Not;
                // A game that need not wait stands at once, in the transaction that counts it; any
                // other stays off the boards until Approve calls Stand.
                if (wait == HeldFor::Not) {
                    Stand(w, game);
                } else {
                    // The number is what the database keeps, so the values of HeldFor must not be
                    // rearranged. Not has to remain 0, which the queries take to mean that the
                    // game is free.
                    w.exec_params("UPDATE games SET held = $2 WHERE id = $1", game,
                                  static_cast<int>(wait));
                }
            }
            return stored;
        });
    }

    // Frees the games whose lease ended before `now` and returns how many there were. Games
    // without a lease are not counted, since a comparison with null does not hold. A former owner
    // that calls Finish afterwards gets nothing, because the lease no longer bears its name.
    std::int64_t Reclaim(TimeMs now) override {
        return db_.Transact<std::int64_t>([&](pqxx::work& w) {
            return static_cast<std::int64_t>(
                w.exec_params("UPDATE games SET lease_owner = NULL, lease_until = NULL "
                              "WHERE verdict = 'queued' AND lease_until < $1",
                              now)
                    .affected_rows());
        });
    }

    // Includes the games that workers have leased and not yet finished.
    std::int64_t QueuedCount() override {
        return db_.Transact<std::int64_t>([](pqxx::work& w) {
            return w.exec1("SELECT count(*) FROM games WHERE verdict = 'queued'")[0]
                .as<std::int64_t>();
        });
    }

    // Uses the same condition and order as Claim, so this is the time of receipt of the game that
    // would be claimed next. The two conditions should change together.
    std::optional<TimeMs> OldestUnclaimed(TimeMs now) override {
        return db_.Transact<std::optional<TimeMs>>([&](pqxx::work& w) -> std::optional<TimeMs> {
            const pqxx::result oldest =
                w.exec_params("SELECT received FROM games WHERE verdict = 'queued' AND "
                              "(lease_until IS NULL OR lease_until < $1) ORDER BY id LIMIT 1",
                              now);
            if (oldest.empty())
                return std::nullopt;
            return oldest[0][0].as<TimeMs>();
        });
    }

    // A counted game that is held goes under Held and not under Counted, so the four numbers add
    // up to all games. Hidden games are counted by their verdict like the others.
    GameCounts CountGames() override {
        return db_.Transact<GameCounts>([](pqxx::work& w) {
            GameCounts counts;
            for (const auto& row :
                 w.exec("SELECT verdict, held <> 0, count(*) FROM games GROUP BY 1, 2")) {
                const std::string verdict = row[0].as<std::string>();
                const auto n = row[2].as<std::int64_t>();
                // The table's CHECK allows three verdicts only, so whatever is neither queued nor
                // counted is refused. A new verdict would need its own branch, or it would be
                // added to the refused.
                if (verdict == "queued")
                    counts.Queued += n;
                else if (verdict == "counted" && row[1].as<bool>())
                    counts.Held += n;
                else if (verdict == "counted")
                    counts.Counted += n;
                else
                    counts.Refused += n;
            }
            return counts;
        });
    }

    std::vector<BoardRow> Best(const BoardFilter& filter, int limit) override {
        return db_.Transact<std::vector<BoardRow>>([&](pqxx::work& w) {
            // A filter that names a standing reads the kept table and ignores the other fields of
            // the filter. The order is that of the index standings_ranked, so the first rows come
            // straight from it, and their ranks are simply 1, 2, 3 and so on.
            if (filter.Standing)
                return RankedFrom(RowsFrom(w.exec_params(std::string(StandingRows) +
                                                             "WHERE s.board = $1 ORDER BY s.score "
                                                             "DESC, s.received, s.game LIMIT $2",
                                                         *filter.Standing, limit)),
                                  1);
            // Ranks the eligible games at the time of asking. A token board or level that is not
            // set passes false, which switches its condition off, and the value beside it is then
            // ignored.
            return RowsFrom(w.exec_params(
                RankedFor(filter) + "SELECT * FROM ranked ORDER BY rank LIMIT $7", filter.From,
                filter.To, filter.TokenBoard.has_value(), filter.TokenBoard.value_or(""),
                filter.Level.has_value(), filter.Level.value_or(0), limit));
        });
    }

    // Returns the player's row with up to `around` rows on each side. For a player at rank 2 and
    // `around` 3 the range is -1 to 5, which gives ranks 1 to 5. A player who is not on the board
    // gets no rows: `mine` is empty then, and so is the join with it.
    std::vector<BoardRow> Around(const BoardFilter& filter, Id player, int around) override {
        return db_.Transact<std::vector<BoardRow>>([&](pqxx::work& w) {
            if (filter.Standing)
                return AroundStanding(w, *filter.Standing, player, around);
            return RowsFrom(w.exec_params(
                RankedFor(filter) +
                    ", mine AS (SELECT rank FROM ranked WHERE player = $7) "
                    "SELECT ranked.* FROM ranked, mine "
                    "WHERE ranked.rank BETWEEN mine.rank - $8 AND mine.rank + $8 ORDER BY rank",
                filter.From, filter.To, filter.TokenBoard.has_value(),
                filter.TokenBoard.value_or(""), filter.Level.has_value(), filter.Level.value_or(0),
                player, around));
        });
    }

    // A reader that remembers the mark can tell by comparing whether a board may have changed
    // since. It can move without a visible change, as Stand moves it even when the game beat
    // nothing.
    std::int64_t BoardMark() override {
        return db_.Transact<std::int64_t>([](pqxx::work& w) {
            return w.exec1("SELECT mark FROM board_marks")[0].as<std::int64_t>();
        });
    }

private:
    // The columns of a kept board's rows as RowsFrom reads them (the rank left to fill).
    static constexpr const char* StandingRows =
        "SELECT 0, s.player, p.name, s.score, g.level, s.game FROM standings s "
        "JOIN players p ON p.id = s.player JOIN games g ON g.id = s.game ";

    // Numbers the rows in the order they have, starting at `first`, so they must come sorted as
    // the board is, without gaps.
    static std::vector<BoardRow> RankedFrom(std::vector<BoardRow> rows, std::int64_t first) {
        for (BoardRow& row : rows)
            row.Rank = first++;
        return rows;
    }

    // As the SQLite store's: the rank counts the rows above, and each side is two short
    // ranges of the index (the same score, then the scores beyond).
    static std::vector<BoardRow> AroundStanding(pqxx::work& w, const std::string& board, Id player,
                                                int around) {
        // The player's score, time and game number are the position on the board; everything below
        // is found relative to these three.
        const pqxx::result mine = w.exec_params(
            "SELECT s.score, s.received, s.game FROM standings s WHERE s.board = $1 AND "
            "s.player = $2",
            board, player);
        if (mine.empty())
            return {};
        const auto score = mine[0][0].as<std::int32_t>();
        const auto received = mine[0][1].as<std::int64_t>();
        const auto game = mine[0][2].as<Id>();
        // Both conditions follow the board's order among equal scores: the earlier game is higher,
        // and at the same time the lower game number. They must agree with the ORDER BY clauses
        // below and with Best.
        const std::string tiedAbove = "s.board = $1 AND s.score = $2 AND (s.received < $3 OR "
                                      "(s.received = $3 AND s.game < $4))";
        const std::string tiedBelow = "s.board = $1 AND s.score = $2 AND (s.received > $3 OR "
                                      "(s.received = $3 AND s.game > $4))";
        // Take rows A with 900, then B, C and D with 700 received at 10, 20 and 30, then E with
        // 500. For C one row has a higher score and one a tie received earlier, so the rank is 1 +
        // 1 + 1 = 3.
        const std::int64_t rank =
            1 +
            w.exec_params1("SELECT count(*) FROM standings s WHERE s.board = $1 AND s.score > $2",
                           board, score)[0]
                .as<std::int64_t>() +
            w.exec_params1("SELECT count(*) FROM standings s WHERE " + tiedAbove, board, score,
                           received, game)[0]
                .as<std::int64_t>();
        // Either condition uses $1 to $4, so the limit can be $5 for both.
        const auto tiedRange = [&](const std::string& where, const char* order) {
            return RowsFrom(w.exec_params(std::string(StandingRows) + "WHERE " + where +
                                              " ORDER BY " + order + " LIMIT $5",
                                          board, score, received, game, around));
        };
        // Fills a side from the scores beyond only when the ties do not suffice. It may fetch more
        // than is missing, and the cut afterwards drops the farthest rows, because both ranges
        // come nearest first. With `around` 0 nothing is fetched beyond the ties and the side
        // stays empty.
        const auto upTo = [&](std::vector<BoardRow> rows, const char* beyond, const char* order) {
            if (static_cast<int>(rows.size()) < around)
                for (BoardRow& more : RowsFrom(w.exec_params(
                         std::string(StandingRows) + "WHERE s.board = $1 AND s.score " + beyond +
                             " $2 ORDER BY " + order + " LIMIT $3",
                         board, score, around)))
                    rows.push_back(std::move(more));
            rows.resize(std::min(rows.size(), static_cast<std::size_t>(around)));
            return rows;
        };
        // In the example with `around` 2, the ties above C give B and the higher scores give A, so
        // `before` is B, A. The side runs upwards from the player and is therefore turned round
        // when the rows are put together.
        const std::vector<BoardRow> before =
            upTo(tiedRange(tiedAbove, "s.received DESC, s.game DESC"), ">",
                 "s.score, s.received DESC, s.game DESC");
        // Runs downwards from the player, which is already the board's order: D, then E.
        const std::vector<BoardRow> after = upTo(tiedRange(tiedBelow, "s.received, s.game"), "<",
                                                 "s.score DESC, s.received, s.game");
        std::vector<BoardRow> rows(before.rbegin(), before.rend());
        // Read again with the joins, since the first look fetched neither the name nor the level.
        const pqxx::result me = w.exec_params(
            std::string(StandingRows) + "WHERE s.board = $1 AND s.player = $2", board, player);
        for (BoardRow& row : RowsFrom(me))
            rows.push_back(std::move(row));
        rows.insert(rows.end(), after.begin(), after.end());
        // Counts back from the player's rank by the rows actually found above. In the example 3 -
        // 2 = 1, so A to E get ranks 1 to 5; near the top of a board fewer rows are found and the
        // start moves accordingly.
        return RankedFrom(std::move(rows), rank - static_cast<std::int64_t>(before.size()));
    }

    // What a GameSearch state asks of `games g`.
    static const char* StateCondition(const std::string& state) {
        // These states are not simply the stored verdicts: "counted" means counted, neither held
        // nor hidden, while "hidden" takes hidden games of any verdict. A game both held and
        // hidden is found under either of those two names. Whether its player is hidden plays no
        // part.
        if (state == "queued")
            return "g.verdict = 'queued'";
        if (state == "counted")
            return "g.verdict = 'counted' AND g.held = 0 AND NOT g.hidden";
        if (state == "refused")
            return "g.verdict = 'refused'";
        if (state == "held")
            return "g.verdict = 'counted' AND g.held <> 0";
        if (state == "hidden")
            return "g.hidden";
        // An unknown name is an error, so a misspelt state cannot quietly search the games of all
        // states.
        throw StorageError("no state of a game is called " + state);
    }

    // The columns GameFrom reads, of `games g` and `players p`.
    static constexpr const char* GameColumns =
        "SELECT g.id, g.player, p.name, g.token, g.digest, g.received, g.verified, g.verdict, "
        "g.reason, g.score, g.level, g.length_ms, g.review, g.fingerprint, g.hidden, p.hidden, "
        "g.assisted, g.signals, g.held FROM games g JOIN players p ON p.id = g.player ";

    // The positions follow GameColumns, so the two must be changed together.
    static StoredGame GameFrom(const pqxx::row& row) {
        StoredGame game;
        game.Number = row[0].as<Id>();
        game.PlayerNumber = row[1].as<Id>();
        game.PlayerName = row[2].as<std::string>();
        game.TokenNumber = row[3].as<Id>();
        game.Digest = BytesOf(row[4]);
        game.Received = row[5].as<TimeMs>();
        // Null until Finish has written a verdict, so a queued game has no time of verification.
        if (!row[6].is_null()) {
            game.Verified = row[6].as<TimeMs>();
        }
        game.Result.What = VerdictNamed(row[7].as<std::string>());
        game.Result.Reason = row[8].as<std::string>();
        game.Result.Score = row[9].as<std::int32_t>();
        game.Result.Level = row[10].as<int>();
        game.Result.LengthMs = row[11].as<std::int64_t>();
        game.Result.Review = row[12].as<bool>();
        game.Result.Fingerprint = BytesOf(row[13]);
        game.Hidden = row[14].as<bool>();
        game.PlayerHidden = row[15].as<bool>();
        game.Result.Assisted = row[16].as<bool>();
        game.Result.Signals = row[17].as<std::string>();
        // A stored number outside the known range is brought to its nearest end, so 5 reads as 2
        // and -1 as 0, and the cast never yields a value beyond these three.
        game.Waiting = static_cast<HeldFor>(std::clamp(row[18].as<int>(), 0, 2));
        return game;
    }

    // The game on its kept boards, where it beats the player's row there.
    static void Stand(pqxx::work& w, Id game) {
        // The text is the same for every game, so it is built once on the first call and only the
        // number is bound.
        static const std::string stand = schema::StandBetter("g.id = $1");
        w.exec_params(stand, game);
        Marked(w);
    }

    // As the SQLite store's: fewer rows of other players than holdTop_ above the game on a
    // board it is on. Each count stops at the limit.
    bool WouldLead(pqxx::work& w, Id game) const {
        // A limit of 0 or less turns this kind of holding off; games are then held only for
        // review.
        if (holdTop_ <= 0)
            return false;
        // Gives one row for each board the game belongs on: board, player, score, received and
        // game. One board where it would lead is enough to hold it, so the loop stops at the
        // first.
        static const std::string boards = schema::StandingsOf("g.id = $1");
        for (const auto& row : w.exec_params(boards, game)) {
            const auto board = row[0].as<std::string>();
            const auto player = row[1].as<Id>();
            const auto score = row[2].as<std::int32_t>();
            const auto received = row[3].as<std::int64_t>();
            // The player's own row is left out, since the game would take that row's place and not
            // stand below it.
            const auto higher =
                w.exec_params1("SELECT count(*) FROM (SELECT 1 FROM standings WHERE board = $1 "
                               "AND player <> $2 AND score > $3 LIMIT $4) s",
                               board, player, score, holdTop_)[0]
                    .as<std::int64_t>();
            // With this many higher scores the ties cannot matter any more, so the second count is
            // saved.
            if (higher >= holdTop_)
                continue;
            // Ties above the game are those received earlier or, at the same time, with a lower
            // number, which is the order the boards are read in.
            const auto tied =
                w.exec_params1("SELECT count(*) FROM (SELECT 1 FROM standings WHERE board = $1 "
                               "AND player <> $2 AND score = $3 AND (received < $4 OR "
                               "(received = $4 AND game < $5)) LIMIT $6) s",
                               board, player, score, received, game, holdTop_)[0]
                    .as<std::int64_t>();
            // With holdTop_ 3, two higher rows and no earlier tie would make the game third, so it
            // is held; one earlier tie makes it fourth on this board, and the next board is tried.
            if (higher + tied < holdTop_)
                return true;
        }
        return false;
    }

    // The player's rows on the kept boards made again from their games (after a game or the
    // player was hidden or shown), and the boards' mark moved on.
    static void Restand(pqxx::work& w, Id player) {
        // Deleted before the refill because a player has one row a board, by the primary key, and
        // an old row would collide with the new one. A player with no eligible game left simply
        // ends with no rows.
        w.exec_params("DELETE FROM standings WHERE player = $1", player);
        static const std::string fill =
            "INSERT INTO standings (board, player, score, received, game) " +
            schema::StandingsOf("g.player = $1");
        w.exec_params(fill, player);
        Marked(w);
    }

    // The update locks the table's one row until the commit, so transactions that change the
    // boards wait for each other here. The callers make it their last step, which keeps that wait
    // short.
    static void Marked(pqxx::work& w) { w.exec("UPDATE board_marks SET mark = mark + 1"); }

    // `where` becomes part of the statement, so it must be text of this class with one $1 in it;
    // whatever comes from outside goes into `value`. The number of a player can be passed as text,
    // since PostgreSQL takes the parameter's type from the column it is compared with.
    std::optional<Player> FindPlayer(const std::string& where, const std::string& value) {
        return db_.Transact<std::optional<Player>>([&](pqxx::work& w) -> std::optional<Player> {
            const pqxx::result found = w.exec_params(
                std::string("SELECT ") + PlayerColumns + " FROM players WHERE " + where, value);
            if (found.empty()) {
                return std::nullopt;
            }
            return PlayerFrom(found[0]);
        });
    }

    // Declared first because the constructor opens the database through it before anything else.
    PgConnections db_;
    // How many leading places of a kept board a game may not enter without approval; see
    // WouldLead.
    int holdTop_ = 0;
};

} // namespace

// Only these two prefixes count, in lower case; libpq's other form, a list of key=value words, is
// not recognised here.
bool IsPgUrl(const std::string& where) {
    return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

std::string WithoutPassword(const std::string& url) {
    std::string shown = url;
    const std::size_t scheme = shown.find("://");
    if (scheme != std::string::npos) {
        const std::size_t begin = scheme + 3;
        // The part with the user and host ends at the first slash or question mark, or at the end
        // of the URL. An @ further on, in a parameter for example, is thus not taken for the one
        // before the host.
        const std::size_t end = std::min(shown.find_first_of("/?", begin), shown.size());
        // The last @ of that part is the one that counts, so a password that holds an @ itself is
        // covered to its end.
        const std::size_t at = shown.rfind('@', end);
        if (at != std::string::npos && at >= begin) {
            const std::size_t colon = shown.find(':', begin);
            // A colon after the @ belongs to the port, so with user@db:5432 there is nothing to
            // replace.
            if (colon != std::string::npos && colon < at) {
                shown.replace(colon + 1, at - colon - 1, "***");
            }
        }
    }
    // Goes through all parameters whose name ends in "password", sslpassword among them, and
    // covers each value up to the next & or the end. The search goes on one character after the
    // last find; the asterisks cannot match, so it comes to an end.
    for (std::size_t at = shown.find("password="); at != std::string::npos;
         at = shown.find("password=", at + 1)) {
        const std::size_t begin = at + 9;
        const std::size_t end = std::min(shown.find('&', begin), shown.size());
        shown.replace(begin, end - begin, "***");
    }
    return shown;
}

// Returns a storage that is connected and whose schema is ready, or throws what the constructor
// threw; it never returns null.
std::unique_ptr<Storage> OpenPgStorage(const std::string& url, const OpenOptions& options) {
    return std::make_unique<PgStorage>(url, options);
}

} // namespace zirks::board
