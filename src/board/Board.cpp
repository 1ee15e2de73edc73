/*
 * Turns requests into responses for new players, game tokens, submitted recordings and the ranked
 * lists, with the lasting data kept in the store. The secret from AddPlayer authorises AddToken,
 * and the token from there authorises Submit, which queues a game whose outcome GameInfo,
 * Recording and Rows later read back. FilterOf turns a board's name into the filter that both
 * AddToken and Rows work from. The routes do their store work inside Guarded, which makes a thrown
 * failure a counted 503. The last ban list read and the failure count are shared between threads,
 * the one under a mutex and the other as an atomic.
 */
#include "board/Board.h"

#include "base/Bounded.h"
#include "board/Digest.h"
#include "board/Names.h"
#include "board/Schema.h"
#include "platform/BoardLists.h"
#include "platform/Levels.h"
#include "platform/TimeOfDay.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>

#include <arpa/inet.h>
#include <sys/socket.h>

namespace zirks::board {

namespace {

using nlohmann::json;

// Days are counted by dividing a time by this, so a day here begins at 00:00 UTC whatever the
// server's time zone.
constexpr TimeMs DayMs = platform::MsPerDay;
// Fixes the length of a credential's text as well: 32 bytes are the 64 hex digits ParseCredential
// insists on, so with another value the credentials already handed out would no longer parse.
constexpr std::size_t SecretBytes = 32;
// Both the highest limit a client may ask of Rows and the one used when it asks for none. The
// error text in Rows spells the number out, so the two change together.
constexpr int MostRows = 100;
constexpr int RowsAround = 5;
// How long a board may be kept by a cache before it asks again (with its validator).
constexpr int BoardMaxAgeSeconds = 5;
using platform::LastLevel;

// Type keeps its default of application/json, so a route that answers with anything else builds
// its Response itself, as Recording does.
Response Json(int status, const json& body) {
    Response response;
    response.Status = status;
    response.Body = body.dump();
    return response;
}

std::optional<std::int64_t> Number(std::string_view text, std::int64_t low, std::int64_t high) {
    return base::ParseBounded(text, low, high);
}

// "<number>.<64 hex digits>": the row's number and its secret.
struct Credential {
    Id Number = 0;
    std::string Secret;
};

std::optional<Credential> ParseCredential(std::string_view text) {
    const auto dot = text.find('.');
    // The length is checked before any digit is read, so the loop below can take two characters at
    // a time without running past the end. For "7." and 64 digits, dot is 1 and 66 - 1 - 1 = 64.
    if (dot == std::string_view::npos || text.size() - dot - 1 != SecretBytes * 2)
        return std::nullopt;
    const auto number = Number(text.substr(0, dot), 1, INT64_MAX);
    if (!number)
        return std::nullopt;
    Credential credential{*number, {}};
    for (std::size_t i = dot + 1; i < text.size(); i += 2) {
        unsigned value = 0;
        // For an unsigned value from_chars takes no sign, space or "0x", and it stops at the first
        // character that is no hex digit. Comparing end with the pair's end therefore refuses
        // "1g", which would otherwise be read as 1.
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (error != std::errc() || end != text.data() + i + 2)
            return std::nullopt;
        credential.Secret.push_back(static_cast<char>(value));
    }
    return credential;
}

// The inverse of ParseCredential; the two must keep the same form, or the board could not read
// what it hands out.
std::string CredentialText(Id number, const std::string& secret) {
    return std::to_string(number) + "." + Hex(secret);
}

Response TooMany(std::int64_t seconds, const std::string& what) {
    Response response = ErrorResponse(429, what);
    response.RetryAfter = seconds;
    return response;
}

json RowsJson(const std::vector<BoardRow>& rows) {
    // Starts as an explicit array so that a board without rows is sent as [] and not as null.
    json list = json::array();
    for (const BoardRow& row : rows)
        list.push_back({{"rank", row.Rank},
                        {"name", row.Name},
                        {"player", row.PlayerNumber},
                        {"score", row.Score},
                        {"level", row.Level},
                        {"game", row.Game}});
    return list;
}

// Monday 00:00 UTC of the week of `now` (1970-01-01 was a Thursday).
TimeMs WeekStart(TimeMs now) {
    // Day 0 was a Thursday, three days after a Monday, so (day + 3) % 7 is the number of days
    // since Monday. Day 4, the first Monday, gives 7 % 7 = 0 and stays 4; day 10, the Sunday after
    // it, gives 13 % 7 = 6 and goes back to 4.
    const TimeMs day = now / DayMs;
    return (day - (day + 3) % 7) * DayMs;
}

} // namespace

// Parses both sides to bytes in network order and compares their leading bits. An address and a
// range of different families never match, and text that does not parse on either side gives
// false.
bool WithinAddresses(const std::string& peer, const std::string& addresses) {
    const auto slash = addresses.find('/');
    // Without a slash, find gives npos and substr takes the whole text, so a single address goes
    // the same way as a range.
    const std::string base = addresses.substr(0, slash);
    unsigned char want[16] = {}, have[16] = {};
    int bits = 0;
    if (inet_pton(AF_INET, base.c_str(), want) == 1)
        bits = 32;
    else if (inet_pton(AF_INET6, base.c_str(), want) == 1)
        bits = 128;
    else
        return false;
    std::string address = peer;
    // An IPv4 client of an IPv6 socket shows as ::ffff:a.b.c.d.
    if (bits == 32 && address.starts_with("::ffff:"))
        address = address.substr(7);
    if (inet_pton(bits == 32 ? AF_INET : AF_INET6, address.c_str(), have) != 1)
        return false;
    // A single address compares all its bits, 32 or 128. A written prefix must lie within 0 to
    // that number, which also keeps bit / 8 inside the 16-byte arrays; a prefix of 0 matches every
    // address of the family.
    int prefix = bits;
    if (slash != std::string::npos) {
        const auto asked = Number(std::string_view(addresses).substr(slash + 1), 0, bits);
        if (!asked)
            return false;
        prefix = static_cast<int>(*asked);
    }
    for (int bit = 0; bit < prefix; ++bit) {
        // Bits are taken from the highest of each byte down. Bit 17 is in byte 2 under the mask
        // 0x80 >> 1 = 0x40, so a /20 compares two whole bytes and the upper half of the third.
        const int mask = 0x80 >> (bit % 8);
        if ((want[bit / 8] & mask) != (have[bit / 8] & mask))
            return false;
    }
    return true;
}

Response ErrorResponse(int status, const std::string& message) {
    return Json(status, {{"error", message}});
}

// Every path that returns a filter sets Standing, and Rows relies on that when it dereferences it
// for the validator. A new kind of board must keep to this.
std::optional<BoardFilter> FilterOf(const std::string& board, TimeMs now) {
    // Tested before ParseBoardList, so this name is settled here whatever the parser makes of it.
    if (board == AssistedBoard) {
        BoardFilter filter;
        filter.Assisted = true;
        filter.Standing = AssistedBoard;
        return filter;
    }
    const auto list = platform::ParseBoardList(board);
    if (!list)
        return std::nullopt;
    BoardFilter filter;
    switch (list->What) {
    case platform::BoardList::Kind::All:
        break;
    // A game is on the day's and the week's boards of the day its token was given, when
    // it began, however late it was sent.
    case platform::BoardList::Kind::Today:
        // The integer division drops the time of day: whatever the hour of now, this is that day's
        // 00:00 UTC.
        filter.IssuedFrom = now / DayMs * DayMs;
        filter.IssuedTo = filter.IssuedFrom + DayMs;
        // The same word that AddToken stores as the board of a daily token.
        filter.TokenBoard = "today";
        break;
    case platform::BoardList::Kind::Week:
        filter.IssuedFrom = WeekStart(now);
        filter.IssuedTo = filter.IssuedFrom + 7 * DayMs;
        break;
    case platform::BoardList::Kind::Level:
        filter.Level = list->Level;
        break;
    }
    // The key is made from the name and the day number the period starts on. For "today" that
    // number changes at each UTC midnight, for "week" only on Mondays.
    filter.Standing = schema::StandingKey(board, filter.IssuedFrom / DayMs);
    return filter;
}

// Hashes the secret with the day number, so the result is the same all day and nothing needs to be
// stored for it. Changing the hashed text would change the opening in the middle of a day, after
// some players have had theirs.
std::int64_t DailyClockMs(const std::string& secret, TimeMs now) {
    const std::string digest =
        Sha256Of(secret + " zirks daily opening " + std::to_string(now / DayMs));
    std::uint32_t value = 0;
    // The first four bytes are read in the machine's own byte order, so servers that share a board
    // must agree on it to give the same opening.
    std::memcpy(&value, digest.data(), sizeof value);
    // The remainder is a count of hundredths of a second, and times 10 makes it milliseconds. A
    // value of 10,000,000 leaves 1,360,000 of the day's 8,640,000 hundredths, which is 13,600,000
    // ms or 03:46:40.
    return static_cast<std::int64_t>(value % platform::HundredthsPerDay) * 10;
}

// The limits read settings_ and not the parameter, which has been moved from by then; this works
// because settings_ is declared before them in the class. Only a reference to the store is kept,
// so it must outlive the board. New players are set by the hour: 60 becomes 1 a minute with up to
// 60 at once.
Board::Board(Storage& store, BoardSettings settings)
    : store_(store), settings_(std::move(settings)),
      perAddress_(settings_.AddressPerMinute, settings_.AddressBurst),
      perPlayer_(settings_.PlayerPerMinute, settings_.PlayerBurst),
      newPlayers_(settings_.PlayersPerHour / 60, settings_.PlayersPerHour) {}

std::optional<Response> Board::Admit(const std::string& peer) {
    // Take gives the seconds to wait, and 0 means the request may go on; the wait is passed to the
    // client as RetryAfter.
    if (const auto wait = perAddress_.Take(peer, settings_.Now()))
        return TooMany(wait, "too many requests from this address");
    return std::nullopt;
}

std::optional<Response> Board::Banned(const std::string& peer) {
    constexpr TimeMs ReadEveryMs = 10000;
    const TimeMs now = settings_.Now();
    // Held through the read as well, so when the list is due one thread fetches it while the
    // others wait and then use the result.
    std::lock_guard lock(bansMutex_);
    // The last test covers a clock that was set back: without it the old list would stay until the
    // clock had caught up again. Should the read throw, bansRead_ keeps its old value and the next
    // call tries again.
    if (!bansRead_ || now - *bansRead_ >= ReadEveryMs || now < *bansRead_) {
        bans_ = store_.Bans();
        bansRead_ = now;
    }
    for (const std::string& addresses : bans_)
        if (WithinAddresses(peer, addresses))
            return ErrorResponse(403, "this address may not play on this board");
    return std::nullopt;
}

// Refusals that a route returns pass through uncounted; only exceptions raise storeFailures_. The
// client gets a fixed sentence and never the exception's own text.
Response Board::Guarded(const std::function<Response()>& route) {
    try {
        return route();
    } catch (const StorageUnavailable&) {
        ++storeFailures_;
        return ErrorResponse(503, "the board cannot take this now; try again later");
    } catch (const StorageError&) {
        ++storeFailures_;
        return ErrorResponse(503, "the board's store failed; try again later");
    } catch (const std::exception&) {
        ++storeFailures_;
        return ErrorResponse(503, "the board failed to answer; try again later");
    }
}

// Gives nothing alike for a missing header, a malformed credential, an unknown number and a wrong
// secret, so the caller's 401 does not tell which it was. The store holds the hash of a secret, so
// the one sent is hashed before it is compared.
std::optional<Player> Board::Authorized(const Request& request) {
    constexpr std::string_view Bearer = "Bearer ";
    if (!request.Authorization.starts_with(Bearer))
        return std::nullopt;
    const auto credential =
        ParseCredential(std::string_view(request.Authorization).substr(Bearer.size()));
    if (!credential)
        return std::nullopt;
    auto player = store_.PlayerByNumber(credential->Number);
    if (!player || !SameSecret(Sha256Of(credential->Secret), player->SecretHash))
        return std::nullopt;
    return player;
}

Response Board::AddPlayer(const Request& request) {
    return Guarded([&] {
        const TimeMs now = settings_.Now();
        // With exceptions turned off, malformed JSON comes back as a discarded value and gets a
        // 400. A throw would end in Guarded as a 503 and be counted as a store failure.
        json body = json::parse(request.Body, nullptr, false);
        if (body.is_discarded() || !body.is_object() || !body.contains("name") ||
            !body["name"].is_string())
            return ErrorResponse(400, "send {\"name\": NAME}");
        const NameCheck name = CheckName(body["name"].get<std::string>());
        if (!name.Good)
            return ErrorResponse(400, name.Problem);
        if (auto banned = Banned(request.Peer))
            return *banned;
        // Comes after the name check, so a badly formed name uses up none of the address's
        // allowance, while a name that turns out to be taken does.
        if (const auto wait = newPlayers_.Take(request.Peer, now))
            return TooMany(wait, "too many new players from this address");
        // Only the hash goes to the store. The answer below is the one place the secret itself
        // appears, so it cannot be shown to the player again.
        const std::string secret = RandomBytes(SecretBytes);
        const auto number =
            store_.AddPlayer(name.Good->Name, name.Good->Key, Sha256Of(secret), now);
        if (!number)
            return ErrorResponse(409, "that name is taken");
        return Json(201, {{"player", *number},
                          {"name", name.Good->Name},
                          {"secret", CredentialText(*number, secret)}});
    });
}

Response Board::AddToken(const Request& request, const std::string& board) {
    return Guarded([&] {
        const TimeMs now = settings_.Now();
        const auto filter = FilterOf(board, now);
        if (!filter)
            return ErrorResponse(404, "no such board (" + platform::BoardListChoices() + ")");
        if (filter->Assisted)
            return ErrorResponse(404, "the assisted board lists the computer's games played with "
                                      "a token of any other board: ask for one of those");
        const auto player = Authorized(request);
        if (!player)
            return ErrorResponse(401, "send Authorization: Bearer SECRET, the player's secret");
        if (auto banned = Banned(request.Peer))
            return *banned;
        if (player->Hidden)
            return ErrorResponse(403, "this player may not play on this board");
        // Submit takes from the same limit under the same key, so a player's token requests and
        // submissions count together.
        if (const auto wait = perPlayer_.Take("p" + std::to_string(player->Number), now))
            return TooMany(wait, "too many requests from this player");
        // The level of a level board, else 1; this is what the game starts at if the body asks for
        // nothing.
        int level = filter->Level.value_or(1);
        if (!request.Body.empty()) {
            json body = json::parse(request.Body, nullptr, false);
            if (body.is_discarded() || !body.is_object())
                return ErrorResponse(400, "send nothing or {\"level\": N}");
            if (body.contains("level")) {
                const json& asked = body["level"];
                // The type is tested first because get would throw on a string or an object. A
                // number written as 5.0 is no integer here and is refused too.
                if (!asked.is_number_integer() || asked.get<std::int64_t>() < 1 ||
                    asked.get<std::int64_t>() > LastLevel)
                    return ErrorResponse(400, "the level is " +
                                                  std::to_string(platform::FirstLevel) + " to " +
                                                  std::to_string(LastLevel));
                // Here the level is fixed, and a request may only repeat it: on "level-3" the body
                // {"level": 3} passes and 4 is refused, and "today" takes only 1. On "all" and
                // "week" the player chooses.
                if (filter->Level || board == "today") {
                    if (asked.get<int>() != level)
                        return ErrorResponse(400, "this board's games start at level " +
                                                      std::to_string(level));
                }
                level = asked.get<int>();
            }
        }
        // The hour slides with now and is not the hour on the clock. With the default of 60, a
        // player with 60 tokens in the last 60 minutes is refused the next.
        if (store_.TokensSince(player->Number, now - 3600000) >= settings_.TokensPerHour)
            return TooMany(60, "too many tokens this hour");
        // Counted from 00:00 UTC, the same boundary DailyClockMs divides by, so a player may take
        // a new token just when the opening changes.
        if (board == "today" &&
            store_.TokensOfBoardSince(player->Number, board, now / DayMs * DayMs) > 0)
            return ErrorResponse(409, "this player has had today's daily token already: the "
                                      "daily board takes one game a day (the next from 00:00 "
                                      "UTC)");
        Token token;
        // A token not used by the time a newer one of its board is taken is given up: each
        // opening is played or lost, never kept back while the next is looked at.
        token.VoidsFrom = now - settings_.TokenLifeMs;
        // The token being made is itself one of the LiveTokens, hence one less: the default of 1
        // leaves room for no older one.
        token.KeepsLive = settings_.LiveTokens - 1;
        token.PlayerNumber = player->Number;
        const std::string secret = RandomBytes(SecretBytes);
        token.SecretHash = Sha256Of(secret);
        token.Board = board;
        if (board == "today") {
            token.ClockMs = DailyClockMs(store_.DailySecret(), now);
        } else {
            std::uint32_t random = 0;
            const std::string bytes = RandomBytes(sizeof random);
            std::memcpy(&random, bytes.data(), sizeof random);
            token.ClockMs = static_cast<std::int64_t>(random % platform::HundredthsPerDay) * 10;
        }
        token.Level = level;
        token.Issued = now;
        // The store assigns the number, so the credential's text can be put together only after
        // this call.
        const Id number = store_.AddToken(token);
        return Json(201, {{"token", CredentialText(number, secret)},
                          {"clock", ClockText(token.ClockMs)},
                          {"level", level}});
    });
}

// The token alone says who is playing; no Authorization header is read. The cheap checks of the
// token, its owner and the body come before store_.Submit, which decides among the outcomes that
// depend on what is already stored.
Response Board::Submit(const Request& request) {
    return Guarded([&] {
        const TimeMs now = settings_.Now();
        const auto credential = ParseCredential(request.ZirksToken);
        if (!credential)
            return ErrorResponse(401, "send X-Zirks-Token: TOKEN, a token from this board");
        const auto token = store_.TokenByNumber(credential->Number);
        if (!token || !SameSecret(Sha256Of(credential->Secret), token->SecretHash))
            return ErrorResponse(401, "the token is not one of this board's");
        if (const auto wait = perPlayer_.Take("p" + std::to_string(token->PlayerNumber), now))
            return TooMany(wait, "too many requests from this player");
        if (auto banned = Banned(request.Peer))
            return *banned;
        const auto owner = store_.PlayerByNumber(token->PlayerNumber);
        if (!owner || owner->Hidden)
            return ErrorResponse(403, "this player may not play on this board");
        // A token that already has a game skips both refusals, however old it is. A client that
        // lost the first answer can so send again and still reach store_.Submit, which may answer
        // Duplicate with the game's number.
        if (!token->Game) {
            if (token->Voided)
                return ErrorResponse(409, "this token was given up when a newer one of its board "
                                          "was taken; a game is sent with the last token taken");
            if (now - token->Issued > settings_.TokenLifeMs)
                return ErrorResponse(
                    409, "this token ran out " + std::to_string(settings_.TokenLifeMs / 60000) +
                             " minutes after it was given; ask for a new one before each game");
        }
        if (request.Body.size() > settings_.MaxBody)
            return ErrorResponse(413, "a recording is at most " +
                                          std::to_string(settings_.MaxBody) + " bytes");
        if (request.Body.empty())
            return ErrorResponse(400, "send the recording as the body");
        if (request.ContentType != "application/octet-stream")
            return ErrorResponse(400, "send the recording as application/octet-stream");
        const Submitted submitted =
            store_.Submit({token->Number, request.Body, Sha256Of(request.Body), now},
                          {request.Peer, settings_.PlayerBytesADay, settings_.AddressBytesADay});
        switch (submitted.What) {
        case Submitted::Kind::TokenUsed:
            return ErrorResponse(409, "this token was used for game " +
                                          std::to_string(submitted.Game) +
                                          "; ask for a new one before each game");
        case Submitted::Kind::Duplicate:
            return Json(200, {{"game", submitted.Game}});
        case Submitted::Kind::Full:
            // Seconds to the next UTC midnight, rounded down and then one added so the wait does
            // not end before it. At 23:59:58.500 there are 1500 ms left, which gives 1 + 1 = 2.
            return TooMany((DayMs - now % DayMs) / 1000 + 1,
                           "this player or this address has sent the most bytes of games a day "
                           "(" +
                               std::to_string(settings_.PlayerBytesADay) + " a player, " +
                               std::to_string(settings_.AddressBytesADay) +
                               " an address); more from 00:00 UTC");
        case Submitted::Kind::Stored:
            break;
        }
        // Reached only for a newly stored game and only after the store has it, so a verifier
        // woken by this can find it. The callback may be unset.
        if (OnQueued)
            OnQueued();
        return Json(202, {{"game", submitted.Game}});
    });
}

// A number that does not parse, an unknown game, a hidden game and a hidden player's game all get
// the same 404, so the answer does not give away that something is hidden.
Response Board::GameInfo(const std::string& number) {
    return Guarded([&] {
        const auto id = Number(number, 1, INT64_MAX);
        const auto game = id ? store_.GameByNumber(*id) : std::nullopt;
        if (!game || game->Hidden || game->PlayerHidden)
            return ErrorResponse(404, "no such game");
        const Outcome& result = game->Result;
        const bool judged = result.What != Verdict::Queued;
        // Reason, score and level are always present, as null until the verdict fills them in. The
        // fields about length, review, assistance and holding are there only for a counted game,
        // and "verified" only once there is a verdict.
        json info = {{"game", game->Number},
                     {"name", game->PlayerName},
                     {"player", game->PlayerNumber},
                     {"verdict", VerdictName(result.What)},
                     {"reason", nullptr},
                     {"score", nullptr},
                     {"level", nullptr}};
        if (result.What == Verdict::Refused)
            info["reason"] = result.Reason;
        if (result.What == Verdict::Counted) {
            info["score"] = result.Score;
            info["level"] = result.Level;
            info["seconds"] = static_cast<double>(result.LengthMs) / 1000;
            info["review"] = result.Review;
            info["assisted"] = result.Assisted;
            // Counted, but on no board until a person has looked at it.
            info["held"] = nullptr;
            if (game->Waiting == HeldFor::Review)
                info["held"] = "review";
            else if (game->Waiting == HeldFor::Top)
                info["held"] = "top";
        }
        // Verified is dereferenced unchecked: whatever stores a verdict other than Queued must
        // store its time as well.
        if (judged)
            info["verified"] = *game->Verified;
        info["received"] = game->Received;
        return Json(200, info);
    });
}

Response Board::Recording(const std::string& number) {
    return Guarded([&] {
        const auto id = Number(number, 1, INT64_MAX);
        const auto game = id ? store_.GameByNumber(*id) : std::nullopt;
        if (!game || game->Hidden || game->PlayerHidden || game->Result.What != Verdict::Counted)
            return ErrorResponse(404, "no counted game by that number");
        // The game's record and its bytes are read in two steps, and the bytes may be absent; that
        // gets the same 404 as an unknown game.
        auto bytes = store_.RecordingOf(*id);
        if (!bytes)
            return ErrorResponse(404, "no counted game by that number");
        Response response;
        response.Type = "application/octet-stream";
        response.Body = std::move(*bytes);
        response.FileName = "zirks-game-" + std::to_string(*id) + ".zrec";
        return response;
    });
}

Response Board::Rows(const Request& request, const std::string& board) {
    return Guarded([&] {
        const auto filter = FilterOf(board, settings_.Now());
        if (!filter)
            return ErrorResponse(404, "no such board (" + platform::BoardListChoices() + " or " +
                                          AssistedBoard + ")");
        int limit = MostRows;
        if (const auto asked = request.Query.find("limit"); asked != request.Query.end()) {
            const auto value = Number(asked->second, 1, MostRows);
            if (!value)
                return ErrorResponse(400, "the limit is 1 to 100");
            limit = static_cast<int>(*value);
        }
        std::optional<std::int64_t> player;
        if (const auto around = request.Query.find("around"); around != request.Query.end()) {
            player = Number(around->second, 1, INT64_MAX);
            if (!player)
                return ErrorResponse(400, "around is a player's number");
        }
        // The mark first: rows read after it are at least as new as it says.
        const std::string tag = "\"" + std::to_string(store_.BoardMark()) + "-" +
                                *filter->Standing + "-" + std::to_string(limit) + "-" +
                                (player ? std::to_string(*player) : "") + "\"";
        Response response;
        // A match skips reading the rows altogether; the 304 still carries the tag and the cache
        // time set below.
        if (request.IfNoneMatch == tag) {
            response.Status = 304;
        } else {
            json body = {{"board", board}, {"rows", RowsJson(store_.Best(*filter, limit))}};
            if (player)
                body["around"] = RowsJson(store_.Around(*filter, *player, RowsAround));
            response = Json(200, body);
        }
        response.ETag = tag;
        response.CacheControl = "public, max-age=" + std::to_string(BoardMaxAgeSeconds);
        return response;
    });
}

// Runs outside Guarded, so a failing store throws to the caller and is not counted here.
std::string Board::Retain() {
    const TimeMs now = settings_.Now();
    // Unused tokens go once they have run out and their day is over (a daily token counts
    // for its day); the day's byte counts once the day is over.
    const TimeMs today = now / DayMs * DayMs;
    // The earlier of the two bounds wins for tokens. With a life of 6 hours, at 03:00 the bound is
    // 21:00 the day before; at 10:00 it is 00:00 and not 04:00, so that no token of the current
    // day goes.
    const Storage::Retained gone = store_.Retain(
        now - settings_.KeepRefusedMs, std::min(now - settings_.TokenLifeMs, today), today);
    return "dropped the bytes of " + std::to_string(gone.Recordings) + " refused games (" +
           std::to_string(gone.Bytes) + " bytes) judged over " +
           std::to_string(settings_.KeepRefusedMs / 3600000) + " hours ago, removed " +
           std::to_string(gone.Tokens) + " unused tokens that ran out";
}

Response Board::Health() {
    return Guarded([&] {
        // A store that cannot be reached throws here, and Guarded makes the 503.
        store_.Ping();
        return Json(200, {{"ok", true}, {"queued", store_.QueuedCount()}});
    });
}

Response Board::Ready() {
    const auto notReady = [](const std::string& why) {
        return Json(503, {{"ok", false}, {"why", why}});
    };
    // Has its own catch, so that the answer can say why and the failure is not added to
    // storeFailures_. The reads further down go through Guarded as usual.
    try {
        store_.CheckWritable();
    } catch (const std::exception& error) {
        return notReady(std::string("the database cannot be written: ") + error.what());
    }
    return Guarded([&] {
        const TimeMs now = settings_.Now();
        const std::optional<TimeMs> oldest = store_.OldestUnclaimed(now);
        // Never below 0, even if the oldest game bears a time ahead of this clock, and 0 when no
        // game waits. The test below compares milliseconds, so dropping the part of a second here
        // affects only the text.
        const std::int64_t waited = oldest ? std::max<TimeMs>(0, now - *oldest) / 1000 : 0;
        if (oldest && now - *oldest > settings_.ReadyQueueMs)
            return notReady("a queued game has waited " + std::to_string(waited) +
                            " s with no verifier claiming it (the bound is " +
                            std::to_string(settings_.ReadyQueueMs / 1000) +
                            " s): are verifiers running?");
        return Json(
            200,
            {{"ok", true}, {"queued", store_.QueuedCount()}, {"oldest_unclaimed_seconds", waited}});
    });
}

} // namespace zirks::board
