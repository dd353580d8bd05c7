// Mouse driver (interrupt 33h) working from the relative motion and buttons a
// host reports, as a real driver works from its mouse's packets. The program
// sees position, buttons, press and release counts, ranges, motion counters,
// an event handler and a saved state; the host draws the driver's pointer over
// the picture while the program has it shown. A machine without a mouse has a
// driver that is not installed: the board then leaves interrupt 33h empty.
// The driver sits on the bus with the memory (the video mode and shift flags
// in the BIOS data area, the state buffers) and raises its line at the
// interrupt controller; it knows nothing of the vga or of hosts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/regs.h"

namespace platform {
class Bus;
class Memory;
class Pic;

class MouseDriver {
  public:
    static constexpr int kButtons = 2;      // reported by reset; the middle one still counts
    static constexpr int kStateBytes = 86;  // size of the state saved by function 16h

    MouseDriver(Bus& bus, Memory& memory, Pic& pic, bool present = true);

    // Interrupt 33h entry point and the mouse's hardware interrupt (IRQ 12,
    // interrupt 74h), installed by the board when a mouse is present.
    void Int33(Regs& r);
    void Int74(Regs& r);
    bool Installed() const { return present_; }
    // The driver loads after the BIOS set the interrupt controllers up: it
    // opens the mouse's line.
    void Load();

    // Host side: the mouse sends a packet, which raises IRQ 12; the driver
    // takes it in its interrupt handler. Packets wait (up to kQueuedPackets)
    // while the line is masked or in service.
    static constexpr size_t kQueuedPackets = 64;
    void Motion(int dx, int dy);         // mickeys
    void Button(int button, bool down);  // 0 left, 1 right, 2 middle
    bool PointerShown() const;           // show counter at 0
    int X() const;                       // position in driver coordinates
    int Y() const;
    int Buttons() const { return buttons_; }  // bit 0 left, 1 right, 2 middle
    // Where the pointer lies on a width x height picture while it is shown.
    struct PointerBox {
        int x;
        int y;
        int width;
        int height;
        bool operator==(const PointerBox&) const = default;
    };
    std::optional<PointerBox> PointerOn(int width, int height) const;
    // Draws the driver's pointer over a scanned-out picture of width x height.
    void DrawPointer(uint32_t* rgb, int width, int height) const;
    // The same over picture rows top .. top + rows - 1 of a picture held at
    // `scale` pixels a picture pixel: out is the pixel of row top, column 0, and
    // stride counts pixels from one row of the buffer to the next.
    void DrawPointer(uint32_t* out, size_t stride, int scale, int width, int height, int top,
                     int rows) const;

  private:
    struct Event {
        uint16_t count = 0;
        int x = 0;
        int y = 0;
    };
    struct Screen {
        int width;  // virtual screen of the driver's coordinates
        int height;
        int cellW;  // text modes report positions in whole cells; 1 in graphics
        int cellH;
    };
    struct Packet {
        int dx = 0;
        int dy = 0;
        int button = -1;  // -1: motion only
        bool down = false;
    };
    void Send(const Packet& p);
    void ApplyMotion(int dx, int dy);
    void ApplyButton(int button, bool down);
    Screen CurrentScreen() const;
    void Reset();
    void Clamp();
    void SetRange(int lo, int hi, bool vertical);
    void PressRelease(Regs& r, std::array<Event, 3>& events);
    void Notify(uint16_t conditions);
    void SetAlternateHandler(Regs& r);
    void SaveState(uint16_t seg, uint16_t off);
    void RestoreState(uint16_t seg, uint16_t off);
    // Calls f on every field of the saved state, in the order of the buffer.
    template <class F>
    void VisitState(F&& f);

    Bus& bus_;
    Memory& mem_;
    Pic& pic_;
    bool present_;
    int x_ = 0, y_ = 0;
    int minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 199;
    int showCounter_ = -1;
    int buttons_ = 0;
    int ratioX_ = 8, ratioY_ = 16;   // mickeys per 8 pixels
    int restX_ = 0, restY_ = 0;      // mickeys x 8 not yet turned into pixels
    int motionX_ = 0, motionY_ = 0;  // mickeys since the last function 0Bh
    std::array<Event, 3> press_{};
    std::array<Event, 3> release_{};
    uint16_t eventMask_ = 0;
    FarPtr handler_{};
    std::vector<Packet> packets_;  // sent, not yet taken by the interrupt handler
    // Function 18h: handlers for events with Shift (20h), Ctrl (40h) or Alt
    // (80h) held, chosen by the high bits of their mask.
    struct AltHandler {
        uint16_t mask = 0;
        FarPtr where{};
    };
    std::array<AltHandler, 3> alt_{};
};
}  // namespace platform
