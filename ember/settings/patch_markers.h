// The two marker texts of the saver's patch area. The saver carries them in
// its program file; the build's stamp finds the first, a password change the
// second, and the resident activator checks for the first that a program file
// is the saver. Here alone, so that every program that looks for them agrees.
// Knows nothing of the patch area's layout or of files.
#pragma once

#include <cstddef>

namespace ember {

// Different from each other and from every other text of the program; the
// first is found once in the program file by the build's stamp, the second by
// the password change, within kPatchSearchBytes of the first.
inline constexpr char kFirstMarker[] = "EmberfallPatchArea1";
inline constexpr char kSecondMarker[] = "EmberLockBlk1";
inline constexpr size_t kFirstMarkerSize = sizeof kFirstMarker;    // with its terminator
inline constexpr size_t kSecondMarkerSize = sizeof kSecondMarker;  // with its terminator
static_assert(kFirstMarkerSize == 20 && kSecondMarkerSize == 14);

}  // namespace ember
