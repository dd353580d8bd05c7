// The Wayland overlay host (--overlay): a client of the compositor of its own,
// with no toolkit, for running as the screen saver of a Wayland session. Where
// the compositor keeps layers, every output (those that come while it runs
// too) gets a surface on the overlay layer, above every window and panel, that
// takes the keyboard for itself and hides the pointer; elsewhere one
// full-screen window on the output the compositor picks stands in, after a
// line on standard error that says so. Each surface shows the picture at 4:3
// with black bars (at a whole-number scale with --scale) in shared-memory
// buffers, and sends only the rows that changed, at most once a refresh of the
// virtual monitor and once a frame of its output. Keys arrive as the kernel's
// key codes and go to the machine as PC scan codes; pointer motion and buttons
// go to the mouse driver. A closed compositor connection, SIGTERM or SIGINT
// ends the run with ESC, as a closed window does. There is no sound.
#pragma once

#include <memory>
#include <string>

#include "platform/host/runner.h"

namespace platform::host {

// Connects to the compositor of $WAYLAND_DISPLAY and puts up the surfaces.
// Without a compositor returns nothing and sets *error.
std::unique_ptr<platform::Host> CreateWaylandHost(platform::Machine& m, HostSetup setup,
                                                  std::string* error);

}  // namespace platform::host
