// The GPU device check and the renderer answer kept as a property of the X
// display's root window.
#include "platform/host/renderer_probe.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

// Xlib last: its macros (None, Bool, Status) must not meet the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::host {

namespace {

// Looks for GPU device nodes in a folder, and keeps a yes or no about the renderer as one number
// on the X root window. Reader and writer each open a connection of their own through
// RootProperty, which closes it on every way out. Both give up quietly when there is no display or
// no atom.
constexpr const char* kProperty = "EMBERFALL_ACCELERATED_RENDERER";

// The display's root window and the property's atom, or nothing.
struct RootProperty {
    Display* display = nullptr;
    Atom atom = 0;
    explicit RootProperty(bool create) {
        if (std::getenv("DISPLAY") == nullptr) return;
        display = XOpenDisplay(nullptr);
        // Reading asks for an existing atom only, so a server where nothing was kept gives 0 and
        // gains no new name.
        if (display != nullptr) atom = XInternAtom(display, kProperty, create ? False : True);
    }
    ~RootProperty() {
        if (display != nullptr) XCloseDisplay(display);
    }
    // A copy would close the same connection twice.
    RootProperty(const RootProperty&) = delete;
    RootProperty& operator=(const RootProperty&) = delete;
};

}  // namespace

bool GpuDevicePresent(const std::string& devDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(fs::path(devDir) / "nvidiactl", ec)) return true;
    // With an error code, a missing dri folder ends the loop instead of throwing.
    for (fs::directory_iterator it(fs::path(devDir) / "dri", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // rfind from position 0 matches at the start only: a prefix test.
        if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
    }
    return false;
}

std::optional<bool> KeptRendererAnswer() {
    RootProperty p(false);
    if (p.display == nullptr || p.atom == 0) return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<bool> answer;
    // Type, format and count are all checked, as another client could have set the property
    // differently.
    if (XGetWindowProperty(p.display, XDefaultRootWindow(p.display), p.atom, 0, 1, False,
                           XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && items == 1) {
        // Xlib hands 32-bit items over as longs, even where a long has 64 bits.
        answer = *reinterpret_cast<const long*>(data) != 0;
    }
    if (data != nullptr) XFree(data);
    return answer;
}

void KeepRendererAnswer(bool hardware) {
    RootProperty p(true);
    if (p.display == nullptr || p.atom == 0) return;
    // A long for the same reason: format 32 makes Xlib read longs.
    const long value = hardware ? 1 : 0;
    XChangeProperty(p.display, XDefaultRootWindow(p.display), p.atom, XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    // Waits until the server has handled the change before the connection closes.
    XSync(p.display, False);
}

}  // namespace platform::host
