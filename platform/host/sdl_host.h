// The SDL2 window host: shows the picture in a window of its own that fits the
// desktop (the largest whole-number scale up to --scale at which window and
// frame fit its usable area, centred) and that the user may resize, the
// picture following at the largest whole-number scale that fits (or at 4:3 as
// a VGA monitor shows it, --aspect), centred between black bars; or full
// screen, also where no window manager makes it so; or at 4:3 in a window a
// screen locker hands over (-window-id, -root), following that window's size
// and painting again what it loses. Turns SDL keys, mouse motion and buttons
// into PC scan codes and mickeys (not in a locker's window, whose input is the
// locker's), plays the speaker as a square wave and delivers a window close or
// a first SIGTERM as one ESC key (none while the prompt the last one opened
// waits for its answer; in a locker's window ESC again until the run ends); a
// second SIGTERM, or a first one unanswered for 30 s, asks the program to end
// now (Machine::RequestEnd) and ends the run after 3 s when it does not. It
// presents at most once a refresh of the virtual
// monitor and only the rows that changed, by default straight into the
// window's own pixels; SDL's accelerated renderer is used when asked for, when
// it runs on a hardware GPU, or where a window has no pixels of its own
// (Wayland's). Only this file and its sources see SDL; the header keeps SDL out
// of everyone else's include path.
#pragma once

#include <memory>
#include <string>

#include "platform/host/runner.h"

namespace platform::host {

// Opens the window (and, where there is one, the audio device) for a machine.
// Without a display returns nothing and sets *error.
std::unique_ptr<platform::Host> CreateSdlHost(platform::Machine& m, HostSetup setup,
                                              std::string* error);

}  // namespace platform::host
