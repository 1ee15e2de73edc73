#pragma once
// Playing for a board from the window: the player joins once (the secret kept in the
// data folder, readable by its owner only), takes a token before each game and plays it
// at the token's clock and level, and sends the game through the outbox, which keeps it
// until the board has it. The network never holds up play: every call is bounded, a
// board that cannot be reached is said in one line and the game is played (or kept) as
// usual. Nothing here shows the secret or a token.

#include "boardclient/BoardClient.h"
#include "boardclient/Outbox.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zirks::board {

struct BoardChoice {
    std::string Url;
    // The player's name on the board.
    std::string Name;
    // "all", "today", "week" or "level-N".
    std::string Board = "all";
};

// What became of a game sent, for the end panel.
struct Delivery {
    // Lost: the game could be neither kept in the outbox (which was said) nor sent.
    enum class Kind { Kept, Queued, Counted, Refused, Lost };
    Kind What = Kind::Kept;
    int Rank = 0;
    std::int64_t Score = 0;
    std::string Reason;
    // Counted but listed only once a person has looked at it: it has no rank until then.
    bool Held = false;
};

class PlayForBoard {
public:
    // `data` is the data folder ($XDG_DATA_HOME/zirks); `tell` hears the lines for the
    // terminal. Throws BadBoardAddress for an address that is none.
    PlayForBoard(BoardChoice choice, std::filesystem::path data,
                 std::function<void(const std::string&)> tell, ClientTimeouts timeouts = {});

    // The token for the next game at `level` (the board may choose another level), or
    // nothing when the board cannot give one now (said): the game is then an ordinary one.
    std::optional<GameToken> TokenForGame(int level);

    // Keeps the game played with `token` in the outbox (nothing if it cannot be kept,
    // said), then sends it and whatever else is due, and waits a moment for its verdict.
    Delivery SendGame(const GameToken& token, const std::string& recording,
                      const std::string& summary);
    // Keeps the game to be sent later (at the next start, or with --send-outbox): false
    // when it cannot be kept (said).
    bool KeepGame(const GameToken& token, const std::string& recording, const std::string& summary);

    // Sends the games waiting whose time has come (all of them when `everything`) and
    // reads the verdicts of those sent, telling each one known. Stops at a board that
    // cannot be reached or is busy. How many games still wait to be sent. Another thread
    // may send at the same time, through another PlayForBoard: the outbox takes one at a
    // time.
    int SendWaiting(bool everything);

    // Ends every call in progress, from any thread, and every later one at once: the
    // player has stopped waiting (Esc, the window closed, a signal).
    void Cancel();

    Outbox& TheOutbox() { return outbox_; }
    // The seconds since 1970 the outbox reckons by; a test moves them on.
    std::function<std::int64_t()> Now;
    // How long SendGame waits for a verdict.
    std::chrono::milliseconds VerdictWait{3000};

private:
    std::optional<std::string> Secret();
    // Throws BadBoardAddress.
    BoardClient& ClientFor(const std::string& url);
    // Sends one parcel: true unless the board could not be reached or is busy.
    bool Deliver(Parcel& parcel, Delivery& delivery);
    // Reads a sent parcel's verdict: false when the board could not be reached or is busy.
    bool ReadVerdict(Parcel& parcel, Delivery& delivery);
    int SendWaitingNow(bool everything);

    BoardChoice choice_;
    std::filesystem::path players_;
    std::function<void(const std::string&)> tell_;
    ClientTimeouts timeouts_;
    Outbox outbox_;
    std::mutex clientsMutex_;
    std::map<std::string, std::unique_ptr<BoardClient>> clients_;
    std::atomic<bool> cancelled_{false};
    std::optional<Parcel> lastKept_;
};

} // namespace zirks::board
