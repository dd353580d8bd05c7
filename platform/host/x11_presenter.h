// The SDL host's window pixels on X11, put to the window without a round trip:
// an image of the window's size in shared memory (MIT-SHM) where the display is
// local and has the extension, else an ordinary buffer sent with each put,
// drawn into as an SDL surface and put rectangle by rectangle through an X11
// connection of its own (XCB). The server's completion event for the last put of a
// picture tells that the shared pixels may be drawn into again; nothing waits
// for the server otherwise. No X11 header here, so the SDL host's source does
// not meet Xlib's macros.
#pragma once

#include <cstdint>
#include <memory>

struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;

namespace platform::host {

class X11Presenter {
  public:
    // For a window SDL made or took through its X11 driver, when the window's
    // visual is TrueColor (or DirectColor) of depth 24 in the 0x00RRGGBB
    // layout of 32-bit pixels; nothing for any other window (one with alpha
    // among them), or when no connection to its display can be opened.
    static std::unique_ptr<X11Presenter> For(SDL_Window* window);
    // Puts nothing more; what was put is shown before the connection closes.
    ~X11Presenter();
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    // The window's pixels at w x h, ready to draw into: made again when the
    // size changed (its pixels then undefined), and once the server read the
    // last put. Null when no image of that size can be made (no memory).
    SDL_Surface* Pixels(int w, int h);
    // Puts the rectangles (all inside the pixels) and sends them on.
    void Put(const SDL_Rect* rects, int count);
    // Puts the whole of the pixels.
    void PutAll();

  private:
    struct State;
    explicit X11Presenter(std::unique_ptr<State> s);
    std::unique_ptr<State> s_;
};

}  // namespace platform::host
