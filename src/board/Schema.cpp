#include "board/Schema.h"

#include <algorithm>

namespace zirks::board::schema {

namespace {

// Every column of every version, with the version that brought it in.
struct Column {
    int Since;
    const char* Table;
    const char* Name;
};

constexpr Column Columns[] = {
    {1, "players", "id"},
    {1, "players", "name"},
    {1, "players", "name_key"},
    {1, "players", "secret_hash"},
    {1, "players", "created"},
    {1, "players", "hidden"},
    {1, "tokens", "id"},
    {1, "tokens", "player"},
    {1, "tokens", "secret_hash"},
    {1, "tokens", "board"},
    {1, "tokens", "clock_ms"},
    {1, "tokens", "level"},
    {1, "tokens", "issued"},
    {1, "tokens", "game"},
    {1, "games", "id"},
    {1, "games", "player"},
    {1, "games", "token"},
    {1, "games", "token_board"},
    {1, "games", "start_level"},
    {1, "games", "digest"},
    {1, "games", "received"},
    {1, "games", "verdict"},
    {1, "games", "reason"},
    {1, "games", "score"},
    {1, "games", "level"},
    {1, "games", "length_ms"},
    {1, "games", "review"},
    {1, "games", "fingerprint"},
    {1, "games", "verified"},
    {1, "games", "hidden"},
    {1, "games", "lease_owner"},
    {1, "games", "lease_until"},
    {1, "recordings", "game"},
    {1, "recordings", "bytes"},
    // What the verifier found of how the keys were pressed, for the person who reviews.
    {2, "games", "assisted"},
    {2, "games", "signals"},
    // Each player's best game on each board, kept as games are counted.
    {3, "standings", "board"},
    {3, "standings", "player"},
    {3, "standings", "score"},
    {3, "standings", "received"},
    {3, "standings", "game"},
    // A number that grows with every change of any board, for the boards' validators.
    {3, "board_marks", "mark"},
    // Why a counted game waits for a person before it is listed (schema::Hold).
    {4, "games", "held"},
    // When a token was given up for a newer one of the same board; it takes no game.
    {5, "tokens", "voided"},
    // The board's own secrets (the daily opening's), never shown.
    {5, "board_secrets", "name"},
    {5, "board_secrets", "value"},
    // The size of a game's recording while it is kept (0 once its bytes are dropped).
    {6, "games", "stored_bytes"},
    // The bytes a player ("p" and the number) or an address ("a" and it) sent each day.
    {6, "byte_counts", "who"},
    {6, "byte_counts", "day"},
    {6, "byte_counts", "bytes"},
    // The address a game came from, for moderators to search by.
    {7, "games", "peer"},
    // Every moderator's action: when, who, what, on what and why.
    {7, "audit", "id"},
    {7, "audit", "at"},
    {7, "audit", "who"},
    {7, "audit", "action"},
    {7, "audit", "target"},
    {7, "audit", "why"},
    // Addresses and ranges ("192.0.2.0/24") that get no tokens and send no games.
    {7, "bans", "addresses"},
    {7, "bans", "at"},
};

} // namespace

std::map<std::string, std::vector<std::string>> ColumnsAt(int version) {
    std::map<std::string, std::vector<std::string>> tables;
    for (const Column& column : Columns)
        if (column.Since <= version)
            tables[column.Table].push_back(column.Name);
    return tables;
}

std::string Mismatch(int version, const std::map<std::string, std::set<std::string>>& found) {
    std::string differences;
    const auto add = [&](const std::string& what) {
        differences += differences.empty() ? what : "; " + what;
    };
    for (const auto& [table, columns] : ColumnsAt(version)) {
        const auto has = found.find(table);
        if (has == found.end() || has->second.empty()) {
            add("no table " + table);
            continue;
        }
        for (const std::string& column : columns)
            if (!has->second.contains(column))
                add("table " + table + " has no column " + column);
        for (const std::string& column : has->second)
            if (std::find(columns.begin(), columns.end(), column) == columns.end())
                add("table " + table + " has a column " + column + " it should not");
    }
    return differences;
}

std::string StandingKey(const std::string& board, long long day) {
    if (board == "today" || board == "week")
        return board + "-" + std::to_string(day);
    return board;
}

std::string StandingsOf(const std::string& where) {
    // Each counted game of a person's is on four boards at most: all, its starting level's,
    // its week's and, for a daily token, its day's; one the computer played is on the
    // assisted board alone. Days count from 1970-01-01, a Thursday.
    return R"sql(
SELECT board, player, score, received, game FROM (
    SELECT board, player, score, received, game,
           row_number() OVER (PARTITION BY board, player ORDER BY score DESC, received, game) AS nth
    FROM (
        SELECT CASE k.kind
                   WHEN 1 THEN 'all'
                   WHEN 2 THEN 'level-' || g.start_level
                   WHEN 3 THEN 'week-' || (t.issued / 86400000 - (t.issued / 86400000 + 3) % 7)
                   WHEN 4 THEN 'today-' || (t.issued / 86400000)
                   ELSE 'assisted' END AS board,
               g.player, g.score, g.received, g.id AS game
        FROM games g
        JOIN players p ON p.id = g.player
        JOIN tokens t ON t.id = g.token
        CROSS JOIN (SELECT 1 AS kind UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4
                    UNION ALL SELECT 5) k
        WHERE g.verdict = 'counted' AND g.hidden = false AND p.hidden = false AND g.held = 0
          AND g.assisted = (k.kind = 5) AND (k.kind <> 4 OR g.token_board = 'today') AND ()sql" +
           where + R"sql()
    ) keyed
) best WHERE nth = 1
)sql";
}

std::string StandBetter(const std::string& where) {
    // A row replaces the one there when its game ranks above it: a higher score, or the
    // same score received earlier (then the lower number).
    return "INSERT INTO standings (board, player, score, received, game) SELECT * FROM (" +
           StandingsOf(where) + R"sql() s WHERE true
ON CONFLICT (board, player) DO UPDATE
SET score = excluded.score, received = excluded.received, game = excluded.game
WHERE excluded.score > standings.score
   OR (excluded.score = standings.score AND (excluded.received < standings.received
       OR (excluded.received = standings.received AND excluded.game < standings.game)))
)sql";
}

std::string Restanding() {
    return "DELETE FROM standings; INSERT INTO standings (board, player, score, received, game) " +
           StandingsOf("true") + ";";
}

std::string TooNew(const std::string& where, int version) {
    return where + " holds a board of schema version " + std::to_string(version) +
           "; this zirks-board knows up to version " + std::to_string(Current) +
           ": run a newer zirks-board";
}

std::string NotMigrated(const std::string& where, int version) {
    return where + " holds a board of schema version " + std::to_string(version) +
           "; this zirks-board uses version " + std::to_string(Current) +
           ": run zirks-board migrate --db " + where + " first";
}

std::string Broken(const std::string& where, int version, const std::string& mismatch) {
    return where + " says it holds a board of schema version " + std::to_string(version) +
           ", but its tables differ from that version's (" + mismatch +
           "): it is not served; restore it from a backup or repair it by hand";
}

std::string NoBoard(const std::string& where) {
    return "there is no board in " + where + ": give --create to make a new one there";
}

} // namespace zirks::board::schema
