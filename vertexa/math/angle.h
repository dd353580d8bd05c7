// Integer angles in tenths of a degree, the table-driven sine and cosine the
// per-frame paths use, and the conversion constants between tenths and radians
// that the set-up arithmetic uses. Knows nothing of which way the viewer turns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vertexa/math/fixed.h"

namespace vertexa {

// Tenths of a degree; 3600 is a full turn, 0 to 3599 the canonical range.
using Angle = int16_t;

inline constexpr Angle kFullTurn = 3600;
inline constexpr Angle kHalfTurn = 1800;
inline constexpr Angle kQuarterTurn = 900;

inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kTenthsPerRadian = 572.9577951308232;
inline constexpr double kRadiansPerTenth = kTwoPi / 3600.0;

inline constexpr size_t kCosineTableSize = 901;

// Entry i: 65536 x cos(i tenths of a degree) rounded, i = 0 .. 900.
extern const std::array<Fixed, kCosineTableSize> CosineTable;

// Cosine and sine of an angle in 0..3600 by folding onto the quarter-wave
// table; no interpolation. Callers keep angles in range; anything outside is
// reduced to 0..3599 first, so the table is never read out of bounds.
inline void SinCos(Angle angle, Fixed& cosine, Fixed& sine) {
    int a = angle;
    if (a < 0 || a > kFullTurn) a = (a % kFullTurn + kFullTurn) % kFullTurn;
    auto at = [](int i) { return CosineTable[static_cast<size_t>(i)]; };
    if (a <= 900) {
        cosine = at(a);
        sine = at(900 - a);
    } else if (a <= 1800) {
        cosine = -at(1800 - a);
        sine = at(a - 900);
    } else if (a < 2700) {
        cosine = -at(a - 1800);
        sine = -at(2700 - a);
    } else {
        cosine = at(3600 - a);
        sine = -at(a - 2700);
    }
}

// Adds 3600 to a negative angle, then, as a separate test, subtracts 3600 from
// one of 3600 or more: one correction each way, so only -3600 .. 7199 end in
// the canonical range.
constexpr void NormalizeAngle(Angle& angle) {
    if (angle < 0) angle = static_cast<Angle>(angle + kFullTurn);
    if (angle >= kFullTurn) angle = static_cast<Angle>(angle - kFullTurn);
}

}  // namespace vertexa
