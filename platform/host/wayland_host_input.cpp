// The Wayland overlay host's seat: keys arrive as the kernel's key codes and
// go to the machine as PC scan codes, held keys are let go when the keyboard
// leaves, and pointer motion (in mickeys at the shown scale) and buttons go to
// the mouse driver. It knows nothing of how the surfaces are made or drawn.
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/host/evdev_keys.h"
#include "platform/host/keynames.h"
#include "platform/host/wayland_host_internal.h"
#include "platform/machine.h"

namespace platform::host::overlay {

const wl_seat_listener WaylandHost::kSeat = {
    [](void* self, wl_seat*, uint32_t caps) {
        static_cast<WaylandHost*>(self)->SeatCapabilities(caps);
    },
    [](void*, wl_seat*, const char*) {},
};

const wl_keyboard_listener WaylandHost::kKeyboard = {
    // The keymap is not needed: the key codes are the kernel's, whatever the layout.
    [](void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); },
    [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
    // Keys let go while another surface has the keyboard never send their break.
    [](void* self, wl_keyboard*, uint32_t, wl_surface*) {
        static_cast<WaylandHost*>(self)->ReleaseHeldKeys();
    },
    [](void* self, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
        static_cast<WaylandHost*>(self)->Key(key, state == WL_KEYBOARD_KEY_STATE_RELEASED);
    },
    [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](void*, wl_keyboard*, int32_t, int32_t) {},
};

const wl_pointer_listener WaylandHost::kPointer = {
    [](void* self, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
        static_cast<WaylandHost*>(self)->PointerEnter(serial, surface, wl_fixed_to_double(x),
                                                      wl_fixed_to_double(y));
    },
    [](void* self, wl_pointer*, uint32_t, wl_surface*) {
        static_cast<WaylandHost*>(self)->pointerOn_ = nullptr;
    },
    [](void* self, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        static_cast<WaylandHost*>(self)->PointerMotion(wl_fixed_to_double(x),
                                                       wl_fixed_to_double(y));
    },
    [](void* self, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
        static_cast<WaylandHost*>(self)->Button(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
    },
    [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, uint32_t) {},
    [](void*, wl_pointer*, uint32_t, uint32_t) {},
    [](void*, wl_pointer*, uint32_t, int32_t) {},
    [](void*, wl_pointer*, uint32_t, int32_t) {},
};

void WaylandHost::SeatCapabilities(uint32_t caps) {
    const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (keyboard && keyboard_ == nullptr) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &kKeyboard, this);
    } else if (!keyboard && keyboard_ != nullptr) {
        ReleaseHeldKeys();
        wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
    if (pointer && pointer_ == nullptr) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &kPointer, this);
    } else if (!pointer && pointer_ != nullptr) {
        wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
        pointerOn_ = nullptr;
    }
}

void WaylandHost::Key(uint32_t code, bool released) {
    std::optional<PcKey> key = KeyForEvdevCode(code);
    if (!key) return;
    const size_t bit = key->scan + (key->extended ? 256u : 0u);
    if (released && !held_.test(bit)) return;
    held_.set(bit, !released);
    m_.KeyEvent(key->scan, key->extended, released);
}

void WaylandHost::ReleaseHeldKeys() {
    for (size_t bit = 0; bit < held_.size(); ++bit) {
        if (held_.test(bit)) m_.KeyEvent(static_cast<uint8_t>(bit & 0xFF), bit >= 256, true);
    }
    held_.reset();
}

// Over our surfaces the desktop's pointer is hidden; where it enters is the
// start of the motion, not motion.
void WaylandHost::PointerEnter(uint32_t serial, wl_surface* surface, double x, double y) {
    wl_pointer_set_cursor(pointer_, serial, nullptr, 0, 0);
    pointerOn_ = Find(surface);
    pointerX_ = x;
    pointerY_ = y;
}

void WaylandHost::PointerMotion(double x, double y) {
    const double scale = pointerOn_ != nullptr ? pointerOn_->shownScale : 1;
    // One VGA pixel for each shown picture pixel, at the driver's default
    // ratios of 8 mickeys per 8 pixels across and 16 down.
    restX_ += (x - pointerX_) / scale;
    restY_ += 2 * (y - pointerY_) / scale;
    pointerX_ = x;
    pointerY_ = y;
    const int dx = static_cast<int>(std::trunc(restX_));
    const int dy = static_cast<int>(std::trunc(restY_));
    restX_ -= dx;
    restY_ -= dy;
    if (dx != 0 || dy != 0) m_.mouse.Motion(dx, dy);
}

void WaylandHost::Button(uint32_t button, bool down) {
    const int b = button == BTN_LEFT ? 0 : button == BTN_RIGHT ? 1 : button == BTN_MIDDLE ? 2 : -1;
    if (b >= 0) m_.mouse.Button(b, down);
}

}  // namespace platform::host::overlay
