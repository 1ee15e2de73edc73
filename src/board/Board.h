#pragma once
// The board's routes, apart from the network: each takes what a request carries and gives
// the response, so the server, the tests and the fuzzer run the same code. Every error is
// JSON {"error": …} with 400, 401, 404, 409, 413, 429 or 503.

#include "board/RateLimit.h"
#include "board/Storage.h"
#include "board/Verify.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace zirks::board {

struct Request {
    std::string Authorization;
    std::string ZirksToken;
    std::string ContentType;
    std::string Body;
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
};

Response ErrorResponse(int status, const std::string& message);

struct BoardSettings {
    // The largest recording taken: a long game of a person's is about 5 KB a minute.
    std::size_t MaxBody = 1 << 20;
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
    VerifyLimits Limits;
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
    Response Health();

    // Told when a game is queued, to wake the verifiers.
    std::function<void()> OnQueued;
    const BoardSettings& Settings() const { return settings_; }

private:
    // Runs a route, turning the store's failures into 503.
    Response Guarded(const std::function<Response()>& route);
    std::optional<Player> Authorized(const Request& request);

    Storage& store_;
    BoardSettings settings_;
    RateLimit perAddress_;
    RateLimit perPlayer_;
    RateLimit newPlayers_;
};

// "all", "today", "week", "level-N" as the games they list at `now`; nothing for another
// name.
std::optional<BoardFilter> FilterOf(const std::string& board, TimeMs now);

// The opening every player of the daily board gets on the day of `now`: a time of day in
// milliseconds, in whole hundredths.
std::int64_t DailyClockMs(TimeMs now);

} // namespace zirks::board
