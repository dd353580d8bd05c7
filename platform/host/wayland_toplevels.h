// The Wayland side of the desktop's window list, for the launcher's `win`
// list on a Wayland session: the compositor's list of every client's windows
// (the foreign-toplevel interfaces), where the compositor offers one. Without
// it a Wayland client sees no other client's windows, and the launcher falls
// back to the X server, which shows XWayland's windows only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::host {

// Whether this is a Wayland session: $WAYLAND_DISPLAY is set, or
// $XDG_SESSION_TYPE says "wayland".
bool WaylandSession();

class WaylandToplevels {
  public:
    // Connects to the compositor and reads its window list; nothing when there
    // is no compositor or it offers no list.
    static std::unique_ptr<WaylandToplevels> Open();
    ~WaylandToplevels();
    WaylandToplevels(const WaylandToplevels&) = delete;
    WaylandToplevels& operator=(const WaylandToplevels&) = delete;

    // Whether a window with that application id (nullptr: any) and title
    // (nullptr: any) is open now; both compared exactly.
    bool Has(const char* appId, const char* title);

    struct Window;
    struct Connection;

  private:
    WaylandToplevels() = default;
    std::unique_ptr<Connection> c_;
};

}  // namespace platform::host
