// The viewer's set-up arithmetic (doubles, trigonometry, the matrices and focal
// lengths) and its per-point projection paths (32-bit integer and Fixed only).
// The projection sums wrap at 32 bits as the machine's registers do, with the
// arithmetic done on unsigned values so that no overflow is undefined.
#include "vertexa/view/viewer.h"

#include <cmath>

#include "platform/dos/runtime.h"

namespace vertexa {

namespace {

// Maps the upper half of the unsigned range to negatives, so 0xFFFFFFFF becomes -1 and a
// difference across the wrap keeps its sign.
constexpr int32_t Wrap(uint32_t v) {
    return static_cast<int32_t>(v);
}
constexpr int32_t Add32(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t Sub32(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t Mul32(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Row r of the integer matrix applied to d, then the arithmetic shift by 3.
constexpr int32_t RowDot(const std::array<int32_t, 3>& m, int32_t dx, int32_t dy, int32_t dz) {
    // The matrix entries carry a factor of 1024, so the shift leaves 128: 100 x 1024 >> 3 is
    // 12800, or 100 x 128. Numerator and depth share that factor, and it cancels in Scale. A
    // negative sum rounds down, not towards zero.
    return Add32(Add32(Mul32(dx, m[0]), Mul32(dy, m[1])), Mul32(dz, m[2])) >> 3;
}

// A quotient of depth > 0 never traps; only the product may wrap.
constexpr int32_t Scale(int32_t focal, int32_t n, int32_t depth) {
    // Multiplying first keeps the fraction that dividing n by depth would lose. The caller must
    // have ruled out a depth of 0.
    return Mul32(focal, n) / depth;
}

// Tested on the 32-bit value before it is narrowed to int16_t; narrowed first, a far-off point
// could wrap back into range.
constexpr bool InsideLimit(int32_t s) {
    return s > -Viewer::kScreenLimit && s < Viewer::kScreenLimit;
}

// A VectorMath has no state, so a local one measures exactly as the owned one.
constexpr VectorMath kFallbackVectorMath{};

}  // namespace

Viewer::Viewer(const DrawState& draw, platform::Runtime& heap, FatalSink& fatal)
    : draw_(draw), heap_(heap) {
    // Reads the clip rectangle and aspect through draw_, so both must be set before a Viewer is
    // built. It also replaces the zero zoom_, which is a divisor.
    SetZoom(kInitialZoom);
    vectorMath_ = heap_.New<VectorMath>();
    if (vectorMath_ == nullptr) fatal.Fatal("Mem:vvect");
}

Viewer::~Viewer() {
    heap_.Delete(vectorMath_);
}

const VectorMath& Viewer::Vm() const {
    return vectorMath_ != nullptr ? *vectorMath_ : kFallbackVectorMath;
}

// Direction, angles and matrix are left as they were: LookAtTarget and then BuildMatrix must
// follow before projected points reflect a new line of sight.
void Viewer::SetPosition(double x, double y, double z) {
    positionDouble_ = {x, y, z};
    position_ = {IntFromDouble(x), IntFromDouble(y), IntFromDouble(z)};
    positionFixed_ = {FixedFromDouble(x), FixedFromDouble(y), FixedFromDouble(z)};
}

void Viewer::SetTarget(double x, double y, double z) {
    targetDouble_ = {x, y, z};
    target_ = {IntFromDouble(x), IntFromDouble(y), IntFromDouble(z)};
    targetFixed_ = {FixedFromDouble(x), FixedFromDouble(y), FixedFromDouble(z)};
}

void Viewer::LookAtTarget() {
    Vector3d d{targetDouble_.x - positionDouble_.x, targetDouble_.y - positionDouble_.y,
               targetDouble_.z - positionDouble_.z};
    // A heading changed by Turn survives this call while position and target stay put.
    if (d == direction_) return;
    bool headingChanged = d.x != direction_.x || d.z != direction_.z;
    // Must be stored before HorizontalDistance, which measures direction_ and not d.
    direction_ = d;
    double h = HorizontalDistance();
    pitch_ = static_cast<Angle>(IntFromDouble(std::atan2(d.y, h) * radiansToTenths_));
    NormalizeAngle(pitch_);
    if (headingChanged) {
        // Heading 0 looks along negative z, and a direction of (1, 0, 0) gives a quarter turn.
        // Orbit, UnitStep and BuildMatrix use the same convention.
        heading_ = static_cast<Angle>(IntFromDouble(std::atan2(d.x, -d.z) * radiansToTenths_));
        NormalizeAngle(heading_);
    }
}

// Rows 0 and 1 give screen x and y, row 2 the depth. With all angles 0 they are (1, 0, 0), (0, -1,
// 0) and (0, 0, -1): world y points up while screen y grows downwards, and points at lower z lie
// ahead. Row 2 equals the unit view direction of UnitStep.
void Viewer::BuildMatrix() {
    Fixed cA, sA, cB, sB, cC, sC;
    SinCos(pitch_, cA, sA);
    SinCos(heading_, cB, sB);
    SinCos(roll_, cC, sC);
    Matrix3<Fixed>& m = matrixFixed_;
    m[0][0] = FixedMul(cB, cC) + FixedMul(FixedMul(-sB, sA), -sC);
    m[0][1] = FixedMul(cA, -sC);
    m[0][2] = FixedMul(sB, cC) + FixedMul(FixedMul(cB, sA), -sC);
    m[1][0] = FixedMul(cB, -sC) + FixedMul(FixedMul(-sB, sA), -cC);
    m[1][1] = FixedMul(cA, -cC);
    m[1][2] = FixedMul(sB, -sC) + FixedMul(FixedMul(cB, sA), -cC);
    m[2][0] = FixedMul(-sB, -cA);
    m[2][1] = sA;
    m[2][2] = FixedMul(cB, -cA);
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) {
            matrixDouble_[r][c] = FixedToDouble(m[r][c]);
            matrix_[r][c] = IntFromDouble(matrixDouble_[r][c] * 1024.0);
        }
    }
}

void Viewer::SetZoom(int16_t zoom) {
    if (zoom > 0) zoom_ = static_cast<float>(zoom);
    const ClipRect& clip = draw_.clip;
    // The clip edges are inclusive: 0 to 319 is 320 wide. Width, height and aspectX must not be 0,
    // as they end up as divisors.
    double w = static_cast<double>(clip.right + 1 - clip.left);
    double h = static_cast<double>(clip.bottom + 1 - clip.top);
    double hx = w / 8.0;
    double hy = h / 8.0;
    // Half the size without clip.left or clip.top, since projected points are relative to the
    // window.
    centreX_ = static_cast<int16_t>(IntFromDouble(w / 2.0));
    centreY_ = static_cast<int16_t>(IntFromDouble(h / 2.0));
    centreXFixed_ = FixedFromInt(centreX_);
    centreYFixed_ = FixedFromInt(centreY_);

    // The window's corners at the zoom distance, as ratios to that distance.
    const double corners[4][2] = {{-hx, -hy}, {-hx, hy}, {hx, hy}, {hx, -hy}};
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    for (const auto& corner : corners) {
        double rx = corner[0] / zoom_;
        double ry = corner[1] / zoom_;
        if (rx < minX) minX = rx;
        if (rx > maxX) maxX = rx;
        if (ry < minY) minY = ry;
        if (ry > maxY) maxY = ry;
    }
    double spanX = maxX - minX;
    double spanY = maxY - minY;
    double ratio = hx / hy;
    // For a 320 x 200 window at zoom 50, hx is 40 and hy 25, the spans are 1.6 and 1.0, and scale
    // is 1.6. focalY is then 1.6 x 200 / 1.6 = 200, and focalX is 200 times the aspect. A window
    // higher than wide takes the other branch.
    double scale = ratio * spanX >= spanY ? spanX : spanY * hy / hx;
    double aspect = static_cast<double>(draw_.aspectY) / static_cast<double>(draw_.aspectX);
    double focalX = w * aspect / scale;
    double focalY = ratio * h / scale;
    focalX_ = IntFromDouble(focalX);
    focalY_ = IntFromDouble(focalY);
    focalXFixed_ = FixedFromDouble(focalX);
    focalYFixed_ = FixedFromDouble(focalY);
    screenLimit_ = FixedFromDouble(static_cast<double>(kScreenLimit));
}

double Viewer::Distance() {
    // Shares distance_ with HorizontalDistance, so distance() returns whichever ran last;
    // LookAtTarget, when the direction changed, and Orbit leave the horizontal length there.
    distance_ = Vm().Length(direction_);
    return distance_;
}

double Viewer::HorizontalDistance() {
    distance_ = Vm().Length(Vector3d{direction_.x, 0.0, direction_.z});
    return distance_;
}

// The radius comes from direction_ and the starting bearing from heading_, so both should be
// current from LookAtTarget; a Turn in between shifts the starting point. With heading 0, radius
// 100 and delta 0, the viewer lands at target z + 100.
Angle Viewer::Orbit(Angle delta) {
    double r = HorizontalDistance();
    Angle bearing = static_cast<Angle>(heading_ + kHalfTurn);
    NormalizeAngle(bearing);
    double theta = static_cast<double>(bearing + delta) * tenthsToRadians_;
    positionDouble_.x = std::sin(theta) * r + targetDouble_.x;
    positionDouble_.z = -std::cos(theta) * r + targetDouble_.z;
    position_.x = IntFromDouble(positionDouble_.x);
    position_.z = IntFromDouble(positionDouble_.z);
    positionFixed_.x = FixedFromDouble(positionDouble_.x);
    positionFixed_.z = FixedFromDouble(positionDouble_.z);
    return bearing;
}

void Viewer::Turn(Angle delta) {
    // Only the angle changes; the matrix follows at the next BuildMatrix.
    heading_ = static_cast<Angle>(heading_ + delta);
    NormalizeAngle(heading_);
}

void Viewer::NormalizeAngles() {
    NormalizeAngle(heading_);
    NormalizeAngle(pitch_);
    NormalizeAngle(roll_);
}

void Viewer::Raise(int32_t amount) {
    // All three forms move together, so the integer and Fixed projections keep the same eye
    // height. direction_ is not updated.
    position_.y = Add32(position_.y, amount);
    positionDouble_.y += static_cast<double>(amount);
    positionFixed_.y += FixedFromInt(amount);
}

void Viewer::Lower(int32_t amount) {
    position_.y = Sub32(position_.y, amount);
    positionDouble_.y -= static_cast<double>(amount);
    positionFixed_.y -= FixedFromInt(amount);
}

Vector3d Viewer::UnitStep(Angle elevation, Angle heading) const {
    Fixed cE, sE, cH, sH;
    SinCos(heading, cH, sH);
    SinCos(elevation, cE, sE);
    return {FixedToDouble(FixedMul(cE, sH)), FixedToDouble(sE), FixedToDouble(FixedMul(cE, -cH))};
}

void Viewer::StepAlongView(int32_t length) {
    PolarStep(length, pitch_, heading_);
}

void Viewer::MoveForward(int32_t length) {
    StepAlongView(length);
    // Adding to the double form carries fractions from move to move, so short steps are not lost
    // to truncation. A negative length moves backwards.
    SetPosition(positionDouble_.x + step_.x, positionDouble_.y + step_.y,
                positionDouble_.z + step_.z);
}

void Viewer::PolarStep(int32_t length, Angle elevation, Angle heading) {
    Vector3d unit = UnitStep(elevation, heading);
    double n = static_cast<double>(length);
    step_ = {unit.x * n, unit.y * n, unit.z * n};
}

void Viewer::OffsetPoint(const WorldPoint& from, WorldPoint& to, Angle heading, Angle elevation,
                         int32_t length) const {
    Vector3d unit = UnitStep(elevation, heading);
    double n = static_cast<double>(length);
    // Each product is truncated before the addition: 0.6 x 2 adds 1. Each coordinate depends only
    // on its own counterpart, so from and to may be the same point.
    to.x = Add32(from.x, IntFromDouble(unit.x * n));
    to.y = Add32(from.y, IntFromDouble(unit.y * n));
    to.z = Add32(from.z, IntFromDouble(unit.z * n));
}

uint8_t Viewer::ProjectPoint(const WorldPoint& p, ProjectedPoint& out) const {
    int32_t dx = Sub32(p.x, position_.x);
    int32_t dy = Sub32(p.y, position_.y);
    int32_t dz = Sub32(p.z, position_.z);
    int32_t depth = RowDot(matrix_[2], dx, dy, dz);
    out.visible = 0;
    // Drops points behind or level with the viewer, and keeps the divisor in Scale positive.
    if (depth <= 0) return 0;
    int32_t nx = RowDot(matrix_[0], dx, dy, dz);
    int32_t ny = RowDot(matrix_[1], dx, dy, dz);
    int32_t sx = Add32(Scale(focalX_, nx, depth), centreX_);
    if (!InsideLimit(sx)) return 0;
    int32_t sy = Add32(Scale(focalY_, ny, depth), centreY_);
    if (!InsideLimit(sy)) return 0;
    out.x = static_cast<int16_t>(sx);
    out.y = static_cast<int16_t>(sy);
    out.visible = 1;
    return 1;
}

uint8_t Viewer::ProjectGroundPoint(const GroundPoint& g, int16_t& outX, int16_t& outY) const {
    ProjectedPoint projected;
    if (ProjectPoint(WorldPoint{g.x, 0, g.z}, projected) == 0) {
        // The lower 15 bits keep the caller's old value, so outX must be initialised on entry. A
        // visible point left of the window is negative and has bit 15 set too; the return value
        // tells the two apart.
        outX = static_cast<int16_t>(static_cast<uint16_t>(outX) | 0x8000u);
        return 0;
    }
    outX = projected.x;
    outY = projected.y;
    return 1;
}

}  // namespace vertexa
