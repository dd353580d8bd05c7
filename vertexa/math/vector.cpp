// Length, dot product and normalisation of double vectors, for the viewer's
// set-up only; nothing here runs per point.
#include "vertexa/math/vector.h"

#include <cmath>

namespace vertexa {

double VectorMath::Length(const Vector3d& v) const {
    return std::sqrt(v.y * v.y + v.x * v.x + v.z * v.z);
}

double VectorMath::Dot(const Vector3d& a, const Vector3d& b) const {
    return a.y * b.y + a.x * b.x + a.z * b.z;
}

void VectorMath::Normalize(Vector3d& v) const {
    double length = Length(v);
    if (length == 0.0) return;
    v.x /= length;
    v.y /= length;
    v.z /= length;
}

}  // namespace vertexa
