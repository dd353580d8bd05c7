// The scene palette's arithmetic and its loading through the graphics library.
#include "ember/scene/palette.h"

#include <algorithm>

#include "ember/scene/random.h"
#include "platform/pc.h"
#include "vertexa/math/fixed.h"

namespace ember {

namespace {

constexpr double kA = 0.3 / 13;
constexpr double kB = 0.4 / 13;

constexpr double kTrunkHue = 0.1, kTrunkSaturation = 0.9;
constexpr double kBranchHue = 0.4, kBranchSaturation = 0.8;
constexpr double kBrightLightness = 0.6, kDimLightness = 0.3;

int Component(double v) {
    // Scales 0 to 1 up to 0 to 63, the range of a VGA colour register.
    return vertexa::IntFromDouble(v * 63.0);
}

}  // namespace

// l1 and d1 serve the greys, l2 and d2 the trees: a base lightness and the step between shades.
// Brightness is kept to 1 to 10; at 10, l2 is about 0.53 and d2 about 0.115, so SceneColourHsl
// gives the unlit trunk 0.30.
void ComputeBrightness(ScenePalette& palette, int16_t brightness, int16_t sparks) {
    const double b = std::clamp<int16_t>(brightness, 1, 10);
    palette.l1 = kA * (b + 4) + 0.2;
    palette.l2 = kB * (b + 4) + 0.1;
    palette.d1 = kA * (b - 1) / 4 + kA * 1.5;
    palette.d2 = kB * (b - 1) / 4 + kB * 1.5;
    palette.threshold = static_cast<int16_t>(vertexa::IntFromDouble(sparks * 0.5));
}

// For any other index returns false and leaves h, s and l untouched.
bool SceneColourHsl(const ScenePalette& p, int16_t i, double& h, double& s, double& l) {
    switch (i) {
        case kTrunk:
            h = kTrunkHue, s = kTrunkSaturation, l = p.l2 - 2 * p.d2;
            return true;
        case kTrunkLit:
            h = kTrunkHue, s = kTrunkSaturation, l = p.l2 - p.d2;
            return true;
        case kBranch:
            h = kBranchHue, s = kBranchSaturation, l = p.l2 - p.d2;
            return true;
        case kBranchLit:
            h = kBranchHue, s = kBranchSaturation, l = p.l2;
            return true;
        case kGround:
            h = 0, s = 0, l = p.l1 - p.d1;
            return true;
        case kGroundLit:
            h = 0, s = 0, l = p.l1;
            return true;
        case kWhite:
            h = 0, s = 0, l = p.l1 + 4 * p.d1;
            return true;
        default:
            return false;
    }
}

void LoadColour(platform::Pc& m, int16_t i, double h, double s, double l) {
    platform::bgi::palettetype mapping;
    m.bgi.getpalette(&mapping);
    double r = 0, g = 0, b = 0;
    HslToRgb(h, s, l, r, g, b);
    // In the 16-colour modes a colour number need not be its register number, so the register is
    // looked up in the current palette; using i directly could change another colour.
    m.bgi.setrgbpalette(mapping.colors[i & 15], Component(r), Component(g), Component(b));
}

void LoadScenePalette(platform::Pc& m, const ScenePalette& palette, bool newFireworkColours) {
    for (int16_t i : {kGroundLit, kGround, kTrunkLit, kTrunk, kBranchLit, kBranch}) {
        double h = 0, s = 0, l = 0;
        SceneColourHsl(palette, i, h, s, l);
        LoadColour(m, i, h, s, l);
    }
    if (newFireworkColours) {
        // Each call also sets the colour below, so the four calls fill 7 to 14.
        for (int c : {8, 10, 12, 14}) NewFireworkColours(m, static_cast<int16_t>(c));
    }
    double h = 0, s = 0, l = 0;
    SceneColourHsl(palette, kWhite, h, s, l);
    LoadColour(m, kWhite, h, s, l);
}

void NewFireworkColours(platform::Pc& m, int16_t c) {
    // Hue is 0 to 0.99 and saturation 0.40 to 0.98. Both colours of the pair share them and differ
    // only in lightness.
    const double hue = random(m.runtime, 100) / 100.0;
    const double saturation = random(m.runtime, 59) / 100.0 + 0.4;
    LoadColour(m, c, hue, saturation, kBrightLightness);
    LoadColour(m, static_cast<int16_t>(c - 1), hue, saturation, kDimLightness);
}

// m2 is the largest component and m1 the smallest; the third lies between them by the hue's place
// in its sixth of the circle. Hue 0.4, saturation 0.8 and lightness 0.5 give m2 0.9, m1 0.1,
// sextant 2 and f 0.4, so up is 0.42 and the colour (0.1, 0.9, 0.42).
void HslToRgb(double h, double s, double l, double& r, double& g, double& b) {
    const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    // Black leaves here, as the steps below divide by m2.
    if (m2 <= 0) {
        r = g = b = 0;
        return;
    }
    const double m1 = 2 * l - m2;
    const double v = (m2 - m1) / m2;
    const double h6 = 6.0 * h;
    const int sextant = vertexa::IntFromDouble(h6);
    const double f = h6 - sextant;
    const double t = m2 * v * f;
    const double up = m1 + t;
    const double down = m2 - t;
    // Hues of 1.0 or more, or below 0, are outside the scene's use; they wrap
    // around the colour circle rather than fall through.
    switch (((sextant % 6) + 6) % 6) {
        case 0:
            r = m2, g = up, b = m1;
            break;
        case 1:
            r = down, g = m2, b = m1;
            break;
        case 2:
            r = m1, g = m2, b = up;
            break;
        case 3:
            r = m1, g = down, b = m2;
            break;
        case 4:
            r = up, g = m1, b = m2;
            break;
        default:
            r = m2, g = m1, b = down;
            break;
    }
}

}  // namespace ember
