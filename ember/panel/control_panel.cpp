// The control panel's layout, drawing, keys, sensitivity and view switches.
#include "ember/panel/control_panel.h"

#include <cctype>

// The settings' key names come before the scene palette's colour names: gcc
// takes a later enumerator of the same name as shadowing the palette's.
#include "ember/settings/settings_file.h"

#include "ember/app/saver_state.h"
#include "ember/panel/help_window.h"
#include "ember/panel/panel_links.h"
#include "ember/scene/forest.h"
#include "ember/scene/palette.h"
#include "platform/pc.h"
#include "vertexa/view/viewer.h"

namespace ember {

namespace keyword {

// Keeps the low 16 bits, with the scan code in the high byte and the character in the low byte:
// ESC is 011Bh, scan code 01h and character 1Bh.
uint16_t Of(int32_t keyCode) {
    return static_cast<uint16_t>(keyCode & 0xFFFF);
}

// The keypad key gives character 0, the separate key of the 101-key keyboard E0h.
bool IsCursor(int32_t keyCode, uint8_t scan) {
    const uint16_t word = Of(keyCode);
    // For the Up key, scan code 48h, both 4800h and 48E0h match.
    return word == scan * 256 || word == scan * 256 + 0xE0;
}

// Alt with a letter gives character 0 with the letter's scan code.
bool IsAlt(int32_t keyCode, uint8_t letterScan) {
    // Alt-H is 2300h while a plain h is 2368h, so typed letters do not match.
    return Of(keyCode) == letterScan * 256;
}

}  // namespace keyword

namespace {

// Scan codes.
constexpr uint8_t kScanQ = 0x10, kScanE = 0x12, kScanT = 0x14, kScanP = 0x19, kScanS = 0x1F,
                  kScanD = 0x20, kScanG = 0x22, kScanH = 0x23, kScanZ = 0x2C, kScanX = 0x2D,
                  kScanC = 0x2E, kScanB = 0x30;
constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
constexpr uint16_t kEscWord = 0x011B, kTabWord = 0x0F09, kShiftTabWord = 0x0F00,
                   kEnterWord = 0x1C0D, kKeypadEnterWord = 0xE00D, kSpaceWord = 0x3920,
                   kF1Word = 0x3B00, kF2Word = 0x3C00, kF3Word = 0x3D00, kF7Word = 0x4100,
                   kF8Word = 0x4200;

constexpr int16_t kTextFont = 2;  // the small stroked font
constexpr int16_t kTextSize = 4;
constexpr int16_t kDigits = 5;
constexpr int16_t kDigitColour = 15;

struct ReadoutPlace {
    const char* label;
    int16_t x, y;
    int16_t arrows;
    int16_t underlineOffset, underlineLength;
};
// The order matches firstValues in build, which uses the same index for both. The underline offset
// and length mark the Alt letter within the label, so they must change with its text.
constexpr ReadoutPlace kReadouts[8] = {
    {"Height", 10, 27, vertexa::ledarrows::kStacked, 3, 7},
    {"Distance", 10, 85, vertexa::ledarrows::kSideBySide, 3, 7},
    {"Pitch", 118, 27, vertexa::ledarrows::kStacked, 2, 7},
    {"Zoom", 226, 27, vertexa::ledarrows::kSideBySide, 3, 9},
    {"Sparks", 226, 85, vertexa::ledarrows::kSideBySide, 3, 6},
    {"Trees", 351, 27, vertexa::ledarrows::kStacked, 3, 8},
    {"Ground", 351, 85, vertexa::ledarrows::kSideBySide, 3, 8},
    {"Brightness", 459, 27, vertexa::ledarrows::kSideBySide, 3, 7},
};
constexpr int16_t kRadioX = 464, kRadioY = 89;
constexpr int16_t kPointerLeft = 5, kPointerTop = 10, kPointerRight = 634, kPointerBottom = 132;

// Alt letters that jump to a key control.
struct AltJump {
    uint8_t scan;
    int16_t control;
};
// These letters only move the focus. Keys that act at once, such as Alt-E for Reset or Alt-X for
// Exit, are handled in keyCommand.
constexpr AltJump kAltJumps[] = {
    {kScanH, panelcontrol::kHeight},   {kScanD, panelcontrol::kDistance},
    {kScanP, panelcontrol::kPitch},    {kScanZ, panelcontrol::kZoom},
    {kScanS, panelcontrol::kSparks},   {kScanT, panelcontrol::kTrees},
    {kScanG, panelcontrol::kGround},   {kScanB, panelcontrol::kBrightness},
    {kScanC, panelcontrol::kControls},
};

template <class Image>
void Recolour(vertexa::DisplayContext& ctx, Image& image, int16_t from, int16_t to) {
    vertexa::RecolourImage(ctx, image.bytes.data(), from, to);
}

template <class Looks>
void RecolourButton(vertexa::DisplayContext& ctx, Looks& looks) {
    // No colour written here is the source of a later replacement, so the three changes do not run
    // into each other.
    for (auto* image : {&looks.up, &looks.down}) {
        Recolour(ctx, *image, 2, 6);
        Recolour(ctx, *image, 1, 5);
        Recolour(ctx, *image, 14, 15);
    }
}

}  // namespace

ControlPanel::ControlPanel(PanelLinks& links)
    : ButtonGroup(links.m, links.fatal, links.display, links.mouse, links.keyboard, links.font, 20,
                  8, 1, 0, 0, 1),
      links_(links) {}

void ControlPanel::build() {
    PanelLinks& s = links_;
    const SaverSettings& set = s.settings;
    const int32_t firstValues[8] = {
        s.viewer.position().y,
        static_cast<int32_t>(s.viewer.Distance()),
        set.pitch,
        set.zoom,
        set.sparks,
        set.trees,
        s.ground->count,
        set.brightness,
    };
    auto addReadout = [&](int16_t i) {
        const ReadoutPlace& r = kReadouts[i];
        int16_t led = addLed(images.readoutFace.bytes.data(), r.x, r.y, kDigitColour, kDigits,
                             kTextFont, kTextSize, r.arrows, r.label);
        if (led >= 0) leds[led]->setValue(firstValues[i]);
    };
    auto addButton = [&](int16_t x, int16_t y, int16_t width, auto& looks) {
        addImageButton(x, y, width, 19, looks.up.bytes.data(), looks.down.bytes.data(), nullptr,
                       vertexa::buttonkind::kClick);
    };
    addReadout(readout::kHeight);
    addReadout(readout::kDistance);
    addReadout(readout::kPitch);
    addButton(139, 86, 40, images.reset);
    addReadout(readout::kZoom);
    addReadout(readout::kSparks);
    addReadout(readout::kTrees);
    addReadout(readout::kGround);
    addReadout(readout::kBrightness);
    addButton(575, 27, 56, images.help);
    addButton(575, 57, 56, images.view);
    addButton(599, 87, 32, images.exit);

    int16_t radio =
        addRadioGroup(kRadioX, kRadioY, images.lampLit.bytes.data(), images.lampRing.bytes.data(),
                      5, set.controls, "Control Panel", -4, -19, 6, 0, -1, 10, 15,
                      vertexa::orientation::kRow, 3, 2, 12, 22, kTextFont, kTextSize);
    if (radio >= 0) {
        radioGroups[radio]->items[0]->setLabel("Slow", 6, 0);
        radioGroups[radio]->items[3]->setLabel(" Fast", 6, 0);
    }

    vertexa::DisplayContext& ctx = s.display;
    Recolour(ctx, images.readoutFace, 7, 6);
    Recolour(ctx, images.readoutFace, 8, 5);
    for (vertexa::ArrowLooks& looks : arrowImages().looks) {
        for (auto* image : {&looks.up, &looks.down}) {
            Recolour(ctx, *image, 7, 6);
            Recolour(ctx, *image, 8, 5);
        }
    }
    RecolourButton(ctx, images.reset);
    RecolourButton(ctx, images.help);
    RecolourButton(ctx, images.view);
    RecolourButton(ctx, images.exit);
    Recolour(ctx, images.lampRing, 2, 5);
    Recolour(ctx, images.lampRing, 10, 6);
    Recolour(ctx, images.lampLit, 10, 7);

    focusColour = 10;
    idleFocusColour = 0;

    if (!createKeyControls(panelcontrol::kCount)) return;
    using vertexa::KeyControl;
    auto pair = [&](int16_t index, int16_t button) {
        setKeyControl(index, KeyControl::kPair, buttons[button], buttons[button + 1],
                      {button, static_cast<int16_t>(button + 1)});
    };
    auto single = [&](int16_t index, int16_t button) {
        setKeyControl(index, KeyControl::kSingle, buttons[button], buttons[button], {button});
    };
    pair(panelcontrol::kHeight, 0);
    pair(panelcontrol::kDistance, 2);
    pair(panelcontrol::kPitch, 4);
    single(panelcontrol::kReset, 6);
    pair(panelcontrol::kZoom, 7);
    pair(panelcontrol::kSparks, 9);
    pair(panelcontrol::kTrees, 11);
    pair(panelcontrol::kGround, 13);
    pair(panelcontrol::kBrightness, 15);
    if (radioGroupCount > 0) {
        vertexa::RadioGroup& g = *radioGroups[0];
        setKeyControl(panelcontrol::kControls, KeyControl::kRadio, g.items[0], g.items[4],
                      {100, 101, 102, 103, 104}, 0);
    }
    single(panelcontrol::kHelp, 17);
    single(panelcontrol::kView, 18);
    single(panelcontrol::kExit, 19);
}

void ControlPanel::show() {
    PanelLinks& s = links_;
    platform::Bgi& bgi = s.m.bgi;
    bgi.settextstyle(kTextFont, 0, kTextSize);
    s.display.ResetPages();
    s.display.drawState().drawOffset = 0;
    vertexa::SetBitmapFontColours(*s.font, 6, 0);
    drawAll();
    vertexa::SetBitmapFontColours(*s.font, 0, 6);

    // The letters of the Alt keys.
    s.display.SelectBasePage();
    s.display.drawState().drawOffset = 0;
    bgi.setcolor(5);
    bgi.setlinestyle(platform::bgi::SOLID_LINE, 0, platform::bgi::NORM_WIDTH);
    for (const ReadoutPlace& r : kReadouts) {
        const int x = r.x - 1 + r.underlineOffset;
        bgi.line(x, r.y - 4, x + r.underlineLength, r.y - 4);
    }
    bgi.line(kRadioX - 5, kRadioY - 8, kRadioX + 3, kRadioY - 8);

    s.settings.panel = 1;
    drawPanelFrame(1);
}

// Empties the keyboard queue after a command has been taken, so the repeats of a held key do not
// pile up behind it.
void ControlPanel::discardWaitingKeys() {
    while (keyboard.hasKey()) keyboard.read();
}

// Turns a cursor key into the command of the control in focus. A pair gives its decreasing or
// increasing button, a single control its one button whichever way the key points. A radio group
// is moved here, lamp and all, and its command only reports the new choice: with lamp 2 lit, an
// increase lights lamp 3 and gives 103. At either end of the row nothing moves and no command
// results.
int32_t ControlPanel::CursorCommand(bool increase) {
    if (keyControlCount == 0) return vertexa::command::kNone;
    const vertexa::KeyControl& k = keyControls[activeKeyControl];
    if (k.kind == vertexa::KeyControl::kPair) return k.commands[increase ? 1 : 0];
    if (k.kind == vertexa::KeyControl::kSingle) return k.commands[0];
    vertexa::RadioGroup& g = *radioGroups[k.radioGroupIndex];
    int16_t item = g.selected;
    if (increase && item < g.itemCount - 1) {
        ++item;
    } else if (!increase && item > 0) {
        --item;
    } else {
        return vertexa::command::kNone;
    }
    // The pointer may lie over the lamps, so it is taken off before they are redrawn.
    mouse.erasePointer();
    g.select(item);
    g.redraw(vertexa::drawmode::kPart);
    return vertexa::command::kRadioBase * (k.radioGroupIndex + 1) + item;
}

int32_t ControlPanel::keyCommand() {
    const int32_t key = pendingKey();
    if (key == 0) return vertexa::command::kNone;
    PanelLinks& s = links_;
    SaverState& state = s.state;
    const bool panelShown = s.settings.panel == 1;
    const uint16_t word = keyword::Of(key);
    int32_t result = vertexa::command::kNone;

    bool cursorUp = keyword::IsCursor(key, kScanUp) || keyword::IsCursor(key, kScanRight);
    bool cursorDown = keyword::IsCursor(key, kScanDown) || keyword::IsCursor(key, kScanLeft);
    if (key < 0x100) {
        // The keypad with Num Lock on.
        const int c = std::toupper(key);
        cursorDown = c == '2' || c == '4';
        cursorUp = c == '6' || c == '8';
    }

    if (word == kEscWord || keyword::IsAlt(key, kScanQ) || keyword::IsAlt(key, kScanX)) {
        result = 19;
    } else if (word == kF1Word) {
        result = 17;
        state.selectedControl = panelcontrol::kHelp;
        s.actions.ActivateSelectedControl();
    } else if (word == kSpaceWord) {
        result = 18;
        state.selectedControl = panelcontrol::kView;
        state.pendingCommand = -17;
    } else if (word == kF2Word) {
        result = -20;
    } else if (word == kF3Word) {
        result = -21;
    } else if (word == kF7Word) {
        result = -22;
    } else if (word == kF8Word) {
        result = -23;
    } else if (!panelShown) {
        result = vertexa::command::kNone;
    } else if (word == kTabWord) {
        result = -18;
    } else if (word == kShiftTabWord) {
        result = -19;
    } else if (keyword::IsAlt(key, kScanE)) {
        result = 6;
    } else if (word == kEnterWord || word == kKeypadEnterWord) {
        if (keyControlCount > 0 &&
            keyControls[activeKeyControl].kind == vertexa::KeyControl::kSingle)
            result = keyControls[activeKeyControl].commands[0];
    } else if (cursorUp || cursorDown) {
        result = CursorCommand(cursorUp);
    } else {
        for (const AltJump& j : kAltJumps) {
            if (keyword::IsAlt(key, j.scan)) {
                state.selectedControl = j.control;
                result = -17;
            }
        }
    }
    if (result != vertexa::command::kNone) {
        clearPendingKey();
        discardWaitingKeys();
    }
    return result;
}

// Steps from the base steps: Slow a quarter, Norm a half, Med the base, Fast
// twice, High four times; trees 1 to 5, frame delay 1 to 16.
void ControlPanel::applySensitivity(int16_t command) {
    const int16_t n = static_cast<int16_t>(command - 100);
    if (n < 0 || n > 4) return;
    const StepSizes& base = links_.state.baseSteps;
    StepSizes& steps = links_.state.steps;
    auto scale = [n](int32_t v) -> int32_t {
        switch (n) {
            case 0:
                return v / 4;
            case 1:
                return v / 2;
            case 3:
                return v * 2;
            case 4:
                return v * 4;
            default:
                return v;
        }
    };
    steps.height = scale(base.height);
    steps.pitch = scale(base.pitch);
    steps.zoom = scale(base.zoom);
    steps.ground = static_cast<int16_t>(scale(base.ground));
    steps.sparks = static_cast<int16_t>(scale(base.sparks));
    steps.trees = static_cast<int16_t>(n + 1);
    steps.frameDelay = static_cast<int16_t>(1 << n);
}

void ControlPanel::drawPanelFrame(int16_t active) {
    PanelLinks& s = links_;
    platform::Bgi& bgi = s.m.bgi;
    s.display.SelectBasePage();
    s.display.drawState().drawOffset = 0;
    bgi.setlinestyle(platform::bgi::SOLID_LINE, 0, platform::bgi::NORM_WIDTH);
    bgi.setcolor(active ? 6 : 5);
    for (int16_t row : kFrameRows) bgi.line(0, row, 639, row);
    if (!active) return;
    s.state.focusGroup = 0;
    s.state.selectedControl = activeKeyControl;
    s.actions.ActivateSelectedControl();
}

void ControlPanel::confinePointerToPanel(int16_t px, int16_t py) {
    if (links_.mouse.present == 0) return;
    mouse.erasePointer();
    mouse.bothPages = 0;
    mouse.setRange(kPointerLeft, kPointerTop, kPointerRight, kPointerBottom);
    mouse.setPosition(px, py);
    mouse.readState();
}

void ControlPanel::showPanelView() {
    PanelLinks& s = links_;
    if (s.settingsFile.panelLocked == 1 && s.settingsFile.panelLockValue != 1) return;
    vertexa::DisplayContext& ctx = s.display;
    ctx.CloseGraphics();
    ctx.OpenGraphics(9, 2, "");
    ctx.SetWidgetColours(6, 5);
    ctx.SetupSplitScreen();
    ctx.SetPagingSchemes(0, 1);
    ctx.ClearBothPages();
    s.state.currentWindow = 0;
    ctx.SelectWindow(0);
    s.viewer.SetZoom(s.settings.zoom);
    s.viewer.LookAtTarget();
    s.viewer.BuildMatrix();
    LoadScenePalette(s.m, s.palette, false);
    if ((s.mouse.present != 0)) {
        mouse.forgetPointer();
        confinePointerToPanel(s.state.pointerHome.x, s.state.pointerHome.y);
        s.state.pointerShown = 1;
    }
    setShown(1);
    if (s.state.panelNeedsBuild) {
        build();
        show();
        s.state.panelNeedsBuild = 0;
    } else {
        show();
    }
    s.settings.panel = 1;
}

void ControlPanel::showFullScreenView() {
    PanelLinks& s = links_;
    if (s.settingsFile.panelLocked == 1 && s.settingsFile.panelLockValue != 0) return;
    s.help->close();
    setShown(0);
    if ((s.mouse.present != 0)) {
        mouse.readState();
        mouse.erasePointer();
        s.state.pointerShown = 0;
    }
    vertexa::DisplayContext& ctx = s.display;
    ctx.CloseGraphics();
    ctx.OpenGraphics(9, 1, "");
    ctx.SetPagingSchemes(1, 0);
    ctx.ClearBothPages();
    s.state.currentWindow = 1;
    ctx.SelectWindow(1);
    s.viewer.SetZoom(s.settings.zoom);
    s.viewer.LookAtTarget();
    s.viewer.BuildMatrix();
    LoadScenePalette(s.m, s.palette, false);
    s.settings.panel = 0;
}

}  // namespace ember
