#pragma once
// A player's side of a board's /v1/ API, on cpp-httplib's client: joining, taking a token
// before a game, sending the game, reading its verdict and the board's rows. Every call
// is bounded in time and says how it went; none throws for what the network or the board
// does. http:// and https:// (the certificate checked against the system's authorities).

#include "platform/Verdicts.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
class Client;
}

namespace zirks::board {

// A board address that is not http(s)://HOST[:PORT][/PATH].
struct BadBoardAddress : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Why `url` is no address of a board (http(s)://HOST[:PORT][/PATH]), or "" when it is one.
std::string WhyNotBoardAddress(const std::string& url);

// How a call went.
struct BoardAnswer {
    enum class Kind {
        Done,
        // No answer: the board is down, the network is away, or it took too long.
        Unreachable,
        // The board cannot take it now (429, 5xx): the same request may go again later.
        Busy,
        // The board refuses this request (any other 4xx): sending it again changes nothing.
        Refused,
    };
    Kind What = Kind::Done;
    int Status = 0;
    // What went wrong, in the board's words where it gave them.
    std::string Why;
    // Seconds the board asked to wait (Retry-After), or 0.
    std::int64_t RetryAfter = 0;
    bool Ok() const { return What == Kind::Done; }
};

template <typename T>
struct BoardReply {
    BoardAnswer Answer;
    T Value{};
};

struct Joined {
    std::int64_t Player = 0;
    std::string Name;
    // "Authorization: Bearer" material: never logged or shown.
    std::string Secret;
};

struct GameToken {
    std::string Token;
    // The time of day the game starts at, in milliseconds since midnight, and its level.
    std::int64_t ClockMs = 0;
    int Level = 1;
};

struct GameVerdict {
    // A word the client does not know yet counts as queued: the game waits on.
    platform::Verdict Verdict = platform::Verdict::Queued;
    std::string Reason;
    std::int64_t Score = 0;
    int Level = 0;
    // A counted game a person looks at before it is listed: "review" (its keys looked
    // pressed by a program) or "top" (it would enter a board's best); "" once listed.
    std::string Held;
};

struct ListedRow {
    int Rank = 0;
    std::string Name;
    std::int64_t Score = 0;
    int Level = 0;
    std::int64_t Game = 0;
};

struct ClientTimeouts {
    std::chrono::milliseconds Connect{3000};
    std::chrono::milliseconds Answer{5000};
    // A call as a whole: a board that sends a byte now and then never runs out the
    // timeouts of each read.
    std::chrono::milliseconds Whole{10000};
    // The board's answers are short JSON: a longer one is no answer.
    std::size_t LargestAnswer = std::size_t{64} << 10;
};

class BoardClient {
public:
    // Throws BadBoardAddress.
    explicit BoardClient(const std::string& url, ClientTimeouts timeouts = {});
    ~BoardClient();
    BoardClient(const BoardClient&) = delete;
    BoardClient& operator=(const BoardClient&) = delete;

    const std::string& Url() const { return url_; }

    BoardReply<Joined> Join(const std::string& name);
    // A token for `board` ("all", "today", "week", "level-N"); `level`, when given, asks
    // for that starting level (the boards of one level, and the daily one, choose it).
    BoardReply<GameToken> TakeToken(const std::string& secret, const std::string& board,
                                    std::optional<int> level);
    // 200 or 202: the game's number on the board.
    BoardReply<std::int64_t> Send(const std::string& token, std::string_view recording);
    BoardReply<GameVerdict> Verdict(std::int64_t game);
    // The best hundred rows of `board`.
    BoardReply<std::vector<ListedRow>> Best(const std::string& board);

    // Ends the call in progress, from any thread, and every later one at once: the player
    // has stopped waiting.
    void Cancel();

    struct Exchange;

private:
    Exchange Call(const std::string& method, const std::string& path,
                  std::vector<std::pair<std::string, std::string>> headers, std::string body,
                  const std::string& type);

    std::string url_;
    std::string prefix_;
    ClientTimeouts timeouts_;
    std::unique_ptr<httplib::Client> client_;
    std::atomic<bool> cancelled_{false};
};

} // namespace zirks::board
