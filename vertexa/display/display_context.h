// The one graphics object of a program: opens and closes the graphics mode
// through the graphics library, decides whether the mode has two display pages
// and how they are addressed, keeps the page being drawn into (active) and the
// page being shown (visual), holds the window table with the current window,
// and writes text over a cleared background. It owns the drawing state that the
// plane drawing routines and the viewer read. Two layouts are supported: the
// 640 x 350 mode with the library's two pages, and the 640 x 480 mode turned
// into a 336-row double-buffered scene above a 144-row panel shared by both
// pages, with the CRT controller's split screen. Knows nothing of the scene,
// the widgets or the program it serves beyond its fatal-error call.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "vertexa/display/draw_state.h"
#include "vertexa/fatal.h"

namespace platform {
class Pc;
}

namespace vertexa {

struct Window {
    int16_t left = 0, top = 0, right = 0, bottom = 0;  // inclusive screen coordinates
    // The window's contents exist on both display pages.
    int16_t bothPages = 0;
    // The window belongs to the panel layout, whose base page spans video memory
    // from row 0; selecting it leaves the library viewport alone.
    int16_t basePage = 0;
    friend constexpr bool operator==(const Window&, const Window&) = default;
};

class DisplayContext {
  public:
    static constexpr int16_t kWindowCount = 10;
    static constexpr int16_t kPanelRows = 144;  // the shared panel at the top of memory
    static constexpr int16_t kSceneRows = 336;  // the double-buffered scene above it
    static constexpr uint16_t kBytesPerRow = 80;
    static constexpr size_t kTextBufferSize = 140;  // DrawTextBox keeps at most 139 characters

    DisplayContext(platform::Pc& m, FatalSink& fatal);
    DisplayContext(const DisplayContext&) = delete;
    DisplayContext& operator=(const DisplayContext&) = delete;

    // Opens the mode through the library and configures pages; a library error
    // reports "Out of memory" through the fatal call and leaves graphics closed.
    void OpenGraphics(int16_t driver, int16_t mode, const char* path);
    void CloseGraphics();
    // Page count, aspect, clip rectangle, viewport and page starts of the open mode.
    void ConfigureForMode();
    // Turns the opened 640 x 480 mode into the panel layout.
    void SetupSplitScreen();
    // Stores both schemes; makes the context double-buffered when the mode has
    // two pages (never clears it).
    void SetPagingSchemes(int16_t drawScheme, int16_t showScheme);
    void ResetPages();
    // These three do nothing while the context is single-buffered.
    void FlipActivePage();
    void FlipVisualPage();
    void SelectBasePage();

    // Indexes outside 0..9 are ignored here and by every other window operation.
    void SetWindow(int16_t index, int16_t left, int16_t top, int16_t right, int16_t bottom,
                   int16_t bothPages, int16_t basePage);
    void GetWindow(int16_t index, Window& out) const;
    void SelectWindow(int16_t index);
    // 144 for a window of the double-buffered scene while page 0 is active.
    int16_t PageRowOffset(int16_t index) const;
    // A 3-pixel-thick rectangle 3 pixels outside the window, in the library colour.
    void DrawWindowFrame(int16_t index);
    // Frames a window on the pages where it exists.
    void FrameWindow(int16_t index, int16_t colour);
    void FrameAndSelectWindow(int16_t index, int16_t colour);
    void ClearBothPages();

    void SetTextBackground(int16_t colour) { textBackground_ = colour; }
    // Fills the box that text of that many characters will cover at (x, y),
    // following the library's text direction and justification.
    void ClearTextBackground(int16_t x, int16_t y, int16_t count);
    // Formats into the 140-character buffer (a longer text is cut at 139
    // characters), clears the box behind it and draws it in the colour.
    void DrawTextBox(int16_t x, int16_t y, int16_t colour, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    void DrawTextBoxV(int16_t x, int16_t y, int16_t colour, const char* format, va_list values);

    void SetWidgetColours(int16_t face, int16_t shade);
    // Graphics controller and sequencer back to the library's state.
    void ResetVgaRegisters();
    // Shows video memory from that byte offset, written while the display is on.
    void SetStartAddress(uint16_t offset);
    // Shows a page through the BIOS and waits for vertical retrace.
    void ShowPageByBios(int16_t page);

    platform::Pc& pc() { return m_; }
    DrawState& drawState() { return draw_; }
    const DrawState& drawState() const { return draw_; }

    int16_t initialised() const { return initialised_; }
    int16_t driver() const { return driver_; }
    int16_t mode() const { return mode_; }
    int16_t pageCount() const { return pageCount_; }
    int16_t doubleBuffered() const { return doubleBuffered_; }
    uint16_t pageStart(int16_t page) const { return pageStart_[page & 1]; }
    int16_t drawScheme() const { return drawScheme_; }
    int16_t showScheme() const { return showScheme_; }
    int16_t currentWindow() const { return currentWindow_; }
    const ClipRect& currentBounds() const { return current_; }
    int16_t centreX() const { return centreX_; }
    int16_t centreY() const { return centreY_; }
    int16_t activePage() const { return activePage_; }
    int16_t visualPage() const { return visualPage_; }
    int16_t textBackground() const { return textBackground_; }

  private:
    static bool ValidWindow(int16_t index) { return index >= 0 && index < kWindowCount; }
    const Window& WindowAt(int16_t index) const { return windows_[static_cast<size_t>(index)]; }
    void ApplyActivePage();
    void ApplyVisualPage();
    // Busy waits on input status register 1, as the hardware is polled.
    void WaitWhileStatus(uint8_t bits);
    void WaitUntilStatus(uint8_t bits);

    platform::Pc& m_;
    FatalSink& fatal_;
    DrawState draw_;

    int16_t initialised_ = 0;
    int16_t driver_ = 0;
    int16_t mode_ = 0;
    int16_t pageCount_ = 1;
    int16_t doubleBuffered_ = 0;
    std::array<uint16_t, 2> pageStart_{};
    int16_t drawScheme_ = 1;
    int16_t showScheme_ = 0;
    std::array<Window, kWindowCount> windows_{};
    int16_t currentWindow_ = 0;
    ClipRect current_{};
    int16_t centreX_ = 0;
    int16_t centreY_ = 0;
    int16_t activePage_ = 0;
    int16_t visualPage_ = 0;
    int16_t textBackground_ = 0;
};

}  // namespace vertexa
