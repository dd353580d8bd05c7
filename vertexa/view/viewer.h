// The camera of the 3D scene: a position and a target point, the heading and
// pitch derived from them, the rotation matrix, the focal lengths and screen
// centre of the current window, the small motion steps of the viewer controls,
// and the projection of world, ground and Fixed points to window-relative
// screen coordinates. Every quantity the projection needs is kept in the form
// the projection uses, so the per-point paths are integer and Fixed arithmetic
// only; doubles appear in the set-up operations alone. Knows nothing of the
// scene, the settings or how the window is drawn; it reads the clip rectangle
// and aspect ratio from the display context's drawing state.
#pragma once

#include <array>
#include <cstdint>

#include "vertexa/display/draw_state.h"
#include "vertexa/fatal.h"
#include "vertexa/math/angle.h"
#include "vertexa/math/fixed.h"
#include "vertexa/math/vector.h"

namespace platform {
class Runtime;
}

namespace vertexa {

// A projected point, relative to the window's top-left corner.
struct ProjectedPoint {
    int16_t x = 0;
    int16_t y = 0;
    uint8_t visible = 0;
};

// A point on the ground plane y = 0.
struct GroundPoint {
    int16_t x = 0;
    int16_t z = 0;
};

template <class T>
using Matrix3 = std::array<std::array<T, 3>, 3>;

class Viewer {
  public:
    // Projected coordinates must lie strictly inside plus and minus this.
    static constexpr int32_t kScreenLimit = 1000;
    static constexpr int16_t kInitialZoom = 50;

    // Creates the vector math object on the program's heap; when that fails,
    // reports "Mem:vvect" through fatal and goes on without it.
    Viewer(const DrawState& draw, platform::Runtime& heap, FatalSink& fatal);
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Set all three forms: the double, the integer (truncated) and the Fixed one.
    void SetPosition(double x, double y, double z);
    void SetTarget(double x, double y, double z);

    // Pitch and heading from target - position; a change of y alone keeps the
    // heading. Does nothing when the direction has not changed at all.
    void LookAtTarget();
    // The Fixed, double and integer (x 1024) matrices from pitch, roll, heading.
    void BuildMatrix();
    // Centre and focal lengths from the current clip rectangle and aspect; a
    // zoom of 0 or less keeps the stored one.
    void SetZoom(int16_t zoom);

    // Length of the stored direction (with and without its y part); also stored.
    double Distance();
    double HorizontalDistance();

    // Moves the position around the target by delta at the same horizontal
    // distance and height; returns the bearing from target to viewer before
    // the move. Heading, direction and matrix stay as they were.
    Angle Orbit(Angle delta);
    void Turn(Angle delta);
    void NormalizeAngles();
    void Raise(int32_t amount);
    void Lower(int32_t amount);
    // step = length x the unit view direction.
    void StepAlongView(int32_t length);
    // StepAlongView, then the position moves by the step; the target stays.
    void MoveForward(int32_t length);
    // step = length x the unit vector of elevation and heading.
    void PolarStep(int32_t length, Angle elevation, Angle heading);
    // to = from + length x the unit vector of heading and elevation, truncated.
    void OffsetPoint(const WorldPoint& from, WorldPoint& to, Angle heading, Angle elevation,
                     int32_t length) const;

    // Integer path for tree and ground points. Returns the visible flag.
    uint8_t ProjectPoint(const WorldPoint& p, ProjectedPoint& out) const;
    // An invisible point gets bit 15 of outX set and leaves outY alone.
    uint8_t ProjectGroundPoint(const GroundPoint& g, int16_t& outX, int16_t& outY) const;
    // Fixed path for moving particles; inline, as the scene calls it for every
    // spark of every frame.
    uint8_t ProjectFixedPoint(const Point3& p, ProjectedPoint& out) const {
        const Point3 d{p.x - positionFixed_.x, p.y - positionFixed_.y, p.z - positionFixed_.z};
        const Fixed depth = RowDotFixed(matrixFixed_[2], d);
        out.visible = 0;
        if (depth <= kFixedOne) return 0;
        const Fixed x = FixedMul(FixedDiv(RowDotFixed(matrixFixed_[0], d), depth), focalXFixed_) +
                        centreXFixed_;
        if (!(-screenLimit_ < x && x < screenLimit_)) return 0;
        const Fixed y = FixedMul(FixedDiv(RowDotFixed(matrixFixed_[1], d), depth), focalYFixed_) +
                        centreYFixed_;
        if (!(-screenLimit_ < y && y < screenLimit_)) return 0;
        out.x = static_cast<int16_t>(FixedToInt(x));
        out.y = static_cast<int16_t>(FixedToInt(y));
        out.visible = 1;
        return 1;
    }

    const WorldPoint& position() const { return position_; }
    const Vector3d& positionDouble() const { return positionDouble_; }
    const Point3& positionFixed() const { return positionFixed_; }
    const WorldPoint& target() const { return target_; }
    const Vector3d& targetDouble() const { return targetDouble_; }
    const Point3& targetFixed() const { return targetFixed_; }
    const Vector3d& direction() const { return direction_; }
    double distance() const { return distance_; }
    int32_t focalX() const { return focalX_; }
    int32_t focalY() const { return focalY_; }
    Fixed focalXFixed() const { return focalXFixed_; }
    Fixed focalYFixed() const { return focalYFixed_; }
    Fixed screenLimit() const { return screenLimit_; }
    const Matrix3<Fixed>& matrixFixed() const { return matrixFixed_; }
    const Matrix3<double>& matrixDouble() const { return matrixDouble_; }
    const Matrix3<int32_t>& matrix() const { return matrix_; }
    Angle pitch() const { return pitch_; }
    Angle roll() const { return roll_; }
    Angle heading() const { return heading_; }
    const Vector3d& step() const { return step_; }
    float zoom() const { return zoom_; }
    int16_t centreX() const { return centreX_; }
    int16_t centreY() const { return centreY_; }
    Fixed centreXFixed() const { return centreXFixed_; }
    Fixed centreYFixed() const { return centreYFixed_; }
    // Null when its creation failed; the viewer then measures with a local one.
    const VectorMath* vectorMath() const { return vectorMath_; }

  private:
    static Fixed RowDotFixed(const std::array<Fixed, 3>& m, const Point3& d) {
        return FixedMul(d.x, m[0]) + FixedMul(d.y, m[1]) + FixedMul(d.z, m[2]);
    }
    const VectorMath& Vm() const;
    Vector3d UnitStep(Angle elevation, Angle heading) const;

    const DrawState& draw_;
    platform::Runtime& heap_;

    WorldPoint position_;
    Vector3d positionDouble_;
    Point3 positionFixed_;
    WorldPoint target_;
    Vector3d targetDouble_;
    Point3 targetFixed_;
    Vector3d direction_;
    double distance_ = 0.0;
    int32_t focalX_ = 0;
    int32_t focalY_ = 0;
    Fixed focalXFixed_;
    Fixed focalYFixed_;
    Fixed screenLimit_;
    Matrix3<Fixed> matrixFixed_{};
    Matrix3<double> matrixDouble_{};
    Matrix3<int32_t> matrix_{};
    double radiansToTenths_ = kTenthsPerRadian;
    double tenthsToRadians_ = kRadiansPerTenth;
    Angle pitch_ = 0;
    Angle roll_ = 0;
    Angle heading_ = 0;
    Vector3d step_;
    float zoom_ = 0.0f;
    int16_t centreX_ = 0;
    int16_t centreY_ = 0;
    Fixed centreXFixed_;
    Fixed centreYFixed_;
    VectorMath* vectorMath_ = nullptr;
};

}  // namespace vertexa
