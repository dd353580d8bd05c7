// The patch area: a fixed 96-byte record in the saver's initialised data, and
// so at a fixed place in its program file, that carries the stored password.
// The build stamps anchorOffset, the file offset of the first marker, into the
// linked file; a password change finds the second marker again in the file and
// rewrites the password block behind it. The two marker texts come from
// ember/settings/patch_markers.h, which the activator includes too.
// Knows nothing of files, passwords or digests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ember/settings/patch_markers.h"

namespace ember {

inline constexpr size_t kPasswordBlockSize = 52;
inline constexpr int16_t kMaxPasswordLength = 25;
// How far behind the anchor the second marker is looked for.
inline constexpr size_t kPatchSearchBytes = 2048;

// Little-endian, as it lies in the file; the natural alignment of the fields
// already gives the fixed offsets, checked below.
struct PatchArea {
    uint32_t anchorOffset;  // file offset of firstMarker, written by the build
    char firstMarker[kFirstMarkerSize];
    uint32_t zero;
    char secondMarker[kSecondMarkerSize];
    uint8_t passwordBlock[kPasswordBlockSize];  // salt and digest, the rest zero; all zero: none
    uint16_t storedLength;                      // characters of the password set; 0: none
};
static_assert(offsetof(PatchArea, anchorOffset) == 0);
static_assert(offsetof(PatchArea, firstMarker) == 4);
static_assert(offsetof(PatchArea, zero) == 24);
static_assert(offsetof(PatchArea, secondMarker) == 28);
static_assert(offsetof(PatchArea, passwordBlock) == 42);
static_assert(offsetof(PatchArea, storedLength) == 94);
static_assert(sizeof(PatchArea) == 96);

// The second marker begins this far behind the first.
inline constexpr size_t kSecondMarkerDistance =
    offsetof(PatchArea, secondMarker) - offsetof(PatchArea, firstMarker);

// The patch area as the program was loaded: a copy of the record in the
// executable's data, read so that the compiler cannot fold the build's stamp
// away. The record itself is never written; a run changes its own copy.
PatchArea LoadedPatchArea();

}  // namespace ember
