// The window's size and place on the desktop, without a display: the largest
// scale up to the one asked for at which window and frame fit the usable area,
// the first place centred, and a resize that keeps the centre but stays on the
// desktop. The numbers are a 1366 x 768 screen and a frame with a title bar.
#include "platform/host/window_layout.h"

#include <gtest/gtest.h>

namespace platform::host {
namespace {

constexpr DesktopRect kSmall{0, 0, 1366, 768};
constexpr WindowFrame kTitled{1, 1, 20, 5};  // 2 x 25 pixels of frame
constexpr WindowFrame kNone{};

std::string Text(const DesktopRect& r) {
    return std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

TEST(WindowLayout, TheScaleIsTheLargestUpToTheWantedOneThatFits) {
    const struct {
        int w, h, wanted;
        bool aspect;
        DesktopRect usable;
        WindowFrame frame;
        int scale;
    } cases[] = {
        {640, 480, 2, false, kSmall, kTitled, 1},  // 960 lines do not fit 768
        {640, 350, 2, false, kSmall, kTitled, 2},  // 700 + 25 do
        {640, 350, 2, false, kSmall, {0, 0, 64, 5}, 1},
        {640, 350, 2, true, kSmall, kTitled, 1},  // at 4:3 it is 960 lines again
        {640, 480, 2, false, {0, 0, 1920, 1200}, kTitled, 2},
        {640, 480, 8, false, {0, 0, 3840, 2160}, kTitled, 4},
        {640, 480, 3, false, {0, 0, 1920, 1200}, kNone, 2},  // 1440 lines do not fit 1200
        {640, 480, 2, false, {0, 0, 320, 200}, kNone, 1},    // never below 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FittingScale(c.w, c.h, c.wanted, c.aspect, c.usable, c.frame), c.scale)
            << c.w << "x" << c.h << " wanted " << c.wanted << " in " << Text(c.usable);
    }
    EXPECT_EQ(Text(WindowSize(640, 350, 2, true)), "1280x960+0+0");
    EXPECT_EQ(Text(WindowSize(640, 350, 2, false)), "1280x700+0+0");
}

TEST(WindowLayout, TheFirstWindowIsCentredWithItsFrameAndKeepsItsTitleBarOnTheDesktop) {
    const struct {
        DesktopRect size, usable;
        WindowFrame frame;
        const char* at;  // the window's own pixels
    } cases[] = {
        {{0, 0, 640, 480}, kSmall, kNone, "640x480+363+144"},
        {{0, 0, 640, 480}, kSmall, kTitled, "640x480+363+151"},
        // A panel along the top takes 30 lines of the desktop.
        {{0, 0, 640, 480}, {0, 30, 1366, 738}, kTitled, "640x480+363+166"},
        // Too tall: the frame's top at the desktop's top, still centred across.
        {{0, 0, 1280, 960}, kSmall, kTitled, "1280x960+43+20"},
        {{0, 0, 1600, 960}, {100, 50, 1366, 768}, kNone, "1600x960+100+50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(CentredWindow(c.size, c.usable, c.frame)), c.at) << Text(c.size);
    }
}

TEST(WindowLayout, AResizedWindowKeepsItsCentreAndStaysOnTheDesktop) {
    const struct {
        DesktopRect now, size;
        const char* at;
    } cases[] = {
        {{363, 151, 640, 480}, {0, 0, 1280, 700}, "1280x700+43+41"},
        {{43, 41, 1280, 700}, {0, 0, 640, 480}, "640x480+363+151"},
        // Near the right and bottom edges: pushed back inside.
        {{1000, 500, 320, 200}, {0, 0, 640, 400}, "640x400+725+363"},
        // Near the top left: the frame's corner at the desktop's.
        {{0, 0, 320, 200}, {0, 0, 640, 400}, "640x400+1+20"},
        // Larger than the desktop: its top left corner there.
        {{363, 151, 640, 480}, {0, 0, 1600, 960}, "1600x960+1+20"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(ResizedWindow(c.now, c.size, kSmall, kTitled)), c.at) << Text(c.now);
    }
}

}  // namespace
}  // namespace platform::host
