#include "hosts/web/WebHost.h"

#include "hosts/common/ActionKeys.h"
#include "hosts/common/ColourSigns.h"
#include "hosts/common/PadButtons.h"
#include "platform/Keys.h"
#include "platform/TimeOfDay.h"
#include "screen/PauseNotice.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The page's side (web/library.js).
extern "C" {
// Suspends the game until zirks_wake() or `ms` milliseconds, whichever comes first.
void zirks_wait(double ms);
// Ends the wait in progress, if any, once the current event has been handled.
void zirks_wake();
// Puts the rectangle (x, y, width, height) of 320 x 200 RGBA pixels into the canvas.
void zirks_paint(const void* rgba, int x, int y, int width, int height);
// Shows or hides the page's word on how to go on from a pause.
void zirks_show_pause(int paused);
}

namespace zirks::hosts::web {

namespace {

// A wait that only a key ends (a day: setTimeout takes no more than about 24 days).
constexpr double ForeverMs = 24.0 * 60 * 60 * 1000;

// RGBA in memory order, as the canvas takes it.
std::uint32_t CanvasColour(std::uint32_t rgb) {
    return 0xFF000000u | (rgb & 0x0000FF00u) | ((rgb >> 16) & 0xFFu) | ((rgb & 0xFFu) << 16);
}

// Whether two rows of attributes are the same, eight at a time.
bool SameRow(const std::uint8_t* a, const std::uint8_t* b) {
    static_assert(ScreenWidth % 8 == 0);
    for (int x = 0; x < ScreenWidth; x += 8) {
        std::uint64_t left = 0;
        std::uint64_t right = 0;
        std::memcpy(&left, a + x, sizeof left);
        std::memcpy(&right, b + x, sizeof right);
        if (left != right)
            return false;
    }
    return true;
}

int OnKeyDown(int /*type*/, const EmscriptenKeyboardEvent* event, void* data) {
    auto& host = *static_cast<WebHost*>(data);
    if (!host.AcceptingKeys())
        return 0;
    const auto key = KeyFromBrowser({event->key, event->code, event->shiftKey != 0,
                                     event->ctrlKey != 0, event->altKey != 0, event->metaKey != 0});
    if (!key)
        return 0;
    return host.KeyDown(*key, event->repeat != 0) ? 1 : 0;
}

int OnVisibilityChange(int /*type*/, const EmscriptenVisibilityChangeEvent* event, void* data) {
    if (event->hidden != 0)
        static_cast<WebHost*>(data)->StartPause();
    return 0;
}

} // namespace

WebHost::WebHost(std::int64_t startMs) : startMs_(startMs), startNow_(emscripten_get_now()) {
    pause_.SetPlaying(true);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, 1, OnKeyDown);
    emscripten_set_visibilitychange_callback(this, 0, OnVisibilityChange);
}

bool WebHost::KeyDown(const GameKey& key, bool repeat) {
    // On the page the Pause key (P, the touch Pause button) goes on from a pause too:
    // nothing there stands for the PC's key held down.
    if (key.Pause && !repeat && pause_.Paused()) {
        pause_.End();
        zirks_wake();
        return true;
    }
    // The browser's key names leave out modifiers alone.
    switch (pause_.Key({key.Pause, repeat, false})) {
    case PlayerPause::Effect::EndedPause:
        zirks_wake();
        return key.TakenFromBrowser;
    case PlayerPause::Effect::Ignored:
        return key.TakenFromBrowser;
    case PlayerPause::Effect::Paused:
        zirks_wake();
        return true;
    case PlayerPause::Effect::Acts:
        break;
    }
    Press(key.Press);
    return key.TakenFromBrowser;
}

void WebHost::PadsHeld(std::uint32_t buttons, bool stickLeft, bool stickRight) {
    const std::uint32_t pressed = buttons & ~padButtons_;
    padButtons_ = buttons;
    if (!pause_.Playing())
        return;
    const auto down = [](std::uint32_t mask, PadButton button) {
        for (const PadButtonFacts& facts : PadButtons)
            if (facts.Button == button)
                return ((mask >> facts.StandardIndex) & 1u) != 0;
        return false;
    };
    std::vector<platform::Action> actions;
    for (std::size_t i = 0; i < platform::ActionCount; ++i) {
        const auto action = static_cast<platform::Action>(i);
        if (action == platform::Action::Left || action == platform::Action::Right)
            continue;
        for (PadButton button : UsualPadButtons(action))
            if (down(pressed, button)) {
                actions.push_back(action);
                break;
            }
    }
    const auto now = HeldMoves::Clock::now();
    heldMoves_.Held(platform::Action::Left, stickLeft || down(buttons, PadButton::DPadLeft), now,
                    actions);
    heldMoves_.Held(platform::Action::Right, stickRight || down(buttons, PadButton::DPadRight), now,
                    actions);
    heldMoves_.Repeat(now, actions);
    if (pause_.Paused()) {
        if (pressed != 0) {
            pause_.End();
            zirks_wake();
        }
        return;
    }
    for (platform::Action action : actions)
        Act(action);
}

void WebHost::Act(platform::Action action) {
    // Pads act only while a game is played (PadsHeld).
    if (auto key = KeyForAction(action))
        return Press(std::move(*key));
    StartPause();
}

void WebHost::StartPause() {
    if (pause_.Start())
        zirks_wake();
}

void WebHost::WaitOutPause() {
    // The game stands still inside this call, as on the PC while its Pause key held the
    // machine; the time of day runs on. No timer runs: only a key ends it.
    if (screen_) {
        notice_ = *screen_;
        DrawPauseNotice(*notice_);
        Paint(*notice_);
    }
    zirks_show_pause(1);
    while (pause_.Paused()) {
        waitingForKeys_ = true;
        zirks_wait(ForeverMs);
        waitingForKeys_ = false;
    }
    zirks_show_pause(0);
    notice_.reset();
    if (screen_)
        Paint(*screen_);
}

void WebHost::AttachScreen(const Screen& screen) {
    screen_ = &screen;
    paintedOnce_ = false;
    RequestPaint();
}

std::int64_t WebHost::ElapsedMs() const {
    return static_cast<std::int64_t>(std::floor(emscripten_get_now() - startNow_));
}

std::int64_t WebHost::TimeOfDayMs() const {
    return (startMs_ + ElapsedMs()) % platform::MsPerDay;
}

void WebHost::SetTimeOfDay(std::int64_t ms) {
    startMs_ = ((ms - ElapsedMs()) % platform::MsPerDay + platform::MsPerDay) % platform::MsPerDay;
}

std::string WebHost::PollKey() {
    if (pause_.Paused())
        WaitOutPause();
    if (recordingFull_ && recordingFull_())
        return platform::OrdinaryKey(platform::chars::Esc);
    const bool nothingDrawn = pacing_.PollFindsNothingDrawn(Change());
    RequestPaint();
    if (!buffer_.Empty()) {
        pacing_.KeyHandedOut();
        return buffer_.Take();
    }
    // A key that arrives while idling waits for the next poll, as it would have arrived
    // just after this one: a flush never swallows it.
    if (nothingDrawn)
        Idle(true);
    return {};
}

std::int32_t WebHost::ClockHundredths() {
    if (pause_.Paused())
        WaitOutPause();
    const std::uint64_t change = Change();
    std::int32_t hundredths = platform::HundredthsFromTicks(platform::TicksFromMs(TimeOfDayMs()));
    if (pacing_.ReadFindsAPause(hundredths, change)) {
        // Nothing drawn since the last read: what the screen shows is whole.
        RequestPaint();
        Idle(false);
        hundredths = platform::HundredthsFromTicks(platform::TicksFromMs(TimeOfDayMs()));
    }
    pacing_.ReadDone(hundredths, change);
    return hundredths;
}

void WebHost::Press(std::string key) {
    const std::int64_t second = ElapsedMs() / 1000;
    if (second != pressSecond_) {
        pressSecond_ = second;
        pressesThisSecond_ = 0;
    }
    if (pressesThisSecond_ >= KeysPerSecond)
        return;
    ++pressesThisSecond_;
    buffer_.Press(std::move(key));
    zirks_wake();
}

void WebHost::AcceptKeys(bool accept) {
    pause_.SetPlaying(accept);
}

void WebHost::Idle(bool inPoll) {
    waitingForKeys_ = inPoll;
    zirks_wait(static_cast<double>(platform::MsUntilNextTick(TimeOfDayMs())));
    waitingForKeys_ = false;
}

void WebHost::RequestPaint() {
    if (framePending_ || !screen_)
        return;
    if (paintedOnce_ && screen_->ChangeCount() == paintedChange_)
        return;
    framePending_ = true;
    emscripten_request_animation_frame(OnAnimationFrame, this);
}

int WebHost::OnAnimationFrame(double /*time*/, void* data) {
    auto& host = *static_cast<WebHost*>(data);
    host.framePending_ = false;
    // Frames come only while the game waits, when what it has drawn is whole; a pause
    // shows its own picture.
    if (host.screen_ && !host.pause_.Paused() &&
        (!host.paintedOnce_ || host.screen_->ChangeCount() != host.paintedChange_))
        host.Paint();
    return 0;
}

void WebHost::ShowColourSigns(bool on) {
    if (on == colourSigns_)
        return;
    colourSigns_ = on;
    if (notice_)
        Paint(*notice_);
    else if (screen_ && paintedOnce_ && !pause_.Paused())
        Paint();
}

void WebHost::Paint(const Screen& screen) {
    paintedChange_ = screen_->ChangeCount();
    const bool whole = !paintedOnce_;
    paintedOnce_ = true;
    std::array<std::uint32_t, 16> colours{};
    for (int attribute = 0; attribute < 16; ++attribute)
        colours[attribute] = CanvasColour(screen.Rgb(attribute));
    const auto& attributes = screen.Pixels();
    // Only the rectangle around what changed goes to the canvas: without a graphics card
    // the browser draws again only that part of the page.
    int left = ScreenWidth;
    int right = -1;
    int top = ScreenHeight;
    int bottom = -1;
    const auto compare = [&](int y, const std::uint32_t* wanted) {
        const std::size_t row = static_cast<std::size_t>(y) * ScreenWidth;
        for (int x = 0; x < ScreenWidth; ++x) {
            const std::uint32_t colour =
                wanted ? wanted[row + x] : colours[attributes[row + x] & 15];
            if (rgba_[row + x] != colour) {
                rgba_[row + x] = colour;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    };
    // With the same colours and no signs over the picture, a pixel shows a new colour only
    // where its attribute has changed: the rows whose attributes are as last painted are
    // passed over, which makes a waiting game's paint (a capsule's two rows) cheap.
    if (!whole && !colourSigns_ && !signsPainted_ && colours == paintedColours_) {
        for (int y = 0; y < ScreenHeight; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * ScreenWidth;
            if (!SameRow(&attributes[row], &paintedAttributes_[row])) {
                compare(y, nullptr);
                std::memcpy(&paintedAttributes_[row], &attributes[row], ScreenWidth);
            }
        }
    } else {
        for (std::size_t at = 0; at < wanted_.size(); ++at)
            wanted_[at] = colours[attributes[at] & 15];
        // The canvas is the picture's own size: each sign's pixel is one of the picture's,
        // scaled with it by the page.
        if (colourSigns_)
            PaintSignRects(SignRects(FindColourSigns(screen), SignArea{}), wanted_, ScreenWidth,
                           ScreenHeight, CanvasColour);
        for (int y = 0; y < ScreenHeight; ++y)
            compare(y, wanted_.data());
        paintedAttributes_ = attributes;
    }
    paintedColours_ = colours;
    signsPainted_ = colourSigns_;
    if (whole) {
        left = 0;
        top = 0;
        right = ScreenWidth - 1;
        bottom = ScreenHeight - 1;
    }
    if (right < 0)
        return;
    zirks_paint(rgba_.data(), left, top, right - left + 1, bottom - top + 1);
}

} // namespace zirks::hosts::web
