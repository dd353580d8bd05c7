// The compositor's window list, read through the foreign-toplevel interfaces.
#include "platform/host/wayland_toplevels.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/host/protocols/foreign_toplevel.h"

namespace platform::host {

// Keeps a copy of the compositor's window list over a Wayland connection of its own and answers
// whether a given window is in it. Open connects, the registry listener binds the manager, the
// manager's listener makes a record for each window, and the handle's listener fills that record
// in. These callbacks run only while a roundtrip dispatches events, so the list changes only
// inside Open and Has. Listeners hold raw pointers to the connection and its records, so both live
// on the heap at fixed addresses. WaylandSession stands apart: it reads only the environment and
// takes an empty WAYLAND_DISPLAY as unset.
bool WaylandSession() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display != nullptr && display[0] != '\0') ||
           (type != nullptr && std::strcmp(type, "wayland") == 0);
}

// One window as its last done left it; the title and app id that come before
// a done are pending until then.
struct WaylandToplevels::Window {
    Connection* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    std::string title, appId;
    std::string pendingTitle, pendingAppId;
    bool known = false;  // a done has come
};

struct WaylandToplevels::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    std::vector<std::unique_ptr<Window>> windows;

    // Proxies go before the display they belong to, since disconnecting frees the connection they
    // would send their requests through. The null checks let a half-built connection, dropped by a
    // failed Open, be torn down here too.
    ~Connection() {
        for (const auto& w : windows) zwlr_foreign_toplevel_handle_v1_destroy(w->handle);
        if (manager != nullptr) zwlr_foreign_toplevel_manager_v1_destroy(manager);
        if (registry != nullptr) wl_registry_destroy(registry);
        if (display != nullptr) wl_display_disconnect(display);
    }

    // Erasing the record frees it, so the caller must not touch w afterwards. The handle goes
    // first because Window has no destructor that would destroy it.
    void Closed(Window* w) {
        zwlr_foreign_toplevel_handle_v1_destroy(w->handle);
        std::erase_if(windows, [w](const std::unique_ptr<Window>& p) { return p.get() == w; });
    }
};

namespace {

using Connection = WaylandToplevels::Connection;

// Events are dispatched by position, so the slots must keep the protocol's order, and the unused
// ones stay as empty functions. Text becomes visible only at the done event: a title going from
// "A" to "B" is still matched as "A" until then.
const zwlr_foreign_toplevel_handle_v1_listener kHandle = {
    [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
        static_cast<WaylandToplevels::Window*>(data)->pendingTitle = title;
    },
    [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
        static_cast<WaylandToplevels::Window*>(data)->pendingAppId = appId;
    },
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_array*) {},
    [](void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* w = static_cast<WaylandToplevels::Window*>(data);
        w->title = w->pendingTitle;
        w->appId = w->pendingAppId;
        w->known = true;
    },
    [](void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* w = static_cast<WaylandToplevels::Window*>(data);
        w->owner->Closed(w);
    },
    [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
};

const zwlr_foreign_toplevel_manager_v1_listener kManager = {
    [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* c = static_cast<Connection*>(data);
        auto w = std::make_unique<WaylandToplevels::Window>();
        w->owner = c;
        w->handle = handle;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandle, w.get());
        c->windows.push_back(std::move(w));
    },
    [](void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        auto* c = static_cast<Connection*>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        // Cleared so that the destructor does not destroy the manager a second time.
        c->manager = nullptr;
    },
};

const wl_registry_listener kRegistry = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* c = static_cast<Connection*>(data);
        if (std::string_view(interface) != zwlr_foreign_toplevel_manager_v1_interface.name ||
            c->manager != nullptr) {
            return;
        }
        // Version 3 is the highest whose events kHandle has slots for, the last being the parent
        // event; binding higher could bring events with no slot.
        c->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, 3u)));
        zwlr_foreign_toplevel_manager_v1_add_listener(c->manager, &kManager, c);
    },
    [](void*, wl_registry*, uint32_t) {},
};

}  // namespace

std::unique_ptr<WaylandToplevels> WaylandToplevels::Open() {
    auto c = std::make_unique<Connection>();
    c->display = wl_display_connect(nullptr);
    if (c->display == nullptr) return nullptr;
    c->registry = wl_display_get_registry(c->display);
    wl_registry_add_listener(c->registry, &kRegistry, c.get());
    // The globals; then the windows open now, each with its first done.
    if (wl_display_roundtrip(c->display) < 0 || c->manager == nullptr) return nullptr;
    // The bind request was made while the first roundtrip was being dispatched, so its answers can
    // only arrive during a second one.
    if (wl_display_roundtrip(c->display) < 0) return nullptr;
    std::unique_ptr<WaylandToplevels> list(new WaylandToplevels);
    list->c_ = std::move(c);
    return list;
}

// Defined here because Connection is only declared in the header, and unique_ptr needs the
// complete type to delete it.
WaylandToplevels::~WaylandToplevels() = default;

bool WaylandToplevels::Has(const char* appId, const char* title) {
    // What changed since the last look.
    if (wl_display_roundtrip(c_->display) < 0) return false;
    // A window with no done event yet is skipped, as its title and id are still empty. With both
    // arguments null, one known window is enough.
    return std::any_of(c_->windows.begin(), c_->windows.end(), [&](const auto& w) {
        return w->known && (appId == nullptr || w->appId == appId) &&
               (title == nullptr || w->title == title);
    });
}

}  // namespace platform::host
