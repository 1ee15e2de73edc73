#include "hosts/sdl/SdlHost.h"

#include "hosts/sdl/LocalTime.h"
#include "platform/TimeOfDay.h"
#include "screen/PauseNotice.h"

#include <algorithm>
#include <utility>

namespace zirks::hosts::sdl {

SdlHost::Library::~Library() {
    SDL_Quit();
}

SdlHost::SdlHost(const WindowOptions& options, DayClock clock)
    : clock_(std::move(clock)), window_(options), pacing_(window_.RefreshInterval()),
      options_(options) {
    SDL_StartTextInput();
    if (options.Gamepads)
        pads_ = std::make_unique<SdlPads>(options.Pads);
}

SdlHost::~SdlHost() = default;

// While what is said before play is on show, the game only looks at the stick; each look
// shows what has been said since.
void SdlHost::ShowWhatWasSaid() {
    if (before_ && screen_->ChangeCount() == changeAtAttach_)
        PresentIfDue();
}

std::uint64_t SdlHost::Change() const {
    if (!screen_)
        return 0;
    return screen_->ChangeCount() + (before_ ? before_->ChangeCount() : 0);
}

void SdlHost::Show() {
    if (shown_)
        return;
    shown_ = true;
    window_.Show();
    Pump();
    window_.NoteWindowed();
    firstPlace_ = Place();
}

WindowPlace SdlHost::Place() const {
    return window_.Place();
}

std::string SdlHost::PollKey() {
    Show();
    Pump();
    PresentIfDue();
    const bool nothingDrawn = pacing_.PollFindsNothingDrawn(Change());
    if (!buffer_.Empty()) {
        std::string key = buffer_.Take();
        pacing_.KeyHandedOut();
        return key;
    }
    // A key that arrives while idling waits for the next poll, as it would have arrived
    // just after this one: a flush never swallows it.
    if (nothingDrawn)
        Idle();
    return {};
}

std::int32_t SdlHost::ClockHundredths() {
    Show();
    Pump();
    const std::uint64_t change = Change();
    // A read that follows drawing may come in the middle of a move (the capsule erased,
    // not yet drawn again); only reads with nothing drawn since the last one, as in a
    // pause, show the screen.
    if (pacing_.ReadFollowsNoDrawing(change))
        PresentIfDue();
    std::int32_t hundredths = clock_.Hundredths();
    if (pacing_.ReadFindsAPause(hundredths, change)) {
        Idle();
        hundredths = clock_.Hundredths();
    }
    pacing_.ReadDone(hundredths, change);
    return hundredths;
}

std::string SdlHost::PumpUntil(Clock::time_point until) {
    Show();
    for (;;) {
        Pump();
        PresentIfDue();
        if (!buffer_.Empty())
            return buffer_.Take();
        const auto now = Clock::now();
        if (now >= until)
            return {};
        const auto untilMs = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        const std::int64_t ms = pacing_.IdleMs(untilMs, shown_ && screen_, Change(), now);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(ms)) != 0)
            Handle(event);
    }
}

void SdlHost::PresentIfDue() {
    if (!screen_ || !shown_)
        return;
    const auto now = Clock::now();
    if (!pacing_.FrameDue(Change(), now))
        return;
    pacing_.Presented(Change(), now);
    Present();
}

void SdlHost::Present() {
    const Screen* shown = screen_;
    if (before_ && screen_->ChangeCount() == changeAtAttach_)
        shown = before_;
    if (pause_.Paused()) {
        if (!pausedPicture_) {
            pausedPicture_ = *screen_;
            DrawPauseNotice(*pausedPicture_);
        }
        shown = &*pausedPicture_;
    }
    window_.Present(*shown);
}

void SdlHost::Idle() {
    std::int64_t timeout = pacing_.IdleMs(platform::MsUntilNextTick(clock_.MsSinceMidnight()),
                                          shown_ && screen_, Change(), Clock::now());
    // A held move on a pad repeats on time.
    if (const auto repeat = pads_ ? pads_->NextRepeat() : std::nullopt) {
        const auto untilRepeat =
            std::chrono::ceil<std::chrono::milliseconds>(*repeat - Clock::now()).count();
        timeout = std::clamp<std::int64_t>(untilRepeat, 0, timeout);
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(timeout)) != 0) {
        Handle(event);
        Pump();
    }
    PresentIfDue();
}

SdlStick& SdlHost::Stick() {
    if (!stick_)
        stick_ = std::make_unique<SdlStick>();
    return *stick_;
}

// Every look at the stick reads SDL's newest state.
int SdlHost::StickAxis(int axis) {
    SdlStick& stick = Stick();
    Pump();
    ShowWhatWasSaid();
    return stick.Axis(axis);
}

bool SdlHost::ButtonPressedSince() {
    SdlStick& stick = Stick();
    Pump();
    ShowWhatWasSaid();
    return stick.PressedSince();
}

bool SdlHost::ButtonDown() {
    SdlStick& stick = Stick();
    Pump();
    // A wait on the button looks at it again and again. With nothing new from the stick
    // and nothing drawn since the last look, nothing can change before the next event or
    // clock tick, so there is no need to look before then.
    if (pacing_.ButtonLookFindsNothingNew(stickEvents_, Change()))
        Idle();
    return stick.Down();
}

bool SdlHost::HasStick() {
    SdlStick& stick = Stick();
    Pump();
    return stick.Present();
}

} // namespace zirks::hosts::sdl
