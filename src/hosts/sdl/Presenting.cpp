#include "hosts/common/ColourSigns.h"
#include "hosts/sdl/PictureArea.h"
#include "hosts/sdl/SdlWindow.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace zirks::hosts::sdl {

// The screen's attributes become colours in the texture, which is drawn into the largest
// area of the picture's shape the window holds; the rest stays black. The colour signs go
// over the scaled picture, in the window's own pixels, so that the texture stays the
// game's picture.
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
    if (colourSigns_) {
        const auto signs = FindColourSigns(shown);
        const auto rects = SignRects(signs, {picture.X, picture.Y, picture.Width, picture.Height});
        // A few colours: one call for each.
        std::vector<std::uint32_t> signColours;
        for (const SignRect& rect : rects)
            if (std::find(signColours.begin(), signColours.end(), rect.Rgb) == signColours.end())
                signColours.push_back(rect.Rgb);
        for (const std::uint32_t rgb : signColours) {
            std::vector<SDL_Rect> same;
            for (const SignRect& rect : rects)
                if (rect.Rgb == rgb)
                    same.push_back({rect.X, rect.Y, rect.Width, rect.Height});
            SDL_SetRenderDrawColor(renderer_.get(), (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF,
                                   rgb & 0xFF, 0xFF);
            SDL_RenderFillRects(renderer_.get(), same.data(), static_cast<int>(same.size()));
        }
        SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 0xFF);
    }
    SDL_RenderPresent(renderer_.get());
}

} // namespace zirks::hosts::sdl
