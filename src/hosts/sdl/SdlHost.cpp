#include "hosts/sdl/SdlHost.h"

#include "hosts/sdl/LocalTime.h"
#include "hosts/sdl/SdlKeys.h"
#include "hosts/sdl/XErrors.h"
#include "platform/Keys.h"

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
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        throw WindowError(Reason());
    // Without a display SDL falls back to drivers that draw nowhere; unless the user asked
    // for one of them, there is no window to be had.
    const std::string driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(wanted && driver == wanted)) {
        SDL_Quit();
        throw WindowError("no display found (is DISPLAY or WAYLAND_DISPLAY set?)");
    }
}

SdlHost::Library::~Library() {
    SDL_Quit();
}

SdlHost::SdlHost(const WindowOptions& options, DayClock clock) : clock_(std::move(clock)) {
    int width = DisplayWidth * DefaultScale;
    int height = DisplayHeight * DefaultScale;
    if (options.Scale > 0) {
        width = DisplayWidth * options.Scale;
        height = DisplayHeight * options.Scale;
    } else if (SDL_Rect usable; SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        const int quarter = std::max(1, std::min({width / 4, usable.w / 4, usable.h / 3}));
        width = 4 * quarter;
        height = 3 * quarter;
    }

    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options.Fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_.reset(SDL_CreateWindow("Zirks", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, flags));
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
}

SdlHost::~SdlHost() = default;

std::uint64_t SdlHost::Change() const {
    return screen_ ? screen_->ChangeCount() : 0;
}

void SdlHost::Show() {
    if (shown_)
        return;
    shown_ = true;
    SDL_ShowWindow(window_.get());
    SDL_RenderClear(renderer_.get());
    SDL_RenderPresent(renderer_.get());
}

std::string SdlHost::PollKey() {
    Show();
    Pump();
    PresentIfDue();
    const bool nothingDrawn = pacing_.PollFindsNothingDrawn(Change());
    if (!buffer_.empty()) {
        std::string key = std::move(buffer_.front());
        buffer_.pop_front();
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

void SdlHost::Pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        Handle(event);
}

void SdlHost::Handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        throw platform::ProgramEnd{platform::EndReason::Closed};
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            throw platform::ProgramEnd{platform::EndReason::Closed};
        pacing_.WindowChanged();
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        pacing_.WindowChanged();
        break;
    case SDL_KEYDOWN:
        if (IsFullscreenToggle(event.key.keysym)) {
            if (event.key.repeat == 0)
                ToggleFullscreen();
        } else if (auto key = KeyFromKeyDown(event.key.keysym)) {
            Press(std::move(*key));
        }
        break;
    case SDL_TEXTINPUT:
        // Alt with a key types no character on the game's keyboard.
        if ((SDL_GetModState() & KMOD_LALT) == 0)
            for (std::string& key : KeysFromText(event.text.text))
                Press(std::move(key));
        break;
    default:
        if (stick_ && stick_->Handle(event))
            ++stickEvents_;
        break;
    }
}

void SdlHost::Press(std::string key) {
    if (buffer_.size() < platform::KeyBufferSize)
        buffer_.push_back(std::move(key));
}

void SdlHost::PresentIfDue() {
    if (!screen_ || !shown_)
        return;
    const auto now = Clock::now();
    if (!pacing_.FrameDue(screen_->ChangeCount(), now))
        return;
    pacing_.Presented(screen_->ChangeCount(), now);
    Present();
}

void SdlHost::Present() {
    std::array<Uint32, 16> colours{};
    for (int attribute = 0; attribute < 16; ++attribute)
        colours[attribute] = 0xFF000000u | screen_->Rgb(attribute);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) == 0) {
        const auto& attributes = screen_->Pixels();
        for (int y = 0; y < ScreenHeight; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
            for (int x = 0; x < ScreenWidth; ++x)
                row[x] = colours[attributes[y * ScreenWidth + x] & 15];
        }
        SDL_UnlockTexture(texture_.get());
    }

    // The largest 4:3 area that fits, centred; the rest stays black.
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    SDL_Rect area{0, 0, width, height};
    if (width * 3 > height * 4)
        area.w = height * 4 / 3;
    else
        area.h = width * 3 / 4;
    area.x = (width - area.w) / 2;
    area.y = (height - area.h) / 2;
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &area);
    SDL_RenderPresent(renderer_.get());
}

void SdlHost::Idle() {
    const std::int64_t timeout = pacing_.IdleMs(MsUntilNextTick(clock_.MsSinceMidnight()),
                                                shown_ && screen_, Change(), Clock::now());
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
    // A switch that failed leaves the window as it was, and the cursor with it.
    if (SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        SDL_LogWarn(SDL_LOG_CATEGORY_VIDEO, "zirks: cannot switch %s the full screen: %s",
                    full ? "back from" : "to", SDL_GetError());
        return;
    }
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
    return stick.Axis(axis);
}

bool SdlHost::ButtonPressedSince() {
    SdlStick& stick = Stick();
    Pump();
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
