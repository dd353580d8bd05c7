// The first marker of the saver program's patch area and the file offset at
// which the saver of this release holds it: the activator's check that `prog`
// is the saver looks for this text from this offset on.
#pragma once

#include <cstdint>

namespace embertsr {

inline constexpr char kSaverMarker[] = "Emberfall patch 1.2";
static_assert(sizeof kSaverMarker == 20);  // 19 characters and the NUL after them
inline constexpr uint32_t kSaverMarkerOffset = 0;

}  // namespace embertsr
