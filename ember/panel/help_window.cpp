// The help window's drawing, opening and closing, and its button group.
#include "ember/panel/help_window.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ember/app/saver_state.h"
#include "ember/panel/control_panel.h"
#include "ember/panel/panel_links.h"
#include "ember/settings/settings_file.h"
#include "platform/pc.h"
#include "vertexa/view/viewer.h"

namespace ember {

namespace {
// Runs the help window: draws its box, text and frame, and turns keys into the OK, PREV and NEXT
// commands. Drawing for both display pages flips the active page twice, with Offset read again
// after each flip, so the active page ends up as it began. open erases the scene, draws, then
// selects window 2 and moves the pointer and the focus to the help window; close clears the box
// and goes back to window 0. keyCommand only reports a page command; it does not change page,
// which drawPage reads.
constexpr uint8_t kScanK = 0x25, kScanV = 0x2F, kScanN = 0x31;
constexpr uint8_t kScanPageUp = 0x49, kScanPageDown = 0x51;
constexpr uint16_t kEscWord = 0x011B, kTabWord = 0x0F09, kShiftTabWord = 0x0F00,
                   kEnterWord = 0x1C0D, kKeypadEnterWord = 0xE00D;
constexpr int16_t kSmallFont = 2, kSmallSize = 4;
constexpr const char* kProductLine = "Emberfall 1.2";
constexpr const char* kHeaderLine = "Help: nine pages, PGUP and PGDN";
constexpr int16_t kButtonRow = 29;  // from the bottom of the box
}  // namespace

HelpButtons::HelpButtons(PanelLinks& links)
    : ButtonGroup(links.m, links.fatal, links.display, links.mouse, links.keyboard, links.font, 3,
                  0, 0, 0, 1, 1),
      links_(links) {}

void HelpButtons::build() {
    vertexa::DisplayContext& ctx = links_.display;
    for (auto* looks : {&images.prev, &images.next}) {
        vertexa::RecolourImage(ctx, looks->disabled.bytes.data(), 1, 5);
    }
    auto recolour = [&](auto& looks) {
        for (auto* image : {&looks.up, &looks.down}) {
            vertexa::RecolourImage(ctx, image->bytes.data(), 2, 6);
            vertexa::RecolourImage(ctx, image->bytes.data(), 1, 5);
        }
    };
    recolour(images.ok);
    recolour(images.prev);
    recolour(images.next);

    if (window == nullptr) return;
    const HelpWindow& probe = *window;
    const int16_t top = static_cast<int16_t>(probe.y + probe.height - kButtonRow);
    addImageButton(static_cast<int16_t>(probe.x + 15), top, 32, 20, images.ok.up.bytes.data(),
                   images.ok.down.bytes.data(), nullptr, vertexa::buttonkind::kHold);
    addImageButton(static_cast<int16_t>(probe.x + 187), top, 48, 20, images.prev.up.bytes.data(),
                   images.prev.down.bytes.data(), images.prev.disabled.bytes.data(),
                   vertexa::buttonkind::kClick);
    addImageButton(static_cast<int16_t>(probe.x + 247), top, 48, 20, images.next.up.bytes.data(),
                   images.next.down.bytes.data(), images.next.disabled.bytes.data(),
                   vertexa::buttonkind::kClick);
    focusColour = 10;
    idleFocusColour = 0;
    if (!createKeyControls(3)) return;
    for (int16_t i = 0; i < 3 && i < buttonCount; ++i) {
        setKeyControl(i, vertexa::KeyControl::kSingle, buttons[i], buttons[i], {i});
    }
}

int32_t HelpButtons::keyCommand() {
    const int32_t key = pendingKey();
    if (key == 0) return vertexa::command::kNone;
    SaverState& state = links_.state;
    const uint16_t word = keyword::Of(key);
    int32_t result = vertexa::command::kNone;
    if (key < 0x100) {
        // Page Up and Page Down on the keypad with Num Lock on.
        const int c = std::toupper(key);
        if (c == '9') result = kPrev;
        if (c == '3') result = kNext;
    } else if (word == kEscWord || keyword::IsAlt(key, kScanK)) {
        result = kOk;
    } else if (word == kTabWord) {
        result = -18;
    } else if (word == kShiftTabWord) {
        result = -19;
    } else if (word == kEnterWord || word == kKeypadEnterWord) {
        if (keyControlCount > 0 &&
            keyControls[activeKeyControl].kind == vertexa::KeyControl::kSingle)
            result = keyControls[activeKeyControl].commands[0];
    } else if (keyword::IsCursor(key, kScanPageUp) || keyword::IsAlt(key, kScanV)) {
        result = kPrev;
        state.selectedControl = 1000 + kPrev;
        links_.actions.ActivateSelectedControl();
    } else if (keyword::IsCursor(key, kScanPageDown) || keyword::IsAlt(key, kScanN)) {
        result = kNext;
        state.selectedControl = 1000 + kNext;
        links_.actions.ActivateSelectedControl();
    }
    if (result != vertexa::command::kNone) clearPendingKey();
    return result;
}

HelpWindow::HelpWindow(PanelLinks& links, HelpButtons& group) : buttons(group), links_(links) {}

int16_t HelpWindow::Offset() const {
    return links_.display.activePage() == 0 ? vertexa::DisplayContext::kPanelRows : 0;
}

void HelpWindow::DrawWindow() {
    platform::Bgi& bgi = links_.m.bgi;
    const int off = Offset();
    bgi.setfillstyle(platform::bgi::SOLID_FILL, frameColour);
    bgi.bar(x - 4, y - 4 + off, x + width + 3, y + height + 3 + off);
    bgi.setfillstyle(platform::bgi::SOLID_FILL, 0);
    bgi.bar(x - 1, y - 1 + off, x + width, y + height + off);

    bgi.setlinestyle(platform::bgi::SOLID_LINE, 0, platform::bgi::NORM_WIDTH);
    bgi.setcolor(5);
    bgi.line(x, y + 45 + off, x + width - 1, y + 45 + off);
    bgi.line(x, y + 47 + off, x + width - 1, y + 47 + off);
    bgi.settextstyle(kSmallFont, 0, kSmallSize);
    bgi.setcolor(15);
    bgi.outtextxy(x + 9, y + 3 + off, kProductLine);
    bgi.outtextxy(x + 9, y + 16 + off, links_.noticeLine);
    bgi.setcolor(6);
    bgi.outtextxy(x + 9, y + 29 + off, kHeaderLine);
    bgi.setcolor(12);
    bgi.outtextxy(x + 220, y + 29 + off, ">*<");
}

void HelpWindow::DrawText() {
    platform::Bgi& bgi = links_.m.bgi;
    vertexa::DisplayContext& ctx = links_.display;
    const int16_t off = Offset();
    ctx.SetTextBackground(0);
    bgi.settextstyle(0, 0, 1);
    const auto lineHeight = static_cast<int16_t>(bgi.textheight("Wy") + 3);
    bgi.setfillstyle(platform::bgi::SOLID_FILL, 0);
    bgi.bar(x + 5, y + 50 + off, x + width - 6, y + 280 + off);
    const HelpLine* lines = pages[page];
    for (int16_t i = 0; i < kHelpLines; ++i) {
        const HelpLine& line = lines[i];
        const auto ty = static_cast<int16_t>(y + 64 + off + i * lineHeight);
        ctx.DrawTextBox(static_cast<int16_t>(x + 9), ty, 6, "%s", line.text);
        if (line.highlightColour != 0) {
            char part[40] = {};
            const size_t length = std::strlen(line.text);
            const size_t start = std::min<size_t>(static_cast<size_t>(line.highlightStart), length);
            const size_t count = std::min<size_t>(
                {static_cast<size_t>(line.highlightLength), length - start, sizeof part - 1});
            std::memcpy(part, line.text + start, count);
            ctx.DrawTextBox(static_cast<int16_t>(x + 9 + bgi.textwidth(line.highlightPrefix)), ty,
                            line.highlightColour, "%s", part);
        }
        if (line.lampPrefix != nullptr) {
            const int16_t window = ctx.currentWindow();
            ctx.SelectWindow(0);
            vertexa::PutImage(ctx, links_.panel->images.lampLit.bytes.data(),
                              static_cast<int16_t>(x + 9 + bgi.textwidth(line.lampPrefix)),
                              static_cast<int16_t>(y + 64 + i * lineHeight), 0);
            ctx.SelectWindow(window);
        }
    }
}

void HelpWindow::drawPage() {
    vertexa::DisplayContext& ctx = links_.display;
    ctx.FlipActivePage();
    DrawText();
    ctx.FlipActivePage();
    DrawText();
}

void HelpWindow::open(int16_t colour) {
    if (isOpen) return;
    PanelLinks& s = links_;
    vertexa::DisplayContext& ctx = s.display;
    s.actions.EraseSceneBothPages();
    page = 0;
    frameColour = colour;
    ctx.FlipActivePage();
    DrawWindow();
    ctx.FlipActivePage();
    DrawWindow();
    drawPage();
    s.m.bgi.settextstyle(kSmallFont, 0, kSmallSize);
    buttons.drawAll();
    isOpen = 1;
    s.state.currentWindow = 2;
    ctx.FrameAndSelectWindow(2, 0);
    s.viewer.SetZoom(s.settings.zoom);
    confinePointerToHelp(static_cast<int16_t>(x + 125), static_cast<int16_t>(y + height - 25));
    buttons.activeKeyControl = HelpButtons::kNext;
    s.panel->drawPanelFrame(0);
    drawHelpFrame(1);
}

void HelpWindow::close() {
    if (!isOpen) return;
    PanelLinks& s = links_;
    vertexa::DisplayContext& ctx = s.display;
    const int16_t focus = s.state.focusGroup;
    s.actions.EraseSceneBothPages();
    s.state.currentWindow = 0;
    ctx.SelectWindow(0);
    s.viewer.SetZoom(s.settings.zoom);
    platform::Bgi& bgi = s.m.bgi;
    bgi.setfillstyle(platform::bgi::SOLID_FILL, 0);
    for (int pass = 0; pass < 2; ++pass) {
        ctx.FlipActivePage();
        const int off = Offset();
        bgi.bar(x - 4, y - 4 + off, x + width + 4, y + height + 3 + off);
    }
    isOpen = 0;
    if (focus == 1) s.panel->confinePointerToPanel(s.mouse.x, 15);
    s.panel->drawPanelFrame(1);
}

void HelpWindow::drawHelpFrame(int16_t active) {
    PanelLinks& s = links_;
    platform::Bgi& bgi = s.m.bgi;
    bgi.setlinestyle(platform::bgi::SOLID_LINE, 0, platform::bgi::NORM_WIDTH);
    bgi.setcolor(active ? 8 : 5);
    for (int pass = 0; pass < 2; ++pass) {
        s.display.FlipActivePage();
        const int off = Offset();
        const int left = x - 1, top = y - 1 + off, right = x + width, bottom = y + height + off;
        bgi.line(left, top, right, top);
        bgi.line(right, top, right, bottom);
        bgi.line(right, bottom, left, bottom);
        bgi.line(left, bottom, left, top);
    }
    if (!active) return;
    s.state.selectedControl = static_cast<int16_t>(buttons.activeKeyControl + 1000);
    s.actions.ActivateSelectedControl();
}

void HelpWindow::confinePointerToHelp(int16_t px, int16_t py) {
    vertexa::Mouse& mouse = links_.mouse;
    if (links_.mouse.present == 0) return;
    mouse.erasePointer();
    mouse.bothPages = 1;
    mouse.setRange(x, static_cast<int16_t>(y - 3), static_cast<int16_t>(x + width),
                   static_cast<int16_t>(y + height - 3));
    mouse.setPosition(px, py);
}

}  // namespace ember
