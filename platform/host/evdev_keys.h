// The PC key behind a Linux input event key code (what a Wayland keyboard
// sends, KEY_ESC = 1 and on): the codes up to 88 are the set-1 make codes of
// the 84-key keyboard's keys and F11/F12, the 101-key keyboard's separate keys
// sit above 95 and get their E0. Knows no window system.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/host/keynames.h"

namespace platform::host {

// Nothing for a code a PC keyboard of the time had no key for (and for Print
// Screen and Pause, which send sequences rather than one make).
std::optional<PcKey> KeyForEvdevCode(uint32_t code);

}  // namespace platform::host
