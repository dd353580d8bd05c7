// Input event key codes to PC keys.
#include "platform/host/evdev_keys.h"

namespace platform::host {

namespace {

// The kernel's codes of the 101-key keyboard's keys that send E0.
constexpr uint32_t kKeypadEnter = 96;
constexpr uint32_t kRightCtrl = 97;
constexpr uint32_t kKeypadSlash = 98;
constexpr uint32_t kRightAlt = 100;
constexpr uint32_t kHome = 102;    // then Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del
constexpr uint32_t kDelete = 111;  // the last of that block
constexpr uint8_t kBlockScan[] = {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53};

}  // namespace

std::optional<PcKey> KeyForEvdevCode(uint32_t code) {
    // ESC (1) .. keypad . (83): the same numbers as the scan codes.
    if (code >= 1 && code <= 83) return PcKey{static_cast<uint8_t>(code), false};
    switch (code) {
        case 86:  // the 102nd key, beside left Shift
            return PcKey{0x56, false};
        case 87:  // F11
            return PcKey{0x57, false};
        case 88:  // F12
            return PcKey{0x58, false};
        case kKeypadEnter:
            return PcKey{0x1C, true};
        case kRightCtrl:
            return PcKey{0x1D, true};
        case kKeypadSlash:
            return PcKey{0x35, true};
        case kRightAlt:
            return PcKey{0x38, true};
        default:
            break;
    }
    if (code >= kHome && code <= kDelete) return PcKey{kBlockScan[code - kHome], true};
    return std::nullopt;
}

}  // namespace platform::host
