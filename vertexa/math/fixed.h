// Fixed-point numbers with 16 integer and 16 fraction bits, the arithmetic of
// every per-frame path of the 3D library, and their conversions to and from
// integers and doubles. Addition, subtraction and negation wrap around silently
// as the 32-bit machine operations do, without undefined behaviour. This header
// knows nothing of angles, points or the viewer.
#pragma once

#include <compare>
#include <cstdint>

namespace vertexa {

// A signed 32-bit two's-complement value read as raw / 65536.
struct Fixed {
    int32_t raw = 0;

    static constexpr int32_t Wrap(uint32_t bits) { return static_cast<int32_t>(bits); }
    static constexpr uint32_t Bits(Fixed f) { return static_cast<uint32_t>(f.raw); }

    friend constexpr Fixed operator+(Fixed a, Fixed b) { return Fixed{Wrap(Bits(a) + Bits(b))}; }
    friend constexpr Fixed operator-(Fixed a, Fixed b) { return Fixed{Wrap(Bits(a) - Bits(b))}; }
    friend constexpr Fixed operator-(Fixed a) { return Fixed{Wrap(0u - Bits(a))}; }
    constexpr Fixed& operator+=(Fixed b) { return *this = *this + b; }
    constexpr Fixed& operator-=(Fixed b) { return *this = *this - b; }
    friend constexpr bool operator==(Fixed, Fixed) = default;
    friend constexpr auto operator<=>(Fixed, Fixed) = default;
};

inline constexpr Fixed kFixedOne{0x10000};

// n shifted left by 16; integers outside -32768..32767 wrap.
constexpr Fixed FixedFromInt(int32_t n) {
    return Fixed{Fixed::Wrap(static_cast<uint32_t>(n) << 16)};
}

// Arithmetic shift right by 16: rounds toward minus infinity.
constexpr int32_t FixedToInt(Fixed f) {
    return f.raw >> 16;
}

// Rounded to the nearest 1/65536, exact halves toward plus infinity; a product
// whose magnitude needs more than 47 bits wraps silently.
constexpr Fixed FixedMul(Fixed a, Fixed b) {
    int64_t product = static_cast<int64_t>(a.raw) * b.raw + 0x8000;
    return Fixed{static_cast<int32_t>(product >> 16)};
}

// a / b truncated toward zero. Callers keep b non-zero and the quotient inside
// the Fixed range; should they not, a zero divisor gives the extreme value of
// a's sign and an oversized quotient keeps its low 32 bits, so nothing traps.
constexpr Fixed FixedDiv(Fixed a, Fixed b) {
    if (b.raw == 0) return Fixed{a.raw < 0 ? INT32_MIN : INT32_MAX};
    int64_t quotient = static_cast<int64_t>(a.raw) * 0x10000 / b.raw;
    return Fixed{static_cast<int32_t>(quotient)};
}

// Exact: the signed upper half plus the unsigned lower half / 65536.
double FixedToDouble(Fixed f);

// d x 65536 + 0.5 truncated toward zero, low 32 bits kept: positive values
// round to nearest, negative ones come out one unit nearer zero on a half.
Fixed FixedFromDouble(double d);

// Truncation toward zero to 64 bits, low 32 bits kept: every cast from double to
// integer in the library goes through here. A value with no 64-bit integer
// (NaN, infinity, 2^63 or more) gives 0, as the low half of the indefinite
// integer a floating-point unit stores.
int32_t IntFromDouble(double d);

}  // namespace vertexa
