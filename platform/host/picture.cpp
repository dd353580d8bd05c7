// Capture of the displayed picture.
#include "platform/host/picture.h"

#include "platform/machine.h"

namespace platform::host {

// Sizes the buffer from the vga, scans the picture into it, then draws the pointer on top; a
// picture without pixels returns before either step.
void CapturePicture(Machine& m, Picture* out) {
    out->width = m.vga.Width();
    out->height = m.vga.Height();
    out->rgb.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
    if (out->rgb.empty()) return;
    m.vga.ScanOut(out->rgb.data());
    if (m.mouse.PointerShown()) m.mouse.DrawPointer(out->rgb.data(), out->width, out->height);
}

}  // namespace platform::host
