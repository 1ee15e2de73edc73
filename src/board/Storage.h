#pragma once
// Where the board keeps everything: players, the tokens they were given, the games they
// sent with their verdicts, the verification queue and the boards read from them. One
// interface, two stores: SQLite in a file (the default) and PostgreSQL (for a board that
// runs on several machines). Both keep the same schema and behave the same; the board's
// own rules (names, pace, limits) live outside, so a store only keeps and finds.
//
// Every call is one transaction. A call that returns has done all of its work durably
// (on the disk, or committed on the server); a call that throws has done none of it.
// Every value from outside reaches the database as a bound parameter, never as SQL text.
// A store may be used from several threads at once.

#include "platform/Verdicts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zirks::board {

using Id = std::int64_t;
// Milliseconds since 1970-01-01 00:00 UTC, by the board's own clock.
using TimeMs = std::int64_t;

// The store failed (a broken file, a lost connection, a constraint no caller expects).
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The store cannot take this now but may later (the disk is full, the database is busy
// past its timeout, the server is unreachable): the board answers 503, and nothing that
// was acknowledged before is lost.
class StorageUnavailable : public StorageError {
public:
    using StorageError::StorageError;
};

struct Player {
    Id Number = 0;
    // The name as the player chose it, and its key: the name folded for comparison
    // (case ignored), unique among all players.
    std::string Name;
    std::string NameKey;
    // The SHA-256 of the player's secret (32 bytes); the secret itself is never kept.
    std::string SecretHash;
    TimeMs Created = 0;
    bool Hidden = false;
};

// What a board hands out before a game: the game must start at `ClockMs` (time of day,
// milliseconds since midnight) on `Level`.
struct Token {
    Id Number = 0;
    Id PlayerNumber = 0;
    // The SHA-256 of the token's secret part (32 bytes).
    std::string SecretHash;
    // "all", "today", "week" or "level-N": the board it was asked of.
    std::string Board;
    std::int64_t ClockMs = 0;
    int Level = 1;
    TimeMs Issued = 0;
    // The game sent with it, once one was.
    std::optional<Id> Game;
    // When it was given up for a newer token of the same board: it takes no game then.
    std::optional<TimeMs> Voided;
    // For AddToken only: the player's tokens of this board given at or after this time and
    // never used are voided (at `Issued`) in the same transaction as this one is stored, but
    // for the newest `KeepsLive` of them.
    std::optional<TimeMs> VoidsFrom;
    int KeepsLive = 0;
};

using platform::Verdict;
using platform::VerdictName;

// The verdict a stored word names; anything else is refused.
inline Verdict VerdictNamed(std::string_view name) {
    return platform::ParseVerdict(name).value_or(Verdict::Refused);
}

// What the verifier found: the verdict with its reason (empty when counted), and what the
// replay gave.
struct Outcome {
    Verdict What = Verdict::Refused;
    std::string Reason;
    std::int32_t Score = 0;
    // The level the game reached.
    int Level = 0;
    // The recorded length of the game, in milliseconds.
    std::int64_t LengthMs = 0;
    // Counted, but the keys came faster than people press them: a person should look.
    bool Review = false;
    // Played with the computer's help (the header says "simulator (bot)"): listed on the
    // assisted board, never beside people's games.
    bool Assisted = false;
    // What the verifier measured of how the keys were pressed, as a JSON object, for the
    // person who reviews the game.
    std::string Signals;
    // The SHA-256 (32 bytes) of the answers as the game took them, the same for every
    // encoding of the same game: two games with one fingerprint are one game.
    std::string Fingerprint;
};

// Why a counted game waits for a person before any board lists it.
enum class HeldFor {
    Not,    // listed (or not counted)
    Review, // the verifier marked it for review
    Top,    // it would have entered a board's best (OpenOptions::HoldTop)
};

struct StoredGame {
    Id Number = 0;
    Id PlayerNumber = 0;
    std::string PlayerName;
    Id TokenNumber = 0;
    // The SHA-256 (32 bytes) of the recording's bytes.
    std::string Digest;
    TimeMs Received = 0;
    // Set once a verdict is stored.
    std::optional<TimeMs> Verified;
    Outcome Result;
    bool Hidden = false;
    bool PlayerHidden = false;
    HeldFor Waiting = HeldFor::Not;
};

// A queued game a verifier has claimed, with all it needs to judge it.
struct Claimed {
    Id Number = 0;
    std::string Bytes;
    TimeMs Received = 0;
    Token Given;
};

// A new game: the recording's bytes and their digest, sent with a token.
struct Submission {
    Id TokenNumber = 0;
    std::string Bytes;
    std::string Digest;
    TimeMs Received = 0;
};

// How many bytes of new recordings a day (UTC, by the time received) one player and one
// address may store.
struct Quota {
    // The address the game came from.
    std::string Peer;
    std::int64_t PlayerBytesADay = INT64_MAX;
    std::int64_t AddressBytesADay = INT64_MAX;
};

struct Submitted {
    enum class Kind {
        Stored,    // a new game, queued
        Duplicate, // these bytes were stored already: `Game` is that game
        TokenUsed, // the token was given another game already (`Game`): nothing stored
        Full,      // the player or the address has stored the day's most: nothing stored
    };
    Kind What = Kind::Stored;
    Id Game = 0;
};

// Which counted games a board lists. Only games that are counted, not hidden, not held for
// a person's review, of players not hidden; each player once, with the best game (the highest
// score, then the earliest received, then the lowest number).
struct BoardFilter {
    // Games received at or after `From` and before `To`.
    TimeMs From = 0;
    TimeMs To = INT64_MAX;
    // Games whose token was given (when the game began) at or after `IssuedFrom` and before
    // `IssuedTo`: the day's and the week's boards.
    TimeMs IssuedFrom = 0;
    TimeMs IssuedTo = INT64_MAX;
    // Games whose token was asked of this board ("today": the daily opening), or any.
    std::optional<std::string> TokenBoard;
    // Games whose token's starting level (which a counted game's header has) is this,
    // or any.
    std::optional<int> Level;
    // The games the computer played (the assisted board), or else people's.
    bool Assisted = false;
    // The key of the board the store keeps ranked that lists just these games
    // (schema::StandingKey: "all", "level-N", "week-D", "today-D"), when there is one: it
    // is read from there, at the cost of an index's range however many games there are.
    // Without it, the games are ranked at each read.
    std::optional<std::string> Standing;
};

struct BoardRow {
    // 1 for the best; ties in score rank by who was first.
    std::int64_t Rank = 0;
    Id PlayerNumber = 0;
    std::string Name;
    std::int32_t Score = 0;
    int Level = 0;
    Id Game = 0;
};

class Storage {
public:
    virtual ~Storage() = default;

    // Answers when the store can be read and written (for /healthz); throws otherwise.
    virtual void Ping() = 0;
    // Answers when a write would be taken now (for /readyz): the database is neither
    // read-only nor locked by another past a short wait. Throws StorageError saying why.
    virtual void CheckWritable() = 0;

    // --- players
    // A new player, or nothing when a player with this name key exists already.
    virtual std::optional<Id> AddPlayer(const std::string& name, const std::string& nameKey,
                                        const std::string& secretHash, TimeMs now) = 0;
    virtual std::optional<Player> PlayerByNumber(Id number) = 0;
    virtual std::optional<Player> PlayerByNameKey(const std::string& nameKey) = 0;
    // Hides a player (and so every game of theirs) from every board and listing, or shows
    // them again; false when there is no such player.
    virtual bool HidePlayer(Id number, bool hidden) = 0;

    // --- tokens
    // Stores a token (its Number, Game and Voided are ignored) and returns its number. The
    // player has one daily token ("today") a day at most: a second throws StorageError.
    virtual Id AddToken(const Token& token) = 0;
    virtual std::optional<Token> TokenByNumber(Id number) = 0;
    // How many tokens the player was given at or after `since` (the hourly allowance).
    virtual std::int64_t TokensSince(Id player, TimeMs since) = 0;
    // How many tokens of this board the player was given at or after `since`.
    virtual std::int64_t TokensOfBoardSince(Id player, const std::string& board, TimeMs since) = 0;
    // The secret the daily openings are drawn from (32 bytes), made with the board and
    // never shown.
    virtual std::string DailySecret() = 0;

    // --- games
    // Stores a game, queued, and ties its token to it, in one transaction: durably stored
    // when this returns Stored. The same bytes (by digest) already stored give Duplicate
    // with that game, whoever sent them; a token already tied to other bytes gives
    // TokenUsed and stores nothing. New bytes past the day's quota of the player or the
    // address give Full and store nothing (two sent at once may both fit a little past it).
    virtual Submitted Submit(const Submission& submission, const Quota& quota) = 0;
    Submitted Submit(const Submission& submission) { return Submit(submission, Quota{}); }
    virtual std::optional<StoredGame> GameByNumber(Id number) = 0;
    // The bytes of a game as they were received.
    virtual std::optional<std::string> RecordingOf(Id number) = 0;
    // Hides a game from every board, or shows it again; false when there is none.
    virtual bool HideGame(Id number, bool hidden) = 0;

    // --- the verification queue
    // Claims up to `count` queued games, the oldest first, that no one holds a lease on
    // (never claimed, or the lease ran out before `now`): `owner` holds each until `until`.
    // Two callers never claim the same game with leases that are both unexpired.
    virtual std::vector<Claimed> Claim(int count, const std::string& owner, TimeMs now,
                                       TimeMs until) = 0;
    // Stores the verdict of a game `owner` holds and ends the lease, and returns the
    // verdict stored. A counted outcome whose fingerprint another counted game already
    // has is stored as refused, with the reason CopyReason(that game). A counted game
    // marked for review, or one that would enter a board's best OpenOptions::HoldTop, is
    // held (StoredGame::Waiting) and listed only once approved. Nothing is stored
    // and nothing is returned when the game is not queued or its lease is another's (the
    // lease ran out and someone else claimed it).
    virtual std::optional<Outcome> Finish(Id game, const std::string& owner, TimeMs now,
                                          const Outcome& outcome) = 0;
    // The counted games held for a person's review, the oldest first.
    virtual std::vector<StoredGame> HeldGames(int limit) = 0;
    // Lists a held game on its boards; false when no game of that number is held.
    virtual bool Approve(Id game) = 0;
    // Refuses a held game with the reason given; false when no game of that number is held.
    virtual bool RefuseHeld(Id game, const std::string& reason) = 0;

    // Frees every lease that ran out before `now` (the game stays queued, for anyone to
    // claim) and returns how many.
    virtual std::int64_t Reclaim(TimeMs now) = 0;
    // How many games wait for a verdict, claimed or not.
    virtual std::int64_t QueuedCount() = 0;
    // When the oldest queued game that no one holds a lease on at `now` (never claimed, or
    // its lease ran out) was received; nothing when every queued game is held.
    virtual std::optional<TimeMs> OldestUnclaimed(TimeMs now) = 0;
    struct GameCounts {
        std::int64_t Counted = 0; // counted and listed (held ones are not here)
        std::int64_t Refused = 0;
        std::int64_t Queued = 0;
        std::int64_t Held = 0; // counted, waiting for a person's review
    };
    // Every stored game by its state: a look at every row, so for figures read seldom.
    virtual GameCounts CountGames() = 0;

    // --- moderation
    struct AuditEntry {
        TimeMs At = 0;
        std::string Who;    // the person (the OS user, or as they said)
        std::string Action; // "hide-game", "rename", …
        std::string Target; // the game's number, the player's name, the addresses
        std::string Why;
    };
    // Written before the action it tells of, so that no action goes untold.
    virtual void Audit(const AuditEntry& entry) = 0;
    // The latest entries, the newest first.
    virtual std::vector<AuditEntry> AuditTrail(int limit) = 0;

    struct GameSearch {
        std::optional<Id> Player;
        std::optional<std::string> Peer;
        // "queued", "counted", "refused", "held" or "hidden".
        std::optional<std::string> State;
        std::optional<std::int32_t> MinScore;
        bool Review = false; // only games marked for review
        int Limit = 100;
    };
    // The games that match, the newest first.
    virtual std::vector<StoredGame> FindGames(const GameSearch& search) = 0;
    // The players whose name key holds `part` (all, when empty), by number.
    virtual std::vector<Player> FindPlayers(const std::string& part, int limit) = 0;
    // Gives a player another name; false when there is no such player. A name key taken
    // already throws StorageError.
    virtual bool RenamePlayer(Id number, const std::string& name, const std::string& nameKey) = 0;
    // Gives a player another secret (its hash) and voids their unused tokens: the old
    // secret and those tokens take nothing more. False when there is no such player.
    virtual bool Revoke(Id number, const std::string& secretHash, TimeMs now) = 0;
    // Deletes a game, its bytes and its places on the boards; its token takes no other.
    virtual bool DeleteGame(Id number, TimeMs now) = 0;
    // Bans an address or a range ("192.0.2.0/24", "2001:db8::/32"), or lifts the ban;
    // false when there was nothing to change.
    virtual bool Ban(const std::string& addresses, bool banned, TimeMs now) = 0;
    virtual std::vector<std::string> Bans() = 0;

    // --- what is kept
    struct Retained {
        std::int64_t Recordings = 0; // refused games whose bytes were dropped
        std::int64_t Bytes = 0;      // the bytes they took
        std::int64_t Tokens = 0;     // unused tokens removed
    };
    // Drops the bytes of the games refused before `refusedBefore` (their rows and verdicts
    // stay), removes the tokens given before `tokensBefore` that took no game, and the byte
    // counts of days before `countsBefore`. In transactions of a bounded size, so that
    // the board goes on taking games meanwhile.
    virtual Retained Retain(TimeMs refusedBefore, TimeMs tokensBefore, TimeMs countsBefore) = 0;

    // --- boards
    // The best `limit` rows, from rank 1.
    virtual std::vector<BoardRow> Best(const BoardFilter& filter, int limit) = 0;
    // The player's row and up to `around` rows either side of it; empty when the player
    // has no counted game on this board.
    virtual std::vector<BoardRow> Around(const BoardFilter& filter, Id player, int around) = 0;
    // A number that changes whenever any board may have changed (a game counted, hidden or
    // shown, a player hidden or shown): the boards' validator. Read it before the rows.
    virtual std::int64_t BoardMark() = 0;
};

// The reason a copy of another counted game is refused with.
inline std::string CopyReason(Id original) {
    return "a copy of game " + std::to_string(original);
}

// How a store is opened.
struct OpenOptions {
    // Make a new board when there is none (a missing SQLite file, an empty PostgreSQL
    // database); without it, a database that holds no board is refused, so that a mistyped
    // --db never starts an empty board beside the real one.
    bool Create = false;
    // Bring a board of an older schema version up to this program's, in one transaction;
    // without it, such a board is refused with a message to run `zirks-board migrate`.
    bool Migrate = true;
    // Told, in a line, what opening changed (a board made, a schema migrated).
    std::function<void(const std::string&)> Told;
    // A counted game of a person's that would enter the best this many of any board it is
    // on is held for a person's review before it is listed (0: none is).
    int HoldTop = 0;

    // Making a board when there is none, and telling nothing.
    static OpenOptions Creating() {
        OpenOptions options;
        options.Create = true;
        return options;
    }
};

// Opens the store a --db value names: "postgresql://…" or "postgres://…" for PostgreSQL,
// anything else a path to an SQLite file. A board of a newer schema version than this
// program's is refused, as is one whose tables do not match its version's. Throws
// StorageError naming the database and what is wrong.
std::unique_ptr<Storage> OpenStorage(const std::string& where, const OpenOptions& options);

} // namespace zirks::board
