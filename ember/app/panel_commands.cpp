// The control panel's commands as a table: each command number with what it
// does to the viewer, the settings and the scene, the read-outs it updates and
// the limit message at a bound. The frame step looks a command up here and
// runs it; a command number of the sensitivity switch picks a radio item.
#include <cstdint>
#include <type_traits>

#include "ember/app/commands.h"
#include "ember/app/saver.h"
#include "ember/panel/control_panel.h"
#include "ember/panel/help_window.h"
#include "ember/scene/orbit.h"
#include "platform/pc.h"

namespace ember {

// Turns one command number into a bounded change of the viewer, the settings or the saver's state.
// Saver::CarryOutPanelCommand bundles references to these into a Run and hands it to one static
// handler, so handlers keep nothing between calls and write straight through. Paired down and up
// commands share a handler, which reads the direction from the command number. Handlers that move
// the view raise viewChanged, and some also set matrixOnly to mark the cheaper kind of change.
// Read-outs are updated after the new value is in place.
class PanelCommands {
  public:
    // One command's run: the saver, its number, and whether the view change
    // it makes needs only a new matrix.
    struct Run {
        Saver& saver;
        int16_t command;
        // Handlers only ever set this to true, so the caller must give it a starting value before
        // the run.
        bool& matrixOnly;
        SaverState& state;
        SaverSettings& set;
        const StepSizes& step;
    };
    using Handler = void (*)(Run&);

    static void Height(Run& r);
    static void Distance(Run& r);
    static void Pitch(Run& r);
    static void Zoom(Run& r);
    static void Sparks(Run& r);
    static void Trees(Run& r);
    static void Ground(Run& r);
    static void Brightness(Run& r);
    static void FrameDelay(Run& r);
    static void Reset(Run& r);
    static void Help(Run& r);
    static void View(Run& r);
    static void Exit(Run& r);
    static void Activate(Run& r);
    static void Select(Run& r);
    static void ChangePassword(Run& r);
    static void ToggleAlarm(Run& r);
    static void Sensitivity(Run& r);

  private:
    // The two forms of a bounded step: `strict` reaches the bound only with a
    // message (the bound counts as the limit), else the bound is allowed silently.
    template <class T>
    static void StepDown(Run& r, T& value, int32_t amount, int32_t lo, bool strict,
                         const char* title) {
        // The new value is worked out in 32 bits before it is narrowed to T, so a large step shows
        // up as past the bound instead of wrapping. With lo 10 and a step of 5, a value of 12
        // gives 7 and is set to 10 with the message. A value of 15 gives exactly 10: silent when
        // not strict, with the message when strict, and 10 is stored either way.
        const int32_t next = value - amount;
        if (strict ? next > lo : next >= lo) {
            value = static_cast<T>(next);
        } else {
            value = static_cast<T>(lo);
            r.saver.ShowLimitMessage(0, title);
        }
    }
    template <class T>
    static void StepUp(Run& r, T& value, int32_t amount, int32_t hi, bool strict,
                       const char* title) {
        const int32_t next = value + amount;
        if (strict ? next < hi : next <= hi) {
            value = static_cast<T>(next);
        } else {
            value = static_cast<T>(hi);
            r.saver.ShowLimitMessage(1, title);
        }
    }
    // Any command other than the down one counts as up, so a handler with two directions must only
    // be given its own pair in the table.
    static bool Down(const Run& r, int16_t downCommand) { return r.command == downCommand; }
    static void ViewMoved(Run& r) { r.state.viewChanged = 1; }
    // For changes that need a new matrix and nothing more; ViewMoved leaves matrixOnly as it was.
    static void NewMatrix(Run& r) {
        r.state.viewChanged = 1;
        r.matrixOnly = true;
    }
    // Read from the viewer on each call, so a call after a move gives the new height.
    static int32_t EyeHeight(const Run& r) { return r.saver.viewer->position().y; }
};

namespace {

struct CommandRow {
    int16_t command;
    PanelCommands::Handler run;
};

// The search stops at the first matching row, so a second row with the same number would never
// run.
constexpr CommandRow kCommandTable[] = {
    {cmd::kHeightDown, &PanelCommands::Height},
    {cmd::kHeightUp, &PanelCommands::Height},
    {cmd::kDistanceDown, &PanelCommands::Distance},
    {cmd::kDistanceUp, &PanelCommands::Distance},
    {cmd::kPitchDown, &PanelCommands::Pitch},
    {cmd::kPitchUp, &PanelCommands::Pitch},
    {cmd::kReset, &PanelCommands::Reset},
    {cmd::kZoomDown, &PanelCommands::Zoom},
    {cmd::kZoomUp, &PanelCommands::Zoom},
    {cmd::kSparksDown, &PanelCommands::Sparks},
    {cmd::kSparksUp, &PanelCommands::Sparks},
    {cmd::kTreesDown, &PanelCommands::Trees},
    {cmd::kTreesUp, &PanelCommands::Trees},
    {cmd::kGroundDown, &PanelCommands::Ground},
    {cmd::kGroundUp, &PanelCommands::Ground},
    {cmd::kBrightnessDown, &PanelCommands::Brightness},
    {cmd::kBrightnessUp, &PanelCommands::Brightness},
    {cmd::kHelp, &PanelCommands::Help},
    {cmd::kView, &PanelCommands::View},
    {cmd::kExit, &PanelCommands::Exit},
    {cmd::kActivate, &PanelCommands::Activate},
    {cmd::kNextControl, &PanelCommands::Select},
    {cmd::kPreviousControl, &PanelCommands::Select},
    {cmd::kChangePassword, &PanelCommands::ChangePassword},
    {cmd::kToggleAlarm, &PanelCommands::ToggleAlarm},
    {cmd::kFrameDelayDown, &PanelCommands::FrameDelay},
    {cmd::kFrameDelayUp, &PanelCommands::FrameDelay},
};

constexpr int16_t kSensitivityItems = 5;  // Slow to High

}  // namespace

// Dereferences state and settings at once, so both must exist before a command is carried out. A
// number that is neither in the table nor in the sensitivity range does nothing.
void Saver::CarryOutPanelCommand(int16_t command, bool& matrixOnly) {
    PanelCommands::Run run{*this, command, matrixOnly, *state, *settings, state->steps};
    for (const CommandRow& row : kCommandTable) {
        if (row.command == command) {
            row.run(run);
            return;
        }
    }
    // Covers kSensitivity up to kSensitivity + 4, one number for each radio item.
    if (command >= cmd::kSensitivity && command < cmd::kSensitivity + kSensitivityItems) {
        PanelCommands::Sensitivity(run);
    }
}

void PanelCommands::Height(Run& r) {
    vertexa::Viewer& viewer = *r.saver.viewer;
    const int32_t eye = EyeHeight(r);
    const int32_t amount = r.step.height;
    if (Down(r, cmd::kHeightDown)) {
        if (eye - amount < kEyeHeightRange.lo) {
            // Goes only the rest of the way to the bound: with a lower bound of 100, an eye at 130
            // and a step of 50, it moves by 30 and then shows the message.
            viewer.Lower(eye - kEyeHeightRange.lo);
            r.saver.ShowLimitMessage(0, "Height");
        } else {
            viewer.Lower(amount);
        }
    } else if (eye + amount > kEyeHeightRange.hi) {
        viewer.Raise(kEyeHeightRange.hi - eye);
        r.saver.ShowLimitMessage(1, "Height");
    } else {
        viewer.Raise(amount);
    }
    r.saver.UpdateReadout(readout::kHeight, EyeHeight(r));
    r.saver.UpdateDistance();
    ViewMoved(r);
}

void PanelCommands::Distance(Run& r) {
    vertexa::Viewer& viewer = *r.saver.viewer;
    // Aims at the central axis at the eye's own height, so the line of sight is level and the step
    // changes the distance rather than the height.
    viewer.SetTarget(0, EyeHeight(r), 0);
    viewer.LookAtTarget();
    const auto distance = static_cast<int32_t>(viewer.Distance());
    const bool down = Down(r, cmd::kDistanceDown);
    // A step past the bound is refused whole, unlike in Height: at 130 with a lower bound of 100
    // and a step of 50, the viewer stays at 130. The step size is the one used for height.
    if (down && distance - r.step.height < kHorizontalDistanceRange.lo) {
        r.saver.ShowLimitMessage(0, "Distance");
    } else if (!down && distance + r.step.height > kHorizontalDistanceRange.hi) {
        r.saver.ShowLimitMessage(1, "Distance");
    } else {
        viewer.MoveForward(down ? r.step.height : -r.step.height);
        r.saver.UpdateDistance();
        r.saver.UpdateReadout(readout::kHeight, EyeHeight(r));
    }
    // The level aim was only for the move. The target goes back to the pitch setting on every
    // path, also when the step was refused.
    viewer.SetTarget(0, r.set.pitch, 0);
    viewer.LookAtTarget();
    ViewMoved(r);
}

void PanelCommands::Pitch(Run& r) {
    if (Down(r, cmd::kPitchDown)) {
        StepDown(r, r.set.pitch, r.step.pitch, kPitchRange.lo, true, "Pitch");
    } else {
        StepUp(r, r.set.pitch, r.step.pitch, kPitchRange.hi, true, "Pitch");
    }
    // The pitch setting is the height of the point looked at on the central axis, not an angle.
    r.saver.viewer->SetTarget(0, r.set.pitch, 0);
    r.saver.UpdateReadout(readout::kPitch, r.set.pitch);
    ViewMoved(r);
}

void PanelCommands::Zoom(Run& r) {
    if (Down(r, cmd::kZoomDown)) {
        StepDown(r, r.set.zoom, r.step.zoom, kZoomRange.lo, true, "Zoom");
    } else {
        StepUp(r, r.set.zoom, r.step.zoom, kZoomRange.hi, true, "Zoom");
    }
    r.saver.viewer->SetZoom(r.set.zoom);
    r.saver.UpdateReadout(readout::kZoom, r.set.zoom);
    NewMatrix(r);
}

void PanelCommands::Sparks(Run& r) {
    if (Down(r, cmd::kSparksDown)) {
        StepDown(r, r.set.sparks, r.step.sparks, kMinSparks, true, "Sparks");
    } else {
        // The upper bound is itself a setting, not a fixed range as for the other steps.
        StepUp(r, r.set.sparks, r.step.sparks, r.set.max_sparks, true, "Sparks");
    }
    r.saver.UpdateReadout(readout::kSparks, r.set.sparks);
}

void PanelCommands::Trees(Run& r) {
    // The step works on a copy, so ChangeTrees is called while the setting still holds the old
    // count.
    int16_t trees = r.set.trees;
    if (Down(r, cmd::kTreesDown)) {
        StepDown(r, trees, r.step.trees, kTreesRange.lo, true, "Trees");
    } else {
        StepUp(r, trees, r.step.trees, kTreesRange.hi, true, "Trees");
    }
    r.saver.ChangeTrees(trees);
    // matrixOnly is set only when a view change is already flagged; this handler does not flag one
    // directly.
    if (r.state.viewChanged) r.matrixOnly = true;
}

void PanelCommands::Ground(Run& r) {
    if (Down(r, cmd::kGroundDown)) {
        StepDown(r, r.set.ground, r.step.ground, kGroundRange.lo, false, "Ground");
    } else {
        StepUp(r, r.set.ground, r.step.ground, kGroundRange.hi, false, "Ground");
    }
    // Takes no argument: the new ground value must already be in the settings, unlike the tree
    // count.
    r.saver.ChangeGround();
    if (r.state.viewChanged) r.matrixOnly = true;
}

void PanelCommands::Brightness(Run& r) {
    r.saver.ChangeBrightness(Down(r, cmd::kBrightnessDown) ? -1 : 1, "Brightness");
}

void PanelCommands::FrameDelay(Run& r) {
    if (Down(r, cmd::kFrameDelayDown)) {
        StepDown(r, r.set.frame_delay, r.step.frameDelay, kFrameDelayRange.lo, false,
                 "Frame Delay");
    } else {
        StepUp(r, r.set.frame_delay, r.step.frameDelay, kFrameDelayRange.hi, false, "Frame Delay");
    }
}

void PanelCommands::Reset(Run& r) {
    r.saver.Reset();
    ViewMoved(r);
}

void PanelCommands::Help(Run& r) {
    // While a message is showing, Help is dropped, whereas View is kept for later.
    if (r.state.messageTimer != 0) return;
    Saver& s = r.saver;
    if (r.set.panel == 1) {
        s.help->close();
        s.help->open(6);
        s.helpButtons->disableButton(HelpButtons::kPrev);
        s.helpButtons->buttons[HelpButtons::kNext]->enable();
    } else {
        s.panel->showPanelView();
        // Help needs the panel view, so this run only switches to it and leaves the command
        // pending for another run.
        r.state.pendingCommand = cmd::kHelp;
    }
    ViewMoved(r);
}

void PanelCommands::View(Run& r) {
    if (r.state.messageTimer != 0) {
        // Kept as pending, so the switch is put off until later instead of being lost.
        r.state.pendingCommand = cmd::kView;
        return;
    }
    if (r.set.panel == 1) {
        r.saver.panel->showFullScreenView();
    } else {
        r.saver.panel->showPanelView();
    }
    ViewMoved(r);
}

void PanelCommands::Exit(Run& r) {
    r.state.exitRequested = 1;
}

void PanelCommands::Activate(Run& r) {
    r.saver.ActivateSelectedControl();
}

void PanelCommands::Select(Run& r) {
    r.saver.ChangeSelection(r.command == cmd::kNextControl ? 1 : -1);
}

void PanelCommands::ChangePassword(Run& r) {
    // Runs the whole dialogue before it returns, waiting for keys and through the message pauses,
    // so the frame step stands still meanwhile.
    r.saver.lock.changePassword(r.saver);
}

void PanelCommands::ToggleAlarm(Run& r) {
    // Also holds up the caller, for the 1200 ms its message stays on screen.
    r.saver.lock.toggleAlarm(r.saver);
}

void PanelCommands::Sensitivity(Run& r) {
    ControlPanel& panel = *r.saver.panel;
    if (panel.radioGroupCount <= 0) return;
    // The item's index from 0 to 4: command kSensitivity + 3 gives 3. The index goes to the radio
    // group and the settings, while applySensitivity takes the full command number.
    const auto n = static_cast<int16_t>(r.command - cmd::kSensitivity);
    vertexa::RadioGroup& radio = *panel.radioGroups[0];
    radio.select(n);
    panel.applySensitivity(r.command);
    r.set.controls = n;
    radio.redraw(vertexa::drawmode::kPart);
    panel.mouseDownId = -1;
}

}  // namespace ember
