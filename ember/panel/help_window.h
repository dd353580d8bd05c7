// The help window: a framed box of nine text pages over the right-hand part of
// the scene in the panel view, drawn once on both display pages so that page
// flipping never touches it, with its OK, PREV and NEXT buttons in a button
// group of their own that the frame step polls beside the control panel. The
// frame step chooses the page and enables the buttons. Knows the objects its
// links name (panel_links.h) and the panel's lamp picture; knows nothing of
// the commands.
#pragma once

#include <cstdint>

#include "ember/panel/panel_images.h"
#include "vertexa/ui/button_group.h"

namespace ember {

struct PanelLinks;
class HelpWindow;

// One line of a help page: the text, a part of it drawn again in a highlight
// colour (0 none) at the width of a prefix, and a lamp at the width of another.
struct HelpLine {
    const char* text;
    int16_t highlightColour;
    int16_t highlightStart;
    int16_t highlightLength;
    const char* highlightPrefix;
    const char* lampPrefix;  // nullptr: no lamp
};

inline constexpr int16_t kHelpPages = 9;
inline constexpr int16_t kHelpLines = 19;
using HelpPage = HelpLine[kHelpLines];
extern const HelpPage kHelpPageTable[kHelpPages];

class HelpButtons : public vertexa::ButtonGroup {
  public:
    static constexpr int16_t kOk = 0, kPrev = 1, kNext = 2;

    explicit HelpButtons(PanelLinks& links);

    void build() override;
    void show() override {}  // the window draws its buttons itself
    int32_t keyCommand() override;

    HelpWindow* window = nullptr;
    HelpButtonImages images;

  private:
    PanelLinks& links_;
};

class HelpWindow {
  public:
    HelpWindow(PanelLinks& links, HelpButtons& group);

    void open(int16_t colour);
    void close();
    // The current page's text on both pages.
    void drawPage();
    void drawHelpFrame(int16_t active);
    void confinePointerToHelp(int16_t px, int16_t py);

    int16_t isOpen = 0;
    const HelpPage* pages = kHelpPageTable;
    int16_t frameColour = 6;
    int16_t page = 0;
    int16_t x = 329, y = 10, width = 307, height = 320;
    HelpButtons& buttons;

  private:
    // 144 while page 0 of the panel layout is the drawing page.
    int16_t Offset() const;
    void DrawWindow();
    void DrawText();

    PanelLinks& links_;
};

}  // namespace ember
