/*
 * Plays a game for a board from token to verdict: it finds or obtains the player's secret, asks
 * for a token with it, and once the game is over stores the recording in the outbox before sending
 * it and polling for the verdict. A game that cannot go stays on disk for a later run over the
 * waiting ones, which uses the same delivery and verdict steps. Sending runs under one
 * program-wide lock, while the clients, one for each address, have a lock of their own, so that a
 * cancel can reach a call in progress. What comes of it goes to the player through tell_.
 */
#include "boardclient/PlayForBoard.h"

#include "base/Quote.h"
#include "base/ReadFile.h"
#include "base/ReplaceFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace zirks::board {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t LargestPlayersFile = 1 << 20;

// Wall-clock time, since parcels keep these seconds on disk and a later run compares them with its
// own clock.
std::int64_t SecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The games of every PlayForBoard of this program go one at a time: two threads sending
// the same game would each move its file.
std::mutex& OutboxTurn() {
    static std::mutex turn;
    return turn;
}

// Whether `entry` is what the players file keeps for a name: {"player", "name", "secret"}.
bool IsPlayer(const json& entry) {
    // The contains checks come first because reading a missing key of a const json is undefined; a
    // missing name or player number is accepted, a missing or empty secret is not.
    return entry.is_object() && entry.contains("secret") && entry["secret"].is_string() &&
           !entry["secret"].get<std::string>().empty() &&
           (!entry.contains("name") || entry["name"].is_string()) &&
           (!entry.contains("player") || entry["player"].is_number_integer());
}

// The players file, {URL: {lower-case name: player}}, with whatever in it is damaged set
// aside into FILE.damaged (one line of JSON each, after what is there) so that it is never
// lost and stops no game; nothing when the file cannot be read or the damage cannot be kept.
std::optional<json> ReadPlayers(const fs::path& file,
                                const std::function<void(const std::string&)>& tell) {
    std::optional<std::string> text;
    try {
        text = base::ReadWholeFile(file, LargestPlayersFile);
    } catch (const base::FileError& why) {
        tell(std::string(why.what()) + ": this game is not played for the board");
        return std::nullopt;
    }
    if (!text)
        return json::object();
    json players = json::parse(*text, nullptr, false);
    std::string damaged;
    if (!players.is_object()) {
        damaged = *text + (text->ends_with('\n') ? "" : "\n");
        players = json::object();
    } else {
        for (auto board = players.begin(); board != players.end();) {
            // Holds what is wrong with this board: its whole value, or the names that fail
            // IsPlayer. With ann good and bob 5 under board U, ann stays and {"U":{"bob":5}} goes
            // to the damaged lines.
            json bad = json::object();
            if (!board.value().is_object()) {
                bad = board.value();
            } else {
                for (auto name = board.value().begin(); name != board.value().end();)
                    if (IsPlayer(name.value())) {
                        ++name;
                    } else {
                        bad[name.key()] = name.value();
                        name = board.value().erase(name);
                    }
            }
            // The first test is needed beside the second: a board whose value is null or [] leaves
            // bad empty by json's reckoning, and would be erased without being kept.
            if (!board.value().is_object() || !bad.empty())
                damaged += json{{board.key(), bad}}.dump() + "\n";
            if (board.value().is_object())
                ++board;
            else
                board = players.erase(board);
        }
    }
    if (damaged.empty())
        return players;
    const fs::path aside = file.string() + ".damaged";
    try {
        // The damaged lines are added to the old ones and written before the players file loses
        // them: if the first write fails, nothing has been removed.
        const std::string kept = base::ReadWholeFile(aside, LargestPlayersFile).value_or("");
        base::ReplaceWholeFile(aside, kept + damaged, 0600);
        base::ReplaceWholeFile(file, players.dump(1) + "\n", 0600);
    } catch (const base::FileError& why) {
        tell(file.string() + " is damaged, and what is damaged cannot be set aside (" + why.what() +
             "): this game is not played for the board");
        return std::nullopt;
    }
    tell(file.string() + " is damaged: what could not be read is kept in " + aside.string());
    return players;
}

// The boards that choose their games' level themselves.
bool ChoosesLevel(const std::string& board) {
    // With "level-5" or "today" TokenForGame asks for no level; with "all" or "week" it passes on
    // the level it was given.
    return board == "today" || board.starts_with("level-");
}

} // namespace

PlayForBoard::PlayForBoard(BoardChoice choice, fs::path data,
                           std::function<void(const std::string&)> tell, ClientTimeouts timeouts)
    : Now(SecondsNow), choice_(std::move(choice)), players_(data / "board-players.json"),
      tell_(std::move(tell)), timeouts_(timeouts), outbox_(data / "outbox", tell_) {
    // Making the client now brings a malformed address out here, as BadBoardAddress, and not when
    // the first game starts; an empty address makes none.
    if (!choice_.Url.empty())
        ClientFor(choice_.Url);
}

BoardClient& PlayForBoard::ClientFor(const std::string& url) {
    // The lock covers the table but not the calls made on the client, so Cancel can get in while
    // one is running. The reference outlives the lock because the table holds pointers and no
    // entry is removed here.
    const std::lock_guard lock(clientsMutex_);
    auto& client = clients_[url];
    if (!client) {
        client = std::make_unique<BoardClient>(url, timeouts_);
        // A client made after Cancel is cancelled too; as both run under the same lock, none slips
        // between the flag and the loop in Cancel.
        if (cancelled_)
            client->Cancel();
    }
    return *client;
}

void PlayForBoard::Cancel() {
    const std::lock_guard lock(clientsMutex_);
    cancelled_ = true;
    for (auto& [url, client] : clients_)
        client->Cancel();
}

// The players file: {URL: {lower-case name: {"player": N, "name": NAME, "secret": S}}};
// every name the player has played under on a board stays in it, with its own secret.
std::optional<std::string> PlayForBoard::Secret() {
    std::optional<json> read = ReadPlayers(players_, tell_);
    if (!read)
        return std::nullopt;
    json& players = *read;
    const std::string key = Lower(choice_.Name);
    // ReadPlayers has left only entries with a non-empty secret, so the lookups and the get cannot
    // meet another kind. The lower-case key makes Ann and ANN one player.
    if (const auto board = players.find(choice_.Url); board != players.end())
        if (const auto known = board->find(key); known != board->end())
            return (*known)["secret"].get<std::string>();

    // Joining happens once for a name on a board: the secret saved below is found above next time.
    const auto joined = ClientFor(choice_.Url).Join(choice_.Name);
    if (!joined.Answer.Ok()) {
        tell_(joined.Answer.What == BoardAnswer::Kind::Refused
                  ? "the board at " + choice_.Url + " does not take the name " +
                        base::Quoted(choice_.Name) + ": " +
                        base::Printable(joined.Answer.Why, 300) + " (board-name in zirks.conf)"
                  : "the board at " + choice_.Url + " cannot be reached (" + joined.Answer.Why +
                        "): this game is not played for it");
        return std::nullopt;
    }
    players[choice_.Url][key] = {{"player", joined.Value.Player},
                                 {"name", joined.Value.Name},
                                 {"secret", joined.Value.Secret}};
    try {
        base::ReplaceWholeFile(players_, players.dump(1) + "\n", 0600);
        std::error_code ignored;
        fs::permissions(players_, fs::perms::owner_read | fs::perms::owner_write, ignored);
    } catch (const base::FileError& why) {
        // The player exists on the board now, but without the secret kept it cannot
        // play for it again: better not to play this game for it either.
        tell_(std::string(why.what()) + ": the board's secret cannot be kept");
        return std::nullopt;
    }
    tell_("joined the board at " + choice_.Url + " as " + base::Quoted(joined.Value.Name) +
          "; its secret is kept in " + players_.string());
    return joined.Value.Secret;
}

std::optional<GameToken> PlayForBoard::TokenForGame(int level) {
    const auto secret = Secret();
    if (!secret)
        return std::nullopt;
    const std::optional<int> asked =
        ChoosesLevel(choice_.Board) ? std::nullopt : std::optional<int>(level);
    const auto token = ClientFor(choice_.Url).TakeToken(*secret, choice_.Board, asked);
    if (token.Answer.Ok())
        return token.Value;
    if (token.Answer.What == BoardAnswer::Kind::Unreachable)
        tell_("the board at " + choice_.Url + " cannot be reached (" + token.Answer.Why +
              "): this game is not played for it");
    else
        tell_("the board at " + choice_.Url + " gives no token (" +
              base::Printable(token.Answer.Why, 300) + "): this game is not played for it");
    return std::nullopt;
}

bool PlayForBoard::KeepGame(const GameToken& token, const std::string& recording,
                            const std::string& summary) {
    // Cleared first so that a failed Add leaves nothing here, and no earlier game can be taken for
    // this one.
    lastKept_.reset();
    try {
        lastKept_ = outbox_.Add(choice_.Url, token.Token, recording, summary, Now());
    } catch (const base::FileError& why) {
        tell_(std::string(why.what()) + ": the game cannot be kept to send");
    }
    return lastKept_.has_value();
}

// Returns true when the board took or refused the game, so that the next one may go, and false
// when this board is better left alone for now; in that case delivery stays as the caller passed
// it.
bool PlayForBoard::Deliver(Parcel& parcel, Delivery& delivery) {
    BoardReply<std::int64_t> sent;
    try {
        sent = ClientFor(parcel.Board).Send(parcel.Token, parcel.Recording);
    } catch (const BadBoardAddress& why) {
        // An address the client will not take is handled as a refusal: the game goes aside and is
        // not tried again at each start.
        sent.Answer = {BoardAnswer::Kind::Refused, 0, parcel.Board + ": " + why.what(), 0};
    }
    switch (sent.Answer.What) {
    case BoardAnswer::Kind::Done:
        outbox_.Sent(parcel, sent.Value);
        delivery.What = Delivery::Kind::Queued;
        return true;
    case BoardAnswer::Kind::Refused:
        outbox_.SetAside(parcel, sent.Answer.Why);
        tell_("the board at " + parcel.Board + " refused the game of " + parcel.Summary + ": " +
              base::Printable(sent.Answer.Why, 300) + "; it is kept in " + parcel.File.string());
        delivery.What = Delivery::Kind::Refused;
        delivery.Reason = sent.Answer.Why;
        return true;
    case BoardAnswer::Kind::Busy:
        outbox_.Later(parcel, Now(), sent.Answer.RetryAfter);
        tell_("the board at " + parcel.Board + " cannot take the game of " + parcel.Summary +
              " now (" + base::Printable(sent.Answer.Why, 300) + "); it waits in " +
              outbox_.Folder().string());
        // Nor, most likely, the next games: they wait for another time.
        return false;
    case BoardAnswer::Kind::Unreachable:
        break;
    }
    // No try of the board's: the player stopped waiting, and the game goes at the next start.
    if (cancelled_)
        return false;
    outbox_.Later(parcel, Now(), 0);
    tell_("the board at " + parcel.Board + " cannot be reached (" + sent.Answer.Why +
          "); the game of " + parcel.Summary + " waits in " + outbox_.Folder().string());
    return false;
}

// A false return means no usable answer, with the parcel left in sent/ for another time; a verdict
// still queued returns true and changes nothing.
bool PlayForBoard::ReadVerdict(Parcel& parcel, Delivery& delivery) {
    BoardClient& client = ClientFor(parcel.Board);
    const auto verdict = client.Verdict(parcel.Game);
    if (!verdict.Answer.Ok()) {
        if (verdict.Answer.What == BoardAnswer::Kind::Refused) {
            outbox_.SetAside(parcel, verdict.Answer.Why);
            tell_("the board at " + parcel.Board + " has no game " + std::to_string(parcel.Game) +
                  " (" + base::Printable(verdict.Answer.Why, 300) + "); it is kept in " +
                  parcel.File.string());
            return true;
        }
        return false;
    }
    const GameVerdict& found = verdict.Value;
    const std::string game = "game " + std::to_string(parcel.Game) + " on " + parcel.Board;
    if (found.Verdict == platform::Verdict::Counted) {
        delivery.What = Delivery::Kind::Counted;
        delivery.Score = found.Score;
        // A held game is on no board yet: there is no rank to look for.
        delivery.Held = !found.Held.empty();
        // The rank is an extra: if the list cannot be read or the game is not among its rows,
        // delivery.Rank stays as it was and the game still counts.
        if (!delivery.Held)
            if (const auto rows = client.Best(choice_.Board); rows.Answer.Ok())
                for (const ListedRow& row : rows.Value)
                    if (row.Game == parcel.Game)
                        delivery.Rank = row.Rank;
        tell_(game + " counts: score " + std::to_string(found.Score) + ", level " +
              std::to_string(found.Level) +
              (delivery.Held ? std::string("; it waits for a person's look before it is listed")
               : delivery.Rank > 0
                   ? ", rank " + std::to_string(delivery.Rank) + " of " + choice_.Board
                   : std::string()));
        // Last, after the player has been told: a program that stops in between finds the file in
        // sent/ and tells it again.
        outbox_.Judged(parcel);
    } else if (found.Verdict == platform::Verdict::Refused) {
        delivery.What = Delivery::Kind::Refused;
        delivery.Reason = found.Reason;
        outbox_.SetAside(parcel, found.Reason);
        tell_(game + " was refused: " + base::Printable(found.Reason, 300) + "; it is kept in " +
              parcel.File.string());
    }
    return true;
}

Delivery PlayForBoard::SendGame(const GameToken& token, const std::string& recording,
                                const std::string& summary) {
    Delivery delivery;
    if (!KeepGame(token, recording, summary)) {
        delivery.What = Delivery::Kind::Lost;
        return delivery;
    }
    bool reached = false;
    const std::lock_guard turn(OutboxTurn());
    try {
        Parcel parcel = *lastKept_;
        reached = Deliver(parcel, delivery);
        if (reached && delivery.What == Delivery::Kind::Queued) {
            // The steady clock keeps the limit right when the system time is changed. The limit is
            // checked after each question, so the board is asked at least once, even with a wait
            // of 0, and the last call may run past it.
            const auto until = std::chrono::steady_clock::now() + VerdictWait;
            while (delivery.What == Delivery::Kind::Queued) {
                if (!ReadVerdict(parcel, delivery))
                    break;
                if (delivery.What != Delivery::Kind::Queued || cancelled_ ||
                    std::chrono::steady_clock::now() >= until)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    } catch (const base::FileError& why) {
        tell_(why.what());
    }
    // A board that has just answered is likely to answer for the older games too. SendWaiting
    // would lock the mutex this thread already holds, which std::mutex does not allow, hence the
    // inner function.
    if (reached)
        SendWaitingNow(false);
    return delivery;
}

int PlayForBoard::SendWaiting(bool everything) {
    const std::lock_guard turn(OutboxTurn());
    return SendWaitingNow(everything);
}

// Sends what waits, then asks for the verdicts; sent/ is listed after the first pass, so games
// sent a moment ago are asked about too. Returns how many games were skipped or are still marked
// Kept.
int PlayForBoard::SendWaitingNow(bool everything) {
    std::set<std::string> away;
    int left = 0;
    try {
        for (Parcel& parcel : outbox_.Waiting()) {
            Delivery delivery;
            // A board that failed once in this run is left alone for the rest of it, while games
            // for other boards go on. `everything` lifts just the NextTry rule: at 1000 a game due
            // at 1500 is skipped without it and tried with it.
            if (away.count(parcel.Board) > 0 || cancelled_ ||
                (!everything && parcel.NextTry > Now())) {
                ++left;
                continue;
            }
            if (!Deliver(parcel, delivery))
                away.insert(parcel.Board);
            if (delivery.What == Delivery::Kind::Kept)
                ++left;
        }
        for (Parcel& parcel : outbox_.AwaitingVerdict()) {
            Delivery delivery;
            if (away.count(parcel.Board) == 0 && !cancelled_ && !ReadVerdict(parcel, delivery))
                away.insert(parcel.Board);
        }
    } catch (const base::FileError& why) {
        tell_(why.what());
    }
    return left;
}

} // namespace zirks::board
