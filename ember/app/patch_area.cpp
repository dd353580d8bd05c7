// The one patch area of the saver's program file. It is an initialised,
// non-constant object with external linkage, marked used, so that it lies in
// the data section of the linked file with its markers whole: nothing drops it,
// merges it with other data or folds reads of the stamped anchorOffset.
#include "ember/app/patch_area.h"

#include <algorithm>

namespace ember {

namespace {
// The initialiser written as bytes of the record, so the markers lie in it
// exactly as the layout says.
constexpr PatchArea MakeDeliveredArea() {
    PatchArea a{};
    std::copy_n(kFirstMarker, kFirstMarkerSize, a.firstMarker);
    std::copy_n(kSecondMarker, kSecondMarkerSize, a.secondMarker);
    return a;
}
}  // namespace

// Not constant: the build rewrites anchorOffset in the file after linking, and
// a constant object could be folded into the code or shared with equal data.
[[gnu::used]] PatchArea gPatchArea = MakeDeliveredArea();

PatchArea LoadedPatchArea() {
    PatchArea copy{};
    const volatile uint8_t* from = reinterpret_cast<const volatile uint8_t*>(&gPatchArea);
    auto* to = reinterpret_cast<uint8_t*>(&copy);
    for (size_t i = 0; i < sizeof copy; ++i) to[i] = from[i];
    return copy;
}

}  // namespace ember
