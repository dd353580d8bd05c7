// The point types shared by the scene and the viewer (Fixed points for moving
// particles, integer world points for trees and ground) and the double vectors
// of the viewer's set-up arithmetic, with the small stateless object that
// measures and normalises them. Knows nothing of projection.
#pragma once

#include <cstdint>

#include "vertexa/math/fixed.h"

namespace vertexa {

struct Point3 {
    Fixed x, y, z;
    friend constexpr bool operator==(const Point3&, const Point3&) = default;
};

// World units; x right, y up, the ground at y = 0.
struct WorldPoint {
    int32_t x = 0, y = 0, z = 0;
    friend constexpr bool operator==(const WorldPoint&, const WorldPoint&) = default;
};

struct Vector3d {
    double x = 0.0, y = 0.0, z = 0.0;
    friend constexpr bool operator==(const Vector3d&, const Vector3d&) = default;
};

// No data of its own; the viewer owns one. The sums run y, x, z, in that order,
// so the rounding is the same wherever the library measures a vector.
class VectorMath {
  public:
    double Length(const Vector3d& v) const;
    double Dot(const Vector3d& a, const Vector3d& b) const;
    // Divides by the length; a zero vector stays unchanged.
    void Normalize(Vector3d& v) const;
};

}  // namespace vertexa
