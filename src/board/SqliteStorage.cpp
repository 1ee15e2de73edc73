/*
 * Keeps players, tokens, games, recordings and the verification queue in one SQLite file. A
 * reading call borrows a connection from a small pool, runs its query on it and hands it back when
 * it returns. A changing call passes a lambda to the single group-commit writer, and the checks
 * and updates in that lambda belong together. A game goes in through Submit as queued, is leased
 * by Claim, gets its verdict in Finish, and from then on the ranked queries behind Best and Around
 * can see it if it was counted. The schema is created before the writer opens the file.
 */
#include "board/SqliteStorage.h"

#include "board/GroupCommit.h"
#include "board/Sqlite.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

namespace zirks::board {

namespace {

using sqlite::Connection;
using sqlite::Statement;
using sqlite::Transaction;

// One schema for both stores: the recordings apart from the games, so that reading a
// board never reads the bytes.
constexpr const char* Schema = R"sql(
CREATE TABLE IF NOT EXISTS players (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL UNIQUE,
    secret_hash BLOB NOT NULL,
    created INTEGER NOT NULL,
    hidden INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS tokens (
    id INTEGER PRIMARY KEY,
    player INTEGER NOT NULL REFERENCES players(id),
    secret_hash BLOB NOT NULL,
    board TEXT NOT NULL,
    clock_ms INTEGER NOT NULL,
    level INTEGER NOT NULL,
    issued INTEGER NOT NULL,
    game INTEGER UNIQUE
);
CREATE INDEX IF NOT EXISTS tokens_by_player ON tokens(player, issued);
CREATE TABLE IF NOT EXISTS games (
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
CREATE INDEX IF NOT EXISTS games_queued ON games(id) WHERE verdict = 'queued';
CREATE UNIQUE INDEX IF NOT EXISTS games_counted_once ON games(fingerprint) WHERE verdict = 'counted';
CREATE INDEX IF NOT EXISTS games_on_boards ON games(score DESC, received, id) WHERE verdict = 'counted';
CREATE TABLE IF NOT EXISTS recordings (
    game INTEGER PRIMARY KEY REFERENCES games(id),
    bytes BLOB NOT NULL
);
)sql";

// Each player's best counted game on a board, ranked; ?1 to ?4 are the filter.
constexpr const char* Ranked = R"sql(
WITH best AS (
    SELECT g.id, g.player, p.name, g.score, g.level, g.received,
           ROW_NUMBER() OVER (PARTITION BY g.player ORDER BY g.score DESC, g.received, g.id) AS n
    FROM games g JOIN players p ON p.id = g.player
    WHERE g.verdict = 'counted' AND g.hidden = 0 AND p.hidden = 0
      AND g.received >= ?1 AND g.received < ?2
      AND (?3 IS NULL OR g.token_board = ?3) AND (?4 IS NULL OR g.start_level = ?4)
), ranked AS (
    SELECT ROW_NUMBER() OVER (ORDER BY score DESC, received, id) AS rank,
           player, name, score, level, id
    FROM best WHERE n = 1
)
)sql";

// The file, written ahead, with its schema: its path, for the writer to open.
const std::string& Prepared(const std::string& path) {
    // This connection lives only for the setup and is closed on return, before the writer opens
    // the same path. The reference handed back is the caller's own string, so it stays valid.
    Connection first(path);
    // The journal mode has to be set outside a transaction, so this comes before the one below.
    // WAL is recorded in the file, so connections opened later find it already on.
    first.Execute("PRAGMA journal_mode = WAL");
    // One writing transaction around the whole schema means that another process opening the file
    // sees all of the tables or none. Every statement in it says IF NOT EXISTS, so running it on
    // an existing file changes nothing.
    Transaction transaction(first, true);
    first.Execute(Schema);
    transaction.Commit();
    return path;
}

// Reads use pooled connections and may run side by side, while changes go through writer_. The
// write lambdas capture their arguments by reference, which holds because Write gives back the
// lambda's result before the calling method ends.
class SqliteStorage final : public Storage {
public:
    explicit SqliteStorage(std::string path) : path_(std::move(path)), writer_(Prepared(path_)) {}

    void Ping() override {
        auto held = Hold();
        // Reads a real table, so the check reaches the file and its schema and not just a pooled
        // handle. The count itself is thrown away.
        Statement(*held, "SELECT COUNT(*) FROM players").Step();
    }

    std::optional<Id> AddPlayer(const std::string& name, const std::string& nameKey,
                                const std::string& secretHash, TimeMs now) override {
        return writer_.Write([&](Connection& db) -> std::optional<Id> {
            // Looking the key up first turns a taken name into an empty result. The insert alone
            // would run into the UNIQUE constraint on name_key and come out as an error.
            Statement taken(db, "SELECT 1 FROM players WHERE name_key = ?1");
            if (taken.Bind(1, nameKey).Step())
                return std::nullopt;
            Statement insert(db, "INSERT INTO players (name, name_key, secret_hash, created) "
                                 "VALUES (?1, ?2, ?3, ?4)");
            insert.Bind(1, name).Bind(2, nameKey).BindBlob(3, secretHash).Bind(4, now).Run();
            // SQLite keeps this number per connection and the next insert on it replaces it, so it
            // is read straight after the insert. The id column is an INTEGER PRIMARY KEY, which
            // makes it the same number as the rowid.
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
        // Only the player's own flag changes. The ranked queries test it beside the flag of each
        // game, so a game hidden by itself stays hidden when the player is shown again.
        return Change("UPDATE players SET hidden = ?2 WHERE id = ?1", number, hidden);
    }

    Id AddToken(const Token& token) override {
        return writer_.Write([&](Connection& db) -> Id {
            // The game column is left out and so starts as NULL, which is how Submit recognises a
            // token that has not been used.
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
        // The held connection is declared before the statement, here and in the other reads.
        // Locals are destroyed in reverse order, so the statement is gone before its connection
        // returns to the pool, where another thread may take it.
        auto held = Hold();
        Statement find(*held, "SELECT id, player, secret_hash, board, clock_ms, level, issued, "
                              "game FROM tokens WHERE id = ?1");
        if (!find.Bind(1, number).Step())
            return std::nullopt;
        return TokenFrom(find, 0);
    }

    std::int64_t TokensSince(Id player, TimeMs since) override {
        auto held = Hold();
        // A token issued exactly at `since` is counted. The index on (player, issued) fits this
        // condition, so the count need not go through other players' tokens.
        Statement count(*held, "SELECT COUNT(*) FROM tokens WHERE player = ?1 AND issued >= ?2");
        count.Bind(1, player).Bind(2, since).Step();
        return count.Int(0);
    }

    Submitted Submit(const Submission& submission) override {
        return writer_.Write([&](Connection& db) -> Submitted {
            // The digest is looked up before the token. A client that sends the same bytes again,
            // perhaps because the first answer got lost, is told Duplicate with its game's number,
            // although its token is used by then.
            Statement same(db, "SELECT id FROM games WHERE digest = ?1");
            if (same.BindBlob(1, submission.Digest).Step())
                return {Submitted::Kind::Duplicate, same.Int(0)};
            Statement token(db, "SELECT player, board, game, level FROM tokens WHERE id = ?1");
            if (!token.Bind(1, submission.TokenNumber).Step())
                throw StorageError("no token " + std::to_string(submission.TokenNumber));
            // Column 2 is the token's game: NULL until a game is tied to it, and afterwards the
            // number of that game, which is returned.
            if (!token.IsNull(2))
                return {Submitted::Kind::TokenUsed, token.Int(2)};
            Statement insert(db, "INSERT INTO games (player, token, token_board, start_level, "
                                 "digest, received) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            // The board and starting level are copied from the token into the game, so that the
            // ranked queries can filter without joining tokens. The string from Text(1) is a
            // temporary that lives to the end of this whole expression, so Run has to stay in the
            // same chain.
            insert.Bind(1, token.Int(0))
                .Bind(2, submission.TokenNumber)
                .Bind(3, token.Text(1))
                .Bind(4, token.Int(3))
                .BindBlob(5, submission.Digest)
                .Bind(6, submission.Received)
                .Run();
            const Id game = sqlite3_last_insert_rowid(db.Handle());
            Statement bytes(db, "INSERT INTO recordings (game, bytes) VALUES (?1, ?2)");
            bytes.Bind(1, game).BindBlob(2, submission.Bytes).Run();
            // This closes the circle: the game names its token and the token now names its game.
            // From here on, other bytes sent with this token get TokenUsed.
            Statement tie(db, "UPDATE tokens SET game = ?2 WHERE id = ?1");
            tie.Bind(1, submission.TokenNumber).Bind(2, game).Run();
            return {Submitted::Kind::Stored, game};
        });
    }

    std::optional<StoredGame> GameByNumber(Id number) override {
        auto held = Hold();
        Statement find(*held, "SELECT g.id, g.player, p.name, g.token, g.digest, g.received, "
                              "g.verified, g.verdict, g.reason, g.score, g.level, g.length_ms, "
                              "g.review, g.fingerprint, g.hidden, p.hidden "
                              "FROM games g JOIN players p ON p.id = g.player WHERE g.id = ?1");
        // The columns below are read by position, counted from 0, so a change to the SELECT list
        // must be matched in these numbers.
        if (!find.Bind(1, number).Step())
            return std::nullopt;
        StoredGame game;
        game.Number = find.Int(0);
        game.PlayerNumber = find.Int(1);
        game.PlayerName = find.Text(2);
        game.TokenNumber = find.Int(3);
        game.Digest = find.Text(4);
        game.Received = find.Int(5);
        // The verified time is NULL until Finish stores a verdict, and the optional then stays
        // empty.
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
        return game;
    }

    std::optional<std::string> RecordingOf(Id number) override {
        auto held = Hold();
        Statement find(*held, "SELECT bytes FROM recordings WHERE game = ?1");
        if (!find.Bind(1, number).Step())
            return std::nullopt;
        return find.Text(0);
    }

    bool HideGame(Id number, bool hidden) override {
        return Change("UPDATE games SET hidden = ?2 WHERE id = ?1", number, hidden);
    }

    std::vector<Claimed> Claim(int count, const std::string& owner, TimeMs now,
                               TimeMs until) override {
        return writer_.Write([&](Connection& db) -> std::vector<Claimed> {
            // The comparison is strict: a lease until 1000 still holds when `now` is 1000 and is
            // open to others from 1001. Ordering by id hands out the games stored first.
            Statement pick(db, "SELECT g.id, g.received, r.bytes, t.id, t.player, t.secret_hash, "
                               "t.board, t.clock_ms, t.level, t.issued, t.game "
                               "FROM games g JOIN recordings r ON r.game = g.id "
                               "JOIN tokens t ON t.id = g.token "
                               "WHERE g.verdict = 'queued' AND (g.lease_until IS NULL OR "
                               "g.lease_until < ?1) ORDER BY g.id LIMIT ?2");
            pick.Bind(1, now).Bind(2, std::int64_t{count});
            std::vector<Claimed> claimed;
            // All rows are read before any lease is written. The updates change the very columns
            // this query filters on, and SQLite does not define what a running SELECT sees of such
            // changes.
            while (pick.Step()) {
                Claimed game;
                game.Number = pick.Int(0);
                game.Received = pick.Int(1);
                game.Bytes = pick.Text(2);
                // The token's eight columns start at position 3, after the game's number, received
                // time and bytes.
                game.Given = TokenFrom(pick, 3);
                claimed.push_back(std::move(game));
            }
            Statement lease(db,
                            "UPDATE games SET lease_owner = ?2, lease_until = ?3 WHERE id = ?1");
            // One prepared statement serves every game, since Run leaves it ready for new
            // parameters. Picking and leasing happen in the same write, so no other claim can come
            // between them.
            for (const Claimed& game : claimed)
                lease.Bind(1, game.Number).Bind(2, owner).Bind(3, until).Run();
            return claimed;
        });
    }

    std::optional<Outcome> Finish(Id game, const std::string& owner, TimeMs now,
                                  const Outcome& outcome) override {
        return writer_.Write([&](Connection& db) -> std::optional<Outcome> {
            // The lease's end is not compared with `now`. An owner who is late can still finish as
            // long as nobody has claimed the game or freed the lease meanwhile, because either of
            // those changes lease_owner.
            Statement mine(db, "SELECT 1 FROM games WHERE id = ?1 AND verdict = 'queued' AND "
                               "lease_owner = ?2");
            if (!mine.Bind(1, game).Bind(2, owner).Step())
                return std::nullopt;
            Outcome stored = outcome;
            if (stored.What == Verdict::Counted) {
                // The unique index on fingerprints of counted games would reject a second one, so
                // the copy is found first and turned into a refusal. If game 5 is counted and game
                // 12 has the same fingerprint, 12 is stored as refused with "a copy of game 5".
                // Hidden games are not left out here, so hiding the original does not let a copy
                // count.
                Statement copy(db, "SELECT id FROM games WHERE verdict = 'counted' AND "
                                   "fingerprint = ?1 AND id <> ?2");
                if (copy.BindBlob(1, stored.Fingerprint).Bind(2, game).Step()) {
                    stored.What = Verdict::Refused;
                    stored.Reason = CopyReason(copy.Int(0));
                    stored.Review = false;
                }
            }
            // A refused copy keeps its score, level, length and fingerprint, which the unique
            // index allows because it covers counted rows only. Clearing the lease in the same
            // update means no game has a verdict and a lease at once.
            Statement write(db,
                            "UPDATE games SET verdict = ?2, reason = ?3, score = ?4, level = ?5, "
                            "length_ms = ?6, review = ?7, fingerprint = ?8, verified = ?9, "
                            "lease_owner = NULL, lease_until = NULL WHERE id = ?1");
            write.Bind(1, game)
                .Bind(2, std::string_view(VerdictName(stored.What)))
                .Bind(3, stored.Reason)
                .Bind(4, std::int64_t{stored.Score})
                .Bind(5, std::int64_t{stored.Level})
                .Bind(6, stored.LengthMs)
                .Bind(7, std::int64_t{stored.Review})
                .BindBlob(8, stored.Fingerprint)
                .Bind(9, now)
                .Run();
            // Returns what was written, which differs from the caller's `outcome` when the game
            // turned out to be a copy.
            return stored;
        });
    }

    std::int64_t Reclaim(TimeMs now) override {
        return writer_.Write([&](Connection& db) -> std::int64_t {
            // A game that was never claimed has a NULL lease_until. Comparing NULL gives no match
            // in SQL, so such games are neither touched nor counted.
            Statement free(db, "UPDATE games SET lease_owner = NULL, lease_until = NULL "
                               "WHERE verdict = 'queued' AND lease_until < ?1");
            free.Bind(1, now).Run();
            const std::int64_t freed = sqlite3_changes(db.Handle());
            return freed;
        });
    }

    std::int64_t QueuedCount() override {
        auto held = Hold();
        // The condition matches that of the partial index games_queued, which holds queued rows
        // only, so the count need not grow slower as judged games pile up.
        Statement count(*held, "SELECT COUNT(*) FROM games WHERE verdict = 'queued'");
        count.Step();
        return count.Int(0);
    }

    std::vector<BoardRow> Best(const BoardFilter& filter, int limit) override {
        auto held = Hold();
        // Ranked ends after its last WITH part, so a SELECT must follow it. Its ranks are row
        // numbers, never shared: two players at 500 get ranks 1 and 2, the earlier received first.
        // That is why `rank <= ?5` gives at most `limit` rows.
        const std::string sql = std::string(Ranked) +
                                "SELECT rank, player, name, score, level, id FROM ranked "
                                "WHERE rank <= ?5 ORDER BY rank";
        Statement rows(*held, sql.c_str());
        BindFilter(rows, filter).Bind(5, std::int64_t{limit});
        return RowsFrom(rows);
    }

    std::vector<BoardRow> Around(const BoardFilter& filter, Id player, int around) override {
        auto held = Hold();
        // The leading comma adds one more WITH part holding the player's rank. For rank 2 and
        // `around` 3 the range is -1 to 5, which gives ranks 1 to 5. A player without a ranked
        // game leaves `mine` empty, and the join then gives no rows. As it is one statement, the
        // rank and its neighbours come from the same state of the database.
        const std::string sql =
            std::string(Ranked) +
            ", mine AS (SELECT rank FROM ranked WHERE player = ?5) "
            "SELECT r.rank, r.player, r.name, r.score, r.level, r.id FROM ranked r, mine m "
            "WHERE r.rank BETWEEN m.rank - ?6 AND m.rank + ?6 ORDER BY r.rank";
        Statement rows(*held, sql.c_str());
        BindFilter(rows, filter).Bind(5, player).Bind(6, std::int64_t{around});
        return RowsFrom(rows);
    }

private:
    // A connection lent to one call: SQLite connections are not shared between threads.
    class Held {
    public:
        Held(SqliteStorage& store, std::unique_ptr<Connection> connection)
            : store_(store), connection_(std::move(connection)) {}
        // Returning the connection in the destructor covers early returns and exceptions too. The
        // store must outlive every Held, because it is kept by reference.
        ~Held() { store_.Give(std::move(connection_)); }
        // With copying deleted and no move declared, Hold can return a Held only because the
        // object is built directly in the caller's variable. Returning a named local would not
        // compile.
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        Connection& operator*() const { return *connection_; }
        Connection* operator->() const { return connection_.get(); }

    private:
        SqliteStorage& store_;
        std::unique_ptr<Connection> connection_;
    };

    // Takes the connection returned last, or opens a new one when none is idle. The pool therefore
    // grows to the largest number of reads that ran at once, and it does not shrink.
    Held Hold() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                auto connection = std::move(idle_.back());
                idle_.pop_back();
                return Held(*this, std::move(connection));
            }
        }
        // Opened outside the lock, so a slow open does not hold up threads that could use an idle
        // connection. If a step here throws, the connection is closed and never reaches the pool.
        auto connection = std::make_unique<Connection>(path_);
        // These two settings belong to the connection and not to the file, unlike the journal
        // mode. Each new connection needs them once and keeps them while it is pooled.
        connection->Execute("PRAGMA synchronous = FULL");
        connection->Execute("PRAGMA foreign_keys = ON");
        return Held(*this, std::move(connection));
    }

    void Give(std::unique_ptr<Connection> connection) {
        std::lock_guard lock(mutex_);
        if (connection)
            idle_.push_back(std::move(connection));
    }

    // `where` becomes part of the SQL text, so it must be a fixed condition from this class. The
    // value looked up goes in through `bind` as ?1.
    template <typename BindFn>
    std::optional<Player> FindPlayer(const std::string& where, BindFn bind) {
        auto held = Hold();
        const std::string sql =
            "SELECT id, name, name_key, secret_hash, created, hidden FROM players WHERE " + where;
        Statement find(*held, sql.c_str());
        bind(find);
        if (!find.Step())
            return std::nullopt;
        return Player{find.Int(0),  find.Text(1), find.Text(2),
                      find.Text(3), find.Int(4),  find.Int(5) != 0};
    }

    // The statement given must take the row's id as ?1 and the flag as ?2, stored as 0 or 1.
    bool Change(const char* sql, Id number, bool flag) {
        return writer_.Write([&](Connection& db) -> bool {
            Statement change(db, sql);
            change.Bind(1, number).Bind(2, std::int64_t{flag}).Run();
            // SQLite counts the rows an UPDATE matched, even if the value was the same before.
            // Hiding something already hidden therefore gives true, and false means there is no
            // such row.
            const bool changed = sqlite3_changes(db.Handle()) > 0;
            return changed;
        });
    }

    // Expects the eight token columns in this order from `first` on: 0 in TokenByNumber, 3 in
    // Claim.
    static Token TokenFrom(const Statement& row, int first) {
        Token token;
        token.Number = row.Int(first);
        token.PlayerNumber = row.Int(first + 1);
        token.SecretHash = row.Text(first + 2);
        token.Board = row.Text(first + 3);
        token.ClockMs = row.Int(first + 4);
        token.Level = static_cast<int>(row.Int(first + 5));
        token.Issued = row.Int(first + 6);
        if (!row.IsNull(first + 7))
            token.Game = row.Int(first + 7);
        return token;
    }

    // Fills ?1 to ?4 of Ranked, so callers number their own parameters from 5. An absent board or
    // level is NULL in the query, where `?3 IS NULL OR` and `?4 IS NULL OR` switch that test off.
    static Statement& BindFilter(Statement& statement, const BoardFilter& filter) {
        statement.Bind(1, filter.From).Bind(2, filter.To).BindMaybe(3, filter.TokenBoard);
        return statement.BindMaybe(4, filter.Level ? std::optional<std::int64_t>(*filter.Level)
                                                   : std::nullopt);
    }

    // Both board queries must select rank, player, name, score, level and id in that order.
    static std::vector<BoardRow> RowsFrom(Statement& rows) {
        std::vector<BoardRow> found;
        while (rows.Step())
            found.push_back({rows.Int(0), rows.Int(1), rows.Text(2),
                             static_cast<std::int32_t>(rows.Int(3)), static_cast<int>(rows.Int(4)),
                             rows.Int(5)});
        return found;
    }

    // Members are initialised in the order declared, and writer_ is built from path_, so path_ has
    // to stay above it.
    std::string path_;
    // Guards idle_ only. A connection that has been taken out belongs to one call and needs no
    // lock.
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    // Every write of this process, many to a transaction (and so to a sync of the disk);
    // writers in other processes queue on SQLite's busy timeout.
    sqlite::GroupCommit writer_;
};

} // namespace

std::unique_ptr<Storage> OpenSqlite(const std::string& path) {
    const std::filesystem::path file(path);
    // A bare name such as "board.db" has no parent path and nothing to create, while
    // "data/board.db" first creates "data". A folder that exists already is not an error.
    if (file.has_parent_path()) {
        // The error code form keeps the library from throwing its own exception type, so callers
        // get the StorageError they are promised.
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error)
            throw StorageError("cannot create the directory " + file.parent_path().string() + ": " +
                               error.message());
    }
    return std::make_unique<SqliteStorage>(path);
}

} // namespace zirks::board
