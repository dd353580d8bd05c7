// The graphics library of the virtual PC, with the calls, names and argument
// conventions the DOS programs were written against: 16-colour VGA modes with
// their display pages, viewport and clipping, lines with styles and
// thickness, bars, the 8 x 8 default font and the small stroked font with
// justification, and palette calls. It draws straight into the vga's planes,
// never through the graphics controller state a program has set; it programs
// the CRT start address, the attribute palette and the DAC through the vga's
// ports, and sets modes through the BIOS video service: it sits on the bus
// with the vga. Called by EMBER and HERONMSG (through the display context and
// the widgets); it knows nothing of either program and nothing of hosts.
#pragma once

#include <cstdint>

namespace platform {

class Bus;
class Vga;

// The library's constants and records, under their customary names.
namespace bgi {

// Drivers and modes. Only the VGA driver is modelled; DETECT selects it.
constexpr int DETECT = 0;
constexpr int VGA = 9;
constexpr int VGALO = 0;   // 640 x 200, four pages: not offered (grInvalidMode)
constexpr int VGAMED = 1;  // 640 x 350, two pages at 32768-byte steps
constexpr int VGAHI = 2;   // 640 x 480, one page; page 1 addresses byte 38400 on

// Results of graphresult.
constexpr int grOk = 0;
constexpr int grNoInitGraph = -1;
constexpr int grNotDetected = -2;
constexpr int grFileNotFound = -3;
constexpr int grInvalidDriver = -4;
constexpr int grNoLoadMem = -5;
constexpr int grNoScanMem = -6;
constexpr int grNoFloodMem = -7;
constexpr int grFontNotFound = -8;
constexpr int grNoFontMem = -9;
constexpr int grInvalidMode = -10;
constexpr int grError = -11;
constexpr int grIOerror = -12;
constexpr int grInvalidFont = -13;
constexpr int grInvalidFontNum = -14;

// Line styles and widths.
constexpr int SOLID_LINE = 0;
constexpr int DOTTED_LINE = 1;
constexpr int CENTER_LINE = 2;
constexpr int DASHED_LINE = 3;
constexpr int USERBIT_LINE = 4;
constexpr int NORM_WIDTH = 1;
constexpr int THICK_WIDTH = 3;

// Fill patterns: only the two plain ones are modelled.
constexpr int EMPTY_FILL = 0;  // the background colour, 0
constexpr int SOLID_FILL = 1;  // the fill colour

// Fonts, text direction and justification.
constexpr int DEFAULT_FONT = 0;
constexpr int SMALL_FONT = 2;
constexpr int HORIZ_DIR = 0;
constexpr int VERT_DIR = 1;
constexpr int LEFT_TEXT = 0;
constexpr int CENTER_TEXT = 1;
constexpr int RIGHT_TEXT = 2;
constexpr int BOTTOM_TEXT = 0;
constexpr int TOP_TEXT = 2;

constexpr int MAXCOLORS = 15;

struct palettetype {
    unsigned char size;
    signed char colors[MAXCOLORS + 1];
};

struct textsettingstype {
    int font;
    int direction;
    int charsize;
    int horiz;
    int vert;
};

struct viewporttype {
    int left;
    int top;
    int right;
    int bottom;
    int clip;
};

// What a program links in and registers instead of loading it from disk.
enum class LinkedDriver { kEgaVga };
enum class LinkedFont { kSmall };

}  // namespace bgi

class Bgi {
  public:
    Bgi(Bus& bus, Vga& vga);

    // Registration of the linked-in driver and font: the driver number (VGA)
    // or the font number (SMALL_FONT), or a negative result for an unknown one.
    int registerbgidriver(bgi::LinkedDriver driver);
    int registerbgifont(bgi::LinkedFont font);

    // Opens graphics: *graphdriver VGA (or DETECT) and *graphmode VGAMED or
    // VGAHI; the path is not used, since nothing is read from disk. Sets the
    // mode through the BIOS and every library setting to its default. On
    // failure *graphdriver receives the error, which graphresult reports.
    void initgraph(int* graphdriver, int* graphmode, const char* path);
    // Last error, reset to grOk by the call.
    int graphresult();
    // Back to text mode 3 through the BIOS; drawing does nothing until the
    // next initgraph.
    void closegraph();
    // Test hook: the next initgraph fails with this result.
    void FailNextInit(int error) { failNextInit_ = error; }

    int getgraphmode() const { return mode_; }
    const char* getmodename(int mode) const;
    int getmaxx() const;
    int getmaxy() const;
    void getaspectratio(int* xasp, int* yasp) const;

    // Viewport: drawing coordinates are relative to its top-left corner; with
    // clip set drawing stops at its edges, otherwise at the screen's.
    void setviewport(int left, int top, int right, int bottom, int clip);
    void getviewsettings(bgi::viewporttype* vp) const;
    // Fills the viewport with colour 0 and moves the current position to 0, 0.
    void clearviewport();

    // Page drawn into, and page shown (the CRT controller's start address).
    void setactivepage(int page);
    void setvisualpage(int page);

    // Palette: the 16 attribute registers (values 0-63, -1 in setallpalette
    // leaves an entry alone) and the DAC (components 0-63).
    void getpalette(bgi::palettetype* palette) const;
    void setallpalette(const bgi::palettetype* palette);
    void setpalette(int index, int colour);
    void setrgbpalette(int colour, int red, int green, int blue);

    void setcolor(int colour);
    int getcolor() const { return colour_; }

    // Bars fill both corners inclusive with the fill style; they draw no outline.
    void setfillstyle(int pattern, int colour);
    void bar(int left, int top, int right, int bottom);

    // Lines include both ends. The pattern (USERBIT_LINE) runs from bit 15 along
    // the line, one bit a pixel; thickness 3 adds the pixels on either side
    // across the line's major axis.
    void setlinestyle(int style, unsigned pattern, int thickness);
    void moveto(int x, int y);
    void lineto(int x, int y);
    void line(int x1, int y1, int x2, int y2);
    int getx() const { return cpX_; }
    int gety() const { return cpY_; }

    // Text in the current colour. Justification places the text's box relative
    // to the point: LEFT/CENTER/RIGHT across, BOTTOM/CENTER/TOP down.
    void settextstyle(int font, int direction, int charsize);
    void settextjustify(int horiz, int vert);
    void gettextsettings(bgi::textsettingstype* settings) const;
    int textwidth(const char* text) const;
    int textheight(const char* text) const;
    void outtextxy(int x, int y, const char* text);

  private:
    struct Rect {
        int left, top, right, bottom;
    };
    struct Scale {
        int num, den;
        int Of(int units) const { return units * num / den; }
    };

    void ResetSettings();
    void SetBiosMode(uint8_t mode);
    void WritePaletteRegisters(int first, int last);
    Rect ClipRect() const;
    Scale StrokeScale() const;

    // Pixels in screen coordinates of the active page, clipped to `clip`.
    void Plot(int x, int y, uint8_t colour, const Rect& clip);
    void Span(int y, int x0, int x1, uint8_t colour, const Rect& clip);
    void FillRect(Rect box, uint8_t colour, const Rect& clip);
    void DrawLine(int x0, int y0, int x1, int y1, uint8_t colour, uint16_t pattern, int thickness,
                  const Rect& clip);

    // Text is laid out in (u along the text, v down from its top) from the
    // text's origin; these map that to the screen for the current direction.
    void TextRect(int ox, int oy, int u0, int v0, int u1, int v1, const Rect& clip);
    void TextStroke(int ox, int oy, int u0, int v0, int u1, int v1, const Rect& clip);
    void DrawBitmapText(int ox, int oy, const char* text, const Rect& clip);
    void DrawStrokedText(int ox, int oy, const char* text, const Rect& clip);

    Bus& bus_;
    Vga& vga_;
    bool open_ = false;
    bool driverRegistered_ = false;
    bool smallFontRegistered_ = false;
    int failNextInit_ = bgi::grOk;
    int result_ = bgi::grOk;
    int mode_ = bgi::VGAHI;

    Rect viewport_{0, 0, 639, 479};
    bool clip_ = true;
    int cpX_ = 0, cpY_ = 0;
    uint8_t colour_ = 15;
    int fillPattern_ = bgi::SOLID_FILL;
    uint8_t fillColour_ = 15;
    int lineStyle_ = bgi::SOLID_LINE;
    uint16_t linePattern_ = 0xFFFF;
    int thickness_ = bgi::NORM_WIDTH;
    bgi::textsettingstype text_{bgi::DEFAULT_FONT, bgi::HORIZ_DIR, 1, bgi::LEFT_TEXT,
                                bgi::TOP_TEXT};
    int activePage_ = 0;
    int visualPage_ = 0;
    uint32_t drawBase_ = 0;  // byte offset of the active page in each plane
    bgi::palettetype palette_{};
};

}  // namespace platform
