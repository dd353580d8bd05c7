// Register block of an interrupt or far call into a virtual-PC service, as the
// 8086 real-mode caller sees it. Services read their arguments from it and leave
// their results in it; it knows nothing about which service runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t si = 0, di = 0, bp = 0;
    uint16_t ds = 0, es = 0;
    uint16_t flags = 0;

    static constexpr uint16_t kCarry = 0x0001;
    static constexpr uint16_t kZero = 0x0040;

    static uint8_t Lo(uint16_t r) { return static_cast<uint8_t>(r & 0xFF); }
    static uint8_t Hi(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
    static void SetLo(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0xFF00) | v); }
    static void SetHi(uint16_t& r, uint8_t v) {
        r = static_cast<uint16_t>((r & 0x00FF) | (v << 8));
    }

    uint8_t al() const { return Lo(ax); }
    uint8_t ah() const { return Hi(ax); }
    uint8_t bl() const { return Lo(bx); }
    uint8_t bh() const { return Hi(bx); }
    uint8_t cl() const { return Lo(cx); }
    uint8_t ch() const { return Hi(cx); }
    uint8_t dl() const { return Lo(dx); }
    uint8_t dh() const { return Hi(dx); }
    void set_al(uint8_t v) { SetLo(ax, v); }
    void set_ah(uint8_t v) { SetHi(ax, v); }
    void set_bl(uint8_t v) { SetLo(bx, v); }
    void set_bh(uint8_t v) { SetHi(bx, v); }
    void set_cl(uint8_t v) { SetLo(cx, v); }
    void set_ch(uint8_t v) { SetHi(cx, v); }
    void set_dl(uint8_t v) { SetLo(dx, v); }
    void set_dh(uint8_t v) { SetHi(dx, v); }

    bool carry() const { return (flags & kCarry) != 0; }
    void set_carry(bool on) {
        flags = static_cast<uint16_t>(on ? (flags | kCarry) : (flags & ~kCarry));
    }
    bool zero() const { return (flags & kZero) != 0; }
    void set_zero(bool on) {
        flags = static_cast<uint16_t>(on ? (flags | kZero) : (flags & ~kZero));
    }
};

// A real-mode far address.
struct FarPtr {
    uint16_t seg = 0;
    uint16_t off = 0;
    constexpr uint32_t Linear() const { return (static_cast<uint32_t>(seg) << 4) + off; }
    friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// A register value as the reports of requests not modelled name it: "1Ah".
inline std::string Hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02Xh", v);
    return buf;
}

}  // namespace platform
