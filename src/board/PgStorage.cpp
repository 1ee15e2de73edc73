/*
 * Keeps players, tokens, games and verdicts in PostgreSQL, with each storage call run as one
 * transaction through the shared connections. A game's path starts with a stored token. Submit
 * turns that token and the recording into a queued game, Claim leases queued games to a worker for
 * a time, and Finish writes the verdict if that worker still holds the lease. The leaderboard
 * queries then read the counted games alone. Races between processes are settled in the database
 * by unique constraints, row locks and advisory locks, not by state in memory.
 */
#include "board/PgStorage.h"

#include "board/PgConnections.h"
#include "board/PgSchema.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zirks::board {

namespace {

// Digests, hashes and recordings hold arbitrary bytes, zero bytes included, so they go to the
// server as binary parameters. A plain string parameter would be sent as text and could not carry
// them.
pqxx::binarystring Bytes(const std::string& bytes) {
    return pqxx::binarystring(bytes);
}

// A NULL column and an empty one both come back as an empty string, so a caller cannot tell a game
// without a fingerprint from one stored with an empty fingerprint.
std::string BytesOf(const pqxx::field& field) {
    return field.is_null() ? std::string() : pqxx::binarystring(field).str();
}

// PlayerFrom reads these by position: a column added, removed or moved here needs the same change
// there.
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

// TokenFrom reads these eight by position. The prefix t. obliges each query that uses them to name
// the tokens table t; Claim needs it, since its joined tables have columns of the same names.
constexpr const char* TokenColumns =
    "t.id, t.player, t.secret_hash, t.board, t.clock_ms, t.level, t.issued, t.game";

// `first` is the position of t.id in the row: 0 when the token is selected alone, 3 in Claim,
// where the game's number, bytes and time of receipt come before it.
Token TokenFrom(const pqxx::row& row, int first) {
    Token token;
    token.Number = row[first].as<Id>();
    token.PlayerNumber = row[first + 1].as<Id>();
    token.SecretHash = BytesOf(row[first + 2]);
    token.Board = row[first + 3].as<std::string>();
    token.ClockMs = row[first + 4].as<std::int64_t>();
    token.Level = row[first + 5].as<int>();
    token.Issued = row[first + 6].as<TimeMs>();
    // NULL until Submit stores a game for this token; Game then keeps its default.
    if (!row[first + 7].is_null()) {
        token.Game = row[first + 7].as<Id>();
    }
    return token;
}

// Finishers of games with one fingerprint take turns, so that two copies verified at once
// cannot both be counted (the unique index would refuse the second's transaction).
std::int64_t FingerprintLock(const std::string& fingerprint) {
    // The key is the fingerprint's first eight bytes, and a shorter fingerprint leaves the rest
    // zero. Two different fingerprints that begin alike only wait for each other: the query made
    // under the lock compares the whole value, so neither is mistaken for a copy.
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
    WHERE g.verdict = 'counted' AND NOT g.hidden AND NOT p.hidden
      AND g.received >= $1 AND g.received < $2
      AND (NOT $3::boolean OR g.token_board = $4)
      AND (NOT $5::boolean OR g.start_level = $6)
), ranked AS (
    SELECT row_number() OVER (ORDER BY score DESC, received, id) AS rank,
           player, name, score, level, id
    FROM eligible
    WHERE nth = 1
)
)sql";

// Expects the columns in the order of the ranked query: rank, player, name, score, level, game.
// Both leaderboard calls select exactly these, so a change to that list must be made here too.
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

// Holds no state but the connections, which have a lock of their own, so its methods take none.
class PgStorage final : public Storage {
public:
    // The connection is opened first and the tables are prepared on it, so an unreachable database
    // or a newer schema throws here and no storage object comes to be.
    explicit PgStorage(const std::string& url) : db_(url) { PreparePgSchema(db_); }

    void Ping() override {
        // Goes through the same retries as real work: an idle connection that the server dropped
        // is replaced, and the call throws only if the database still cannot answer.
        db_.Run([](pqxx::work& w) { w.exec("SELECT 1"); });
    }

    std::optional<Id> AddPlayer(const std::string& name, const std::string& nameKey,
                                const std::string& secretHash, TimeMs now) override {
        return db_.Transact<std::optional<Id>>([&](pqxx::work& w) -> std::optional<Id> {
            // Uniqueness rests on name_key, not on the name as shown. A taken key gives no row
            // instead of an error, even when two registrations race, since the second insert waits
            // for the first to commit.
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
        // FindPlayer takes its value as text; the server reads it as a bigint because it is
        // compared with id.
        return FindPlayer("id = $1", std::to_string(number));
    }

    std::optional<Player> PlayerByNameKey(const std::string& nameKey) override {
        return FindPlayer("name_key = $1", nameKey);
    }

    bool HidePlayer(Id number, bool hidden) override {
        return db_.Transact<bool>([&](pqxx::work& w) {
            // The server counts matched rows, not altered ones, so hiding a player who is hidden
            // already still returns true; false means that there is no such number.
            return w.exec_params("UPDATE players SET hidden = $2 WHERE id = $1", number, hidden)
                       .affected_rows() == 1;
        });
    }

    Id AddToken(const Token& token) override {
        return db_.Transact<Id>([&](pqxx::work& w) {
            // An unknown player breaks the foreign key and surfaces as StorageError. The query
            // must return exactly one row, from which the new number is taken.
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

    std::int64_t TokensSince(Id player, TimeMs since) override {
        return db_.Transact<std::int64_t>([&](pqxx::work& w) {
            // The bound is inclusive: a token issued exactly at `since` is counted.
            return w
                .exec_params1("SELECT count(*) FROM tokens WHERE player = $1 AND issued >= $2",
                              player, since)[0]
                .as<std::int64_t>();
        });
    }

    Submitted Submit(const Submission& submission) override {
        return db_.Transact<Submitted>([&](pqxx::work& w) {
            // The insert waits for a transaction that is storing the same bytes or the
            // same token, and stores nothing once that one commits.
            const pqxx::result stored = w.exec_params(
                "INSERT INTO games (player, token, token_board, start_level, digest, received) "
                "SELECT player, id, board, level, $2::bytea, $3 FROM tokens WHERE id = $1 "
                "ON CONFLICT DO NOTHING RETURNING id",
                submission.TokenNumber, Bytes(submission.Digest), submission.Received);
            if (!stored.empty()) {
                const Id game = stored[0][0].as<Id>();
                // The recording and the token's link commit together with the game, so a queued
                // game has its bytes by the time a worker can see it.
                w.exec_params("INSERT INTO recordings (game, bytes) VALUES ($1, $2::bytea)", game,
                              Bytes(submission.Bytes));
                w.exec_params("UPDATE tokens SET game = $2 WHERE id = $1", submission.TokenNumber,
                              game);
                return Submitted{Submitted::Kind::Stored, game};
            }
            // The digest is looked up before the token, so that a client that lost the answer and
            // sends again gets its game back. With game 7 stored from token 3, the same bytes sent
            // again give Duplicate 7, while other bytes with token 3 give TokenUsed 7.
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
            throw StorageError("no token " + std::to_string(submission.TokenNumber));
        });
    }

    std::optional<StoredGame> GameByNumber(Id number) override {
        return db_.Transact<std::optional<StoredGame>>(
            [&](pqxx::work& w) -> std::optional<StoredGame> {
                // The columns are read by position below. The recording is left out, as it may be
                // large; RecordingOf fetches it.
                const pqxx::result found = w.exec_params(
                    "SELECT g.id, g.player, p.name, g.token, g.digest, g.received, g.verified, "
                    "g.verdict, g.reason, g.score, g.level, g.length_ms, g.review, g.fingerprint, "
                    "g.hidden, p.hidden FROM games g JOIN players p ON p.id = g.player "
                    "WHERE g.id = $1",
                    number);
                if (found.empty()) {
                    return std::nullopt;
                }
                const pqxx::row row = found[0];
                StoredGame game;
                game.Number = row[0].as<Id>();
                game.PlayerNumber = row[1].as<Id>();
                game.PlayerName = row[2].as<std::string>();
                game.TokenNumber = row[3].as<Id>();
                game.Digest = BytesOf(row[4]);
                game.Received = row[5].as<TimeMs>();
                // NULL until Finish gives the verdict, so a queued game has no time of
                // verification.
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
                return game;
            });
    }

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
            return w.exec_params("UPDATE games SET hidden = $2 WHERE id = $1", number, hidden)
                       .affected_rows() == 1;
        });
    }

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

    std::optional<Outcome> Finish(Id game, const std::string& owner, TimeMs now,
                                  const Outcome& outcome) override {
        return db_.Transact<std::optional<Outcome>>([&](pqxx::work& w) -> std::optional<Outcome> {
            // A fresh copy for every attempt: the transaction may be run again, and a refusal
            // decided in an attempt that was rolled back must not carry over.
            Outcome stored = outcome;
            if (stored.What == Verdict::Counted) {
                // The lock must come before the query. The second of two finishers waits here
                // until the first commits, and its query, a new statement, then sees the first
                // game as counted. The lock ends with the transaction.
                w.exec_params("SELECT pg_advisory_xact_lock($1)",
                              FingerprintLock(stored.Fingerprint));
                const pqxx::result original =
                    w.exec_params("SELECT id FROM games WHERE fingerprint = $1::bytea AND "
                                  "verdict = 'counted' AND id <> $2",
                                  Bytes(stored.Fingerprint), game);
                // The later copy is refused with the counted game's number in its reason. It keeps
                // its score and fingerprint, which the unique index allows since it covers counted
                // games only.
                if (!original.empty()) {
                    stored.What = Verdict::Refused;
                    stored.Reason = CopyReason(original[0][0].as<Id>());
                    stored.Review = false;
                }
            }
            // The condition on verdict and owner lets a verdict be written once, and only by the
            // lease's present owner. The lease's end is not checked: a worker that is late may
            // still finish if nobody has claimed or reclaimed the game meanwhile.
            const pqxx::result finished = w.exec_params(
                "UPDATE games SET verdict = $3, reason = $4, score = $5, level = $6, "
                "length_ms = $7, review = $8, fingerprint = $9::bytea, verified = $10, "
                "lease_owner = NULL, lease_until = NULL "
                "WHERE id = $1 AND verdict = 'queued' AND lease_owner = $2",
                game, owner, VerdictName(stored.What), stored.Reason, stored.Score, stored.Level,
                stored.LengthMs, stored.Review, Bytes(stored.Fingerprint), now);
            // Nothing was written: the game is already judged, is leased to another or to nobody,
            // or does not exist. The caller's outcome is dropped.
            if (finished.affected_rows() != 1) {
                return std::nullopt;
            }
            // May differ from the outcome passed in, when the game turned out to be a copy.
            return stored;
        });
    }

    std::int64_t Reclaim(TimeMs now) override {
        return db_.Transact<std::int64_t>([&](pqxx::work& w) {
            // Clearing the owner also shuts out the late worker, whose Finish then matches no row.
            // Games without a lease are not counted, as a comparison with NULL is not true.
            return static_cast<std::int64_t>(
                w.exec_params("UPDATE games SET lease_owner = NULL, lease_until = NULL "
                              "WHERE verdict = 'queued' AND lease_until < $1",
                              now)
                    .affected_rows());
        });
    }

    std::int64_t QueuedCount() override {
        return db_.Transact<std::int64_t>([](pqxx::work& w) {
            return w.exec1("SELECT count(*) FROM games WHERE verdict = 'queued'")[0]
                .as<std::int64_t>();
        });
    }

    std::vector<BoardRow> Best(const BoardFilter& filter, int limit) override {
        return db_.Transact<std::vector<BoardRow>>([&](pqxx::work& w) {
            // The optional filters go as a flag and a value; when the flag is false the query
            // ignores the value, so the empty string and the 0 are only fillers.
            return RowsFrom(w.exec_params(
                std::string(Ranked) + "SELECT * FROM ranked ORDER BY rank LIMIT $7", filter.From,
                filter.To, filter.TokenBoard.has_value(), filter.TokenBoard.value_or(""),
                filter.Level.has_value(), filter.Level.value_or(0), limit));
        });
    }

    std::vector<BoardRow> Around(const BoardFilter& filter, Id player, int around) override {
        return db_.Transact<std::vector<BoardRow>>([&](pqxx::work& w) {
            // Ranks are worked out over the whole board before the window is cut, so they agree
            // with those of Best. For a player at rank 2 with `around` 3 the range is -1 to 5,
            // which yields ranks 1 to 5. A player with no eligible game leaves `mine` empty, and
            // the join then gives no rows at all.
            return RowsFrom(w.exec_params(
                std::string(Ranked) +
                    ", mine AS (SELECT rank FROM ranked WHERE player = $7) "
                    "SELECT ranked.* FROM ranked, mine "
                    "WHERE ranked.rank BETWEEN mine.rank - $8 AND mine.rank + $8 ORDER BY rank",
                filter.From, filter.To, filter.TokenBoard.has_value(),
                filter.TokenBoard.value_or(""), filter.Level.has_value(), filter.Level.value_or(0),
                player, around));
        });
    }

private:
    // `where` becomes part of the SQL text, so it must be a fixed condition from this class; what
    // a caller supplies goes in `value`, as $1.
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

    PgConnections db_;
};

} // namespace

// The match is case-sensitive and wants a URL: libpq's other form, "host=... dbname=...", is not
// recognised.
bool IsPgUrl(const std::string& where) {
    return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

std::string WithoutPassword(const std::string& url) {
    std::string shown = url;
    const std::size_t scheme = shown.find("://");
    if (scheme != std::string::npos) {
        const std::size_t begin = scheme + 3;
        const std::size_t end = std::min(shown.find_first_of("/?", begin), shown.size());
        const std::size_t at = shown.rfind('@', end);
        if (at != std::string::npos && at >= begin) {
            const std::size_t colon = shown.find(':', begin);
            // The colon must stand before the '@': in "u@db:5432" it introduces the port, and
            // there is no password to cover.
            if (colon != std::string::npos && colon < at) {
                shown.replace(colon + 1, at - colon - 1, "***");
            }
        }
    }
    // A password may also be given as a parameter, where its value runs to the next '&' or to the
    // end. The search also matches "sslpassword=", which is covered in the same way.
    for (std::size_t at = shown.find("password="); at != std::string::npos;
         at = shown.find("password=", at + 1)) {
        const std::size_t begin = at + 9;
        const std::size_t end = std::min(shown.find('&', begin), shown.size());
        shown.replace(begin, end - begin, "***");
    }
    return shown;
}

std::unique_ptr<Storage> OpenPgStorage(const std::string& url) {
    return std::make_unique<PgStorage>(url);
}

} // namespace zirks::board
