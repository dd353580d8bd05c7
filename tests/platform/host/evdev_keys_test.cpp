// The kernel's key codes as PC keys: the 84-key block as it is, the 101-key
// keyboard's own keys with E0, and keys a PC keyboard did not have as nothing.
#include "platform/host/evdev_keys.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

namespace platform::host {
namespace {

TEST(EvdevKeys, MapToSetOneScanCodes) {
    const struct {
        uint32_t code;
        std::optional<PcKey> key;
    } cases[] = {
        {KEY_ESC, PcKey{0x01, false}},
        {KEY_A, PcKey{0x1E, false}},
        {KEY_KPDOT, PcKey{0x53, false}},
        {KEY_102ND, PcKey{0x56, false}},
        {KEY_F11, PcKey{0x57, false}},
        {KEY_F12, PcKey{0x58, false}},
        {KEY_KPENTER, PcKey{0x1C, true}},
        {KEY_RIGHTCTRL, PcKey{0x1D, true}},
        {KEY_KPSLASH, PcKey{0x35, true}},
        {KEY_RIGHTALT, PcKey{0x38, true}},
        {KEY_HOME, PcKey{0x47, true}},
        {KEY_UP, PcKey{0x48, true}},
        {KEY_PAGEUP, PcKey{0x49, true}},
        {KEY_LEFT, PcKey{0x4B, true}},
        {KEY_RIGHT, PcKey{0x4D, true}},
        {KEY_END, PcKey{0x4F, true}},
        {KEY_DOWN, PcKey{0x50, true}},
        {KEY_PAGEDOWN, PcKey{0x51, true}},
        {KEY_INSERT, PcKey{0x52, true}},
        {KEY_DELETE, PcKey{0x53, true}},
        {0, std::nullopt},
        {84, std::nullopt},
        {KEY_SYSRQ, std::nullopt},
        {KEY_PAUSE, std::nullopt},
        {KEY_LEFTMETA, std::nullopt},
        {KEY_MUTE, std::nullopt},
        {BTN_LEFT, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyForEvdevCode(c.code), c.key) << c.code;
}

}  // namespace
}  // namespace platform::host
