// What the fireworks show's two files share: the fixed colours, the 16-bit
// cast, the show's random numbers and a vector doubled. Only fireworks.cpp and
// fireworks_launch.cpp include it.
#pragma once

#include <cstdint>

#include "ember/scene/fireworks.h"
#include "ember/scene/random.h"
#include "platform/pc.h"

namespace ember::fireworks {

inline constexpr uint8_t kShellColour = 15;
inline constexpr uint8_t kSprayColour = 6;
inline constexpr int16_t kFlickerColour = 5;
inline constexpr int16_t kFirstSlotColour = 8;

constexpr int16_t I16(int v) {
    return static_cast<int16_t>(v);
}

inline platform::Runtime& Rt(FireworksShow& show) {
    return show.links.pc.runtime;
}

inline int16_t Rand(FireworksShow& show, int n) {
    return random(Rt(show), I16(n));
}

inline vertexa::Point3 Twice(const vertexa::Point3& v) {
    return {v.x + v.x, v.y + v.y, v.z + v.z};
}

}  // namespace ember::fireworks
