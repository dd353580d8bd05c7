// VGA adapter model: four 64 KiB bit planes with latches, sequencer, graphics
// controller, CRT controller, attribute controller, DAC and input status, reached
// by the CPU through ports 3B0h-3DFh and the video window A0000h-BFFFFh; plus the
// BIOS-side mode set and the scan-out that turns the shown picture into RGB.
// Called by the Machine's bus, the bios (mode set), the graphics library (direct
// plane access) and hosts (scan-out). It calls only the Clock (retrace timing).
#pragma once

#include <array>
#include <cstdint>

#include "platform/clock.h"

namespace platform {

class Vga {
  public:
    static constexpr uint32_t kPlaneSize = 0x10000;

    explicit Vga(Clock& clock);

    // CPU side.
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);
    uint8_t ReadMem(uint32_t offset);  // offset from A0000h, 0 .. 1FFFFh
    void WriteMem(uint32_t offset, uint8_t v);

    // BIOS side: program every register as the BIOS mode set does (modes 03h,
    // 10h, 12h), clear video memory unless bit 7 of the mode is set.
    void SetMode(uint8_t mode);
    uint8_t mode() const { return mode_; }

    // Direct plane access for the graphics library and tests.
    uint8_t* Plane(int p) { return planes_[static_cast<size_t>(p & 3)].data(); }
    const uint8_t* Plane(int p) const { return planes_[static_cast<size_t>(p & 3)].data(); }

    // Register file, for the graphics library, the bios and tests.
    uint8_t Seq(uint8_t index) const;
    uint8_t Gc(uint8_t index) const;
    uint8_t Crtc(uint8_t index) const;
    uint8_t Attr(uint8_t index) const;
    void SetDac(uint8_t index, uint8_t r, uint8_t g, uint8_t b);  // 6-bit components
    std::array<uint8_t, 3> Dac(uint8_t index) const;
    uint16_t StartAddress() const;
    uint16_t LineCompare() const;

    // Scan-out of the picture as shown now: width x height pixels, 0x00RRGGBB,
    // row by row. Graphics modes honour start address, line compare, colour
    // plane enable, the attribute palette and the DAC; text mode draws the
    // character generator held in plane 2.
    int Width() const;
    int Height() const;
    void ScanOut(uint32_t* rgb) const;

  private:
    Clock& clock_;
    uint8_t mode_ = 0x03;
    std::array<std::array<uint8_t, kPlaneSize>, 4> planes_{};
};

}  // namespace platform
