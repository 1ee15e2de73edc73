#include "boardclient/BoardClient.h"

#include "platform/Levels.h"

#include "base/ClockText.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cctype>

namespace zirks::board {

namespace {

using nlohmann::json;

// "scheme://host[:port]" and the path the board's routes sit under ("" or "/zirks").
std::pair<std::string, std::string> SplitAddress(const std::string& url) {
    const auto scheme = url.find("://");
    const std::string kind = scheme == std::string::npos ? "" : url.substr(0, scheme);
    if (kind != "http" && kind != "https")
        throw BadBoardAddress("it is not an http:// or https:// address");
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

BoardAnswer Failure(const httplib::Result& result) {
    BoardAnswer answer;
    if (!result) {
        answer.What = BoardAnswer::Kind::Unreachable;
        answer.Why = httplib::to_string(result.error());
        return answer;
    }
    answer.Status = result->status;
    const json body = json::parse(result->body, nullptr, false);
    if (body.is_object() && body.contains("error") && body["error"].is_string())
        answer.Why = body["error"].get<std::string>();
    else
        answer.Why = "the board answered " + std::to_string(result->status);
    const bool busy = result->status == 408 || result->status == 429 || result->status >= 500;
    answer.What = busy ? BoardAnswer::Kind::Busy : BoardAnswer::Kind::Refused;
    if (result->has_header("Retry-After")) {
        const std::string wait = result->get_header_value("Retry-After");
        if (!wait.empty() && wait.size() < 8 &&
            wait.find_first_not_of("0123456789") == std::string::npos)
            answer.RetryAfter = std::stoll(wait);
    }
    return answer;
}

// The body of a 2xx answer as JSON, or nothing when it is not an object.
std::optional<json> Body(const httplib::Result& result, BoardAnswer& answer) {
    json body = json::parse(result->body, nullptr, false);
    if (!body.is_object()) {
        answer.What = BoardAnswer::Kind::Busy;
        answer.Status = result->status;
        answer.Why = "the board's answer is not JSON";
        return std::nullopt;
    }
    return body;
}

bool Success(const httplib::Result& result) {
    return result && result->status >= 200 && result->status < 300;
}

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

BoardClient::BoardClient(const std::string& url, ClientTimeouts timeouts) : url_(url) {
    auto [origin, prefix] = SplitAddress(url);
    prefix_ = std::move(prefix);
    client_ = std::make_unique<httplib::Client>(origin);
    if (!client_->is_valid())
        throw BadBoardAddress("this build cannot reach it");
    client_->set_connection_timeout(timeouts.Connect);
    client_->set_read_timeout(timeouts.Answer);
    client_->set_write_timeout(timeouts.Answer);
    client_->set_tcp_nodelay(true);
    client_->set_follow_location(false);
}

BoardClient::~BoardClient() = default;

BoardReply<Joined> BoardClient::Join(const std::string& name) {
    BoardReply<Joined> reply;
    const auto result = client_->Post((prefix_ + "/v1/players").c_str(),
                                      json{{"name", name}}.dump(), "application/json");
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
    if (reply.Value.Secret.empty())
        reply.Answer = {BoardAnswer::Kind::Busy, result->status, "the board gave no secret", 0};
    return reply;
}

BoardReply<GameToken> BoardClient::TakeToken(const std::string& secret, const std::string& board,
                                             std::optional<int> level) {
    BoardReply<GameToken> reply;
    const std::string asked = level ? json{{"level", *level}}.dump() : std::string();
    const auto result =
        client_->Post((prefix_ + "/v1/boards/" + board + "/tokens").c_str(),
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
    if (reply.Value.Token.empty() || !clock || reply.Value.Level < platform::FirstLevel ||
        reply.Value.Level > platform::LastLevel) {
        reply.Answer = {BoardAnswer::Kind::Busy, result->status, "the board's token is not whole",
                        0};
        return reply;
    }
    reply.Value.ClockMs = *clock;
    return reply;
}

BoardReply<std::int64_t> BoardClient::Send(const std::string& token, std::string_view recording) {
    BoardReply<std::int64_t> reply;
    const auto result =
        client_->Post((prefix_ + "/v1/games").c_str(), {{"X-Zirks-Token", token}}, recording.data(),
                      recording.size(), "application/octet-stream");
    if (!result || (result->status != 200 && result->status != 202)) {
        reply.Answer = Failure(result);
        // Any other success is no acknowledgement that the game is stored.
        if (reply.Answer.What == BoardAnswer::Kind::Refused && result->status < 300)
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
    const auto result = client_->Get((prefix_ + "/v1/games/" + std::to_string(game)).c_str());
    if (!Success(result)) {
        reply.Answer = Failure(result);
        return reply;
    }
    const auto body = Body(result, reply.Answer);
    if (!body)
        return reply;
    reply.Value.Verdict = platform::ParseVerdict(Field<std::string>(*body, "verdict", ""))
                              .value_or(platform::Verdict::Queued);
    reply.Value.Reason = Field<std::string>(*body, "reason", "");
    reply.Value.Score = Field<std::int64_t>(*body, "score", 0);
    reply.Value.Level = Field<int>(*body, "level", 0);
    return reply;
}

BoardReply<std::vector<ListedRow>> BoardClient::Best(const std::string& board) {
    BoardReply<std::vector<ListedRow>> reply;
    const auto result = client_->Get((prefix_ + "/v1/boards/" + board + "?limit=100").c_str());
    if (!Success(result)) {
        reply.Answer = Failure(result);
        return reply;
    }
    const auto body = Body(result, reply.Answer);
    if (!body)
        return reply;
    const auto rows = body->find("rows");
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
