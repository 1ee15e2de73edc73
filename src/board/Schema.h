#pragma once
// The board's schema by version, the same for both stores: which columns each table has at
// each version, so that a store can tell a database that is what its version says from one
// that someone changed by hand (a column renamed, a table dropped) before serving from it.
// Each store keeps its own ordered steps from one version to the next.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zirks::board::schema {

// The version this program writes and reads. Version 1 is the first board's schema (its
// SQLite files record no version at all: tables without one are version 1).
constexpr int Current = 8;

// The tables of `version` and the columns of each.
std::map<std::string, std::vector<std::string>> ColumnsAt(int version);

// What differs between the columns `found` (table by table; a missing table has none) and
// those of `version`, as one line naming each table and column; empty when they match.
// Columns a table has beyond the version's are differences too: a renamed column shows as
// one missing and one unknown.
std::string Mismatch(int version, const std::map<std::string, std::set<std::string>>& found);

// Each board kept ranked as games are counted: a player's best game on each board is a row
// of the table `standings`, so that a read is a range of an index. A board's key names it
// and its time: "all", "level-N", "week-D" (D the day number, since 1970, of the week's
// Monday), "today-D" (the daily games of day D) and "assisted". A game's day and week are
// those its token was given in, when the game began, not when it was sent (the games the computer
// played, which are on no other board). A game held for a person's review is on none.
std::string StandingKey(const std::string& board, long long day);

// The rows of `standings` that the eligible games matching `where` (SQL over `games g`,
// `players p` and `tokens t`) give: each player's best per board. The same SQL serves both stores.
std::string StandingsOf(const std::string& where);

// Puts the rows StandingsOf(where) gives into `standings` where they beat the row there.
std::string StandBetter(const std::string& where);

// Makes every row of `standings` again from the games: the last step of every migration,
// so that the kept boards follow the current version's rules.
std::string Restanding();

// The messages both stores give, naming the database `where`.
std::string TooNew(const std::string& where, int version);
std::string NotMigrated(const std::string& where, int version);
std::string Broken(const std::string& where, int version, const std::string& mismatch);
std::string NoBoard(const std::string& where);

} // namespace zirks::board::schema
