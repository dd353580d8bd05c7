// The SDL2 window host: shows the picture in a window scaled by a whole number
// (or letterboxed on the desktop in full screen), or at 4:3 as a VGA monitor
// shows it (--aspect), or at 4:3 in a window a screen locker hands over
// (-window-id, -root), following that window's size; turns SDL keys, mouse
// motion and buttons into PC scan codes and mickeys (not in a locker's window,
// whose input is the locker's), plays the speaker as a square wave and
// delivers a window close or a first SIGTERM as one ESC key (none while the
// prompt the last one opened waits for its answer; in a locker's window ESC
// again until the run ends); a second SIGTERM, or a first one unanswered for
// 30 s, asks the program to end now (Machine::RequestEnd) and ends the run
// after 3 s when it does not. It presents at most once a
// refresh of the virtual monitor and only the rows that changed, by default
// straight into the window's own pixels; SDL's accelerated renderer is used
// when asked for, or when it runs on a hardware GPU. Only this file and its
// source see SDL; the header keeps SDL out of everyone else's include path.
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
