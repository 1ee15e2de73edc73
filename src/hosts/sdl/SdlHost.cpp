#include "hosts/sdl/SdlHost.h"

#include "hosts/sdl/LocalTime.h"
#include "hosts/sdl/PictureArea.h"
#include "hosts/sdl/SdlKeys.h"
#include "hosts/sdl/X11Window.h"
#include "hosts/sdl/XErrors.h"
#include "platform/Keys.h"
#include "platform/TimeOfDay.h"
#include "screen/PauseNotice.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace zirks::hosts::sdl {

namespace {

constexpr int DisplayWidth = 320;
constexpr int DisplayHeight = 240;
constexpr int DefaultScale = 3;

std::string Reason() {
    return SDL_GetError();
}

// Whether an OpenGL renderer is one that the processor rasterises (no graphics card).
bool RastersOnTheProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 ||
        std::string_view(info.name).find("opengl") != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int GlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr)
        return false;
    const unsigned char* name = getString(GlRenderer);
    if (name == nullptr)
        return false;
    const std::string_view rendererName(reinterpret_cast<const char*>(name));
    for (std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (rendererName.find(soft) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

SdlHost::Library::Library() {
    LetMessagesToGoneWindowsPass();
    const auto set = [](const char* name) {
        const char* value = SDL_getenv(name);
        return value != nullptr && *value != '\0';
    };
    // With only an X display named, SDL is not to try Wayland, whose failure would speak
    // for itself in a message of its own.
    if (set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    const auto noDisplay = [&]() -> WindowError {
        if (set("DISPLAY") && !set("WAYLAND_DISPLAY"))
            return WindowError(std::string("no X server answers at DISPLAY=") +
                               SDL_getenv("DISPLAY"));
        if (!set("DISPLAY") && !set("WAYLAND_DISPLAY"))
            return WindowError("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        return WindowError(Reason());
    };
    // With no display named at all there is nothing to try.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER"))
        throw noDisplay();
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        throw noDisplay();
    // Without a display SDL falls back to drivers that draw nowhere; unless the user asked
    // for one of them, there is no window to be had.
    const std::string driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(wanted && driver == wanted)) {
        SDL_Quit();
        throw noDisplay();
    }
}

SdlHost::Library::~Library() {
    SDL_Quit();
}

SdlHost::SdlHost(const WindowOptions& options, DayClock clock)
    : clock_(std::move(clock)), options_(options) {
    const bool square = options.Picture == saved::PictureShape::Square;
    const int unitHeight = square ? ScreenHeight : DisplayHeight;
    int width = DisplayWidth * DefaultScale;
    int height = unitHeight * DefaultScale;
    SDL_Rect usable{0, 0, 0, 0};
    const bool knowDesktop = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    if (options.Scale > 0) {
        int scale = options.Scale;
        if (knowDesktop)
            while (scale > 1 && (DisplayWidth * scale > usable.w || unitHeight * scale > usable.h))
                --scale;
        if (scale != options.Scale)
            options.Note(
                "--scale " + std::to_string(options.Scale) + " does not fit the desktop (" +
                std::to_string(usable.w) + " x " + std::to_string(usable.h) + "): the window is " +
                std::to_string(DisplayWidth * scale) + " x " + std::to_string(unitHeight * scale) +
                " (--scale " + std::to_string(scale) + ")");
        width = DisplayWidth * scale;
        height = unitHeight * scale;
    } else if (options.Width > 0 && options.Height > 0) {
        width = options.Width;
        height = options.Height;
    } else if (knowDesktop) {
        // The default size, or the largest one of the same shape below it that fits.
        const int across = square ? 8 : 4;
        const int down = square ? 5 : 3;
        const int unit =
            std::max(1, std::min({width / across, usable.w / across, usable.h / down}));
        width = across * unit;
        height = down * unit;
    }
    const int x = options.X ? *options.X : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = options.Y ? *options.Y : static_cast<int>(SDL_WINDOWPOS_CENTERED);

    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options.Fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_.reset(SDL_CreateWindow("Zirks", x, y, width, height, flags));
    if (!window_)
        throw WindowError(Reason());
    SDL_SetWindowMinimumSize(window_.get(), DisplayWidth, DisplayHeight);
    if (options.Fullscreen && IsFullscreen())
        SDL_ShowCursor(SDL_DISABLE);

    // Frames are paced here, one per refresh at most, so presenting never blocks the game.
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!renderer_)
        throw WindowError(Reason());
    if (RastersOnTheProcessor(renderer_.get()) && !SDL_getenv("SDL_RENDER_DRIVER")) {
        // Without a graphics card, OpenGL is drawn by the processor, on many threads and at
        // several times the cost of SDL's own drawing into a shared-memory window image.
        renderer_.reset();
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
        if (!renderer_)
            throw WindowError(Reason());
    }
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight));
    if (!texture_)
        throw WindowError(Reason());
    SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);

    int refresh = 60;
    if (SDL_DisplayMode mode;
        SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 && mode.refresh_rate > 0)
        refresh = mode.refresh_rate;
    pacing_ =
        Pacing(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / refresh);

    SDL_StartTextInput();
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);

    windowed_.Width = width;
    windowed_.Height = height;
    SDL_GetWindowPosition(window_.get(), &windowed_.X, &windowed_.Y);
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
    SDL_ShowWindow(window_.get());
    SDL_RenderClear(renderer_.get());
    SDL_RenderPresent(renderer_.get());
    Pump();
    NoteWindowed();
    firstPlace_ = Place();
}

void SdlHost::NoteWindowed() {
    if (IsFullscreen())
        return;
    SDL_GetWindowSize(window_.get(), &windowed_.Width, &windowed_.Height);
    SDL_GetWindowPosition(window_.get(), &windowed_.X, &windowed_.Y);
}

WindowPlace SdlHost::Place() const {
    WindowPlace place = windowed_;
    place.Fullscreen = IsFullscreen();
    return place;
}

void SdlHost::SetTitle(const char* title) {
    SDL_SetWindowTitle(window_.get(), title);
}

void SdlHost::SetPlaying(bool playing) {
    pause_.SetPlaying(playing);
    buffer_.Clear();
}

void SdlHost::StartPause() {
    pause_.Start();
}

void SdlHost::EndIfWindowDestroyed() {
    if (!WindowWasDestroyed())
        return;
    if (!toldDestroyed_)
        options_.Note("the window was destroyed by another program; the game ends");
    toldDestroyed_ = true;
    throw platform::ProgramEnd{platform::EndReason::Closed};
}

void SdlHost::WaitOutPause() {
    // The game stands still inside this call, as on the PC while its Pause key held the
    // machine; the time of day runs on.
    SetTitle("Zirks (paused)");
    pacing_.WindowChanged();
    while (pause_.Paused()) {
        PresentIfDue();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 250) != 0)
            Handle(event);
        // The window going away takes its focus, which pauses the game: the pause must
        // not outlast the window.
        EndIfWindowDestroyed();
    }
    pausedPicture_.reset();
    SetTitle("Zirks");
    pacing_.WindowChanged();
    PresentIfDue();
}

Choice SdlHost::WaitForChoice() {
    SetPlaying(false);
    Show();
    try {
        for (;;) {
            Pump();
            PresentIfDue();
            while (!buffer_.Empty()) {
                const std::string key = buffer_.Take();
                if (key == platform::OrdinaryKey(platform::chars::Enter))
                    return Choice::PlayAgain;
                if (key == platform::OrdinaryKey(platform::chars::Esc))
                    return Choice::Quit;
            }
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 250) != 0)
                Handle(event);
        }
    } catch (const platform::ProgramEnd&) {
        return Choice::Quit;
    }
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

std::string SdlHost::Watch(Clock::time_point until) {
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

void SdlHost::Pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        Handle(event);
    EndIfWindowDestroyed();
    if (pads_) {
        pads_->Repeat(Clock::now(), padActions_);
        for (saved::Action action : std::exchange(padActions_, {}))
            Act(action);
    }
    if (pause_.Paused())
        WaitOutPause();
}

void SdlHost::Act(saved::Action action) {
    using platform::ExtendedKey;
    using platform::OrdinaryKey;
    namespace scan = platform::scan;
    namespace chars = platform::chars;
    switch (action) {
    case saved::Action::Left:
        return Press(ExtendedKey(scan::Left));
    case saved::Action::Right:
        return Press(ExtendedKey(scan::Right));
    case saved::Action::Turn:
        // On the end panel A plays again, as Enter does.
        return Press(pause_.Playing() ? ExtendedKey(scan::Up) : OrdinaryKey(chars::Enter));
    case saved::Action::Drop:
        return Press(ExtendedKey(scan::Down));
    case saved::Action::Fall:
        return Press(OrdinaryKey(chars::Space));
    case saved::Action::Pause:
        if (pause_.Playing())
            return StartPause();
        return Press(OrdinaryKey(chars::Enter));
    case saved::Action::Quit:
        return Press(OrdinaryKey(chars::Esc));
    }
}

void SdlHost::Handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        throw platform::ProgramEnd{platform::EndReason::Closed};
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            throw platform::ProgramEnd{platform::EndReason::Closed};
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
            if (options_.PauseOnFocusLoss)
                StartPause();
            break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            NoteWindowed();
            break;
        default:
            break;
        }
        pacing_.WindowChanged();
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        pacing_.WindowChanged();
        break;
    case SDL_KEYDOWN:
        HandleKeyDown(event.key);
        break;
    case SDL_TEXTINPUT:
        // Alt with a key types no character on the game's keyboard.
        if (std::exchange(swallowText_, false) || pause_.Paused())
            break;
        if ((SDL_GetModState() & KMOD_LALT) == 0)
            for (std::string& key : KeysFromText(event.text.text))
                Press(std::move(key));
        break;
    default:
        if (pads_ && pads_->Handle(event, Clock::now(), padActions_)) {
            if (pause_.Paused() && event.type == SDL_CONTROLLERBUTTONDOWN) {
                // The button that ends a pause does nothing else.
                pause_.End();
                padActions_.clear();
            }
            for (saved::Action action : std::exchange(padActions_, {}))
                Act(action);
            break;
        }
        if (stick_ && stick_->Handle(event))
            ++stickEvents_;
        break;
    }
}

void SdlHost::HandleKeyDown(const SDL_KeyboardEvent& key) {
    swallowText_ = false;
    const SDL_Keysym& sym = key.keysym;
    if (IsFullscreenToggle(sym)) {
        if (key.repeat == 0)
            ToggleFullscreen();
        return;
    }
    const bool modifier = sym.scancode >= SDL_SCANCODE_LCTRL && sym.scancode <= SDL_SCANCODE_RGUI;
    switch (pause_.Key({sym.scancode == SDL_SCANCODE_PAUSE, key.repeat != 0, modifier})) {
    case Pause::Effect::EndedPause:
        swallowText_ = true;
        return;
    case Pause::Effect::Ignored:
    case Pause::Effect::Paused:
        return;
    case Pause::Effect::Acts:
        break;
    }
    for (const auto& [code, action] : options_.ExtraKeys) {
        if (code == sym.sym) {
            swallowText_ = true;
            Act(action);
            return;
        }
    }
    if (auto press = KeyFromKeyDown(sym))
        Press(std::move(*press));
}

void SdlHost::Press(std::string key) {
    buffer_.Press(std::move(key));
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
    std::array<Uint32, 16> colours{};
    for (int attribute = 0; attribute < 16; ++attribute)
        colours[attribute] = 0xFF000000u | shown->Rgb(attribute);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) == 0) {
        const auto& attributes = shown->Pixels();
        for (int y = 0; y < ScreenHeight; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
            for (int x = 0; x < ScreenWidth; ++x)
                row[x] = colours[attributes[y * ScreenWidth + x] & 15];
        }
        SDL_UnlockTexture(texture_.get());
    }

    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    const PictureRect picture = PictureArea(width, height, options_.Picture);
    const SDL_Rect area{picture.X, picture.Y, picture.Width, picture.Height};
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &area);
    SDL_RenderPresent(renderer_.get());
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

bool SdlHost::IsFullscreen() const {
    return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void SdlHost::ToggleFullscreen() {
    const bool full = IsFullscreen();
    if (!full) {
        NoteWindowed();
        beforeFullscreen_ = windowed_;
    }
    // A switch that failed leaves the window as it was, and the cursor with it.
    if (SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        SDL_LogWarn(SDL_LOG_CATEGORY_VIDEO, "zirks: cannot switch %s the full screen: %s",
                    full ? "back from" : "to", SDL_GetError());
        return;
    }
    // Without a window manager nobody changes the window's real size; the host does, to
    // the size SDL now draws for, so that the picture always fits the window.
    if (X11WithoutWindowManager(window_.get())) {
        if (full) {
            const WindowPlace& was = beforeFullscreen_;
            PlaceX11Window(window_.get(), was.X, was.Y, was.Width, was.Height);
        } else if (SDL_Rect screen;
                   SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_.get()), &screen) == 0) {
            PlaceX11Window(window_.get(), screen.x, screen.y, screen.w, screen.h);
        }
    }
    if (full)
        windowed_ = beforeFullscreen_;
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    pacing_.WindowChanged();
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
