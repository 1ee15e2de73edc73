// The board's schema versions on both stores: a board made by an earlier version is
// migrated with every game as it was, a newer one or one whose tables were changed by hand
// is refused, and nothing but --create makes a new board. On a new SQLite file, or on new
// databases beside the one ZIRKS_BOARD_TEST_DB names (pg_suite_test.sh starts a server).

#include "BoardServer.h"
#include "board/Names.h"
#include "board/Storage.h"

#include <gtest/gtest.h>
#include <pqxx/pqxx>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace zirks::board::testing {
namespace {

// The first board's schema (version 1), as it made its tables: SQLite's recorded no
// version, PostgreSQL's a row of board_schema.
constexpr const char* SqliteVersion1 = R"sql(
CREATE TABLE players (id INTEGER PRIMARY KEY, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE,
    secret_hash BLOB NOT NULL, created INTEGER NOT NULL, hidden INTEGER NOT NULL DEFAULT 0);
CREATE TABLE tokens (id INTEGER PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(id),
    secret_hash BLOB NOT NULL, board TEXT NOT NULL, clock_ms INTEGER NOT NULL,
    level INTEGER NOT NULL, issued INTEGER NOT NULL, game INTEGER UNIQUE);
CREATE INDEX tokens_by_player ON tokens(player, issued);
CREATE TABLE games (id INTEGER PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(id),
    token INTEGER NOT NULL UNIQUE REFERENCES tokens(id), token_board TEXT NOT NULL,
    start_level INTEGER NOT NULL, digest BLOB NOT NULL UNIQUE, received INTEGER NOT NULL,
    verdict TEXT NOT NULL DEFAULT 'queued', reason TEXT NOT NULL DEFAULT '',
    score INTEGER NOT NULL DEFAULT 0, level INTEGER NOT NULL DEFAULT 0,
    length_ms INTEGER NOT NULL DEFAULT 0, review INTEGER NOT NULL DEFAULT 0, fingerprint BLOB,
    verified INTEGER, hidden INTEGER NOT NULL DEFAULT 0, lease_owner TEXT, lease_until INTEGER);
CREATE INDEX games_queued ON games(id) WHERE verdict = 'queued';
CREATE UNIQUE INDEX games_counted_once ON games(fingerprint) WHERE verdict = 'counted';
CREATE INDEX games_on_boards ON games(score DESC, received, id) WHERE verdict = 'counted';
CREATE TABLE recordings (game INTEGER PRIMARY KEY REFERENCES games(id), bytes BLOB NOT NULL);
)sql";

constexpr const char* PgVersion1 = R"sql(
CREATE TABLE board_schema (version integer NOT NULL);
INSERT INTO board_schema (version) VALUES (1);
CREATE TABLE players (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, name text NOT NULL,
    name_key text NOT NULL UNIQUE, secret_hash bytea NOT NULL, created bigint NOT NULL,
    hidden boolean NOT NULL DEFAULT false);
CREATE TABLE tokens (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    player bigint NOT NULL REFERENCES players (id), secret_hash bytea NOT NULL,
    board text NOT NULL, clock_ms bigint NOT NULL, level integer NOT NULL,
    issued bigint NOT NULL, game bigint UNIQUE);
CREATE INDEX tokens_by_player ON tokens (player, issued);
CREATE TABLE games (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    player bigint NOT NULL REFERENCES players (id),
    token bigint NOT NULL UNIQUE REFERENCES tokens (id), token_board text NOT NULL,
    start_level integer NOT NULL, digest bytea NOT NULL UNIQUE, received bigint NOT NULL,
    verdict text NOT NULL DEFAULT 'queued' CHECK (verdict IN ('queued', 'counted', 'refused')),
    reason text NOT NULL DEFAULT '', score integer NOT NULL DEFAULT 0,
    level integer NOT NULL DEFAULT 0, length_ms bigint NOT NULL DEFAULT 0,
    review boolean NOT NULL DEFAULT false, fingerprint bytea, verified bigint,
    hidden boolean NOT NULL DEFAULT false, lease_owner text, lease_until bigint);
CREATE INDEX games_queued ON games (id) WHERE verdict = 'queued';
CREATE UNIQUE INDEX games_counted_once ON games (fingerprint) WHERE verdict = 'counted';
CREATE INDEX games_on_boards ON games (score DESC, received, id) WHERE verdict = 'counted';
CREATE TABLE recordings (game bigint PRIMARY KEY REFERENCES games (id), bytes bytea NOT NULL);
)sql";

// A database of the test's own, written to with SQL as it stands (not through a store):
// a new SQLite file, or a new PostgreSQL database beside the shared one, dropped at the end.
class Database {
public:
    Database() {
        const char* shared = std::getenv("ZIRKS_BOARD_TEST_DB");
        if (!(shared && *shared)) {
            folder_ = NewFolder();
            where_ = (folder_ / "board.sqlite").string();
            return;
        }
        shared_ = shared;
        name_ = "zirks_schema_" + std::to_string(std::random_device{}() % 1000000000);
        pqxx::connection admin(shared_);
        pqxx::nontransaction(admin).exec("CREATE DATABASE " + name_);
        const std::size_t slash = shared_.rfind('/');
        const std::size_t query = shared_.find('?', slash);
        where_ = shared_.substr(0, slash + 1) + name_ +
                 (query == std::string::npos ? "" : shared_.substr(query));
    }
    ~Database() {
        if (!name_.empty()) {
            pqxx::connection admin(shared_);
            pqxx::nontransaction(admin).exec("DROP DATABASE " + name_ + " WITH (FORCE)");
        } else {
            std::filesystem::remove_all(folder_);
        }
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool Pg() const { return !name_.empty(); }
    const std::string& Where() const { return where_; }

    void Run(const std::string& sql) {
        if (Pg()) {
            pqxx::connection db(where_);
            pqxx::work work(db);
            work.exec(sql);
            work.commit();
            return;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(where_.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        const std::string why = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(code, SQLITE_OK) << why << "\n" << sql;
    }

    // A blob literal of `text`'s bytes, as this database writes one.
    std::string Blob(const std::string& text) const {
        std::string hex;
        for (unsigned char c : text) {
            constexpr const char* Digits = "0123456789abcdef";
            hex += Digits[c >> 4];
            hex += Digits[c & 15];
        }
        return Pg() ? "'\\x" + hex + "'::bytea" : "X'" + hex + "'";
    }
    std::string Flag(bool value) const {
        return Pg() ? (value ? "true" : "false") : (value ? "1" : "0");
    }

private:
    std::filesystem::path folder_;
    std::string shared_;
    std::string name_;
    std::string where_;
};

// The message a store refuses to open with, or "" when it opens.
std::string Refusal(const std::string& where, const OpenOptions& options) {
    try {
        OpenStorage(where, options);
        return "";
    } catch (const StorageError& error) {
        return error.what();
    }
}

// The games of the version-1 fixture, one in each state a game can be in.
enum Fixture : Id { Queued = 1, Claimed, Counted, Refused, Hidden, Reviewed };

void FillVersion1(Database& db) {
    db.Run(db.Pg() ? PgVersion1 : SqliteVersion1);
    std::string sql = "INSERT INTO players (name, name_key, secret_hash, created, hidden) VALUES "
                      "('Ann', 'ann', " +
                      db.Blob("secret") + ", 5, " + db.Flag(false) + ");";
    for (int token = 1; token <= 6; ++token)
        sql += "INSERT INTO tokens (player, secret_hash, board, clock_ms, level, issued, game) "
               "VALUES (1, " +
               db.Blob("token " + std::to_string(token)) + ", 'all', 3600000, 1, 10, " +
               std::to_string(token) + ");";
    struct Row {
        const char* verdict;
        const char* reason;
        int score;
        const char* lease;
        bool hidden;
    };
    const Row rows[] = {{"queued", "", 0, "NULL, NULL", false},
                        {"queued", "", 0, "'old worker', 9000000000000", false},
                        {"counted", "", 700, "NULL, NULL", false},
                        {"refused", "played too fast", 0, "NULL, NULL", false},
                        {"counted", "", 900, "NULL, NULL", true},
                        {"counted", "", 990, "NULL, NULL", false}};
    int n = 0;
    for (const Row& row : rows) {
        const std::string number = std::to_string(++n);
        const bool judged = std::string(row.verdict) != "queued";
        sql += std::string("INSERT INTO games (player, token, token_board, start_level, digest, "
                           "received, verdict, reason, score, level, length_ms, review, "
                           "fingerprint, verified, hidden, lease_owner, lease_until) VALUES (1, ") +
               number + ", 'all', 1, " + db.Blob("digest " + number) + ", " + number + "000, '" +
               row.verdict + "', '" + row.reason + "', " + std::to_string(row.score) + ", " +
               (judged ? "3" : "0") + ", 61000, " + db.Flag(n == Reviewed) + ", " +
               (judged ? db.Blob("answers " + number) : "NULL") + ", " +
               (judged ? number + "500" : "NULL") + ", " + db.Flag(row.hidden) + ", " + row.lease +
               ");";
        sql += "INSERT INTO recordings (game, bytes) VALUES (" + number + ", " +
               db.Blob("ZIRKSREC game " + number) + ");";
    }
    db.Run(sql);
}

TEST(Schema, MigratesABoardOfVersionOneWithEveryGameAsItWas) {
    Database db;
    FillVersion1(db);

    OpenOptions unmigrated;
    unmigrated.Migrate = false;
    EXPECT_NE(Refusal(db.Where(), unmigrated).find("zirks-board migrate"), std::string::npos)
        << "told to keep the version, a store does not migrate";

    std::vector<std::string> told;
    OpenOptions options;
    options.Told = [&](const std::string& what) { told.push_back(what); };
    auto store = OpenStorage(db.Where(), options);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("from schema version 1 to"), std::string::npos) << told[0];

    struct Expected {
        Id game;
        Verdict what;
        const char* reason;
        int score;
        bool hidden;
    };
    for (const Expected& e : {Expected{Queued, Verdict::Queued, "", 0, false},
                              Expected{Claimed, Verdict::Queued, "", 0, false},
                              Expected{Counted, Verdict::Counted, "", 700, false},
                              Expected{Refused, Verdict::Refused, "played too fast", 0, false},
                              Expected{Hidden, Verdict::Counted, "", 900, true},
                              Expected{Reviewed, Verdict::Counted, "", 990, false}}) {
        const auto game = store->GameByNumber(e.game);
        ASSERT_TRUE(game) << e.game;
        EXPECT_EQ(game->Result.What, e.what) << e.game;
        EXPECT_EQ(game->Result.Reason, e.reason) << e.game;
        EXPECT_EQ(game->Result.Score, e.score) << e.game;
        EXPECT_EQ(game->Hidden, e.hidden) << e.game;
        EXPECT_EQ(game->PlayerName, "Ann");
        EXPECT_EQ(game->Received, e.game * 1000);
        EXPECT_EQ(game->Verified.has_value(), e.what != Verdict::Queued) << e.game;
        EXPECT_FALSE(game->Result.Assisted);
        EXPECT_EQ(game->Result.Signals, "");
        EXPECT_EQ(store->RecordingOf(e.game), "ZIRKSREC game " + std::to_string(e.game));
    }
    // Marked for review, the game waits for a person now, off the boards.
    EXPECT_TRUE(store->GameByNumber(Reviewed)->Result.Review);
    EXPECT_EQ(store->GameByNumber(Reviewed)->Waiting, HeldFor::Review);
    EXPECT_EQ(store->GameByNumber(Counted)->Waiting, HeldFor::Not);
    EXPECT_EQ(store->PlayerByNameKey(NameKeyOf("Ann"))->SecretHash, "secret");
    EXPECT_EQ(store->TokenByNumber(Refused)->Game, Refused);

    // The board lists the counted game that is not hidden; the queue is as it was: the
    // game under a lease stays its holder's, the other is anyone's.
    BoardFilter all;
    const auto rows = store->Best(all, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Game, Counted);
    // The games were received on 1970-01-01, a Thursday: their week began three days before.
    for (const char* kept : {"all", "level-1", "week--3"}) {
        BoardFilter board;
        board.Standing = kept;
        const auto listed = store->Best(board, 10);
        ASSERT_EQ(listed.size(), 1u) << kept << ": the kept boards are filled as migrated";
        EXPECT_EQ(listed[0].Game, Counted) << kept;
    }
    EXPECT_EQ(store->QueuedCount(), 2);
    const auto claimed = store->Claim(10, "new worker", 20000, 80000);
    ASSERT_EQ(claimed.size(), 1u);
    EXPECT_EQ(claimed[0].Number, Queued);
    Outcome outcome;
    outcome.What = Verdict::Counted;
    outcome.Score = 800;
    outcome.Fingerprint = "answers of the claimed game";
    outcome.Assisted = true;
    outcome.Signals = R"({"fastest":12})";
    ASSERT_TRUE(store->Finish(Claimed, "old worker", 20000, outcome));
    EXPECT_EQ(store->GameByNumber(Claimed)->Result.Signals, outcome.Signals);
    EXPECT_TRUE(store->GameByNumber(Claimed)->Result.Assisted);
    store.reset();

    // Once migrated, a board opens as it is, with nothing to tell.
    told.clear();
    OpenStorage(db.Where(), options);
    EXPECT_TRUE(told.empty());
}

// Names kept when keys were only folded for case are keyed as names are now: a name that
// reads as an older player's (a Cyrillic "А" for a Latin "A") no longer passes as another
// name, and both players keep their names and their secrets.
TEST(Schema, MigratingGivesOldNamesTheKeysOfNamesThatReadAlike) {
    // A Cyrillic "А", then "da".
    const std::string lookalike = "\xd0\x90"
                                  "da";
    Database db;
    FillVersion1(db);
    std::string sql;
    for (const std::string& name : {std::string("Ada"), lookalike, std::string("Bob")})
        sql += "INSERT INTO players (name, name_key, secret_hash, created, hidden) VALUES ('" +
               name + "', lower('" + name + "'), " + db.Blob(name) + ", 6, " + db.Flag(false) +
               ");";
    db.Run(sql);
    std::vector<std::string> told;
    OpenOptions options;
    options.Told = [&](const std::string& what) { told.push_back(what); };
    auto store = OpenStorage(db.Where(), options);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].find("the name of player 3 reads as that of player 2"), std::string::npos)
        << told[0];

    for (const char* name : {"Ann", "Ada", "Bob"}) {
        const auto player = store->PlayerByNameKey(NameKeyOf(name));
        ASSERT_TRUE(player) << name;
        EXPECT_EQ(player->Name, name);
    }
    EXPECT_EQ(store->PlayerByNameKey(NameKeyOf(lookalike))->Name, "Ada")
        << "the look-alike finds the older player";
    const auto younger = store->PlayerByNumber(3);
    ASSERT_TRUE(younger);
    EXPECT_EQ(younger->Name, lookalike);
    EXPECT_EQ(younger->SecretHash, lookalike);
    EXPECT_NE(younger->NameKey, NameKeyOf("Ada"));
}

TEST(Schema, RefusesABoardOfANewerVersionOrWhoseTablesDoNotMatchIt) {
    struct Case {
        const char* what;
        // SQL for SQLite, then for PostgreSQL.
        const char* sqlite;
        const char* pg;
        const char* said;
    };
    for (const Case& c :
         {Case{"a newer version", "PRAGMA user_version = 99",
               "UPDATE board_schema SET version = 99", "schema version 99"},
          Case{"a column renamed", "ALTER TABLE games RENAME COLUMN review TO reviewed",
               "ALTER TABLE games RENAME COLUMN review TO reviewed",
               "table games has no column review"},
          Case{"a table dropped", "DROP TABLE recordings", "DROP TABLE recordings",
               "no table recordings"},
          Case{"no version at all", "SELECT 1", "DELETE FROM board_schema", "no version"}}) {
        Database db;
        OpenStorage(db.Where(), OpenOptions::Creating());
        if (!db.Pg() && std::string(c.what) == "no version at all")
            continue; // an SQLite file without a version is the first board's
        db.Run(db.Pg() ? c.pg : c.sqlite);
        const std::string said = Refusal(db.Where(), OpenOptions::Creating());
        EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
    }
    // A version-1 board changed by hand is refused before anything is migrated.
    Database db;
    FillVersion1(db);
    db.Run("ALTER TABLE games RENAME COLUMN review TO reviewed");
    const std::string said = Refusal(db.Where(), {});
    EXPECT_NE(said.find("schema version 1"), std::string::npos) << said;
    EXPECT_NE(said.find("has a column reviewed"), std::string::npos) << said;
}

TEST(Schema, MakesANewBoardOnlyWhenToldTo) {
    Database db;
    std::string where = db.Where();
    if (!db.Pg())
        where = (std::filesystem::path(where).parent_path() / "new" / "board.sqlite").string();
    const std::string said = Refusal(where, {});
    EXPECT_NE(said.find("there is no board in " + (db.Pg() ? std::string() : where)),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("--create"), std::string::npos) << said;
    if (!db.Pg()) {
        EXPECT_FALSE(std::filesystem::exists(where)) << "nothing is made of a mistyped path";
    }

    std::vector<std::string> told;
    OpenOptions create = OpenOptions::Creating();
    create.Told = [&](const std::string& what) { told.push_back(what); };
    auto store = OpenStorage(where, create);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("made a new board"), std::string::npos) << told[0];
    EXPECT_TRUE(store->AddPlayer("Bea", "bea", "secret", 1));
    store.reset();
    EXPECT_TRUE(OpenStorage(where, {})->PlayerByNameKey("bea")) << "an existing board opens";
}

// What zirks-board says and how it exits, within a minute at most.
struct Said {
    int Status = -1;
    std::string Err;
    std::string Out;
};

Said RunBoard(const std::filesystem::path& folder, const std::string& args) {
    const auto out = folder / "out", err = folder / "err";
    const std::string command = "timeout 60 " + std::string(ZIRKS_BOARD) + " " + args + " >'" +
                                out.string() + "' 2>'" + err.string() + "' </dev/null";
    Said said;
    said.Status = std::system(command.c_str());
    std::ifstream e(err), o(out);
    said.Err.assign(std::istreambuf_iterator<char>(e), {});
    said.Out.assign(std::istreambuf_iterator<char>(o), {});
    return said;
}

TEST(Schema, TheCommandsOpenOnlyABoardThatIsThereAndMigrateOnlyWhenAllowed) {
    const auto folder = NewFolder();
    const std::string missing = (folder / "mistyped" / "board.sqlite").string();
    for (const std::string command :
         {"serve --listen 127.0.0.1:0 --workers 0", "verify", "admin hide-game 1", "migrate"}) {
        const Said said = RunBoard(folder, command + " --db '" + missing + "'");
        EXPECT_NE(said.Status, 0) << command;
        EXPECT_NE(said.Err.find("there is no board in " + missing), std::string::npos)
            << command << ": " << said.Err;
    }
    EXPECT_FALSE(std::filesystem::exists(missing));

    Database db;
    FillVersion1(db);
    const std::string at = " --db '" + db.Where() + "'";
    const Said refused = RunBoard(folder, "verify --no-migrate" + at);
    EXPECT_NE(refused.Status, 0);
    EXPECT_NE(refused.Err.find("zirks-board migrate"), std::string::npos) << refused.Err;
    const Said migrated = RunBoard(folder, "migrate" + at);
    EXPECT_EQ(migrated.Status, 0) << migrated.Err;
    EXPECT_NE(migrated.Out.find("from schema version 1 to"), std::string::npos) << migrated.Out;
    const Said again = RunBoard(folder, "migrate" + at);
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_NE(again.Out.find("up to date"), std::string::npos) << again.Out;
    const Said shown = RunBoard(folder, "admin show-game 3 --no-migrate" + at);
    EXPECT_EQ(shown.Status, 0) << shown.Err;
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace zirks::board::testing
