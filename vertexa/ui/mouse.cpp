// Mouse driver calls and the program-drawn exclusive-or pointer.
#include "vertexa/ui/mouse.h"

#include "platform/pc.h"

namespace vertexa {

namespace {
// Interrupt 33h functions.
constexpr uint16_t kReset = 0x00, kShow = 0x01, kHide = 0x02, kState = 0x03, kSetPos = 0x04,
                   kPressData = 0x05, kReleaseData = 0x06, kXRange = 0x07, kYRange = 0x08;

}  // namespace

Mouse::Mouse(platform::Pc& m, DisplayContext& displayContext) : context(&displayContext), m_(m) {}

void Mouse::Call(platform::Regs& r) {
    m_.Int(0x33, r);
}

void Mouse::reset() {
    platform::Regs r;
    r.ax = kReset;
    Call(r);
    present = static_cast<int16_t>(r.ax);
    buttonsAvailable = static_cast<int16_t>(r.bx);
}

void Mouse::showDriverPointer() {
    if (driverPointerShown || drawnMode) return;
    platform::Regs r;
    r.ax = kShow;
    Call(r);
    driverPointerShown = 1;
}

void Mouse::hideDriverPointer() {
    if (!driverPointerShown || drawnMode) return;
    platform::Regs r;
    r.ax = kHide;
    Call(r);
    driverPointerShown = 0;
}

int16_t Mouse::readState() {
    platform::Regs r;
    r.ax = kState;
    Call(r);
    buttons = static_cast<int16_t>(r.bx);
    x = static_cast<int16_t>(r.cx);
    y = static_cast<int16_t>(r.dx);
    return static_cast<int16_t>(buttons & 3);
}

void Mouse::setPosition(int16_t px, int16_t py) {
    platform::Regs r;
    r.ax = kSetPos;
    r.cx = static_cast<uint16_t>(px);
    r.dx = static_cast<uint16_t>(py);
    Call(r);
}

// Driver functions 05h and 06h: buttons now, and the count and position of the
// asked button's presses (or releases) since the last query.
void Mouse::QueryButton(uint16_t function, int16_t button) {
    platform::Regs r;
    r.ax = function;
    r.bx = static_cast<uint16_t>(button);
    Call(r);
    buttons = static_cast<int16_t>(r.ax);
    count = static_cast<int16_t>(r.bx);
    x = static_cast<int16_t>(r.cx);
    y = static_cast<int16_t>(r.dx);
}

int16_t Mouse::pressInfo(int16_t button) {
    QueryButton(kPressData, button);
    return (buttons >> button) & 1 ? 1 : 0;
}

int16_t Mouse::releaseInfo(int16_t button) {
    QueryButton(kReleaseData, button);
    return (buttons >> button) & 1 ? 0 : 1;
}

void Mouse::setRange(int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax) {
    platform::Regs r;
    r.ax = kXRange;
    r.cx = static_cast<uint16_t>(xMin);
    r.dx = static_cast<uint16_t>(xMax);
    Call(r);
    platform::Regs v;
    v.ax = kYRange;
    v.cx = static_cast<uint16_t>(yMin);
    v.dx = static_cast<uint16_t>(yMax);
    Call(v);
}

void Mouse::setHotSpot(int16_t hx, int16_t hy) {
    if (!drawnMode) return;
    hotX = hx;
    hotY = hy;
}

// Exclusive-or the pointer at (px, py) of the mouse's window: into the panel's
// base area, or onto both pages (hidden one first) so flipping keeps it steady.
void Mouse::PutPointer(int16_t px, int16_t py) {
    if (!image || !context) return;
    int16_t previousWindow = context->currentWindow();
    bool switched = previousWindow != window;
    if (switched) context->SelectWindow(window);
    if (!bothPages) {
        uint16_t offset = context->drawState().drawOffset;
        context->drawState().drawOffset = 0;
        PutImage(*context, image, px, py, 1);
        context->drawState().drawOffset = offset;
    } else {
        context->FlipActivePage();
        PutImage(*context, image, px, py, 1);
        context->FlipActivePage();
        PutImage(*context, image, px, py, 1);
    }
    if (switched) context->SelectWindow(previousWindow);
}

void Mouse::drawPointer() {
    if (pointerDrawn) return;
    auto px = static_cast<int16_t>(x - hotX);
    auto py = static_cast<int16_t>(y - hotY);
    PutPointer(px, py);
    // Remembered here as well as by track, so that an erase always removes
    // the pointer from where it was drawn.
    lastX = px;
    lastY = py;
    pointerDrawn = 1;
}

void Mouse::erasePointer() {
    if (!pointerDrawn) return;
    if (lastX != -1) PutPointer(lastX, lastY);
    lastX = lastY = -1;
    pointerDrawn = 0;
}

int16_t Mouse::track() {
    readState();
    auto px = static_cast<int16_t>(x - hotX);
    auto py = static_cast<int16_t>(y - hotY);
    if (pointerDrawn && px == lastX && py == lastY) return 0;
    erasePointer();
    drawPointer();
    lastX = px;
    lastY = py;
    return 1;
}

}  // namespace vertexa
