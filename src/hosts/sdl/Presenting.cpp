#include "hosts/sdl/PictureArea.h"
#include "hosts/sdl/SdlWindow.h"

#include <array>

namespace zirks::hosts::sdl {

// The screen's attributes become colours in the texture, which is drawn into the largest
// area of the picture's shape the window holds; the rest stays black.
void SdlWindow::Present(const Screen& shown) {
    std::array<Uint32, 16> colours{};
    for (int attribute = 0; attribute < 16; ++attribute)
        colours[attribute] = 0xFF000000u | shown.Rgb(attribute);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) == 0) {
        const auto& attributes = shown.Pixels();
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
    const PictureRect picture = PictureArea(width, height, picture_);
    const SDL_Rect area{picture.X, picture.Y, picture.Width, picture.Height};
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &area);
    SDL_RenderPresent(renderer_.get());
}

} // namespace zirks::hosts::sdl
