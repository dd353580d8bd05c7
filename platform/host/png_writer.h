// PNG files of pictures (8-bit RGB, through libpng), and the exact comparison of
// a picture with a reference file that golden-picture tests use. It knows nothing
// of the virtual PC.
#pragma once

#include <optional>
#include <string>

#include "platform/host/picture.h"

namespace platform::host {

// Writes the picture as an 8-bit RGB PNG. On failure returns false and sets *error.
bool WritePng(const std::string& path, const Picture& picture, std::string* error);

// Reads a PNG of any colour type into 0x00RRGGBB (alpha dropped).
std::optional<Picture> ReadPng(const std::string& path, std::string* error);

// Compares a picture with the reference PNG pixel for pixel. Returns an empty
// text when they are equal; otherwise writes the picture beside the reference as
// NAME-ACTUAL.png and returns what differs (a missing reference, the size, or the
// number of different pixels and the first one).
std::string CompareWithReference(const Picture& picture, const std::string& referencePath);

}  // namespace platform::host
