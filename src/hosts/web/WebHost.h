#pragma once
// The game on a web page: keys from the browser's keydown events, the time of day from
// the browser's clock, and the screen painted into the page's canvas through the palette.
// The game's blocking code runs as it is: where it would wait (an empty key poll, a
// clock read in a pause) the host suspends it until the next key or the next clock step,
// and the browser is free in between.

#include "hosts/common/FramePacing.h"
#include "hosts/common/HeldMoves.h"
#include "hosts/common/KeyBuffer.h"
#include "hosts/common/PlayerPause.h"
#include "hosts/web/WebKeys.h"
#include "platform/Host.h"
#include "screen/Screen.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zirks::hosts::web {

class WebHost final : public platform::Host {
public:
    // The time of day starts at `startMs` since midnight and runs on at the pace of the
    // browser's monotonic clock, so a change of the wall clock (summer time, a correction)
    // never stalls or races the game.
    explicit WebHost(std::int64_t startMs);
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // The screen the canvas shows, whenever it has changed.
    void AttachScreen(const Screen& screen);

    std::string PollKey() override;
    std::int32_t ClockHundredths() override;

    // Puts a press into the keyboard buffer and wakes the game. A press is dropped when
    // the buffer is full, or when more than KeysPerSecond have come within this second of
    // the host's clock: far more than any person or key repeat gives, and few enough
    // that a flood of synthetic keys keeps the game's recording within what a replay
    // allows (AnswersAllowed).
    void Press(std::string key);
    static constexpr int KeysPerSecond = 200;
    // Asked at every key poll: once it says the game's recording is full, every poll
    // answers Esc, so the game ends as the player would end it and its recording is kept.
    void LimitRecording(std::function<bool()> full) { recordingFull_ = std::move(full); }
    // A key went down: the game's press, the Pause key, or the key that ends a pause.
    // False when the page keeps the key's own action.
    bool KeyDown(const GameKey& key, bool repeat);
    // While a game is being played, the Pause key and the page being hidden pause it: the
    // host then answers the game's next call only once a key is pressed, which is
    // swallowed, and shows "PAUSED" over the picture. The time of day runs on.
    void StartPause();
    // What the pads hold now, at every animation frame while one is plugged in: bit n of
    // `buttons` for button n of the browser's standard layout on any pad, and whether a
    // stick is held left or right. Presses act as on the window's pads; a press ends a
    // pause and does nothing else.
    void PadsHeld(std::uint32_t buttons, bool stickLeft, bool stickRight);
    // While false, key presses are left to the page (its end panel).
    void AcceptKeys(bool accept);
    void ClearKeys() { buffer_.Clear(); }

    // Milliseconds since the host started, on the monotonic clock.
    std::int64_t ElapsedMs() const;
    // The time of day in milliseconds since midnight.
    std::int64_t TimeOfDayMs() const;
    // From now on the time of day goes on from `ms`: a game played for a score board
    // starts at the board's clock.
    void SetTimeOfDay(std::int64_t ms);
    // Whether the game is waiting in a key poll (not in a pause): then it stands between
    // two passes of its loop and its state is whole.
    bool WaitingForKeys() const { return waitingForKeys_; }
    bool AcceptingKeys() const { return pause_.Playing(); }

    // Paints the screen into the canvas now.
    void Paint() { Paint(*screen_); }
    // Whether each piece shows its colour's sign (ColourSigns.h) over the canvas's
    // picture; a change shows at once.
    void ShowColourSigns(bool on);

private:
    // The screen's change count, 0 before a screen is attached.
    std::uint64_t Change() const { return screen_ ? screen_->ChangeCount() : 0; }
    // Suspends the game until the next key press or the next clock step.
    void Idle(bool inPoll);
    void RequestPaint();
    void Paint(const Screen& screen);
    void WaitOutPause();
    void Act(platform::Action action);
    static int OnAnimationFrame(double time, void* host);

    std::int64_t startMs_;
    double startNow_;
    const Screen* screen_ = nullptr;
    KeyBuffer buffer_;
    // The second of the host's clock the last press came in, and the presses kept in it.
    std::int64_t pressSecond_ = -1;
    int pressesThisSecond_ = 0;
    std::function<bool()> recordingFull_;
    // Playing while the page takes the keys.
    PlayerPause pause_;

    std::uint64_t paintedChange_ = 0;
    bool paintedOnce_ = false;
    bool framePending_ = false;
    std::array<std::uint32_t, ScreenWidth * ScreenHeight> rgba_{};
    // What the canvas is to show, the signs over the screen's picture.
    std::array<std::uint32_t, ScreenWidth * ScreenHeight> wanted_{};
    bool colourSigns_ = false;
    // What rgba_ was last made from: the attributes, the colours they showed, and whether
    // the signs were over them.
    std::array<std::uint8_t, ScreenWidth * ScreenHeight> paintedAttributes_{};
    std::array<std::uint32_t, 16> paintedColours_{};
    bool signsPainted_ = false;
    // The picture a pause shows, while it lasts.
    std::optional<Screen> notice_;

    std::uint32_t padButtons_ = 0;
    // The window's repeat of a held move, with its default delay and interval.
    HeldMoves heldMoves_{std::chrono::milliseconds(300), std::chrono::milliseconds(60)};

    // When the game is only waiting; the browser's animation frames pace the painting.
    FramePacing pacing_;
    bool waitingForKeys_ = false;
};

} // namespace zirks::hosts::web
