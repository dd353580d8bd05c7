// The SDL2 window host's present: the picture placed in the window (whole
// scale or 4:3, between black bars), the window first sized again when the
// picture's size changed, and the changed rows sent straight into the window's
// pixels (put through X11 directly, or SDL's window surface) or through a
// streaming texture the accelerated renderer scales. It knows nothing of when
// a present is due nor of the window's events.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/host/present_plan.h"
#include "platform/host/sdl_host_internal.h"
#include "platform/machine.h"

namespace platform::host::sdl {

PictureLayout SdlHost::Place(int w, int h, int outW, int outH) const {
    return foreign_ != nullptr || setup_.options.aspect ? FitFourByThree(w, h, outW, outH)
                                                        : FitWholeScale(w, h, outW, outH);
}

void SdlHost::Present(Machine& m) {
    const int w = m.vga.Width();
    const int h = m.vga.Height();
    if (w <= 0 || h <= 0 || window_ == nullptr || foreignGone_) return;
    if (w != pictureW_ || h != pictureH_) {
        // The picture moves in the window: what it covered before is bars now.
        repaint_ = true;
        if (!setup_.options.fullscreen && foreign_ == nullptr && !userSized_)
            FitWindow(w, h, false);
    }
    pictureW_ = w;
    pictureH_ = h;
    if (gpu_) {
        PresentGpu(m, w, h);
    } else {
        PresentSurface(m, w, h);
    }
}

// Straight into the window's pixels: the changed rectangles are scanned out
// at the window's scale where they show (or into a staging buffer converted to
// the window's pixel format), and only they go to the display. The pixels are
// the X11 presenter's where there is one, else SDL's window surface.
void SdlHost::PresentSurface(Machine& m, int w, int h) {
    SDL_Surface* s = nullptr;
    if (presenter_ != nullptr) {
        int outW = 0;
        int outH = 0;
        SDL_GetWindowSize(window_, &outW, &outH);
        s = presenter_->Pixels(outW, outH);
        // No memory for the pixels: SDL's surface from now on.
        if (s == nullptr && outW > 0 && outH > 0) presenter_.reset();
    }
    if (presenter_ == nullptr) s = SDL_GetWindowSurface(window_);
    if (s == nullptr) return;
    const bool fresh = repaint_ || s != surface_ || s->w != surfaceW_ || s->h != surfaceH_;
    repaint_ = false;
    if (fresh) {
        // A new surface, or one whose pixels were lost: black bars and every row.
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
        surface_ = s;
        surfaceW_ = s->w;
        surfaceH_ = s->h;
        for (int y = 0; y < h; ++y) rows_.set(static_cast<size_t>(y));
        std::fill_n(blocks_.begin(), h, ~uint64_t{0});
    }
    const PictureLayout l = Place(w, h, s->w, s->h);
    shownScale_ = std::max({l.scale, l.w / w, 1});
    const std::vector<SDL_Rect>& rects = drawing_.Draw(m, s, l, rows_, blocks_);
    if (presenter_ != nullptr) {
        if (fresh) {
            presenter_->PutAll();
        } else if (!rects.empty()) {
            presenter_->Put(rects.data(), static_cast<int>(rects.size()));
        }
    } else if (fresh) {
        SDL_UpdateWindowSurface(window_);
    } else if (!rects.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
}

// Through the accelerated renderer: the changed rows go into a streaming
// texture at the picture's own size, which the renderer scales.
void SdlHost::PresentGpu(Machine& m, int w, int h) {
    if (w != textureW_ || h != textureH_) {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (texture_ == nullptr) return;
        textureW_ = w;
        textureH_ = h;
        for (int y = 0; y < h; ++y) rows_.set(static_cast<size_t>(y));
    }
    for (auto [first, end] : LineRuns(rows_, h)) {
        const SDL_Rect band{0, first, w, end - first};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, &band, &pixels, &pitch) != 0) continue;
        auto* out = static_cast<uint32_t*>(pixels);
        const auto stride = static_cast<size_t>(pitch) / 4;
        m.vga.ScanOut(out, stride, 1, first, end - first);
        m.mouse.DrawPointer(out, stride, 1, w, h, first, end - first);
        SDL_UnlockTexture(texture_);
    }
    int outW = 0;
    int outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const PictureLayout l = Place(w, h, outW, outH);
    shownScale_ = std::max({l.scale, l.w / w, 1});
    const SDL_Rect dest{l.x, l.y, l.w, l.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
}

}  // namespace platform::host::sdl
