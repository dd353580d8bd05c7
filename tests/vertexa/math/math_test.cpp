// Fixed-point, angle and vector arithmetic: rounding and truncation of the
// multiply and divide, wrap-around, the table-driven sine and cosine against
// the library's own trigonometry, angle normalisation and the conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "vertexa/math/angle.h"
#include "vertexa/math/fixed.h"
#include "vertexa/math/vector.h"

namespace vertexa {
namespace {

struct BinaryCase {
    int32_t a, b, expected;
};

TEST(FixedMul, RoundsToNearestWithTiesUpAndWrapsPast47Bits) {
    const BinaryCase cases[] = {
        {1, 0x8000, 1},                      // half a unit rounds up
        {-1, 0x8000, 0},                     // the tie goes toward plus infinity
        {-1, 0x7FFF, 0},                     // just under half rounds to zero
        {-1, 0x8001, -1},                    // just over half rounds away
        {0x20000, 0x30000, 0x60000},         // 2 x 3
        {-0x10000, 0x8000, -0x8000},         // -1 x 0.5
        {0x18000, -0x18000, -0x24000},       // 1.5 x -1.5
        {0x7FFFFFFF, 0x7FFFFFFF, -0x10000},  // 2^46 - 2^16 keeps its low 32 bits
        {0x01000000, 0x01000000, 0},         // 256 x 256 = 2^32 units: wraps to 0
        {INT32_MIN, INT32_MIN, 0},           // 2^46 exactly: low 32 bits are 0
        {INT32_MIN, 0x10000, INT32_MIN},     // one is the identity at the extremes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixedMul(Fixed{c.a}, Fixed{c.b}).raw, c.expected) << c.a << " x " << c.b;
    }
    for (int32_t x : {0, 1, -1, 12345, -98765, 0x7FFFFFFF, INT32_MIN + 1}) {
        EXPECT_EQ(FixedMul(kFixedOne, Fixed{x}).raw, x);
    }
}

TEST(FixedDiv, TruncatesTowardZero) {
    const BinaryCase cases[] = {
        {0x30000, 0x20000, 0x18000},      // 3 / 2
        {-1, 0x20000, 0},                 // -1/65536 / 2 truncates to 0, not -1
        {1, 0x20000, 0},                  //
        {-0x30000, 0x20000, -0x18000},    //
        {0x10000, 3, 1431655765},         // 1 / (3/65536), fraction dropped
        {-0x10000, 3, -1431655765},       //
        {0x50000, -0x20000, -0x28000},    // 5 / -2
        {INT32_MIN, 0x10000, INT32_MIN},  // dividing by one is exact at the extreme
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixedDiv(Fixed{c.a}, Fixed{c.b}).raw, c.expected) << c.a << " / " << c.b;
    }
}

TEST(FixedDiv, ZeroDivisorAndOversizedQuotientDoNotTrap) {
    EXPECT_EQ(FixedDiv(Fixed{5}, Fixed{0}).raw, INT32_MAX);
    EXPECT_EQ(FixedDiv(Fixed{-5}, Fixed{0}).raw, INT32_MIN);
    // 32767 / (1/65536) needs 47 bits: the low 32 bits come back.
    EXPECT_EQ(FixedDiv(Fixed{0x7FFF0000}, Fixed{1}).raw, static_cast<int32_t>(0x00000000u));
}

TEST(Fixed, AddSubtractNegateWrapAround) {
    EXPECT_EQ((Fixed{INT32_MAX} + Fixed{1}).raw, INT32_MIN);
    EXPECT_EQ((Fixed{INT32_MIN} - Fixed{1}).raw, INT32_MAX);
    EXPECT_EQ((-Fixed{INT32_MIN}).raw, INT32_MIN);
    EXPECT_EQ((-Fixed{0x18000}).raw, -0x18000);
    Fixed f{0x7FFF0000};
    f += Fixed{0x10000};
    EXPECT_EQ(f.raw, INT32_MIN);
    f -= Fixed{0x10000};
    EXPECT_EQ(f.raw, 0x7FFF0000);
    EXPECT_LT(Fixed{-1}, Fixed{0});
}

TEST(Fixed, IntegerConversionsShiftBy16) {
    EXPECT_EQ(FixedFromInt(-2).raw, -0x20000);
    EXPECT_EQ(FixedFromInt(32767).raw, 0x7FFF0000);
    EXPECT_EQ(FixedFromInt(32768).raw, INT32_MIN);  // outside the range: wraps
    EXPECT_EQ(FixedToInt(Fixed{0x18000}), 1);
    EXPECT_EQ(FixedToInt(Fixed{-1}), -1);        // toward minus infinity
    EXPECT_EQ(FixedToInt(Fixed{-0x18000}), -2);  // -1.5 becomes -2
}

TEST(Fixed, DoubleConversions) {
    EXPECT_EQ(FixedToDouble(Fixed{-0x8000}), -0.5);
    EXPECT_EQ(FixedToDouble(Fixed{0x18000}), 1.5);
    EXPECT_EQ(FixedToDouble(Fixed{-1}), -1.0 / 65536.0);
    EXPECT_EQ(FixedToDouble(Fixed{INT32_MIN}), -32768.0);
    EXPECT_EQ(FixedToDouble(Fixed{INT32_MAX}), 32768.0 - 1.0 / 65536.0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double d;
        int32_t expected;
    } fromDouble[] = {
        {0.5, 0x8000},
        {-0.5, -32767},  // + 0.5 then truncation: one unit nearer zero
        {1.2 / 65536.0, 1},
        {-1.2 / 65536.0, 0},  // negatives are not mirrored
        {1.0, 0x10000},
        {-3.25, -0x34000 + 1},
        {40000.0, static_cast<int32_t>(40000u << 16)},  // low 32 bits of a larger value
        {nan, 0},
        {1e300, 0},
    };
    for (const auto& c : fromDouble) EXPECT_EQ(FixedFromDouble(c.d).raw, c.expected) << c.d;
}

TEST(IntFromDouble, TruncatesTowardZeroKeepingLow32Bits) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double d;
        int32_t expected;
    } cases[] = {
        {2.9, 2},   {-2.9, -2}, {-0.5, 0}, {4294967297.0, 1}, {2147483648.0, INT32_MIN},
        {1e300, 0}, {-inf, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(IntFromDouble(c.d), c.expected) << c.d;
}

TEST(CosineTable, HoldsTheRoundedQuarterWave) {
    const struct {
        size_t index;
        int32_t value;
    } entries[] = {{0, 65536},   {1, 65536}, {300, 56756}, {450, 46341},
                   {600, 32768}, {899, 114}, {900, 0}};
    for (const auto& e : entries) EXPECT_EQ(CosineTable[e.index].raw, e.value) << e.index;
    EXPECT_EQ(sizeof(CosineTable), 3604u);
}

TEST(SinCos, QuadrantBoundsAndSixtyDegrees) {
    const struct {
        Angle a;
        int32_t cosine, sine;
    } cases[] = {
        {0, 0x10000, 0},       {900, 0, 0x10000},   {1800, -0x10000, 0},   {2700, 0, -0x10000},
        {3600, 0x10000, 0},    {600, 32768, 56756}, {1200, -32768, 56756}, {2100, -56756, -32768},
        {3300, 56756, -32768}, {901, -114, 65536},  {1799, -65536, 114},   {2699, -114, -65536},
    };
    for (const auto& c : cases) {
        Fixed cosine, sine;
        SinCos(c.a, cosine, sine);
        EXPECT_EQ(cosine.raw, c.cosine) << c.a;
        EXPECT_EQ(sine.raw, c.sine) << c.a;
    }
}

// Every angle of the range, folded onto the table, matches 65536 x cos and
// 65536 x sin rounded to nearest (no entry sits on a tie, so the folding's
// negations agree with rounding the negative value).
TEST(SinCos, EveryAngleMatchesRoundedTrigonometry) {
    for (int a = 0; a <= 3600; ++a) {
        double radians = a * kRadiansPerTenth;
        Fixed cosine, sine;
        SinCos(static_cast<Angle>(a), cosine, sine);
        ASSERT_EQ(cosine.raw, static_cast<int32_t>(std::lround(65536.0 * std::cos(radians)))) << a;
        ASSERT_EQ(sine.raw, static_cast<int32_t>(std::lround(65536.0 * std::sin(radians)))) << a;
    }
}

TEST(SinCos, AnglesOutsideTheRangeAreReducedNotReadPastTheTable) {
    const struct {
        Angle a, same;
    } cases[] = {{-900, 2700}, {3601, 1}, {7200, 0}, {-32768, 3232}, {32767, 367}};
    for (const auto& c : cases) {
        Fixed c1, s1, c2, s2;
        SinCos(c.a, c1, s1);
        SinCos(c.same, c2, s2);
        EXPECT_EQ(c1, c2) << c.a;
        EXPECT_EQ(s1, s2) << c.a;
    }
}

TEST(NormalizeAngle, OneCorrectionEachWay) {
    const struct {
        Angle in, out;
    } cases[] = {{-1, 3599},   {3600, 0},  {3599, 3599}, {0, 0},      {7200, 3600},
                 {7199, 3599}, {-3600, 0}, {-3601, -1},  {1234, 1234}};
    for (const auto& c : cases) {
        Angle a = c.in;
        NormalizeAngle(a);
        EXPECT_EQ(a, c.out) << c.in;
    }
}

TEST(VectorMath, LengthDotAndNormalize) {
    VectorMath vm;
    EXPECT_EQ(vm.Length({3, 0, 4}), 5.0);
    EXPECT_EQ(vm.Length({2, 3, 6}), 7.0);
    EXPECT_EQ(vm.Dot({1, 2, 3}, {4, -5, 6}), 12.0);

    Vector3d zero{0, 0, 0};
    vm.Normalize(zero);
    EXPECT_EQ(zero, (Vector3d{0, 0, 0}));

    Vector3d v{3, 0, 4};
    vm.Normalize(v);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_DOUBLE_EQ(v.z, 0.8);
}

}  // namespace
}  // namespace vertexa
