#include "boardclient/BoardClient.h"

#include "platform/Levels.h"

#include "base/ClockText.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zirks::board {

// What came back for a call: an answer (its status, headers and body), or why none came.
struct BoardClient::Exchange {
    // False when no usable answer came; Why then holds the reason and Status stays 0. An error
    // status such as 404 is still an answer.
    bool Answered = false;
    std::string Why;
    int Status = 0;
    httplib::Headers Headers;
    std::string Body;
    // Not all of the answer was read: it was too long.
    bool Cut = false;

    bool HasHeader(const char* name) const { return Headers.find(name) != Headers.end(); }
};

namespace {

using Exchange = BoardClient::Exchange;

using nlohmann::json;

// "scheme://host[:port]" and the path the board's routes sit under ("" or "/zirks").
std::pair<std::string, std::string> SplitAddress(const std::string& url) {
    // Only lower-case "http" and "https" pass. An address without "://" gives an empty kind and
    // throws here, so the sums with scheme + 3 below never start from npos.
    const auto scheme = url.find("://");
    const std::string kind = scheme == std::string::npos ? "" : url.substr(0, scheme);
    if (kind != "http" && kind != "https")
        throw BadBoardAddress("it is not an http:// or https:// address");
    // A ? or # would push the routes appended later into the query or fragment. The cast is needed
    // because iscntrl is undefined for negative char values.
    for (const char c : url)
        if (std::iscntrl(static_cast<unsigned char>(c)) || c == ' ' || c == '?' || c == '#' ||
            c == '@')
            throw BadBoardAddress("an address of a board has no spaces, ?, # or @");
    const auto path = url.find('/', scheme + 3);
    const std::string origin = url.substr(0, path);
    if (origin.size() == scheme + 3)
        throw BadBoardAddress("it names no host");
    std::string prefix = path == std::string::npos ? "" : url.substr(path);
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    return {origin, prefix};
}

// Explains an Exchange that Success turned down. The order matters: without an answer there is no
// status to judge, and a cut body is not worth parsing.
BoardAnswer Failure(const Exchange& result) {
    BoardAnswer answer;
    if (!result.Answered) {
        answer.What = BoardAnswer::Kind::Unreachable;
        answer.Why = result.Why;
        return answer;
    }
    answer.Status = result.Status;
    if (result.Cut) {
        // A board that answers without end is out of order, not refusing the game.
        answer.What = BoardAnswer::Kind::Busy;
        answer.Why = result.Why;
        return answer;
    }
    // With exceptions off, a body that is not JSON parses to a discarded value, which is no
    // object, so the plain status text is used instead.
    const json body = json::parse(result.Body, nullptr, false);
    if (body.is_object() && body.contains("error") && body["error"].is_string())
        answer.Why = body["error"].get<std::string>();
    else
        answer.Why = "the board answered " + std::to_string(result.Status);
    // Timeouts (408), rate limits (429) and server errors count as Busy; the remaining statuses,
    // redirects among them, as Refused.
    const bool busy = result.Status == 408 || result.Status == 429 || result.Status >= 500;
    answer.What = busy ? BoardAnswer::Kind::Busy : BoardAnswer::Kind::Refused;
    if (result.HasHeader("Retry-After")) {
        const std::string wait = result.Headers.find("Retry-After")->second;
        // Only the form in seconds is read, not the HTTP date. At most seven digits reach stoll,
        // so it can neither throw nor overflow.
        if (!wait.empty() && wait.size() < 8 &&
            wait.find_first_not_of("0123456789") == std::string::npos)
            answer.RetryAfter = std::stoll(wait);
    }
    return answer;
}

// The body of a 2xx answer as JSON, or nothing when it is not an object.
std::optional<json> Body(const Exchange& result, BoardAnswer& answer) {
    // On success the answer is left untouched, so the caller's reply keeps the state it was
    // constructed with.
    json body = json::parse(result.Body, nullptr, false);
    if (!body.is_object()) {
        answer.What = BoardAnswer::Kind::Busy;
        answer.Status = result.Status;
        answer.Why = "the board's answer is not JSON";
        return std::nullopt;
    }
    return body;
}

bool Success(const Exchange& result) {
    return result.Answered && !result.Cut && result.Status >= 200 && result.Status < 300;
}

// A field that is absent, null or of a type that does not convert gives `otherwise`: a "rank" sent
// as the text "7" reads as 0. One bad field thus never throws away the whole reply.
template <typename T>
T Field(const json& body, const char* name, T otherwise) {
    const auto at = body.find(name);
    if (at == body.end() || at->is_null())
        return otherwise;
    try {
        return at->get<T>();
    } catch (const json::exception&) {
        return otherwise;
    }
}

} // namespace

std::string WhyNotBoardAddress(const std::string& url) {
    try {
        SplitAddress(url);
        return {};
    } catch (const BadBoardAddress& why) {
        return why.what();
    }
}

BoardClient::BoardClient(const std::string& url, ClientTimeouts timeouts)
    : url_(url), timeouts_(timeouts) {
    auto [origin, prefix] = SplitAddress(url);
    prefix_ = std::move(prefix);
    client_ = std::make_unique<httplib::Client>(origin);
    if (!client_->is_valid())
        throw BadBoardAddress("this build cannot reach it");
    client_->set_connection_timeout(timeouts.Connect);
    client_->set_read_timeout(timeouts.Answer);
    client_->set_write_timeout(timeouts.Answer);
    client_->set_tcp_nodelay(true);
    // A redirect comes back as its own 3xx status, which Failure reports as Refused, rather than
    // sending the request on to another address.
    client_->set_follow_location(false);
}

// Defined here, where httplib::Client is a complete type, as destroying it through the unique_ptr
// requires.
BoardClient::~BoardClient() = default;

// Only sets a flag. A running call notices it when the next piece of body arrives or when its
// watching thread next looks, within about 100 ms; while the flag stands, new calls return without
// connecting.
void BoardClient::Cancel() {
    cancelled_ = true;
}

// Sends one request and waits for its end. Failures of the connection, the deadline and a cancel
// come back in the Exchange; judging the status is left to the caller.
Exchange BoardClient::Call(const std::string& method, const std::string& path,
                           std::vector<std::pair<std::string, std::string>> headers,
                           std::string body, const std::string& type) {
    Exchange exchange;
    if (cancelled_) {
        exchange.Why = "no longer waited for";
        return exchange;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeouts_.Whole;
    httplib::Request request;
    request.method = method;
    request.path = prefix_ + path;
    for (auto& [name, value] : headers)
        request.headers.emplace(std::move(name), std::move(value));
    if (!type.empty())
        request.headers.emplace("Content-Type", type);
    request.body = std::move(body);
    request.content_receiver = [&](const char* data, std::size_t size, std::uint64_t,
                                   std::uint64_t) {
        // Checked before appending, so Body never grows past LargestAnswer. Returning false makes
        // httplib abandon the transfer, here as well as for a cancel or a passed deadline below.
        if (exchange.Body.size() + size > timeouts_.LargestAnswer) {
            exchange.Cut = true;
            return false;
        }
        exchange.Body.append(data, size);
        return !cancelled_ && std::chrono::steady_clock::now() < deadline;
    };

    // The reads and writes have timeouts of their own, each; this one ends the call as a
    // whole, and one cancelled, by shutting its socket, which ends the read waiting on it.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool late = false;
    // The thread uses the locals of this call by reference, so it must be joined before they go
    // out of scope.
    std::thread watch([&] {
        std::unique_lock lock(mutex);
        while (!done) {
            if (std::chrono::steady_clock::now() >= deadline) {
                late = true;
            } else if (!cancelled_) {
                // Sleeps at most 100 ms at a time because Cancel does not notify this condition;
                // the loop then tests done, the deadline and the flag afresh.
                ended.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                              std::chrono::milliseconds(100)));
                continue;
            }
            // Again and again until the call ends: a stop that comes while the connection is
            // being made finds no socket yet to shut.
            client_->stop();
            ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
        }
    });
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    const bool answered = client_->send(request, response, error);
    {
        const std::lock_guard lock(mutex);
        // Set under the lock, so the change cannot fall between the watcher's test of done and its
        // wait, where the notification would be lost.
        done = true;
    }
    ended.notify_all();
    watch.join();

    // Tested first, since the receiver's own stop also makes send fail. Answered is set so that
    // Failure reports Busy and not Unreachable; the headers are left out because Failure returns
    // before reading them.
    if (exchange.Cut) {
        exchange.Answered = true;
        exchange.Status = response.status;
        exchange.Why = "the board's answer is longer than " +
                       std::to_string(timeouts_.LargestAnswer / 1024) + " KiB";
    } else if (cancelled_) {
        // `late` is read without the lock because the watcher has been joined. The second test
        // covers a receiver that gave up at the deadline before the watcher saw it, which would
        // otherwise show as a bare httplib error.
        exchange.Why = "no longer waited for";
    } else if (late || (!answered && std::chrono::steady_clock::now() >= deadline)) {
        // Whole seconds read as seconds: 30000 becomes "30 s", 1500 stays "1500 ms".
        const auto ms = timeouts_.Whole.count();
        exchange.Why =
            "no whole answer within " +
            (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms");
    } else if (!answered) {
        exchange.Why = httplib::to_string(error);
    } else {
        exchange.Answered = true;
        exchange.Status = response.status;
        exchange.Headers = response.headers;
    }
    return exchange;
}

BoardReply<Joined> BoardClient::Join(const std::string& name) {
    BoardReply<Joined> reply;
    const auto result =
        Call("POST", "/v1/players", {}, json{{"name", name}}.dump(), "application/json");
    if (!Success(result)) {
        reply.Answer = Failure(result);
        return reply;
    }
    const auto body = Body(result, reply.Answer);
    if (!body)
        return reply;
    reply.Value.Player = Field<std::int64_t>(*body, "player", 0);
    reply.Value.Name = Field<std::string>(*body, "name", name);
    reply.Value.Secret = Field<std::string>(*body, "secret", "");
    // Later calls authenticate with the secret, so a reply without one is turned into a failure
    // even though the status was 2xx.
    if (reply.Value.Secret.empty())
        reply.Answer = {BoardAnswer::Kind::Busy, result.Status, "the board gave no secret", 0};
    return reply;
}

BoardReply<GameToken> BoardClient::TakeToken(const std::string& secret, const std::string& board,
                                             std::optional<int> level) {
    BoardReply<GameToken> reply;
    // Without a level the body is empty, not an empty object; with level 3 it is {"level":3}.
    const std::string asked = level ? json{{"level", *level}}.dump() : std::string();
    const auto result = Call("POST", "/v1/boards/" + board + "/tokens",
                             {{"Authorization", "Bearer " + secret}}, asked, "application/json");
    if (!Success(result)) {
        reply.Answer = Failure(result);
        return reply;
    }
    const auto body = Body(result, reply.Answer);
    if (!body)
        return reply;
    reply.Value.Token = Field<std::string>(*body, "token", "");
    reply.Value.Level = Field<int>(*body, "level", 0);
    const auto clock = base::ParseClock(Field<std::string>(*body, "clock", ""));
    // All three parts are needed: Verify refuses a game whose starting level or clock differs from
    // its token's. The check also comes before *clock, which must not be read when empty. Value
    // may be partly filled on this path, so callers have to look at Answer first.
    if (reply.Value.Token.empty() || !clock || reply.Value.Level < platform::FirstLevel ||
        reply.Value.Level > platform::LastLevel) {
        reply.Answer = {BoardAnswer::Kind::Busy, result.Status, "the board's token is not whole",
                        0};
        return reply;
    }
    reply.Value.ClockMs = *clock;
    return reply;
}

BoardReply<std::int64_t> BoardClient::Send(const std::string& token, std::string_view recording) {
    BoardReply<std::int64_t> reply;
    const auto result = Call("POST", "/v1/games", {{"X-Zirks-Token", token}},
                             std::string(recording), "application/octet-stream");
    // Only 200 and 202 acknowledge a game. For a 204, Failure would say Refused, as the status is
    // below 400; that is changed to Busy so that the game is not taken for rejected.
    if (!Success(result) || (result.Status != 200 && result.Status != 202)) {
        reply.Answer = Failure(result);
        // Any other success is no acknowledgement that the game is stored.
        if (reply.Answer.What == BoardAnswer::Kind::Refused && result.Status < 300)
            reply.Answer.What = BoardAnswer::Kind::Busy;
        return reply;
    }
    const auto body = Body(result, reply.Answer);
    if (!body)
        return reply;
    reply.Value = Field<std::int64_t>(*body, "game", 0);
    return reply;
}

BoardReply<GameVerdict> BoardClient::Verdict(std::int64_t game) {
    BoardReply<GameVerdict> reply;
    const auto result = Call("GET", "/v1/games/" + std::to_string(game), {}, {}, "");
    if (!Success(result)) {
        reply.Answer = Failure(result);
        return reply;
    }
    const auto body = Body(result, reply.Answer);
    if (!body)
        return reply;
    // A verdict that is missing or unknown to this build reads as Queued, so the game appears
    // undecided rather than refused.
    reply.Value.Verdict = platform::ParseVerdict(Field<std::string>(*body, "verdict", ""))
                              .value_or(platform::Verdict::Queued);
    reply.Value.Reason = Field<std::string>(*body, "reason", "");
    reply.Value.Score = Field<std::int64_t>(*body, "score", 0);
    reply.Value.Level = Field<int>(*body, "level", 0);
    reply.Value.Held = Field<std::string>(*body, "held", "");
    return reply;
}

BoardReply<std::vector<ListedRow>> BoardClient::Best(const std::string& board) {
    BoardReply<std::vector<ListedRow>> reply;
    const auto result = Call("GET", "/v1/boards/" + board + "?limit=100", {}, {}, "");
    if (!Success(result)) {
        reply.Answer = Failure(result);
        return reply;
    }
    const auto body = Body(result, reply.Answer);
    if (!body)
        return reply;
    const auto rows = body->find("rows");
    // An answer without a list of rows gives an empty table and no failure. Within a list, entries
    // that are not objects are skipped, and missing fields become 0 or empty text.
    if (rows == body->end() || !rows->is_array())
        return reply;
    for (const json& row : *rows)
        if (row.is_object())
            reply.Value.push_back({Field<int>(row, "rank", 0), Field<std::string>(row, "name", ""),
                                   Field<std::int64_t>(row, "score", 0),
                                   Field<int>(row, "level", 0),
                                   Field<std::int64_t>(row, "game", 0)});
    return reply;
}

} // namespace zirks::board
