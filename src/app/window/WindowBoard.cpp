/*
 * Joins the window to the score board: it opens the board from the settings, sends waiting games
 * in the background and words the results for the terminal and the panel. Calls to the board run
 * on other threads while the window's thread keeps pumping events. Whoever stops early cancels the
 * board first and then waits for its thread, so no call outlives the objects it uses.
 */
#include "app/window/WindowBoard.h"

#include "base/Quote.h"
#include "platform/Host.h"
#include "platform/Keys.h"
#include "saved/Files.h"

#include <chrono>
#include <future>

namespace zirks::app {

template <typename T>
std::optional<T> WhileTheBoardAnswers(hosts::sdl::SdlHost& host, board::PlayForBoard& board,
                                      const std::function<T()>& call) {
    // launch::async forces a real thread; a deferred call would never become ready in the loop
    // below.
    auto answer = std::async(std::launch::async, call);
    const auto often = std::chrono::milliseconds(50);
    try {
        // The zero wait only polls. The pause is inside PumpUntil, so the window stays live and an
        // answer is noticed within about 50 ms.
        while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            if (host.PumpUntil(std::chrono::steady_clock::now() + often) ==
                platform::OrdinaryKey(platform::chars::Esc)) {
                board.Cancel();
                // The call may hold references to the caller's objects, so it must have finished
                // before this returns.
                answer.wait();
                return std::nullopt;
            }
    } catch (const platform::ProgramEnd&) {
        // Cancelled, the board's calls end at once.
        board.Cancel();
        answer.wait();
        throw;
    }
    // An exception thrown by the call comes out here, on the window's thread.
    return answer.get();
}

// The template's body is in this file, so each result type used elsewhere needs its instantiation
// here. For a token the outer optional is empty after Esc, the inner one when the call itself gave
// none.
template std::optional<std::optional<board::GameToken>>
WhileTheBoardAnswers(hosts::sdl::SdlHost&, board::PlayForBoard&,
                     const std::function<std::optional<board::GameToken>()>&);
template std::optional<board::Delivery>
WhileTheBoardAnswers(hosts::sdl::SdlHost&, board::PlayForBoard&,
                     const std::function<board::Delivery()>&);

OutboxSending::OutboxSending(const saved::Settings& settings,
                             std::function<void(const std::string&)> tell) {
    const auto data = saved::DataDirectory();
    if (settings.Board.empty() || !data)
        return;
    try {
        // The games waiting name their boards: no name is needed to send them.
        sender_ = std::make_unique<board::PlayForBoard>(
            board::BoardChoice{settings.Board, "", settings.BoardList}, *data, std::move(tell));
    } catch (const board::BadBoardAddress&) {
        // Said by OpenBoard.
        return;
    }
    // Started last, once sender_ is set, since the thread uses it without a lock.
    thread_ = std::thread([this] { sender_->SendWaiting(false); });
}

OutboxSending::~OutboxSending() {
    // No thread means the constructor returned early and sender_ may be null. Otherwise cancelling
    // comes before the join, which would else last as long as the sending does.
    if (!thread_.joinable())
        return;
    sender_->Cancel();
    thread_.join();
}

std::unique_ptr<board::PlayForBoard>
OpenBoard(const saved::Settings& settings, const std::function<void(const std::string&)>& tell) {
    // No board set is an ordinary choice and passes silently; each later failure is told, as the
    // player asked for a board.
    if (settings.Board.empty())
        return nullptr;
    if (settings.BoardName.empty()) {
        tell("board is set but board-name is not (zirks.conf): the games are not played for it");
        return nullptr;
    }
    const auto data = saved::DataDirectory();
    if (!data) {
        tell("neither XDG_DATA_HOME nor HOME is set: the games are not played for the board");
        return nullptr;
    }
    board::BoardChoice choice;
    choice.Url = settings.Board;
    choice.Name = settings.BoardName;
    choice.Board = settings.BoardList;
    try {
        return std::make_unique<board::PlayForBoard>(choice, *data, tell);
    } catch (const board::BadBoardAddress& why) {
        tell("board = " + settings.Board + ": " + why.what());
        return nullptr;
    }
}

std::string OutboxLines(const std::filesystem::path& outbox,
                        const std::function<void(const std::string&)>& warn) {
    const board::Outbox kept(outbox, warn);
    // A count of 0 gives no text at all, 1 gives "1 game waits" and 2 "2 games wait", so an empty
    // outbox yields an empty string.
    const auto line = [&](std::size_t count, const char* one, const char* many,
                          const std::string& where) {
        return count == 0 ? std::string()
                          : std::to_string(count) + (count == 1 ? one : many) + where + "\n";
    };
    return line(kept.Waiting().size(), " game waits", " games wait",
                " to be sent to a score board (zirks --send-outbox): " +
                    base::ShownPath(outbox.string())) +
           line(kept.AwaitingVerdict().size(), " game sent waits", " games sent wait",
                " for the board's verdict") +
           line(kept.Refused().size(), " game was", " games were",
                " refused by a score board, kept in " +
                    base::ShownPath((outbox / "refused").string()));
}

std::string OfferLine() {
    return "S: SEND TO THE BOARD";
}

std::string DeliveryLine(const board::Delivery& delivery) {
    switch (delivery.What) {
    case board::Delivery::Kind::Kept:
        return "KEPT, TO BE SENT LATER";
    case board::Delivery::Kind::Queued:
        return "SENT: THE VERDICT WILL COME";
    case board::Delivery::Kind::Counted:
        // The panel's 30 columns: the terminal line says it whole.
        if (delivery.Held)
            return "COUNTED: LISTED AFTER A LOOK";
        // Rank 3 gives "COUNTED: RANK 3 ON THE BOARD", 28 characters; ranks up to 999 fit the
        // panel's 30. A rank of 0 or less is left out.
        return delivery.Rank > 0
                   ? "COUNTED: RANK " + std::to_string(delivery.Rank) + " ON THE BOARD"
                   : "COUNTED ON THE BOARD";
    case board::Delivery::Kind::Lost:
        return "NOT KEPT: SEE THE TERMINAL";
    // Leaves the switch for the return below it, which also gives a line for a value outside the
    // listed kinds.
    case board::Delivery::Kind::Refused:
        break;
    }
    return "REFUSED: SEE THE TERMINAL";
}

} // namespace zirks::app
