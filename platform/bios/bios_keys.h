// The BIOS keyboard's tables, shared by its interrupt 09h and its services and
// by nothing else: the bits of the shift flags and the enhanced keyboard state
// in the data area, the scan codes with a meaning of their own, the four words
// of every key of a US keyboard and of the E0-prefixed keys, and how a service
// hands a word out.
#pragma once

#include <array>
#include <cstdint>

namespace platform::bioskeys {
// 0040:0017, shift flags.
constexpr uint8_t kRightShift = 0x01;
constexpr uint8_t kLeftShift = 0x02;
constexpr uint8_t kCtrl = 0x04;
constexpr uint8_t kAlt = 0x08;
constexpr uint8_t kScrollOn = 0x10;
constexpr uint8_t kNumOn = 0x20;
constexpr uint8_t kCapsOn = 0x40;
constexpr uint8_t kInsertOn = 0x80;
// 0040:0018, keys held.
constexpr uint8_t kLeftCtrlDown = 0x01;
constexpr uint8_t kLeftAltDown = 0x02;
constexpr uint8_t kSysReqDown = 0x04;
constexpr uint8_t kPaused = 0x08;
constexpr uint8_t kScrollDown = 0x10;
constexpr uint8_t kNumDown = 0x20;
constexpr uint8_t kCapsDown = 0x40;
constexpr uint8_t kInsertDown = 0x80;
// 0040:0096, enhanced keyboard state.
constexpr uint8_t kLastE1 = 0x01;
constexpr uint8_t kLastE0 = 0x02;
constexpr uint8_t kRightCtrlDown = 0x04;
constexpr uint8_t kRightAltDown = 0x08;
constexpr uint8_t kEnhancedPresent = 0x10;

constexpr uint16_t kAltKeypad = 0x0019;  // number typed on the keypad with Alt held
constexpr uint64_t kFullBeepUs = 60'000;

// Scan codes with a meaning of their own.
constexpr uint8_t kScanCtrl = 0x1D;
constexpr uint8_t kScanLeftShift = 0x2A;
constexpr uint8_t kScanRightShift = 0x36;
constexpr uint8_t kScanPrintScreen = 0x37;  // with E0; without it is keypad *
constexpr uint8_t kScanAlt = 0x38;
constexpr uint8_t kScanCaps = 0x3A;
constexpr uint8_t kScanNum = 0x45;
constexpr uint8_t kScanScroll = 0x46;  // with Ctrl: Break
constexpr uint8_t kScanInsert = 0x52;
constexpr uint8_t kScanDelete = 0x53;
constexpr uint8_t kScanSysReq = 0x54;

// How a key chooses among its four words. Letters follow Caps Lock, keypad
// keys Num Lock (each inverted by Shift); with Alt a keypad digit adds to the
// Alt-keypad number instead.
enum class Kind : uint8_t { kNone, kKey, kLetter, kKeypad };

struct Entry {
    Kind kind = Kind::kNone;
    uint16_t normal = 0, shift = 0, ctrl = 0, alt = 0;  // 0: the combination makes nothing
};
constexpr Entry K(uint16_t n, uint16_t s, uint16_t c, uint16_t a) {
    return {Kind::kKey, n, s, c, a};
}
constexpr Entry L(uint16_t n, uint16_t s, uint16_t c, uint16_t a) {
    return {Kind::kLetter, n, s, c, a};
}
constexpr Entry P(uint16_t n, uint16_t s, uint16_t c) {
    return {Kind::kKeypad, n, s, c, 0};
}
constexpr Entry N{};

// Character in the low byte, scan code in the high byte. A character F0h with a
// scan code marks a combination the 84-key keyboard did not have; 10h returns
// it with character 0, 00h drops it. Scan codes above 84h are enhanced-only too.
inline constexpr std::array<Entry, 0x59> kKeys = {{
    N,                                  // 00
    K(0x011B, 0x011B, 0x011B, 0x01F0),  // 01 Esc
    K(0x0231, 0x0221, 0, 0x7800),       // 02 1 !
    K(0x0332, 0x0340, 0x0300, 0x7900),  // 03 2 @
    K(0x0433, 0x0423, 0, 0x7A00),       // 04 3 #
    K(0x0534, 0x0524, 0, 0x7B00),       // 05 4 $
    K(0x0635, 0x0625, 0, 0x7C00),       // 06 5 %
    K(0x0736, 0x075E, 0x071E, 0x7D00),  // 07 6 ^
    K(0x0837, 0x0826, 0, 0x7E00),       // 08 7 &
    K(0x0938, 0x092A, 0, 0x7F00),       // 09 8 *
    K(0x0A39, 0x0A28, 0, 0x8000),       // 0A 9 (
    K(0x0B30, 0x0B29, 0, 0x8100),       // 0B 0 )
    K(0x0C2D, 0x0C5F, 0x0C1F, 0x8200),  // 0C - _
    K(0x0D3D, 0x0D2B, 0, 0x8300),       // 0D = +
    K(0x0E08, 0x0E08, 0x0E7F, 0x0EF0),  // 0E Backspace
    K(0x0F09, 0x0F00, 0x9400, 0xA500),  // 0F Tab
    L(0x1071, 0x1051, 0x1011, 0x1000),  // 10 q
    L(0x1177, 0x1157, 0x1117, 0x1100),  // 11 w
    L(0x1265, 0x1245, 0x1205, 0x1200),  // 12 e
    L(0x1372, 0x1352, 0x1312, 0x1300),  // 13 r
    L(0x1474, 0x1454, 0x1414, 0x1400),  // 14 t
    L(0x1579, 0x1559, 0x1519, 0x1500),  // 15 y
    L(0x1675, 0x1655, 0x1615, 0x1600),  // 16 u
    L(0x1769, 0x1749, 0x1709, 0x1700),  // 17 i
    L(0x186F, 0x184F, 0x180F, 0x1800),  // 18 o
    L(0x1970, 0x1950, 0x1910, 0x1900),  // 19 p
    K(0x1A5B, 0x1A7B, 0x1A1B, 0x1AF0),  // 1A [ {
    K(0x1B5D, 0x1B7D, 0x1B1D, 0x1BF0),  // 1B ] }
    K(0x1C0D, 0x1C0D, 0x1C0A, 0x1CF0),  // 1C Enter
    N,                                  // 1D Ctrl
    L(0x1E61, 0x1E41, 0x1E01, 0x1E00),  // 1E a
    L(0x1F73, 0x1F53, 0x1F13, 0x1F00),  // 1F s
    L(0x2064, 0x2044, 0x2004, 0x2000),  // 20 d
    L(0x2166, 0x2146, 0x2106, 0x2100),  // 21 f
    L(0x2267, 0x2247, 0x2207, 0x2200),  // 22 g
    L(0x2368, 0x2348, 0x2308, 0x2300),  // 23 h
    L(0x246A, 0x244A, 0x240A, 0x2400),  // 24 j
    L(0x256B, 0x254B, 0x250B, 0x2500),  // 25 k
    L(0x266C, 0x264C, 0x260C, 0x2600),  // 26 l
    K(0x273B, 0x273A, 0, 0x27F0),       // 27 ; :
    K(0x2827, 0x2822, 0, 0x28F0),       // 28 ' "
    K(0x2960, 0x297E, 0, 0x29F0),       // 29 ` ~
    N,                                  // 2A left Shift
    K(0x2B5C, 0x2B7C, 0x2B1C, 0x2BF0),  // 2B \ |
    L(0x2C7A, 0x2C5A, 0x2C1A, 0x2C00),  // 2C z
    L(0x2D78, 0x2D58, 0x2D18, 0x2D00),  // 2D x
    L(0x2E63, 0x2E43, 0x2E03, 0x2E00),  // 2E c
    L(0x2F76, 0x2F56, 0x2F16, 0x2F00),  // 2F v
    L(0x3062, 0x3042, 0x3002, 0x3000),  // 30 b
    L(0x316E, 0x314E, 0x310E, 0x3100),  // 31 n
    L(0x326D, 0x324D, 0x320D, 0x3200),  // 32 m
    K(0x332C, 0x333C, 0, 0x33F0),       // 33 , <
    K(0x342E, 0x343E, 0, 0x34F0),       // 34 . >
    K(0x352F, 0x353F, 0, 0x35F0),       // 35 / ?
    N,                                  // 36 right Shift
    K(0x372A, 0x372A, 0x9600, 0x37F0),  // 37 keypad *
    N,                                  // 38 Alt
    K(0x3920, 0x3920, 0x3920, 0x3920),  // 39 space
    N,                                  // 3A Caps Lock
    K(0x3B00, 0x5400, 0x5E00, 0x6800),  // 3B F1
    K(0x3C00, 0x5500, 0x5F00, 0x6900),  // 3C F2
    K(0x3D00, 0x5600, 0x6000, 0x6A00),  // 3D F3
    K(0x3E00, 0x5700, 0x6100, 0x6B00),  // 3E F4
    K(0x3F00, 0x5800, 0x6200, 0x6C00),  // 3F F5
    K(0x4000, 0x5900, 0x6300, 0x6D00),  // 40 F6
    K(0x4100, 0x5A00, 0x6400, 0x6E00),  // 41 F7
    K(0x4200, 0x5B00, 0x6500, 0x6F00),  // 42 F8
    K(0x4300, 0x5C00, 0x6600, 0x7000),  // 43 F9
    K(0x4400, 0x5D00, 0x6700, 0x7100),  // 44 F10
    N,                                  // 45 Num Lock
    N,                                  // 46 Scroll Lock
    P(0x4700, 0x4737, 0x7700),          // 47 keypad 7 Home
    P(0x4800, 0x4838, 0x8D00),          // 48 keypad 8 Up
    P(0x4900, 0x4939, 0x8400),          // 49 keypad 9 PgUp
    K(0x4A2D, 0x4A2D, 0x8E00, 0x4AF0),  // 4A keypad -
    P(0x4B00, 0x4B34, 0x7300),          // 4B keypad 4 Left
    P(0x4CF0, 0x4C35, 0x8F00),          // 4C keypad 5
    P(0x4D00, 0x4D36, 0x7400),          // 4D keypad 6 Right
    K(0x4E2B, 0x4E2B, 0x9000, 0x4EF0),  // 4E keypad +
    P(0x4F00, 0x4F31, 0x7500),          // 4F keypad 1 End
    P(0x5000, 0x5032, 0x9100),          // 50 keypad 2 Down
    P(0x5100, 0x5133, 0x7600),          // 51 keypad 3 PgDn
    P(0x5200, 0x5230, 0x9200),          // 52 keypad 0 Ins
    P(0x5300, 0x532E, 0x9300),          // 53 keypad . Del
    N,                                  // 54 SysReq
    N,                                  // 55
    N,                                  // 56 (not on the US keyboard)
    K(0x8500, 0x8700, 0x8900, 0x8B00),  // 57 F11
    K(0x8600, 0x8800, 0x8A00, 0x8C00),  // 58 F12
}};

// The separate keys of the 101-key keyboard (E0-prefixed). Shift does not
// change them; cursor and page keys carry character E0h, the keypad's Enter and
// slash carry scan code E0h.
struct ExtEntry {
    uint8_t scan;
    uint16_t normal, ctrl, alt;
};
inline constexpr std::array<ExtEntry, 12> kExtKeys = {{
    {0x1C, 0xE00D, 0xE00A, 0xA600},  // keypad Enter
    {0x35, 0xE02F, 0x9500, 0xA400},  // keypad /
    {0x47, 0x47E0, 0x77E0, 0x9700},  // Home
    {0x48, 0x48E0, 0x8DE0, 0x9800},  // Up
    {0x49, 0x49E0, 0x84E0, 0x9900},  // Page Up
    {0x4B, 0x4BE0, 0x73E0, 0x9B00},  // Left
    {0x4D, 0x4DE0, 0x74E0, 0x9D00},  // Right
    {0x4F, 0x4FE0, 0x75E0, 0x9F00},  // End
    {0x50, 0x50E0, 0x91E0, 0xA000},  // Down
    {0x51, 0x51E0, 0x76E0, 0xA100},  // Page Down
    {0x52, 0x52E0, 0x92E0, 0xA200},  // Insert
    {0x53, 0x53E0, 0x93E0, 0xA300},  // Delete
}};

// Digit of a keypad key for Alt-keypad entry, -1 for none.
inline int KeypadDigit(uint8_t scan) {
    switch (scan) {
        case 0x52:
            return 0;
        case 0x4F:
            return 1;
        case 0x50:
            return 2;
        case 0x51:
            return 3;
        case 0x4B:
            return 4;
        case 0x4C:
            return 5;
        case 0x4D:
            return 6;
        case 0x47:
            return 7;
        case 0x48:
            return 8;
        case 0x49:
            return 9;
        default:
            return -1;
    }
}

inline bool IsShiftOrLock(uint8_t scan) {
    switch (scan) {
        case kScanCtrl:
        case kScanLeftShift:
        case kScanRightShift:
        case kScanAlt:
        case kScanCaps:
        case kScanNum:
        case kScanScroll:
            return true;
        default:
            return false;
    }
}

// The word as a service hands it out, false when that service drops the key.
inline bool Translate(uint16_t& key, bool enhanced) {
    uint8_t scan = static_cast<uint8_t>(key >> 8);
    uint8_t ch = static_cast<uint8_t>(key);
    if (enhanced) {
        if (ch == 0xF0 && scan != 0) key = static_cast<uint16_t>(scan << 8);
        return true;
    }
    if (scan == 0xE0) {
        // Keypad Enter and slash become the main keyboard's keys.
        key = static_cast<uint16_t>((ch == 0x2F ? 0x35 : 0x1C) << 8 | ch);
        return true;
    }
    if (scan > 0x84) return false;
    if (ch == 0xF0 && scan != 0) return false;
    if (ch == 0xE0 && scan != 0) key = static_cast<uint16_t>(scan << 8);
    return true;
}
}  // namespace platform::bioskeys
