// A window another program owns and hands over for drawing (a screen locker's
// -window-id, or the window -root names), watched through an X11 connection of
// its own: the id it is known by, its size as it changes, and whether it was
// exposed or destroyed. The SDL host draws into the window; SDL itself hears
// nothing of a foreign window's size. No X11 header here, so the SDL host's
// source does not meet Xlib's macros.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::host {

class ForeignWindow {
  public:
    struct Changes {
        bool resized = false;    // Width() and Height() hold the new size
        bool exposed = false;    // part of its picture was lost
        bool destroyed = false;  // the window is gone: nothing more to draw
    };

    // Opens the display DISPLAY names and finds the window: `id` when given
    // (spelt `idText` on the command line), else the one $XSCREENSAVER_WINDOW
    // names (decimal or 0x hex), else the screen's root window. Nothing, with
    // *error set, when there is no display or no such window; messages name
    // the display and the window as they were given.
    static std::unique_ptr<ForeignWindow> Open(std::optional<uint64_t> id, std::string_view idText,
                                               std::string* error);
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    uint64_t Id() const { return id_; }
    // The window for messages, as it was given: "window 0x12345", "root window".
    const std::string& Name() const { return name_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // From now on an X error about this window (a request on it after its
    // owner destroyed it) ends nothing: the destruction arrives as an event.
    // Errors about anything else go to the handler set before, so call it
    // after whatever sets one (SDL's video start).
    void QuietenDrawingErrors() const;

    // Takes the events that arrived since the last call, without waiting.
    Changes Poll();

  private:
    struct Connection;
    ForeignWindow(std::unique_ptr<Connection> c, uint64_t id, std::string name, int width,
                  int height);

    std::unique_ptr<Connection> c_;
    uint64_t id_;
    std::string name_;
    int width_;
    int height_;
};

// The window $XSCREENSAVER_WINDOW names, from its text (decimal or 0x hex);
// nothing for an empty, malformed or zero value.
std::optional<uint64_t> ParseLockerWindow(const char* text);

}  // namespace platform::host
