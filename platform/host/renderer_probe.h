// How the window host decides whether SDL's accelerated renderer runs on a GPU
// without starting one on every run: a machine with no GPU device node cannot
// have one, and on X11 the answer of a probe is kept on the display's root
// window for every later run on the same server. No SDL or X11 header here.
#pragma once

#include <optional>
#include <string>

namespace platform::host {

// Whether devDir holds a device a GPU driver renders through: a DRM node
// (dri/card*, dri/renderD*) or a vendor's own control node (nvidiactl).
bool GpuDevicePresent(const std::string& devDir = "/dev");

// The answer kept on the X display DISPLAY names, if a run there kept one;
// nothing without one or without an X display.
std::optional<bool> KeptRendererAnswer();
// Keeps the answer on that display (for as long as its server runs).
void KeepRendererAnswer(bool hardware);

}  // namespace platform::host
