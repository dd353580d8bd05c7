// Images for widget tests, each a plain design whose pixels a test can predict.
#pragma once

#include "vertexa/ui/image_bytes.h"

namespace vertexa::testimages {

// A 40 x 21 read-out face: colour 7 inside a colour 8 border.
inline constexpr auto kFace =
    MakeImage<40, 21>([](int x, int y) { return x == 0 || y == 0 || x == 39 || y == 20 ? 8 : 7; });
// 8 x 8 radio marks: a lit square and a ring.
inline constexpr auto kLit = MakeImage<8, 8>([](int, int) { return 10; });
inline constexpr auto kRing =
    MakeImage<8, 8>([](int x, int y) { return x == 0 || y == 0 || x == 7 || y == 7 ? 5 : 0; });
// 16 x 16 button looks in one colour each.
inline constexpr auto kUp = MakeImage<16, 16>([](int, int) { return 3; });
inline constexpr auto kDown = MakeImage<16, 16>([](int, int) { return 4; });
inline constexpr auto kGrey = MakeImage<16, 16>([](int, int) { return 8; });

}  // namespace vertexa::testimages
