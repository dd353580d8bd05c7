// The scene's random numbers: the run-time generator's values scaled with a
// 32-bit product, one value drawn per call, and reseeding from the time of day,
// repeatable under the virtual clock.
#include <gtest/gtest.h>

#include <cstdint>

#include "ember/scene/random.h"
#include "platform/machine.h"

namespace ember {
namespace {

TEST(RandomTest, ScalesTheGeneratorsNextValueByTheRange) {
    for (int16_t n :
         {int16_t{1}, int16_t{2}, int16_t{4}, int16_t{150}, int16_t{3600}, int16_t{32767}}) {
        platform::Machine m;
        platform::Machine reference;
        m.runtime.srand(77);
        reference.runtime.srand(77);
        for (int i = 0; i < 200; ++i) {
            const int32_t r = reference.runtime.rand();
            const int16_t value = random(m.runtime, n);
            EXPECT_EQ(value, r * n / 32768) << n;
            EXPECT_GE(value, 0);
            EXPECT_LT(value, n);
        }
    }
}

TEST(RandomTest, ZeroGivesZeroAndStillDrawsAValue) {
    platform::Machine m;
    platform::Machine reference;
    m.runtime.srand(5);
    reference.runtime.srand(5);
    EXPECT_EQ(random(m.runtime, 0), 0);
    reference.runtime.rand();
    EXPECT_EQ(m.runtime.rand(), reference.runtime.rand());
}

TEST(RandomTest, ReseedUsesTheTimeInSecondsSoAVirtualRunRepeats) {
    platform::Machine a;
    platform::Machine b;
    a.runtime.rand();  // a different state before the reseed does not matter
    reseed(a.runtime);
    reseed(b.runtime);
    platform::Machine reference;
    reference.runtime.srand(static_cast<unsigned>(reference.runtime.time(nullptr)));
    for (int i = 0; i < 20; ++i) {
        const int expected = reference.runtime.rand();
        EXPECT_EQ(a.runtime.rand(), expected);
        EXPECT_EQ(b.runtime.rand(), expected);
    }

    // A second later the sequence is another one.
    platform::Machine later;
    later.Sleep(1'000'000);
    reseed(later.runtime);
    reseed(a.runtime);
    EXPECT_NE(later.runtime.rand(), a.runtime.rand());
}

}  // namespace
}  // namespace ember
