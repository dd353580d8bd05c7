// Conversions between Fixed, doubles and integers. These run only when the
// viewer or a window is set up, never per point; they know nothing of where
// their results go.
#include "vertexa/math/fixed.h"

#include <cmath>

namespace vertexa {

namespace {
constexpr double kTwoTo63 = 9223372036854775808.0;

// The 64-bit truncation toward zero; out-of-range values give the indefinite
// integer (only the sign bit set), whose low 32 bits are 0.
int64_t TruncToInt64(double d) {
    if (!(std::fabs(d) < kTwoTo63)) return INT64_MIN;
    return static_cast<int64_t>(d);
}

int32_t Low32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
}  // namespace

double FixedToDouble(Fixed f) {
    int32_t whole = f.raw >> 16;
    uint32_t fraction = static_cast<uint32_t>(f.raw) & 0xFFFFu;
    return static_cast<double>(whole) + static_cast<double>(fraction) / 65536.0;
}

Fixed FixedFromDouble(double d) {
    return Fixed{Low32(TruncToInt64(d * 65536.0 + 0.5))};
}

int32_t IntFromDouble(double d) {
    return Low32(TruncToInt64(d));
}

}  // namespace vertexa
