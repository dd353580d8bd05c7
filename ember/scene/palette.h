// The scene's 16 colours: greys for the ground and the launch spray, a brown
// pair for the trunks, a green pair for the branches, four bright-and-dim pairs
// for the fireworks and a white, computed in hue, saturation and lightness from
// the brightness setting and loaded into the DAC through the graphics library,
// each through the palette register that the library's current mapping gives
// for it. Doubles are used here only: this runs at set-up, on brightness and
// view changes and at each new fireworks show, never per spark. Knows nothing
// of what is drawn in which colour.
#pragma once

#include <cstdint>

namespace platform {
class Pc;
}

namespace ember {

struct ScenePalette {
    double l1 = 0.0;        // lightness of the lit ground grey
    double l2 = 0.0;        // lightness of the lit branch green
    double d1 = 0.0;        // grey lightness steps
    double d2 = 0.0;        // tree lightness steps
    int16_t threshold = 0;  // burning sparks above which trees and ground are lit
};

// The lightness of each logical colour that depends on brightness.
inline constexpr int16_t kTrunk = 1, kTrunkLit = 2, kBranch = 3, kBranchLit = 4, kGround = 5,
                         kGroundLit = 6, kWhite = 15;

// From brightness (used as 1 when below, 10 when above) and sparks; no hardware.
void ComputeBrightness(ScenePalette& palette, int16_t brightness, int16_t sparks);

// Loads colours 6, 5, 2, 1, 4, 3; new colours for the four firework slots when
// asked; then colour 15.
void LoadScenePalette(platform::Pc& m, const ScenePalette& palette, bool newFireworkColours);

// A random hue and saturation for firework slot colour c (8, 10, 12, 14): c at
// lightness 0.6 and its dim partner c - 1 at 0.3.
void NewFireworkColours(platform::Pc& m, int16_t c);

// h, s, l in 0 to 1 to r, g, b in 0 to 1.
void HslToRgb(double h, double s, double l, double& r, double& g, double& b);

// The hue, saturation and lightness of colour i under the palette (firework
// slots excepted); false for a colour the palette does not fix.
bool SceneColourHsl(const ScenePalette& palette, int16_t i, double& h, double& s, double& l);

// Converts to 6-bit components and loads colour i into the palette register the
// current mapping gives for it.
void LoadColour(platform::Pc& m, int16_t i, double h, double s, double l);

}  // namespace ember
