// One pass of the frame loop: take at most one command from the help window's
// and the control panel's button groups, carry it out (the panel's through the
// table of panel_commands.cpp) on the settings, the viewer and the scene,
// advance the orbit, follow the pointer, and draw one frame into the hidden
// page; and the activity test that ends the run on
// serial traffic, mouse movement or a click when the options ask for it.
#include <cstdio>
#include <cstring>

#include "ember/app/commands.h"
#include "ember/app/saver.h"
#include "ember/panel/control_panel.h"
#include "ember/panel/help_window.h"
#include "ember/scene/fireworks.h"
#include "ember/scene/forest.h"
#include "ember/scene/orbit.h"
#include "ember/scene/scene_step.h"
#include "platform/pc.h"

namespace ember {

namespace {

// A selectedControl of 1000 or more names a help button, so panel control indexes must stay below
// it: 1002 is help button 2, while 2 is panel control 2.
constexpr int16_t kHelpBase = 1000;  // help buttons in selectedControl and the tips
// Counted in drawn frames; paused passes return before the timer is touched and don't shorten a
// message.
constexpr int16_t kMessageFrames = 15;
constexpr int16_t kPausePasses = 100;
constexpr int16_t kLastPage = kHelpPages - 1;

// Indexed by the panel control number, so the order of the entries must follow the panelcontrol
// indexes.
constexpr const char* kTips[] = {
    "HEIGHT:: Moves higher or lower in the scene",
    "DISTANCE:: Increases or decreases your distance from the center of the scene.",
    "PITCH:: Raises or lowers your pitch, or angle of view.",
    "RESET:: Returns all settings to their starting values.",
    "ZOOM:: Increases or decreases the viewing magnification.",
    "SPARKS:: Increases or decreases the total number of firework sparks.",
    "TREES:: Increases or decreases the number of trees.",
    "GROUND:: Increases or decreases the total number of ground points.",
    "BRIGHTNESS:: Lightens or darkens the program colors.",
    "CONTROLS:: Changes the sensitivity of the panel controls.",
    "HELP:: F1 displays the help window.",
    "VIEW:: SPACE BAR displays or hides the control panel.",
    "EXIT:: ESC or ALT X exits the program.",
};
constexpr const char* kHelpTips[] = {
    "OK:: Removes the help window.",
    "PREV:: Moves to the previous help page.",
    "NEXT:: Moves to the next help page.",
};

constexpr int16_t kMessageFont = 2, kMessageSize = 4;
constexpr int16_t kMessageRight = 630, kMessageY = 120;
constexpr int16_t kTipLeft = 8, kTipTop = 118, kTipRight = 508, kTipBottom = 134;
constexpr int16_t kBeepHz = 200;
constexpr unsigned kBeepMs = 20;
constexpr unsigned kActivityWaitMs = 500;
constexpr int kActivityReads = 100;
constexpr uint8_t kOverrunError = 0x02;  // line-status bit 1
constexpr uint16_t kLineStatus = 5;      // line-status register, from the port base

}  // namespace

// Returns 0 only when an exit was requested, otherwise 1, whether or not a frame was drawn. The
// order matters: commands change the view first, then the orbit, then the matrix is rebuilt, and
// drawing comes last.
int16_t Saver::FrameStep() {
    SaverState& s = *state;
    s.exitRequested = 0;
    s.viewChanged = 0;

    // Take one command; the group in focus is asked first.
    int16_t command = -1;
    bool forHelp = false;
    if (help->isOpen && s.focusGroup == 1) {
        command = helpButtons->poll();
        forHelp = command != -1;
    }
    if (command == -1 && s.focusGroup == 0) command = panel->poll();
    // The group out of focus gets its turn only when the focused one had nothing; forHelp records
    // which group answered, because the two number their commands separately.
    if (command == -1 && help->isOpen) {
        command = helpButtons->poll();
        forHelp = command != -1;
    }
    if (command == -1) command = panel->poll();
    // A command left by an earlier pass runs only when neither group has a new one. The focus at
    // this moment, not at the time it was queued, decides which group it goes to.
    if (command == -1 && s.pendingCommand != -1) {
        command = s.pendingCommand;
        forHelp = s.focusGroup != 0;
        s.pendingCommand = -1;
    }
    if (command != -1) s.inputPause = 0;

    bool matrixOnly = false;
    // With the help window open, the exit command closes that window instead of ending the run.
    if (command != -1 && !forHelp && command == cmd::kExit && help->isOpen) {
        forHelp = true;
        command = HelpButtons::kOk;
    }
    if (command != -1) {
        if (forHelp) {
            CarryOutHelpCommand(command);
        } else {
            CarryOutPanelCommand(command, matrixOnly);
        }
    }
    // Saved before OrbitStep, which is handed the same state, so that a view change by the command
    // can be told from one by the orbit.
    const bool commandChangedView = s.viewChanged != 0;

    const int16_t orbitOnly = OrbitStep(*orbit, s, settings->auto_orbit, *viewer, rt);
    if (s.viewChanged) {
        // The command's flag wins over the orbit's. If a command needs the viewer aimed again
        // (matrixOnly false) while orbitOnly is 1, LookAtTarget still runs.
        const bool newMatrixOnly = commandChangedView ? matrixOnly : orbitOnly != 0;
        if (!newMatrixOnly) viewer->LookAtTarget();
        viewer->BuildMatrix();
        // Stored screen positions belong to the old matrix, so both the ground and the trees must
        // be marked whenever it is rebuilt.
        MarkForReprojection(*ground);
        MarkForReprojection(*forest);
    }

    if (MousePresent()) {
        mouse->readState();
        if (help->isOpen) ApplyPointerCrossing();
        // A last position of -1 means none is known yet and doesn't count as movement. Real
        // movement restarts the pause: this pass takes it from 100 to 99 and skips drawing, so 100
        // passes go by without a frame unless a command clears it.
        if (mouse->lastX != -1 && mouse->lastY != -1 &&
            (PointerX() != mouse->lastX || PointerY() != mouse->lastY)) {
            s.inputPause = kPausePasses;
            SelectControlUnderPointer();
        }
        if (s.pointerShown) {
            mouse->track();
        } else {
            // With the pointer hidden, the position is recorded by hand so that the next pass
            // measures movement from here.
            mouse->lastX = PointerX();
            mouse->lastY = PointerY();
        }
    }

    // Done ahead of the exit and pause returns, so that a paused pass doesn't hand an old result
    // or key to the next one.
    panel->lastResult = -1;
    panel->clearPendingKey();
    if (help->isOpen) {
        helpButtons->lastResult = -1;
        helpButtons->clearPendingKey();
    }

    if (s.exitRequested) return 0;
    if (s.inputPause > 0) {
        --s.inputPause;
        return 1;
    }
    DrawFrame();
    // When the count reaches zero, the message is erased by drawing the same text at the same
    // place in colour 0. This relies on messageBuffer and messagePos staying unchanged while the
    // timer runs.
    if (s.messageTimer > 0 && --s.messageTimer == 0 && settings->panel == 1) {
        display->SelectBasePage();
        display->DrawTextBox(s.messagePos.x, s.messagePos.y, 0, "%s", messageBuffer);
    }
    return 1;
}

void Saver::UpdateReadout(int16_t index, int32_t value) {
    // A panel without this read-out is left alone, so callers needn't check; negative indexes are
    // not caught.
    if (index >= panel->ledCount) return;
    panel->leds[index]->setValue(value);
    panel->leds[index]->redraw(vertexa::drawmode::kPart);
}

void Saver::UpdateDistance() {
    state->viewerDistance = viewer->Distance();
    UpdateReadout(readout::kDistance, static_cast<int32_t>(state->viewerDistance));
}

// Both erases must come before the replanting, while the old positions are still held. The ground
// is scattered again after the trees because it depends on the forest and its total on the number
// of trees.
void Saver::ChangeTrees(int16_t trees) {
    if (trees == settings->trees) return;
    EraseForestBothPages(*forest);
    EraseGroundBothPages(*ground);
    settings->trees = trees;
    ReplantTrees(*forest);
    ScatterGround(*ground, *forest);
    UpdateReadout(readout::kTrees, settings->trees);
    UpdateReadout(readout::kGround, ground->count);
    state->viewChanged = 1;
}

void Saver::ChangeGround() {
    // The wanted total is trees times the ground setting: 10 trees at 50 make 500 points. The
    // caller must have stored the new setting already, unlike ChangeTrees, which stores its own.
    if (settings->trees * settings->ground == ground->count) return;
    EraseGroundBothPages(*ground);
    ScatterGround(*ground, *forest);
    UpdateReadout(readout::kGround, ground->count);
    state->viewChanged = 1;
}

void Saver::ChangeBrightness(int16_t delta, const char* title) {
    const int16_t next = static_cast<int16_t>(settings->brightness + delta);
    // At a limit, the setting and palette stay as they were, and the sign of delta picks MAXIMUM
    // or MINIMUM.
    if (next < kBrightnessRange.lo || next > kBrightnessRange.hi) {
        ShowLimitMessage(delta > 0, title);
        return;
    }
    settings->brightness = next;
    ComputeBrightness(palette, settings->brightness, settings->sparks);
    LoadScenePalette(m, palette, false);
    UpdateReadout(readout::kBrightness, settings->brightness);
}

// Moves the selection with wrap-around: of 5 controls, 4 plus 1 gives 0, and 0 minus 1 gives 4. It
// only queues the activation, which a later FrameStep pass carries out.
void Saver::ChangeSelection(int16_t delta) {
    const bool inHelp = state->focusGroup != 0 && help->isOpen;
    vertexa::ButtonGroup& group = inHelp ? static_cast<vertexa::ButtonGroup&>(*helpButtons)
                                         : static_cast<vertexa::ButtonGroup&>(*panel);
    const int16_t count = group.keyControlCount;
    if (count <= 0) return;
    int16_t next = static_cast<int16_t>(group.activeKeyControl + delta);
    if (next >= count) next = 0;
    if (next < 0) next = static_cast<int16_t>(count - 1);
    state->selectedControl = static_cast<int16_t>(inHelp ? next + kHelpBase : next);
    state->pendingCommand = cmd::kActivate;
}

void Saver::CarryOutHelpCommand(int16_t command) {
    switch (command) {
        case HelpButtons::kOk:
            help->close();
            // Makes this same pass rebuild the matrix and reproject the scene after the window has
            // gone.
            state->viewChanged = 1;
            break;
        case HelpButtons::kPrev:
            if (help->page > 0) {
                --help->page;
                help->drawPage();
                // Each end of the page range disables its own button, and every move enables the
                // opposite one, since the page just left may have been the other end.
                if (help->page == 0) helpButtons->disableButton(HelpButtons::kPrev);
                helpButtons->buttons[HelpButtons::kNext]->enable();
            }
            break;
        case HelpButtons::kNext:
            if (help->page < kLastPage) {
                ++help->page;
                help->drawPage();
                if (help->page == kLastPage) helpButtons->disableButton(HelpButtons::kNext);
                helpButtons->buttons[HelpButtons::kPrev]->enable();
            }
            break;
        case cmd::kActivate:
            ActivateSelectedControl();
            break;
        case cmd::kNextControl:
            ChangeSelection(1);
            break;
        case cmd::kPreviousControl:
            ChangeSelection(-1);
            break;
        default:
            break;
    }
}

void Saver::ShowLimitMessage(int16_t maximum, const char* title) {
    SaverState& s = *state;
    // A message still showing blocks a new one, which keeps its text intact for erasing and stops
    // a held key from beeping repeatedly.
    if (s.messageTimer > 0) return;
    std::snprintf(messageBuffer, kMessageBufferSize, maximum ? "MAXIMUM %s" : "MINIMUM %s", title);
    m.bgi.settextstyle(kMessageFont, 0, kMessageSize);
    const int w = m.bgi.textwidth(messageBuffer);
    // Right-aligns the text at an even x: width 100 starts at 530, width 101 at 528. The font must
    // be set before the width is measured.
    s.messagePos = {static_cast<int16_t>(w % 2 ? kMessageRight - 1 - w : kMessageRight - w),
                    kMessageY};
    if (settings->panel == 1) {
        display->SelectBasePage();
        display->DrawTextBox(s.messagePos.x, s.messagePos.y, 15, "%s", messageBuffer);
    }
    rt.sound(kBeepHz);
    rt.delay(kBeepMs);
    rt.nosound();
    s.messageTimer = kMessageFrames;
    // Drops keys that piled up during the beep, so they don't run into the limit again.
    panel->discardWaitingKeys();
}

void Saver::ShowTip(int16_t index) {
    const char* tip = nullptr;
    if (index >= 0 && index < panelcontrol::kCount) tip = kTips[index];
    if (index >= kHelpBase && index < kHelpBase + 3) tip = kHelpTips[index - kHelpBase];
    if (tip == nullptr || settings->panel != 1) return;
    // "NAME:: text": the name, then the rest from the second colon.
    const char* colon = std::strchr(tip + 1, ':');
    if (colon == nullptr) return;
    char name[24] = {};
    std::memcpy(name, tip, std::min<size_t>(static_cast<size_t>(colon - tip), sizeof name - 1));
    platform::Bgi& bgi = m.bgi;
    bgi.settextstyle(kMessageFont, 0, kMessageSize);
    display->SelectBasePage();
    bgi.setfillstyle(platform::bgi::SOLID_FILL, 0);
    bgi.bar(kTipLeft, kTipTop, kTipRight, kTipBottom);
    display->DrawTextBox(12, kMessageY, 15, "%s", name);
    // The name starts at x 12, so adding 15 to its width leaves a 3-pixel gap.
    display->DrawTextBox(static_cast<int16_t>(bgi.textwidth(name) + 15), kMessageY, 6, "%s",
                         colon + 1);
}

void Saver::ActivateSelectedControl() {
    SaverState& s = *state;
    if (MousePresent()) mouse->erasePointer();
    // Both groups lose their highlight before activeKeyControl changes, so the old control is
    // cleared even when focus moves to the other group.
    panel->highlight(0);
    if (help->isOpen) helpButtons->highlight(0);
    ShowTip(s.selectedControl);
    int16_t index = s.selectedControl;
    // For example, 1002 gives focus group 1 and index 2.
    if (index >= kHelpBase) {
        s.focusGroup = 1;
        index = static_cast<int16_t>(index - kHelpBase);
    } else {
        s.focusGroup = 0;
    }
    vertexa::ButtonGroup& group = s.focusGroup ? static_cast<vertexa::ButtonGroup&>(*helpButtons)
                                               : static_cast<vertexa::ButtonGroup&>(*panel);
    group.activeKeyControl = index;
    group.highlight(1);
}

// The first key control of the group in focus whose box, widened by its margins
// and moved 2 pixels right and down, holds the pointer's hot spot.
void Saver::SelectControlUnderPointer() {
    SaverState& s = *state;
    const bool inHelp = s.focusGroup != 0;
    vertexa::ButtonGroup& group = inHelp ? static_cast<vertexa::ButtonGroup&>(*helpButtons)
                                         : static_cast<vertexa::ButtonGroup&>(*panel);
    const int16_t px = mouse->x, py = mouse->y;
    for (int16_t i = 0; i < group.keyControlCount; ++i) {
        const vertexa::KeyControl& k = group.keyControls[i];
        if (!k.first || !k.second) continue;
        // The box spans both buttons of the control. With x1 at 100 and a margin of 4, left is 98,
        // and the strict comparison below makes 99 the first column inside.
        const int left = std::min(k.first->x1, k.second->x1) - k.marginLeft + 2;
        const int right = std::max(k.first->x2, k.second->x2) + k.marginRight + 2;
        const int top = std::min(k.first->y1, k.second->y1) - k.marginTop + 2;
        const int bottom = std::max(k.first->y2, k.second->y2) + k.marginBottom + 2;
        if (!(left < px && px < right && top < py && py < bottom)) continue;
        // Moving within the active control queues nothing, which avoids redrawing its highlight
        // and tip.
        if (i != group.activeKeyControl) {
            s.selectedControl = static_cast<int16_t>(inHelp ? i + kHelpBase : i);
            s.pendingCommand = cmd::kActivate;
        }
        return;
    }
}

// With the help window open, the pointer passes between the window and the
// panel strip across the top and bottom of the window's column.
void Saver::ApplyPointerCrossing() {
    const int16_t px = mouse->x, py = mouse->y;
    if (PointerX() == mouse->lastX && PointerY() == mouse->lastY) return;
    if (px < help->x || px > help->x + help->width) return;
    // The heights passed on when crossing, 12 and y + height - 10, are the thresholds themselves.
    // As both tests are strict, a pointer placed there doesn't cross straight back.
    if (py < 12) {
        panel->drawPanelFrame(0);
        help->drawHelpFrame(1);
        help->confinePointerToHelp(px, static_cast<int16_t>(help->y + help->height - 10));
    } else if (py > help->y + help->height - 10) {
        help->drawHelpFrame(0);
        panel->drawPanelFrame(1);
        panel->confinePointerToPanel(px, 12);
    }
}

void Saver::DrawFrame() {
    // The serial poll is handed to the scene step as a callback, so that line status can also be
    // gathered while a frame is being drawn.
    StepScene(*forest, *fireworks, *ground, [this] { PollSerialPorts(); });
    rt.delay(static_cast<unsigned>(settings->frame_delay));
    PollSerialPorts();
    if (state->graceFrames > 0) --state->graceFrames;
}

void Saver::Reset() {
    SaverState& s = *state;
    SaverSettings& set = *settings;
    if (MousePresent() && set.panel == 1) mouse->erasePointer();
    // Two flips cover both pages and end on the page that was active at the start. The erasing
    // needs the old scene, so it precedes the defaults and the replanting.
    for (int pass = 0; pass < 2; ++pass) {
        display->FlipActivePage();
        EraseForest(*forest);
        EraseGround(*ground);
        EraseShow(*fireworks);
    }
    if (set.panel == 0) panel->showPanelView();
    s.steps = s.baseSteps;
    s.focusGroup = 0;
    settingsFile->setDefaults();

    ComputeBrightness(palette, set.brightness, set.sparks);
    LoadScenePalette(m, palette, false);
    UpdateReadout(readout::kBrightness, set.brightness);
    ReplantTrees(*forest);
    UpdateReadout(readout::kTrees, set.trees);
    ScatterGround(*ground, *forest);
    UpdateReadout(readout::kGround, ground->count);

    display->SelectWindow(s.currentWindow);
    viewer->SetZoom(set.zoom);
    viewer->SetPosition(set.viewer_x, set.viewer_y, set.viewer_z);
    viewer->SetTarget(0, set.pitch, 0);
    viewer->LookAtTarget();
    viewer->BuildMatrix();
    display->ResetPages();
    viewer->LookAtTarget();
    viewer->SetPosition(set.viewer_x, set.viewer_y, set.viewer_z);

    // Orbit(0) moves nothing and serves to read the bearing. A bearing of 30 is then undone by
    // orbiting and turning by -30, after which the viewer must be aimed and its matrix built
    // again.
    const vertexa::Angle bearing = viewer->Orbit(0);
    viewer->Orbit(static_cast<vertexa::Angle>(-bearing));
    viewer->Turn(static_cast<vertexa::Angle>(-bearing));
    viewer->LookAtTarget();
    viewer->BuildMatrix();

    UpdateReadout(readout::kHeight, viewer->position().y);
    UpdateDistance();
    UpdateReadout(readout::kPitch, set.pitch);
    UpdateReadout(readout::kZoom, set.zoom);
    // Sensitivity choices are commands counted from 100, so controls 2 is passed as 102.
    panel->applySensitivity(static_cast<int16_t>(cmd::kSensitivity + set.controls));
    UpdateReadout(readout::kSparks, set.sparks);
    s.fireworksRunning = 1;

    if (panel->radioGroupCount > 0) {
        panel->radioGroups[0]->select(set.controls);
        panel->radioGroups[0]->redraw(vertexa::drawmode::kPart);
    }
    panel->applySensitivity(static_cast<int16_t>(cmd::kSensitivity + set.controls));
    panel->highlight(0);
    panel->activeKeyControl = panelcontrol::kHeight;
    panel->highlight(1);
    if (MousePresent() && set.panel == 1) s.pointerShown = 1;
}

// Returns 0 for no activity, 1 for serial traffic, 2 for mouse movement and 3 for a click. The
// mouse test comes second, so its result replaces a serial one.
int16_t Saver::ActivityTest() {
    SaverState& s = *state;
    int16_t result = 0;
    if (s.exitOnCom) {
        if (s.lineStatus & kOverrunError) {
            if (lock.storedLength() == 0) ShutDown("");
            result = 1;
        }
        // Cleared on each test, so only status gathered since the last call counts.
        s.lineStatus = 0;
    }
    if (s.exitOnMouse && settings->panel == 0 && MousePresent()) {
        mouse->readState();
        if (PointerX() == mouse->lastX && PointerY() == mouse->lastY) {
            const bool left = mouse->pressInfo(0) != 0;
            const bool right = mouse->pressInfo(1) != 0;
            if (left || right) result = 3;
        } else {
            // Movement during the grace frames isn't reported, but the loop below still takes over
            // the new position, so it isn't reported later either.
            if (mouse->lastX != -1 && mouse->lastY != -1 && s.graceFrames == 0) {
                result = 2;
                rt.delay(kActivityWaitMs);
            }
            // Repeated reads let the position settle after the wait, so that the same movement
            // isn't seen again on the next call.
            for (int i = 0; i < kActivityReads; ++i) {
                mouse->readState();
                mouse->lastX = PointerX();
                mouse->lastY = PointerY();
            }
        }
    }
    return result;
}

void Saver::PollSerialPorts() {
    if (!state->exitOnCom) return;
    for (uint16_t port : state->comPorts) {
        // Reading the line-status register clears its error bits, so they are collected with OR
        // until ActivityTest looks. A base of 0x3F8 is read at 0x3FD; a port of 0 is skipped.
        if (port != 0) state->lineStatus |= m.In(static_cast<uint16_t>(port + kLineStatus));
    }
}

}  // namespace ember
