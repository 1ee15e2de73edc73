#pragma once
// The window's side of a score board: the board = URL setting as a PlayForBoard, and what
// the end panel says of a game sent.

#include "boardclient/PlayForBoard.h"
#include "hosts/sdl/SdlHost.h"
#include "saved/Settings.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace zirks::app {

// The board the settings name, or nothing (with a line said) when there is none to play
// for: no board set, no name for it, no data folder to keep its secret in.
std::unique_ptr<board::PlayForBoard> OpenBoard(const saved::Settings& settings,
                                               const std::function<void(const std::string&)>& tell);

// Runs `call` to the board on a thread of its own while the window goes on showing what it
// shows: Esc, closing the window, SIGINT and SIGTERM are honoured at once, whatever the
// board does, and end the board's calls. The call's result; nothing after Esc; closing and
// the signals throw ProgramEnd, as the window's other waits do.
template <typename T>
std::optional<T> WhileTheBoardAnswers(hosts::sdl::SdlHost& host, board::PlayForBoard& board,
                                      const std::function<T()>& call);

// The games waiting in the outbox, sent on a thread of their own once the window is open
// (never holding it up); what is not sent by the time the program ends waits for the next
// start.
class OutboxSending {
public:
    // Sends nothing when the settings name no board.
    OutboxSending(const saved::Settings& settings, std::function<void(const std::string&)> tell);
    ~OutboxSending();
    OutboxSending(const OutboxSending&) = delete;
    OutboxSending& operator=(const OutboxSending&) = delete;

private:
    std::unique_ptr<board::PlayForBoard> sender_;
    std::thread thread_;
};

// What waits in the score board's outbox, for zirks --scores: a line for the games to
// send, one for those sent without a verdict yet, and one for those refused; nothing for
// an empty outbox.
std::string OutboxLines(const std::filesystem::path& outbox,
                        const std::function<void(const std::string&)>& warn);

// The end panel's line for a game played for the board: what S does, or what became of it.
std::string OfferLine();
std::string DeliveryLine(const board::Delivery& delivery);

} // namespace zirks::app
