// The scene palette: the brightness parameters and their clamping, the HSL
// conversion, and the DAC entries the palette loads through the graphics
// library's current mapping, with the firework slots' random colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "ember/scene/random.h"
#include "ember/scene/palette.h"
#include "tests/ember/scene/scene_fixture.h"

namespace ember {
namespace {

using scenetest::SceneFixture;

// The check inside is non-fatal, so a failed lookup is recorded and the test carries on with
// whatever l holds, 0 if the call left it alone. Hue and saturation are read only because the call
// returns all three.
double Lightness(const ScenePalette& p, int16_t colour) {
    double h = 0, s = 0, l = 0;
    EXPECT_TRUE(SceneColourHsl(p, colour, h, s, l));
    return l;
}

TEST(BrightnessTest, WhiteAndLitGroundFollowBrightnessAndItsClamp) {
    struct Case {
        int16_t brightness;
        double white;
        double litGround;
    };
    // The inputs 0 and -7 must give the results of 1, and 11 and 200 those of 10, which pins the
    // clamp to 1 to 10. Between the two ends white rises by 0.4154 over nine steps, about 0.046 a
    // step, and the lit ground by half as much.
    for (const Case& c :
         {Case{1, 0.4538, 0.3154}, Case{10, 0.8692, 0.5231}, Case{0, 0.4538, 0.3154},
          Case{-7, 0.4538, 0.3154}, Case{11, 0.8692, 0.5231}, Case{200, 0.8692, 0.5231}}) {
        ScenePalette p;
        ComputeBrightness(p, c.brightness, 500);
        // The expected values are rounded to four decimals, hence a tolerance of half a unit in
        // the last place.
        EXPECT_NEAR(Lightness(p, kWhite), c.white, 5e-5) << c.brightness;
        EXPECT_NEAR(Lightness(p, kGroundLit), c.litGround, 5e-5) << c.brightness;
    }
}

TEST(BrightnessTest, TreeLightsAreStepsBelowTheBranchLightness) {
    ScenePalette p;
    ComputeBrightness(p, 6, 500);
    // With b about 0.0308, l2 is 0.4077 and d2 is 0.0846, so the branch and the lit trunk share
    // 0.3231 and the unlit trunk lies at 0.2385.
    const double b = 0.4 / 13;
    EXPECT_DOUBLE_EQ(p.l2, b * 10 + 0.1);
    EXPECT_DOUBLE_EQ(p.d2, b * 5 / 4 + b * 1.5);
    EXPECT_DOUBLE_EQ(Lightness(p, kBranchLit), p.l2);
    EXPECT_DOUBLE_EQ(Lightness(p, kBranch), p.l2 - p.d2);
    EXPECT_DOUBLE_EQ(Lightness(p, kTrunkLit), p.l2 - p.d2);
    EXPECT_DOUBLE_EQ(Lightness(p, kTrunk), p.l2 - 2 * p.d2);
    EXPECT_DOUBLE_EQ(Lightness(p, kGround), p.l1 - p.d1);
}

TEST(BrightnessTest, ThresholdIsHalfTheSparksTruncated) {
    // The odd count shows the truncation: 201 sparks give 100, not 101.
    for (auto [sparks, threshold] :
         {std::pair{500, 250}, std::pair{201, 100}, std::pair{2500, 1250}, std::pair{0, 0}}) {
        ScenePalette p;
        ComputeBrightness(p, 6, static_cast<int16_t>(sparks));
        EXPECT_EQ(p.threshold, threshold);
    }
}

TEST(HslTest, SaturationZeroIsGrey) {
    for (double l : {0.0, 0.1, 0.5, 0.73, 1.0}) {
        for (double h : {0.0, 0.3, 0.99}) {
            // Starting at -1, a value no grey can have, makes a component the conversion fails to
            // write show up.
            double r = -1, g = -1, b = -1;
            HslToRgb(h, 0.0, l, r, g, b);
            EXPECT_DOUBLE_EQ(r, l);
            EXPECT_DOUBLE_EQ(g, l);
            EXPECT_DOUBLE_EQ(b, l);
        }
    }
}

TEST(HslTest, EachSextantOfFullSaturation) {
    struct Case {
        double h, r, g, b;
    };
    // Hue is a fraction of a full turn, so one sextant is 1/6. A hue of 1/12 is halfway through
    // the first, where red is full and green has risen to 0.5.
    for (const Case& c :
         {Case{0.0, 1, 0, 0}, Case{1.0 / 12, 1, 0.5, 0}, Case{0.25, 0.5, 1, 0}, Case{0.5, 0, 1, 1},
          Case{7.0 / 12, 0, 0.5, 1}, Case{0.75, 0.5, 0, 1}, Case{11.0 / 12, 1, 0, 0.5}}) {
        double r = 0, g = 0, b = 0;
        HslToRgb(c.h, 1.0, 0.5, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-12) << c.h;
        EXPECT_NEAR(g, c.g, 1e-12) << c.h;
        EXPECT_NEAR(b, c.b, 1e-12) << c.h;
    }
}

TEST(HslTest, LightnessZeroIsBlack) {
    double r = 1, g = 1, b = 1;
    HslToRgb(0.4, 0.8, 0.0, r, g, b);
    EXPECT_EQ(r + g + b, 0.0);
}

class PaletteTest : public SceneFixture {
  protected:
    std::array<uint8_t, 3> Dac(int entry) const { return m.vga.Dac(static_cast<uint8_t>(entry)); }
    // The register of a firework colour (7 to 14) in the default mapping.
    std::array<uint8_t, 3> SlotDac(int colour) const {
        // Colour 7 sits in register 7, while 8 to 14 sit in 56 to 62.
        return Dac(colour < 8 ? colour : 48 + colour);
    }
    static std::array<uint8_t, 3> Grey(int v) {
        const auto c = static_cast<uint8_t>(v);
        return {c, c, c};
    }
};

TEST_F(PaletteTest, GreysLoadThroughTheRegistersTheMappingGives) {
    // Colour 6 moved to register 40, colour 15 to register 3.
    m.bgi.setpalette(6, 40);
    // Register 3 is also where colour 3 loads by default, so the white expected there further down
    // requires colour 15 to be loaded after colour 3.
    m.bgi.setpalette(15, 3);
    const auto before20 = Dac(20);
    ComputeBrightness(palette, 6, 500);
    LoadScenePalette(m, palette, false);
    // Components are truncated to the DAC's 0 to 63 range: 27.14 becomes 27.
    EXPECT_EQ(Dac(40), Grey(27));  // 63 x 0.4308
    EXPECT_EQ(Dac(3), Grey(43));   // 63 x 0.6846
    EXPECT_EQ(Dac(5), Grey(23));   // colour 5 keeps register 5
    EXPECT_EQ(Dac(20), before20);  // colour 6's default register untouched
}

TEST_F(PaletteTest, TreeColoursAreBrownAndGreenAndLitOnesLighter) {
    LoadScenePalette(m, palette, false);
    for (int trunk : {1, 2}) {
        auto [r, g, b] = Dac(trunk);
        EXPECT_GT(r, g);
        EXPECT_GT(g, b);
    }
    for (int branch : {3, 4}) {
        auto [r, g, b] = Dac(branch);
        EXPECT_GT(g, r);
        EXPECT_GT(g, b);
    }
    // Each pair is compared in its dominant channel, red for the trunk and green for the branches.
    EXPECT_GT(Dac(2)[0], Dac(1)[0]);
    EXPECT_GT(Dac(4)[1], Dac(3)[1]);
    EXPECT_GT(Dac(20)[0], Dac(5)[0]);  // colour 6 (register 20) over colour 5
}

TEST_F(PaletteTest, FireworkSlotsTakeRandomHueAndSaturationAtFixedLightness) {
    m.runtime.srand(99);
    platform::Machine reference;
    reference.runtime.srand(99);
    NewFireworkColours(m, 10);
    // The hue itself is not needed, since it only decides which component gets the largest and
    // smallest value, but the draw must happen to keep both generators in step.
    random(reference.runtime, 100);  // hue first
    const double s = random(reference.runtime, 59) / 100.0 + 0.4;

    // Bright at 0.6: components from 1.2 - m2 up to m2 = 0.6 + s - 0.6 s.
    const auto bright = Dac(58);  // colour 10 in the default mapping
    const double m2 = 0.6 + s - 0.6 * s;
    // For s = 0.5, m2 is 0.8, so the largest component is 50 (from 50.4) and the smallest 25 (from
    // 25.2).
    EXPECT_EQ(*std::max_element(bright.begin(), bright.end()), static_cast<int>(m2 * 63));
    EXPECT_EQ(*std::min_element(bright.begin(), bright.end()), static_cast<int>((1.2 - m2) * 63));
    // Dim at 0.3: from 0.6 - m2 up to m2 = 0.3 (1 + s).
    const auto dim = Dac(57);
    const double d2 = 0.3 * (1 + s);
    EXPECT_EQ(*std::max_element(dim.begin(), dim.end()), static_cast<int>(d2 * 63));
    EXPECT_EQ(*std::min_element(dim.begin(), dim.end()), static_cast<int>((0.6 - d2) * 63));
    EXPECT_EQ(m.runtime.rand(), reference.runtime.rand());  // exactly two values drawn
}

TEST_F(PaletteTest, FireworkColoursDoNotDependOnBrightness) {
    std::array<std::array<uint8_t, 3>, 8> seen[2];
    for (int i = 0; i < 2; ++i) {
        ComputeBrightness(palette, i == 0 ? 1 : 10, 500);
        // Reseeding before each load gives both passes the same random draws, leaving brightness
        // as the only difference.
        m.runtime.srand(3);
        LoadScenePalette(m, palette, true);
        for (int k = 0; k < 8; ++k) seen[i][static_cast<size_t>(k)] = SlotDac(7 + k);
        EXPECT_EQ(Dac(63), Grey(i == 0 ? 28 : 54));  // white does follow brightness
    }
    EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(PaletteTest, FireworkSlotsChangeOnlyWhenAsked) {
    LoadScenePalette(m, palette, true);
    std::array<std::array<uint8_t, 3>, 8> slots;
    for (int k = 0; k < 8; ++k) slots[static_cast<size_t>(k)] = SlotDac(7 + k);
    // The new brightness makes the second load visibly change white, so unchanged slots cannot be
    // explained by a load that did nothing.
    ComputeBrightness(palette, 2, 500);
    LoadScenePalette(m, palette, false);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(SlotDac(7 + k), slots[static_cast<size_t>(k)]) << k;
    EXPECT_EQ(Dac(63), Grey(31));  // 63 x (0.3385 + 4 x 0.0404), the new white
}

}  // namespace
}  // namespace ember
