// vgademo: three screens that show the virtual PC's VGA and graphics library at
// work, cycled by a key or every few seconds, ended by ESC.
#include "demo/vgademo.h"

#include <cstdio>

#include "platform/pc.h"

namespace {

using platform::Pc;

using namespace platform::bgi;

constexpr int kEsc = 0x1B;
constexpr unsigned kScreenMs = 4000;  // a screen without flips stays this long
constexpr unsigned kFlipMs = 600;     // one page of a flipping screen
constexpr int kFlips = 6;

// CRT controller registers and bits used for the split screen.
constexpr uint16_t kCrtcIndex = 0x3D4;
constexpr uint16_t kCrtcData = 0x3D5;
constexpr uint8_t kCrtcOverflow = 0x07;
constexpr uint8_t kOverflowLineCompare8 = 0x10;  // bit 8 of the line compare
constexpr uint8_t kCrtcMaxScanLine = 0x09;
constexpr uint8_t kMaxScanLineCompare9 = 0x40;  // bit 9 of the line compare
constexpr uint8_t kCrtcStartHigh = 0x0C;
constexpr uint8_t kCrtcStartLow = 0x0D;
constexpr uint8_t kCrtcLineCompare = 0x18;  // bits 0-7

// Panel layout of 640 x 480: a 336-row scene above a 144-row strip. The strip
// lives at byte 0; the scene's two pages at row 144 of page 0 and at the
// library's page 1.
constexpr int kSceneRows = 336;
constexpr int kStripRows = 144;
constexpr uint16_t kLineCompare = kSceneRows - 1;
constexpr uint16_t kSceneStart[2] = {kStripRows * 80, 38400};

enum class Next { kScreen, kQuit };

class VgaDemo {
  public:
    explicit VgaDemo(Pc& m) : m_(m) {}

    int Run() {
        // The driver and the stroked font are linked in, not loaded from disk.
        if (m_.bgi.registerbgidriver(LinkedDriver::kEgaVga) < 0 ||
            m_.bgi.registerbgifont(LinkedFont::kSmall) < 0) {
            m_.runtime.printf("vgademo: cannot register the graphics driver and font\n");
            return 1;
        }
        for (int screen = 0;; screen = (screen + 1) % 3) {
            if (!Open(screen == 1 ? VGAMED : VGAHI)) return 1;
            Next next = screen == 0 ? Colours() : screen == 1 ? Pages() : Split();
            if (next == Next::kQuit) break;
        }
        m_.bgi.closegraph();
        return 0;
    }

  private:
    bool Open(int mode) {
        int driver = VGA;
        m_.bgi.initgraph(&driver, &mode, "");
        int result = m_.bgi.graphresult();
        if (result != grOk) {
            m_.runtime.printf("vgademo: graphics error %d\n", result);
            return false;
        }
        return true;
    }

    // Waits up to ms for a key: kQuit on ESC, kScreen on another key, nothing on
    // time out.
    bool Wait(unsigned ms, Next* next) {
        for (unsigned waited = 0; waited < ms; waited += 10) {
            if (m_.runtime.kbhit()) {
                int c = m_.runtime.getch();
                if (c == 0) m_.runtime.getch();  // the scan code of an extended key
                *next = c == kEsc ? Next::kQuit : Next::kScreen;
                return true;
            }
            m_.runtime.delay(10);
        }
        return false;
    }

    void Text(int x, int y, int colour, const char* s) {
        m_.bgi.setcolor(colour);
        m_.bgi.outtextxy(x, y, s);
    }

    void Bar(int left, int top, int right, int bottom, int colour) {
        m_.bgi.setfillstyle(SOLID_FILL, colour);
        m_.bgi.bar(left, top, right, bottom);
    }

    void Frame(int left, int top, int right, int bottom, int colour) {
        m_.bgi.setcolor(colour);
        m_.bgi.line(left, top, right, top);
        m_.bgi.line(right, top, right, bottom);
        m_.bgi.line(right, bottom, left, bottom);
        m_.bgi.line(left, bottom, left, top);
    }

    // 640 x 480: a bar of each colour with its number, then a line of text in
    // each colour, in the 8x8 font on the left and the stroked font on the right.
    Next Colours() {
        m_.bgi.settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
        Text(8, 8, 15, "vgademo: the 16 colours, 640 x 480");
        char label[32];
        for (int c = 0; c < 16; ++c) {
            Bar(c * 40, 28, c * 40 + 39, 187, c);
            std::snprintf(label, sizeof label, "%d", c);
            Text(c * 40 + 12, 194, 15, label);
        }
        Frame(0, 28, 639, 187, 7);
        for (int c = 1; c < 16; ++c) {
            int y = 214 + (c - 1) * 17;
            std::snprintf(label, sizeof label, "colour %2d: 8x8 font", c);
            m_.bgi.settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
            Text(16, y + 4, c, label);
            std::snprintf(label, sizeof label, "colour %2d: stroked font", c);
            m_.bgi.settextstyle(SMALL_FONT, HORIZ_DIR, 5);
            Text(336, y, c, label);
        }
        Next next = Next::kScreen;
        Wait(kScreenMs, &next);
        return next;
    }

    // 640 x 350: different pictures on pages 0 and 1, shown in turn.
    Next Pages() {
        for (int page = 0; page < 2; ++page) {
            m_.bgi.setactivepage(page);
            m_.bgi.clearviewport();
            Frame(0, 0, 639, 349, page == 0 ? 14 : 11);
            for (int i = 0; i < 16; ++i) {
                int x = page == 0 ? 0 : 639;
                m_.bgi.setcolor(1 + i % 15);
                m_.bgi.line(x, 349, 40 * i + 20, 60);
            }
            m_.bgi.settextstyle(DEFAULT_FONT, HORIZ_DIR, 4);
            Text(page == 0 ? 40 : 400, 16, 15, page == 0 ? "Page 0" : "Page 1");
            m_.bgi.settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
            Text(page == 0 ? 40 : 400, 52, 7, "640 x 350, two pages");
        }
        m_.bgi.setactivepage(0);
        Next next = Next::kScreen;
        for (int flip = 0; flip < kFlips; ++flip) {
            m_.bgi.setvisualpage(flip % 2);
            if (Wait(kFlipMs, &next)) break;
        }
        m_.bgi.setvisualpage(0);
        return next;
    }

    void Crtc(uint8_t index, uint8_t value) {
        m_.Out(kCrtcIndex, index);
        m_.Out(kCrtcData, value);
    }
    uint8_t Crtc(uint8_t index) {
        m_.Out(kCrtcIndex, index);
        return m_.In(kCrtcData);
    }

    void ShowScene(int page) {
        Crtc(kCrtcStartHigh, static_cast<uint8_t>(kSceneStart[page] >> 8));
        Crtc(kCrtcStartLow, static_cast<uint8_t>(kSceneStart[page] & 0xFF));
    }

    // 640 x 480 split: the display restarts at byte 0 after scan line 335, so the
    // 144 rows at the start of memory show as a strip at the bottom; the scene
    // above flips between its two pages by the start address alone.
    Next Split() {
        m_.bgi.setactivepage(0);
        Bar(0, 0, 639, kStripRows - 1, 1);
        Frame(0, 0, 639, kStripRows - 1, 15);
        m_.bgi.settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
        Text(12, 12, 15, "strip: bytes 0.., shown below scan line 335 by the line compare");
        for (int c = 0; c < 16; ++c) {
            Bar(12 + c * 38, 40, 12 + c * 38 + 33, 130, c);
            Frame(12 + c * 38, 40, 12 + c * 38 + 33, 130, 7);
        }
        for (int page = 0; page < 2; ++page) {
            m_.bgi.setactivepage(page);
            int top = page == 0 ? kStripRows : 0;
            int bottom = top + kSceneRows - 1;
            Bar(0, top, 639, bottom, 0);
            Frame(0, top, 639, bottom, page == 0 ? 10 : 12);
            for (int i = 0; i < 12; ++i) {
                m_.bgi.setcolor(page == 0 ? 9 + i % 7 : 1 + i % 7);
                int x = page == 0 ? 50 * i + 20 : 620 - 50 * i;
                m_.bgi.line(320, top + 300, x, top + 40);
            }
            m_.bgi.settextstyle(DEFAULT_FONT, HORIZ_DIR, 3);
            Text(40, top + 8, 15, page == 0 ? "Scene A" : "Scene B");
            m_.bgi.settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
            Text(300, top + 14, 7, page == 0 ? "start address 11520" : "start address 38400");
        }
        m_.bgi.setactivepage(0);

        Crtc(kCrtcLineCompare, static_cast<uint8_t>(kLineCompare & 0xFF));
        Crtc(kCrtcOverflow, static_cast<uint8_t>(Crtc(kCrtcOverflow) | kOverflowLineCompare8));
        Crtc(kCrtcMaxScanLine,
             static_cast<uint8_t>(Crtc(kCrtcMaxScanLine) & ~kMaxScanLineCompare9));
        Next next = Next::kScreen;
        for (int flip = 0; flip < kFlips; ++flip) {
            ShowScene(flip % 2);
            if (Wait(kFlipMs, &next)) break;
        }
        return next;
    }

    Pc& m_;
};

}  // namespace

namespace vgademo {

int VgaDemoMain(platform::Machine& machine, int, char**) {
    VgaDemo demo(platform::PcOf(machine));
    return demo.Run();
}

}  // namespace vgademo
