// The first marker of the saver program's patch area and the file offset at
// which the saver of this build holds it: the activator's check that `prog`
// is the saver looks for this text from this offset on. Both come from the
// saver's side (its marker texts and the offset its build stamped), so the two
// programs cannot disagree.
#pragma once

#include <cstdint>

#include "ember/patch_anchor.h"
#include "ember/settings/patch_markers.h"

namespace embertsr {

inline constexpr const char* kSaverMarker = ember::kFirstMarker;
static_assert(ember::kFirstMarkerSize == 20);  // 19 characters and the NUL after them
inline constexpr uint32_t kSaverMarkerOffset = ember::kBuiltAnchorOffset;

}  // namespace embertsr
