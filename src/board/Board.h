#pragma once
// The board's routes, apart from the network: each takes what a request carries and gives
// the response, so the server, the tests and the fuzzer run the same code. Every error is
// JSON {"error": …} with 400, 401, 403, 404, 409, 413, 429 or 503.

#include "board/RateLimit.h"
#include "board/Storage.h"
#include "board/Verify.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zirks::board {

struct Request {
    std::string Authorization;
    std::string ZirksToken;
    std::string ContentType;
    std::string Body;
    // The validator of a board the client holds already (If-None-Match).
    std::string IfNoneMatch;
    // Where it came from (the peer's address), for the limits per address.
    std::string Peer;
    std::map<std::string, std::string> Query;
};

struct Response {
    int Status = 200;
    std::string Type = "application/json";
    std::string Body;
    // Seconds, for a 429.
    std::int64_t RetryAfter = 0;
    // For a download: the file name offered.
    std::string FileName;
    // For a board: its validator (ETag) and how long a cache may keep it (Cache-Control);
    // empty, the answer is not to be kept ("no-store").
    std::string ETag;
    std::string CacheControl;
};

Response ErrorResponse(int status, const std::string& message);

struct BoardSettings {
    // The largest recording taken: a person's game takes 2 to 5 KB a minute, so this holds
    // an hour and a half of play at the fastest, past any whole game a person plays.
    std::size_t MaxBody = 512 << 10;
    // The bytes of new recordings one player, and one address, may store a day (UTC).
    std::int64_t PlayerBytesADay = 16 << 20;
    std::int64_t AddressBytesADay = 64 << 20;
    // How long a refused game's bytes are kept (for its player to look at); its verdict
    // stays for ever.
    TimeMs KeepRefusedMs = 7 * 86400000LL;
    // Requests a minute (and at once) from one address, and from one player. An address
    // is an IPv4 address or an IPv6 /64 (AddressKey).
    double AddressPerMinute = 600;
    double AddressBurst = 120;
    double PlayerPerMinute = 120;
    double PlayerBurst = 30;
    // New players an hour from one address (a school class behind one address joins at
    // once), tokens an hour for one player.
    double PlayersPerHour = 60;
    std::int64_t TokensPerHour = 60;
    // How long a token takes a game: past the longest game a person plays at a sitting.
    TimeMs TokenLifeMs = 6 * 3600 * 1000;
    // How many unused tokens of one board a player holds: taking one more gives up the
    // oldest.
    int LiveTokens = 1;
    VerifyLimits Limits;
    // How long a queued game may wait with no verifier claiming it before the board says
    // it is not ready (/readyz): no verifier runs, or none keeps up.
    TimeMs ReadyQueueMs = 300000;
    // The board's clock.
    std::function<TimeMs()> Now;
};

class Board {
public:
    Board(Storage& store, BoardSettings settings);

    // Nothing, or the 429 for an address over its rate.
    std::optional<Response> Admit(const std::string& peer);

    Response AddPlayer(const Request& request);
    Response AddToken(const Request& request, const std::string& board);
    Response Submit(const Request& request);
    Response GameInfo(const std::string& game);
    Response Recording(const std::string& game);
    Response Rows(const Request& request, const std::string& board);
    // Liveness: the process answers and reaches its store.
    Response Health();
    // Readiness: the store takes writes, and no game waits unclaimed past ReadyQueueMs;
    // else 503 saying why.
    Response Ready();
    // How many answers were 503 because the store failed (or another route failure).
    std::int64_t StoreFailures() const { return storeFailures_.load(); }
    // Drops what is kept no longer (see Storage::Retain) and says what, in a line.
    std::string Retain();

    // Told when a game is queued, to wake the verifiers.
    std::function<void()> OnQueued;
    const BoardSettings& Settings() const { return settings_; }

private:
    // The 403 for a banned address, or nothing. The bans are read again every few
    // seconds, so that a ban made with `admin ban` takes hold in every server soon.
    std::optional<Response> Banned(const std::string& peer);
    // Runs a route, turning the store's failures into 503.
    Response Guarded(const std::function<Response()>& route);
    std::optional<Player> Authorized(const Request& request);

    Storage& store_;
    BoardSettings settings_;
    RateLimit perAddress_;
    RateLimit perPlayer_;
    RateLimit newPlayers_;
    std::mutex bansMutex_;
    std::vector<std::string> bans_;
    std::optional<TimeMs> bansRead_;
    std::atomic<std::int64_t> storeFailures_ = 0;
};

// Whether `peer` ("192.0.2.7", "2001:db8::1") is `addresses`: one address, or a range of
// them ("192.0.2.0/24"). Nothing is for a range that is not one.
bool WithinAddresses(const std::string& peer, const std::string& addresses);

// The board of the games the computer played, which no other board lists.
inline constexpr const char* AssistedBoard = "assisted";

// "all", "today", "week", "level-N", "assisted" as the games they list at `now`; nothing
// for another name.
std::optional<BoardFilter> FilterOf(const std::string& board, TimeMs now);

// The opening every player of the daily board gets on the day of `now`: a time of day in
// milliseconds, in whole hundredths, drawn from the board's secret, so that no one knows a
// day's opening before the day.
std::int64_t DailyClockMs(const std::string& secret, TimeMs now);

} // namespace zirks::board
