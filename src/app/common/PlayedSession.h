#pragma once
// One game as every program plays it: the computer player when it is asked for, every
// answer the game is given recorded when there is somewhere to write it, the game, and
// the line it ends with in the best scores. The window, the simulator and the page each
// differ only around it. All in this header, as PlayGame.h is, so that the page's program
// catches the game's end in its own code.

#include "autoplay/Bot.h"
#include "game/Game.h"
#include "game/PlayGame.h"
#include "platform/Endings.h"
#include "platform/Host.h"
#include "platform/Levels.h"
#include "record/Format.h"
#include "record/Recorder.h"
#include "saved/Scores.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace zirks::app {

struct SessionSetup {
    // The level the game starts at, and the time of day its clock starts at.
    std::int16_t Level = platform::FirstLevel;
    std::int64_t ClockMs = 0;
    // The day it is played on (empty where the clock has no date), and where: the
    // recording's header names both.
    std::string Date;
    std::string PlayedIn;
    // The computer player presses the keys; in a demo a key of the player's ends it.
    bool Bot = false;
    bool Demo = false;
    // Where the recording goes; without one the game is not recorded.
    record::Sink* Sink = nullptr;
    // Milliseconds since the game started, as the host counts them: the recording's
    // time marks.
    std::function<std::int64_t()> ElapsedMs;
};

class PlayedSession {
public:
    PlayedSession(platform::Host& host, SessionSetup setup) : setup_(std::move(setup)) {
        platform::Host* played = &host;
        if (setup_.Bot)
            played = &bot_.emplace(host, setup_.Demo);
        if (setup_.Sink != nullptr) {
            const record::Header header =
                record::MakeHeader(setup_.Level, setup_.ClockMs, setup_.Date, setup_.PlayedIn);
            played = &recorder_.emplace(*played, *setup_.Sink, header, setup_.ElapsedMs);
        }
        game_ = std::make_unique<Game>(*played);
        if (bot_)
            bot_->Follow(*game_);
    }
    PlayedSession(const PlayedSession&) = delete;
    PlayedSession& operator=(const PlayedSession&) = delete;

    Game& TheGame() { return *game_; }
    const Game& TheGame() const { return *game_; }
    // The recorder, when the game is recorded.
    record::Recorder* Recorder() { return recorder_ ? &*recorder_ : nullptr; }

    // Plays the game to its end, calling `afterLanding` after every landing, once the
    // recording has noted it; the recording ends with how the game ended.
    platform::EndReason Play(std::function<void(Game&)> afterLanding = {}) {
        const platform::EndReason end = PlayGame(*game_, setup_.Level, [this, afterLanding] {
            if (recorder_)
                recorder_->Landed(*game_);
            if (afterLanding)
                afterLanding(*game_);
        });
        Finish(end);
        return end;
    }
    // Ends the recording with `end` without playing (a run asked only for what a game
    // that has not begun shows); Play calls it itself.
    void Finish(platform::EndReason end) {
        end_ = end;
        if (recorder_)
            recorder_->Finish(end);
    }
    std::optional<platform::EndReason> End() const { return end_; }

    // The game's line in the best scores, dated `date`.
    saved::ScoreEntry Entry(std::string date) const {
        saved::ScoreEntry entry;
        entry.Score = game_->State.Score;
        entry.Level = platform::LevelReached(game_->State.Level);
        entry.Ended = platform::EndName(end_.value_or(platform::EndReason::Esc));
        entry.StartLevel = setup_.Level;
        entry.Date = std::move(date);
        return entry;
    }

private:
    SessionSetup setup_;
    std::optional<autoplay::BotHost> bot_;
    std::optional<record::Recorder> recorder_;
    std::unique_ptr<Game> game_;
    std::optional<platform::EndReason> end_;
};

} // namespace zirks::app
