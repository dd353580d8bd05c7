// The display context's mode set-up, page bookkeeping, window table and text
// boxes. Library calls go through the virtual PC's graphics library; the split
// screen, the start address and the register reset are real port writes to the
// CRT controller, graphics controller and sequencer, and page switches wait on
// input status register 1 as a program polls the hardware.
#include "vertexa/display/display_context.h"

#include <cstdio>
#include <cstring>

#include "platform/pc.h"
#include "vertexa/display/vga_ports.h"

namespace vertexa {

namespace {
constexpr uint16_t kVideoSegment = 0xA000;
constexpr uint16_t kPageSegmentStep = 0x800;  // the library's pages are 32 KiB apart
// Byte offsets at 80 bytes a row. The panel takes rows 0 to 143, page 0 starts at 144 * 80 = 11520
// and page 1 at 480 * 80 = 38400. Page 1 then ends at row 816, byte 65280, so both scene pages and
// the panel fit one 64 KiB segment.
constexpr uint16_t kPanelPage0Start = DisplayContext::kPanelRows * DisplayContext::kBytesPerRow;
constexpr uint16_t kPanelPage1Start = 480 * DisplayContext::kBytesPerRow;
constexpr uint8_t kLineCompareLow = 0x4F;  // with bit 8 set: line compare 335
// A status bit that never changes would hang a busy wait; no display takes
// anywhere near this many polls for one frame.
constexpr int kMaxStatusPolls = 1'000'000;
}  // namespace

// Touches no hardware. Both references are kept, so the PC and the fatal sink must outlive the
// context.
DisplayContext::DisplayContext(platform::Pc& m, FatalSink& fatal) : m_(m), fatal_(fatal) {
    draw_.widgetFace = 7;
    draw_.widgetShade = 8;
}

void DisplayContext::OpenGraphics(int16_t driver, int16_t mode, const char* path) {
    driver_ = driver;
    mode_ = mode;
    // The library takes pointers to int and may change both values, so wider copies go in and the
    // results are stored back below.
    int d = driver;
    int md = mode;
    m_.bgi.initgraph(&d, &md, path);
    driver_ = static_cast<int16_t>(d);
    mode_ = static_cast<int16_t>(md);
    if (m_.bgi.graphresult() != platform::bgi::grOk) {
        fatal_.Fatal("Out of memory");
        // Fatal may return; leaving here keeps a failed mode from being configured or marked as
        // initialised.
        return;
    }
    // The page starts must be set before ResetPages, which may read them to aim drawing and
    // display at page 0.
    ConfigureForMode();
    ResetPages();
    initialised_ = 1;
}

void DisplayContext::CloseGraphics() {
    m_.bgi.closegraph();
}

void DisplayContext::ConfigureForMode() {
    char name[80];
    const char* modeName = m_.bgi.getmodename(m_.bgi.getgraphmode());
    std::snprintf(name, sizeof name, "%s", modeName != nullptr ? modeName : "");
    // Compares exactly the nine characters of the resolution, so a mode name with more text after
    // it still matches.
    if (std::strncmp(name, "640 x 350", 9) == 0) {
        pageCount_ = 2;
    } else {
        pageCount_ = 1;
        // Cleared only for one-page modes. With two pages the flag keeps its value until
        // SetPagingSchemes sets it.
        doubleBuffered_ = 0;
    }
    int ax = 0;
    int ay = 0;
    m_.bgi.getaspectratio(&ax, &ay);
    draw_.aspectX = static_cast<int16_t>(ax);
    draw_.aspectY = static_cast<int16_t>(ay);
    const int16_t maxX = static_cast<int16_t>(m_.bgi.getmaxx());
    const int16_t maxY = static_cast<int16_t>(m_.bgi.getmaxy());
    draw_.clip = {0, 0, maxX, maxY};
    draw_.innerClip = {1, 1, static_cast<int16_t>(maxX - 1), static_cast<int16_t>(maxY - 1)};
    m_.bgi.setviewport(0, 0, maxX, maxY, 1);
    pageStart_ = {0, static_cast<uint16_t>(maxY * kBytesPerRow)};
}

// Call after the mode is open and before SetPagingSchemes: a 640 x 480 mode was given one page,
// and double buffering is refused until the count becomes 2 here. The new page starts reach the
// drawing state and the CRT controller only at a later ResetPages or flip.
void DisplayContext::SetupSplitScreen() {
    vga::WriteIndexed(m_, vga::kCrtcIndex, vga::kCrtcLineCompare, kLineCompareLow);
    // The overflow register also holds high bits of other vertical timings, so it is read and
    // changed in one bit; a plain write would upset the mode.
    m_.Out(vga::kCrtcIndex, vga::kCrtcOverflow);
    uint8_t overflow = m_.In(vga::kCrtcData);
    overflow = static_cast<uint8_t>(overflow & ~vga::kOverflowLineCompare8);
    m_.Out(vga::kCrtcData, static_cast<uint8_t>(overflow | vga::kOverflowLineCompare8));
    // Bit 9 of the line compare lives here and must be 0. Left set, the split would sit at 512 +
    // 335 = 847, below the last scan line, and the panel would not appear.
    m_.Out(vga::kCrtcIndex, vga::kCrtcMaxScanLine);
    uint8_t maxScan = m_.In(vga::kCrtcData);
    m_.Out(vga::kCrtcData, static_cast<uint8_t>(maxScan & ~vga::kMaxScanLineCompare9));
    // From scan line 336 on the display restarts at byte 0: the panel.
    draw_.aspectX = 1;
    draw_.aspectY = 1;
    pageCount_ = 2;
    m_.bgi.setviewport(0, 0, m_.bgi.getmaxx(), kSceneRows - 1, 0);
    pageStart_ = {kPanelPage0Start, kPanelPage1Start};
}

void DisplayContext::SetPagingSchemes(int16_t drawScheme, int16_t showScheme) {
    drawScheme_ = drawScheme;
    showScheme_ = showScheme;
    if (pageCount_ > 1) doubleBuffered_ = 1;
}

void DisplayContext::ResetPages() {
    activePage_ = 0;
    visualPage_ = 0;
    ApplyActivePage();
    ApplyVisualPage();
}

// Scheme 1 moves the segment: page 1 is 0xA000 + 0x800 = 0xA800 with offset 0. Any other scheme
// keeps 0xA000 and moves the offset, which the panel layout needs, as its pages start at 11520 and
// 38400 and not on 32 KiB steps. The library is told the page as well, so its drawing follows the
// same switch.
void DisplayContext::ApplyActivePage() {
    if (drawScheme_ == 1) {
        draw_.drawSegment = static_cast<uint16_t>(kVideoSegment + kPageSegmentStep * activePage_);
        draw_.drawOffset = 0;
    } else {
        draw_.drawSegment = kVideoSegment;
        draw_.drawOffset = pageStart(activePage_);
    }
    m_.bgi.setactivepage(activePage_);
}

// Scheme 1 programs the start address directly, 0 asks the library, and any other value goes
// through the BIOS.
void DisplayContext::ApplyVisualPage() {
    if (showScheme_ == 1) {
        SetStartAddress(pageStart(visualPage_));
    } else if (showScheme_ == 0) {
        m_.bgi.setvisualpage(visualPage_);
    } else {
        ShowPageByBios(visualPage_);
    }
}

void DisplayContext::FlipActivePage() {
    if (doubleBuffered_ == 0) return;
    activePage_ = static_cast<int16_t>(activePage_ ^ 1);
    ApplyActivePage();
}

void DisplayContext::FlipVisualPage() {
    if (doubleBuffered_ == 0) return;
    visualPage_ = static_cast<int16_t>(visualPage_ ^ 1);
    ApplyVisualPage();
}

// Aims drawing at byte 0, where the panel lies, but leaves activePage_ alone; the next flip or
// ResetPages aims it at a scene page again.
void DisplayContext::SelectBasePage() {
    if (doubleBuffered_ == 0) return;
    draw_.drawSegment = kVideoSegment;
    draw_.drawOffset = 0;
    m_.bgi.setactivepage(0);
}

void DisplayContext::SetWindow(int16_t index, int16_t left, int16_t top, int16_t right,
                               int16_t bottom, int16_t bothPages, int16_t basePage) {
    if (!ValidWindow(index)) return;
    windows_[static_cast<size_t>(index)] = {left, top, right, bottom, bothPages, basePage};
}

void DisplayContext::GetWindow(int16_t index, Window& out) const {
    if (!ValidWindow(index)) return;
    out = WindowAt(index);
}

void DisplayContext::SelectWindow(int16_t index) {
    if (!ValidWindow(index)) return;
    const Window& w = WindowAt(index);
    current_ = {w.left, w.top, w.right, w.bottom};
    // Panel-layout windows skip this, so library coordinates stay relative to the viewport already
    // set, while the clip rectangles below still follow the window.
    if (w.basePage == 0) m_.bgi.setviewport(w.left, w.top, w.right, w.bottom, 1);
    draw_.clip = {w.left, w.top, w.right, w.bottom};
    draw_.innerClip = {static_cast<int16_t>(w.left + 1), static_cast<int16_t>(w.top + 1),
                       static_cast<int16_t>(w.right - 1), static_cast<int16_t>(w.bottom - 1)};
    // Half the inclusive width is added: 0 to 639 gives 0 + 640 / 2 = 320.
    centreX_ = static_cast<int16_t>(w.left + (w.right - w.left + 1) / 2);
    centreY_ = static_cast<int16_t>(w.top + (w.bottom - w.top + 1) / 2);
    currentWindow_ = index;
}

// In the panel layout the scene's page 0 begins 144 rows into memory, so library drawing there
// must be shifted down by that much. The result depends on the active page and has to be asked
// again after each flip.
int16_t DisplayContext::PageRowOffset(int16_t index) const {
    if (!ValidWindow(index)) return 0;
    const Window& w = WindowAt(index);
    return w.bothPages != 0 && w.basePage != 0 && activePage_ == 0 ? kPanelRows : int16_t{0};
}

// The caller sets colour and viewport first. A scene window with top 10 and bottom 50 gets its
// frame at rows 151 and 197 while page 0 is active, and at 7 and 53 on page 1.
void DisplayContext::DrawWindowFrame(int16_t index) {
    if (!ValidWindow(index)) return;
    const Window& w = WindowAt(index);
    const int offset = PageRowOffset(index);
    const int left = w.left - 3;
    const int top = w.top - 3 + offset;
    const int right = w.right + 3;
    const int bottom = w.bottom + 3 + offset;
    m_.bgi.setlinestyle(platform::bgi::SOLID_LINE, 0, platform::bgi::THICK_WIDTH);
    m_.bgi.moveto(left, top);
    m_.bgi.lineto(right, top);
    m_.bgi.lineto(right, bottom);
    m_.bgi.lineto(left, bottom);
    m_.bgi.lineto(left, top);
}

void DisplayContext::FrameWindow(int16_t index, int16_t colour) {
    if (!ValidWindow(index)) return;
    m_.bgi.setcolor(colour);
    // Library coordinates count from the viewport's corner, and the frame lies outside its own
    // window, so window 0 is selected to give it room. It stays the current window afterwards.
    SelectWindow(0);
    const Window& w = WindowAt(index);
    if (w.bothPages != 0) {
        // Draws on the other page first; the second flip returns to the page that was active. When
        // single-buffered both flips do nothing and the same frame is drawn twice.
        FlipActivePage();
        DrawWindowFrame(index);
        FlipActivePage();
        DrawWindowFrame(index);
    } else {
        // The base page stays selected on return, so drawing that follows also goes to the panel.
        if (w.basePage != 0) SelectBasePage();
        DrawWindowFrame(index);
    }
}

void DisplayContext::FrameAndSelectWindow(int16_t index, int16_t colour) {
    FrameWindow(index, colour);
    SelectWindow(index);
}

void DisplayContext::ClearBothPages() {
    if (doubleBuffered_ != 0) {
        FlipActivePage();
        m_.bgi.clearviewport();
        FlipActivePage();
    }
    m_.bgi.clearviewport();
}

void DisplayContext::ClearTextBackground(int16_t x, int16_t y, int16_t count) {
    // Assumes a fixed-pitch font: the width of one underscore stands for each character. "Hy"
    // measures a capital and a descender together.
    const int w = count * m_.bgi.textwidth("_");
    const int h = m_.bgi.textheight("Hy");
    platform::bgi::textsettingstype settings{};
    m_.bgi.gettextsettings(&settings);

    int left = x;
    int top = y;
    int width = w;
    int height = h;
    if (settings.direction == platform::bgi::HORIZ_DIR) {
        // The bar includes its right edge, so one column is added on the left. Five 8-pixel
        // characters at x = 100 cover 100 to 139, and the bar runs from 99 to 139.
        left -= 1;
    } else {
        // Vertical text runs along y, so the box's sides change places.
        width = h;
        height = w;
        top += 1;
    }
    if (settings.horiz == platform::bgi::CENTER_TEXT) {
        // Justification moves the box as the library moves the text: with the 40-pixel width
        // above, centred text starts its bar at 99 - 20 = 79 and right-justified text at 59.
        left -= width / 2;
    } else if (settings.horiz == platform::bgi::RIGHT_TEXT) {
        left -= width;
    }
    if (settings.vert == platform::bgi::BOTTOM_TEXT) {
        top -= height;
    } else if (settings.vert == platform::bgi::CENTER_TEXT) {
        top -= height / 2;
    }
    // The box may not start left of or above the viewport: cut it there.
    if (left < 0) {
        // The size shrinks by the part cut off, so the far edge stays put: left -5 with width 40
        // becomes 0 with width 35.
        width += left;
        left = 0;
    }
    if (top < 0) {
        height += top;
        top = 0;
    }
    m_.bgi.setfillstyle(platform::bgi::SOLID_FILL, textBackground_);
    m_.bgi.bar(left, top, left + width, top + height);
}

void DisplayContext::DrawTextBox(int16_t x, int16_t y, int16_t colour, const char* format, ...) {
    va_list values;
    va_start(values, format);
    DrawTextBoxV(x, y, colour, format, values);
    va_end(values);
}

void DisplayContext::DrawTextBoxV(int16_t x, int16_t y, int16_t colour, const char* format,
                                  va_list values) {
    // vsnprintf stops at 139 characters and terminates, however long the text.
    char text[kTextBufferSize];
    // A formatting error returns a negative count and may leave the buffer unusable, so the text
    // is emptied before strlen reads it.
    if (std::vsnprintf(text, sizeof text, format, values) < 0) text[0] = '\0';
    // Measured after the cut, so the box matches what is drawn; it must be cleared before the text
    // goes on top.
    ClearTextBackground(x, y, static_cast<int16_t>(std::strlen(text)));
    m_.bgi.setcolor(colour);
    m_.bgi.outtextxy(x, y, text);
}

void DisplayContext::SetWidgetColours(int16_t face, int16_t shade) {
    draw_.widgetFace = face;
    draw_.widgetShade = shade;
}

// Write mode 0, no rotation or logic, all bits and all planes open, and colour from the
// processor's data. Values left by direct plane drawing would otherwise distort the library's next
// writes.
void DisplayContext::ResetVgaRegisters() {
    vga::Gc(m_, vga::kGcMode, 0);
    vga::Gc(m_, vga::kGcDataRotate, vga::kFunctionReplace);
    vga::Gc(m_, vga::kGcBitMask, 0xFF);
    vga::Gc(m_, vga::kGcEnableSetReset, 0);
    vga::Seq(m_, vga::kSeqMapMask, vga::kAllPlanes);
}

// Returns once the bits are all clear or the poll limit is reached, so callers go on even if the
// status never changes.
void DisplayContext::WaitWhileStatus(uint8_t bits) {
    for (int i = 0; i < kMaxStatusPolls && (m_.In(vga::kInputStatus1) & bits) != 0; ++i) {
    }
}

void DisplayContext::WaitUntilStatus(uint8_t bits) {
    for (int i = 0; i < kMaxStatusPolls && (m_.In(vga::kInputStatus1) & bits) == 0; ++i) {
    }
}

void DisplayContext::SetStartAddress(uint16_t offset) {
    // Written while the display is on, the new address takes effect at the next
    // vertical retrace, so the picture never tears.
    WaitWhileStatus(vga::kStatusNotDisplaying);
    // The address is split over two registers: 38400 is 0x9600, low byte 0x00 and high byte 0x96.
    // The function returns without waiting for the retrace, so the old page can still be on screen
    // for the rest of the frame.
    vga::WriteIndexed(m_, vga::kCrtcIndex, vga::kCrtcStartLow, static_cast<uint8_t>(offset));
    vga::WriteIndexed(m_, vga::kCrtcIndex, vga::kCrtcStartHigh, static_cast<uint8_t>(offset >> 8));
}

void DisplayContext::ShowPageByBios(int16_t page) {
    WaitWhileStatus(vga::kStatusNotDisplaying);
    platform::Regs r;
    // Function 5 in the high byte selects the display page and the low byte names it, so page 1
    // gives 0x0501.
    r.ax = static_cast<uint16_t>(0x0500 | (page & 0xFF));
    m_.Int(0x10, r);
    // Holds the caller until retrace, when the new page takes over, so that drawing into the old
    // one afterwards is not seen.
    WaitUntilStatus(vga::kStatusVerticalRetrace);
}

}  // namespace vertexa
