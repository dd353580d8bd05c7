// The saver's run-time state record: the per-step flags of the frame loop, the
// pointer, the queued command and the limit message, the serial ports watched
// for activity, the step sizes of the panel commands and the exit options, on
// top of the scene's part (ember/scene/scene_state.h). The program creates one
// record at start and owns it for the whole run; the frame step and the panel
// read and write it, the scene sees only its part. Knows nothing of how the
// record is used.
#pragma once

#include <array>
#include <cstdint>

#include "ember/scene/scene_state.h"

namespace ember {

// The amounts by which the panel commands change a value; the Distance
// commands use the height step.
struct StepSizes {
    int32_t height = 10;
    int32_t pitch = 10;
    int32_t zoom = 5;
    int16_t ground = 4;
    int16_t sparks = 10;
    int16_t trees = 3;
    int16_t frameDelay = 4;
    friend constexpr bool operator==(const StepSizes&, const StepSizes&) = default;
};

struct ScreenPoint {
    int16_t x = 0;
    int16_t y = 0;
};

// The scene's part (SceneState) is what the scene objects see of it.
struct SaverState : SceneState {
    int16_t exitRequested = 0;           // the Exit command was given in this step
    int16_t panelNeedsBuild = 0;         // the control panel builds its controls before it is shown
    int16_t pointerShown = 0;            // the program draws the mouse pointer (panel view)
    ScreenPoint pointerHome;             // where the pointer goes when the panel view opens
    int16_t currentWindow = 0;           // 0 panel view, 1 full screen, 2 beside the help window
    int16_t selectedControl = 0;         // control whose tip is shown next; help buttons from 1000
    int16_t pendingCommand = -1;         // a command for the next step, -1 none
    int16_t messageTimer = 0;            // frames before the limit message is erased
    ScreenPoint messagePos;              // where the limit message was written
    std::array<uint16_t, 4> comPorts{};  // I/O bases of COM1 to COM4, 0 when absent
    int16_t lineStatus = 0;              // line-status bytes ORed since the last test
    double viewerDistance = 0.0;         // viewer to look-at point, the Distance read-out
    StepSizes baseSteps;                 // the steps at sensitivity Med
    StepSizes steps;                     // the steps in force
    int16_t focusGroup = 0;              // keys go first to 0 the control panel, 1 the help window
    int16_t exitOnMouse = 0;             // mouse activity ends the run
    int16_t graceFrames = 0;             // frames before mouse movement may end the run
    int16_t exitOnCom = 0;               // serial-port activity ends the run
};

}  // namespace ember
