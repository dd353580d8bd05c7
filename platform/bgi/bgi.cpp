// The graphics library's set-up and state: driver and font registration, the
// modes and their pages, initgraph and closegraph, the viewport, the active
// and the shown page, and the palette calls. Drawing lives in bgi_draw.cpp and
// text in bgi_text.cpp. It knows the vga only through its ports and planes and
// the BIOS only through interrupt 10h.
#include <algorithm>
#include <string>

#include "platform/bgi/bgi.h"
#include "platform/core/bus.h"
#include "platform/vga/vga.h"
#include "platform/vga/vga_registers.h"

namespace platform {

using namespace bgi;

namespace {

struct ModeInfo {
    uint8_t biosMode;
    int maxy;
    uint32_t pageBytes;  // distance between the library's pages in each plane
    int xasp;            // aspect ratio is xasp : 10000
};

constexpr int kPages = 2;
constexpr int kAspectY = 10000;
constexpr int kMaxX = 639;
constexpr uint8_t kTextMode = 0x03;

// The modes this driver offers; VGALO would need mode 0Eh, which the vga lacks.
const ModeInfo* Offered(int mode) {
    static constexpr ModeInfo kMed{0x10, 349, 0x8000, 7750};
    static constexpr ModeInfo kHi{0x12, 479, 38400, 10000};
    if (mode == VGAMED) return &kMed;
    if (mode == VGAHI) return &kHi;
    return nullptr;
}

// The library's copy of the palette registers as a mode set leaves them.
void DefaultPalette(palettetype& p) {
    p.size = MAXCOLORS + 1;
    for (int i = 0; i <= MAXCOLORS; ++i) {
        p.colors[i] =
            static_cast<signed char>(vgareg::attr::kDefaultPalette[static_cast<size_t>(i)]);
    }
}

// Pattern of each predefined line style (USERBIT_LINE brings its own).
constexpr uint16_t kStylePatterns[] = {0xFFFF, 0xCCCC, 0xFF18, 0xFFF0};

}  // namespace

Bgi::Bgi(Bus& bus, Vga& vga) : bus_(bus), vga_(vga) {
    DefaultPalette(palette_);
}

int Bgi::registerbgidriver(LinkedDriver driver) {
    if (driver != LinkedDriver::kEgaVga) {
        result_ = grInvalidDriver;
        return grInvalidDriver;
    }
    driverRegistered_ = true;
    return VGA;
}

int Bgi::registerbgifont(LinkedFont font) {
    if (font != LinkedFont::kSmall) {
        result_ = grInvalidFont;
        return grInvalidFont;
    }
    smallFontRegistered_ = true;
    return SMALL_FONT;
}

void Bgi::initgraph(int* graphdriver, int* graphmode, const char* /*path*/) {
    int driver = *graphdriver;
    int mode = *graphmode;
    if (driver == DETECT) {
        driver = VGA;
        mode = VGAHI;
    }
    int error = grOk;
    if (failNextInit_ != grOk) {
        error = failNextInit_;
        failNextInit_ = grOk;
    } else if (!driverRegistered_) {
        // Nothing is loaded from disk: without the linked-in driver there is
        // no code that could detect or drive the adapter.
        error = *graphdriver == DETECT ? grNotDetected : grInvalidDriver;
    } else if (driver != VGA) {
        error = grNotDetected;  // the virtual PC has a VGA and nothing else
    } else if (Offered(mode) == nullptr) {
        error = grInvalidMode;
    }
    if (error != grOk) {
        result_ = error;
        *graphdriver = error;
        return;
    }
    *graphdriver = VGA;
    *graphmode = mode;
    mode_ = mode;
    SetBiosMode(Offered(mode)->biosMode);
    open_ = true;
    ResetSettings();
    result_ = grOk;
}

void Bgi::ResetSettings() {
    viewport_ = {0, 0, getmaxx(), getmaxy()};
    clip_ = true;
    cpX_ = cpY_ = 0;
    colour_ = MAXCOLORS;
    fillPattern_ = SOLID_FILL;
    fillColour_ = MAXCOLORS;
    lineStyle_ = SOLID_LINE;
    linePattern_ = 0xFFFF;
    thickness_ = NORM_WIDTH;
    text_ = {DEFAULT_FONT, HORIZ_DIR, 1, LEFT_TEXT, TOP_TEXT};
    activePage_ = visualPage_ = 0;
    drawBase_ = 0;
    // The mode set loaded the same colours; the library keeps its own copy.
    DefaultPalette(palette_);
}

void Bgi::SetBiosMode(uint8_t mode) {
    Regs r;
    r.set_ah(0x00);
    r.set_al(mode);
    bus_.Int(0x10, r);
}

int Bgi::graphresult() {
    int r = result_;
    result_ = grOk;
    return r;
}

void Bgi::closegraph() {
    if (!open_) return;
    open_ = false;
    SetBiosMode(kTextMode);
}

const char* Bgi::getmodename(int mode) const {
    switch (mode) {
        case VGALO:
            return "640 x 200 VGA";
        case VGAMED:
            return "640 x 350 VGA";
        case VGAHI:
            return "640 x 480 VGA";
        default:
            return "invalid mode";
    }
}

int Bgi::getmaxx() const {
    return kMaxX;
}

int Bgi::getmaxy() const {
    return Offered(mode_)->maxy;
}

void Bgi::getaspectratio(int* xasp, int* yasp) const {
    *xasp = Offered(mode_)->xasp;
    *yasp = kAspectY;
}

void Bgi::setviewport(int left, int top, int right, int bottom, int clip) {
    if (left < 0 || top < 0 || right > getmaxx() || bottom > getmaxy() || left > right ||
        top > bottom) {
        result_ = grError;
        return;
    }
    viewport_ = {left, top, right, bottom};
    clip_ = clip != 0;
    cpX_ = cpY_ = 0;
}

void Bgi::getviewsettings(viewporttype* vp) const {
    *vp = {viewport_.left, viewport_.top, viewport_.right, viewport_.bottom, clip_ ? 1 : 0};
}

void Bgi::clearviewport() {
    if (!open_) return;
    const Rect screen{0, 0, getmaxx(), getmaxy()};
    FillRect(viewport_, 0, screen);
    cpX_ = cpY_ = 0;
}

void Bgi::setactivepage(int page) {
    if (page < 0 || page >= kPages) return;
    activePage_ = page;
    drawBase_ = static_cast<uint32_t>(page) * Offered(mode_)->pageBytes;
}

void Bgi::setvisualpage(int page) {
    if (page < 0 || page >= kPages) return;
    visualPage_ = page;
    if (!open_) return;
    // The CRT controller starts the picture at the page's first byte.
    const uint32_t start = static_cast<uint32_t>(page) * Offered(mode_)->pageBytes;
    bus_.Out(vgareg::port::kCrtcIndexColour, vgareg::crtc::kStartHigh);
    bus_.Out(vgareg::port::kCrtcDataColour, static_cast<uint8_t>(start >> 8));
    bus_.Out(vgareg::port::kCrtcIndexColour, vgareg::crtc::kStartLow);
    bus_.Out(vgareg::port::kCrtcDataColour, static_cast<uint8_t>(start));
}

void Bgi::getpalette(palettetype* palette) const {
    *palette = palette_;
}

void Bgi::setallpalette(const palettetype* palette) {
    const int n = std::min<int>(palette->size, MAXCOLORS + 1);
    for (int i = 0; i < n; ++i) {
        const signed char c = palette->colors[i];
        if (c == -1) continue;
        if (c < -1 || c > 63) {
            result_ = grError;
            continue;
        }
        palette_.colors[i] = c;
    }
    if (open_) WritePaletteRegisters(0, MAXCOLORS);
}

void Bgi::setpalette(int index, int colour) {
    if (index < 0 || index > MAXCOLORS) {
        result_ = grError;
        return;
    }
    palette_.colors[index] = static_cast<signed char>(colour & 0x3F);
    if (open_) WritePaletteRegisters(index, index);
}

// The attribute controller takes index and value in turn on one port, after a
// read of input status 1 has set its flip-flop to "index". Writing an index
// without the palette-source bit hands the palette to the CPU and blanks the
// screen, so the bit is set again at the end.
void Bgi::WritePaletteRegisters(int first, int last) {
    using namespace vgareg;
    bus_.In(port::kStatus1Colour);
    for (int i = first; i <= last; ++i) {
        bus_.Out(port::kAttrIndexData, static_cast<uint8_t>(i));
        bus_.Out(port::kAttrIndexData, static_cast<uint8_t>(palette_.colors[i]));
    }
    bus_.Out(port::kAttrIndexData, attr::kPaletteSource);
}

void Bgi::setrgbpalette(int colour, int red, int green, int blue) {
    if (!open_) return;
    using vgareg::port::kDacData;
    bus_.Out(vgareg::port::kDacWriteIndex, static_cast<uint8_t>(colour));
    bus_.Out(kDacData, static_cast<uint8_t>(red & 0x3F));
    bus_.Out(kDacData, static_cast<uint8_t>(green & 0x3F));
    bus_.Out(kDacData, static_cast<uint8_t>(blue & 0x3F));
}

void Bgi::setcolor(int colour) {
    colour_ = static_cast<uint8_t>(colour & MAXCOLORS);
}

void Bgi::setfillstyle(int pattern, int colour) {
    if (pattern != EMPTY_FILL && pattern != SOLID_FILL) {
        bus_.Unmodelled("graphics fill pattern " + std::to_string(pattern) + " (drawn solid)");
        pattern = SOLID_FILL;
    }
    fillPattern_ = pattern;
    fillColour_ = static_cast<uint8_t>(colour & MAXCOLORS);
}

void Bgi::setlinestyle(int style, unsigned pattern, int thickness) {
    if (style < SOLID_LINE || style > USERBIT_LINE ||
        (thickness != NORM_WIDTH && thickness != THICK_WIDTH)) {
        result_ = grError;
        return;
    }
    lineStyle_ = style;
    linePattern_ = style == USERBIT_LINE ? static_cast<uint16_t>(pattern)
                                         : kStylePatterns[static_cast<size_t>(style)];
    thickness_ = thickness;
}

Bgi::Rect Bgi::ClipRect() const {
    if (clip_) return viewport_;
    return {0, 0, getmaxx(), getmaxy()};
}

}  // namespace platform
