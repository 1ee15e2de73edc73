#pragma once
// The window's side of a score board: the board = URL setting as a PlayForBoard, and what
// the end panel says of a game sent.

#include "boardclient/PlayForBoard.h"
#include "saved/Settings.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace zirks::app {

// The board the settings name, or nothing (with a line said) when there is none to play
// for: no board set, no name for it, no data folder to keep its secret in.
std::unique_ptr<board::PlayForBoard> OpenBoard(const saved::Settings& settings,
                                               const std::function<void(const std::string&)>& tell);

// What waits in the score board's outbox, for zirks --scores: a line for the games to
// send, one for those sent without a verdict yet, and one for those refused; nothing for
// an empty outbox.
std::string OutboxLines(const std::filesystem::path& outbox,
                        const std::function<void(const std::string&)>& warn);

// The end panel's line for a game played for the board: what S does, or what became of it.
std::string OfferLine();
std::string DeliveryLine(const board::Delivery& delivery);

} // namespace zirks::app
