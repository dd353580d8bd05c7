// The mouse driver's functions and its pointer. Positions live on the driver's
// virtual screen (640 pixels wide; 200, 350 or 480 high by video mode); motion
// arrives in mickeys and becomes pixels by the mickey-to-pixel ratio, keeping
// the remainder so slow movement is not lost. In text modes positions are
// reported in whole cells of 8 x 8 virtual pixels.
#include "platform/devices/mouse.h"

#include <algorithm>
#include <cassert>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "platform/core/bus.h"
#include "platform/devices/pic.h"

namespace platform {

namespace {
// Event condition bits (function 0Ch mask and handler AX).
constexpr uint16_t kMoved = 0x01;
constexpr uint16_t PressedBit(int b) {
    return static_cast<uint16_t>(0x02 << (2 * b));
}
constexpr uint16_t ReleasedBit(int b) {
    return static_cast<uint16_t>(0x04 << (2 * b));
}

// The pointer: an arrow with its hot spot at the tip (row 0, column 0).
// 'X' black outline, 'o' white body, '.' transparent.
constexpr int kArrowW = 11;
constexpr int kArrowH = 16;
constexpr const char* kArrow[kArrowH] = {
    "X..........",  //
    "XX.........",  //
    "XoX........",  //
    "XooX.......",  //
    "XoooX......",  //
    "XooooX.....",  //
    "XoooooX....",  //
    "XooooooX...",  //
    "XoooooooX..",  //
    "XooooooooX.",  //
    "XoooooXXXXX",  //
    "XooXooX....",  //
    "XoX.XooX...",  //
    "XX..XooX...",  //
    "X....XooX..",  //
    "......XX...",  //
};
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

int16_t Signed(uint16_t v) {
    return static_cast<int16_t>(v);
}
uint16_t Word(int v) {
    return static_cast<uint16_t>(v);
}
}  // namespace

MouseDriver::MouseDriver(Bus& bus, Memory& memory, Pic& pic, bool present)
    : bus_(bus), mem_(memory), pic_(pic), present_(present) {
    Reset();
}

MouseDriver::Screen MouseDriver::CurrentScreen() const {
    switch (mem_.Bda8(bda::kVideoMode) & 0x7F) {
        case 0x00:
        case 0x01:
            return {640, 200, 16, 8};  // 40-column text
        case 0x02:
        case 0x03:
        case 0x07:
            return {640, 200, 8, 8};
        case 0x0F:
        case 0x10:
            return {640, 350, 1, 1};
        case 0x11:
        case 0x12:
            return {640, 480, 1, 1};
        default:
            return {640, 200, 1, 1};  // CGA-sized graphics modes and 13h
    }
}

void MouseDriver::Reset() {
    Screen s = CurrentScreen();
    minX_ = 0;
    maxX_ = s.width - 1;
    minY_ = 0;
    maxY_ = s.height - 1;
    x_ = s.width / 2;
    y_ = s.height / 2;
    showCounter_ = -1;
    ratioX_ = 8;
    ratioY_ = 16;
    restX_ = restY_ = 0;
    motionX_ = motionY_ = 0;
    press_ = {};
    release_ = {};
    eventMask_ = 0;
    handler_ = {};
    alt_ = {};
}

void MouseDriver::Clamp() {
    x_ = std::clamp(x_, minX_, maxX_);
    y_ = std::clamp(y_, minY_, maxY_);
}

void MouseDriver::SetRange(int lo, int hi, bool vertical) {
    if (lo > hi) std::swap(lo, hi);
    if (vertical) {
        minY_ = lo;
        maxY_ = hi;
    } else {
        minX_ = lo;
        maxX_ = hi;
    }
    Clamp();
}

int MouseDriver::X() const {
    Screen s = CurrentScreen();
    return x_ - x_ % s.cellW;
}

int MouseDriver::Y() const {
    Screen s = CurrentScreen();
    return y_ - y_ % s.cellH;
}

bool MouseDriver::PointerShown() const {
    return present_ && showCounter_ == 0;
}

void MouseDriver::Load() {
    constexpr uint8_t kMouseLine = 0x10;  // IRQ 12 on the slave controller
    if (present_) bus_.Out(0xA1, static_cast<uint8_t>(bus_.In(0xA1) & ~kMouseLine));
}

void MouseDriver::Motion(int dx, int dy) {
    if (!present_ || (dx == 0 && dy == 0)) return;
    Send(Packet{dx, dy});
}

void MouseDriver::Button(int button, bool down) {
    if (!present_ || button < 0 || button > 2) return;
    Send(Packet{0, 0, button, down});
}

void MouseDriver::Send(const Packet& p) {
    if (packets_.size() < kQueuedPackets) packets_.push_back(p);
    pic_.Raise(12);
}

void MouseDriver::Int74(Regs&) {
    // Every packet sent so far, then the end of interrupt to both controllers.
    std::vector<Packet> taken;
    taken.swap(packets_);
    for (const Packet& p : taken) {
        if (p.button < 0) {
            ApplyMotion(p.dx, p.dy);
        } else {
            ApplyButton(p.button, p.down);
        }
    }
    bus_.Out(0xA0, 0x20);
    bus_.Out(0x20, 0x20);
}

void MouseDriver::ApplyMotion(int dx, int dy) {
    motionX_ += dx;
    motionY_ += dy;
    restX_ += dx * 8;
    restY_ += dy * 8;
    int px = restX_ / ratioX_;
    int py = restY_ / ratioY_;
    restX_ -= px * ratioX_;
    restY_ -= py * ratioY_;
    x_ += px;
    y_ += py;
    Clamp();
    Notify(kMoved);
}

void MouseDriver::ApplyButton(int button, bool down) {
    int bit = 1 << button;
    if (((buttons_ & bit) != 0) == down) return;
    buttons_ ^= bit;
    Event& e = down ? press_[static_cast<size_t>(button)] : release_[static_cast<size_t>(button)];
    ++e.count;
    e.x = X();
    e.y = Y();
    Notify(down ? PressedBit(button) : ReleasedBit(button));
}

void MouseDriver::Notify(uint16_t conditions) {
    // With Shift, Ctrl or Alt held an alternate handler for exactly those keys
    // takes the event; otherwise the handler of function 0Ch.
    uint8_t flags = mem_.Bda8(bda::kShiftFlags);
    uint16_t shifts = static_cast<uint16_t>(
        ((flags & 0x03) ? 0x20 : 0) | ((flags & 0x04) ? 0x40 : 0) | ((flags & 0x08) ? 0x80 : 0));
    uint16_t mask = eventMask_;
    FarPtr target = handler_;
    for (const AltHandler& a : alt_) {
        if (shifts != 0 && (a.mask & 0xE0) == shifts) {
            mask = a.mask & 0x1F;
            target = a.where;
        }
    }
    if ((conditions & mask) == 0) return;
    Regs r;
    r.ax = conditions;
    r.bx = Word(buttons_);
    r.cx = Word(X());
    r.dx = Word(Y());
    r.si = Word(motionX_);
    r.di = Word(motionY_);
    bus_.CallFar(target, r);
}

void MouseDriver::PressRelease(Regs& r, std::array<Event, 3>& events) {
    uint16_t which = r.bx;
    r.ax = Word(buttons_);
    if (which > 2) {
        r.bx = r.cx = r.dx = 0;
        return;
    }
    Event& e = events[which];
    r.bx = e.count;
    r.cx = Word(e.x);
    r.dx = Word(e.y);
    e.count = 0;
}

template <class F>
void MouseDriver::VisitState(F&& f) {
    for (int* v : {&x_, &y_, &minX_, &maxX_, &minY_, &maxY_, &showCounter_, &ratioX_, &ratioY_,
                   &restX_, &restY_, &motionX_, &motionY_}) {
        f(*v);
    }
    f(eventMask_);
    f(handler_.off);
    f(handler_.seg);
    for (AltHandler& a : alt_) {
        f(a.mask);
        f(a.where.off);
        f(a.where.seg);
    }
    for (auto* events : {&press_, &release_}) {
        for (Event& e : *events) {
            f(e.count);
            f(e.x);
            f(e.y);
        }
    }
}

// Function 16h's buffer: the driver's state as little-endian words.
void MouseDriver::SaveState(uint16_t seg, uint16_t off) {
    uint16_t at = off;
    VisitState([&](auto& v) {
        bus_.Write16(seg, at, Word(v));
        at = static_cast<uint16_t>(at + 2);
    });
    assert(at - off == kStateBytes);
}

void MouseDriver::RestoreState(uint16_t seg, uint16_t off) {
    VisitState([&](auto& v) {
        int16_t w = Signed(bus_.Read16(seg, off));
        off = static_cast<uint16_t>(off + 2);
        v = static_cast<std::remove_reference_t<decltype(v)>>(w);
    });
    // A buffer that was never saved must not break the driver.
    showCounter_ = std::min(showCounter_, 0);
    ratioX_ = std::max(ratioX_, 1);
    ratioY_ = std::max(ratioY_, 1);
    if (minX_ > maxX_) std::swap(minX_, maxX_);
    if (minY_ > maxY_) std::swap(minY_, maxY_);
    Clamp();
}

void MouseDriver::SetAlternateHandler(Regs& r) {
    uint16_t shifts = r.cx & 0xE0;
    if (shifts == 0) {
        r.ax = 0xFFFF;  // an alternate handler needs a shift key
        return;
    }
    AltHandler* slot = nullptr;
    for (AltHandler& a : alt_) {
        if ((a.mask & 0xE0) == shifts) slot = &a;
    }
    for (AltHandler& a : alt_) {
        if (slot == nullptr && a.mask == 0) slot = &a;
    }
    if (slot == nullptr) {
        r.ax = 0xFFFF;  // all three taken
        return;
    }
    slot->mask = r.cx;
    slot->where = FarPtr{r.es, r.dx};
    r.ax = 0x0018;
}

void MouseDriver::Int33(Regs& r) {
    if (!present_) return;  // no mouse: the caller's AX stays as it was (0: absent)
    switch (r.ax) {
        case 0x00:  // reset and status
        case 0x21:  // software reset
            Reset();
            r.ax = 0xFFFF;
            r.bx = kButtons;
            return;
        case 0x01:  // show pointer
            if (showCounter_ < 0) ++showCounter_;
            return;
        case 0x02:  // hide pointer
            --showCounter_;
            return;
        case 0x03:  // position and buttons
            r.bx = Word(buttons_);
            r.cx = Word(X());
            r.dx = Word(Y());
            return;
        case 0x04:  // set position
            x_ = Signed(r.cx);
            y_ = Signed(r.dx);
            Clamp();
            return;
        case 0x05:  // press information
            PressRelease(r, press_);
            return;
        case 0x06:  // release information
            PressRelease(r, release_);
            return;
        case 0x07:  // horizontal range
            SetRange(Signed(r.cx), Signed(r.dx), false);
            return;
        case 0x08:  // vertical range
            SetRange(Signed(r.cx), Signed(r.dx), true);
            return;
        case 0x0B:  // motion counters since the last call
            r.cx = Word(motionX_);
            r.dx = Word(motionY_);
            motionX_ = motionY_ = 0;
            return;
        case 0x0C:  // event handler
            eventMask_ = r.cx;
            handler_ = FarPtr{r.es, r.dx};
            return;
        case 0x0F:  // mickey-to-pixel ratio
            if (r.cx != 0) ratioX_ = r.cx & 0x7FFF;
            if (r.dx != 0) ratioY_ = r.dx & 0x7FFF;
            restX_ = restY_ = 0;
            return;
        case 0x14: {  // exchange event handlers
            uint16_t oldMask = eventMask_;
            FarPtr oldHandler = handler_;
            eventMask_ = r.cx;
            handler_ = FarPtr{r.es, r.dx};
            r.cx = oldMask;
            r.es = oldHandler.seg;
            r.dx = oldHandler.off;
            return;
        }
        case 0x18:  // alternate event handler for a shift state
            SetAlternateHandler(r);
            return;
        case 0x19: {  // the alternate handler for the shift keys in CX
            r.cx &= 0xE0;
            const AltHandler* found = nullptr;
            for (const AltHandler& a : alt_) {
                if (r.cx != 0 && (a.mask & 0xE0) == r.cx) found = &a;
            }
            if (found == nullptr) {
                r.cx = 0;
                return;
            }
            r.cx = found->mask;
            r.es = found->where.seg;
            r.dx = found->where.off;
            return;
        }
        case 0x24:  // driver version 8.00, a PS/2-port mouse
            r.bx = 0x0800;
            r.cx = 0x0400;
            return;
        case 0x15:  // state buffer size
            r.bx = kStateBytes;
            return;
        case 0x16:  // save state to ES:DX
            SaveState(r.es, r.dx);
            return;
        case 0x17:  // restore state from ES:DX
            RestoreState(r.es, r.dx);
            return;
        default:
            bus_.Unmodelled("int 33h function " + Hex(r.ax));
            return;
    }
}

std::optional<MouseDriver::PointerBox> MouseDriver::PointerOn(int width, int height) const {
    if (!PointerShown() || width <= 0 || height <= 0) return std::nullopt;
    Screen s = CurrentScreen();
    return PointerBox{X() * width / s.width, Y() * height / s.height, kArrowW, kArrowH};
}

void MouseDriver::DrawPointer(uint32_t* rgb, int width, int height) const {
    DrawPointer(rgb, static_cast<size_t>(width), 1, width, height, 0, height);
}

void MouseDriver::DrawPointer(uint32_t* out, size_t stride, int scale, int width, int height,
                              int top, int rows) const {
    const std::optional<PointerBox> box = PointerOn(width, height);
    if (!box || out == nullptr || scale < 1) return;
    const int firstY = std::max({box->y, top, 0});
    const int endY = std::min({box->y + kArrowH, top + rows, height});
    const auto s = static_cast<size_t>(scale);
    for (int y = firstY; y < endY; ++y) {
        const char* line = kArrow[y - box->y];
        uint32_t* row = out + static_cast<size_t>(y - top) * s * stride;
        for (int col = 0; col < kArrowW; ++col) {
            const int x = box->x + col;
            if (x < 0 || x >= width || line[col] == '.') continue;
            const uint32_t colour = line[col] == 'X' ? kBlack : kWhite;
            for (size_t r = 0; r < s; ++r) {
                std::fill_n(row + r * stride + static_cast<size_t>(x) * s, s, colour);
            }
        }
    }
}

}  // namespace platform
