// The virtual PC's BIOS: power-on set-up of the BIOS data area, the interrupt
// controllers and the timer; the keyboard interrupt (09h) that turns scan codes
// into the character/scan words of a US keyboard, and the keyboard services
// (16h) on the data area's ring buffer; the timer tick (08h) and time of day
// (1Ah); the video services (10h) the programs and the graphics library call;
// the serial services (14h). Its state lives where a real BIOS keeps it, in the
// data area at segment 40h, so programs that read or patch those bytes see
// what they expect. It sits on the bus with the memory and the clock, and
// reaches devices only through their ports, the vga's mode set, font load and
// latches, and which serial ports are present; it knows no host.
#pragma once

#include <cstdint>

#include "platform/core/regs.h"

namespace platform {
class Bus;
class Clock;
class Memory;
class Uart;
class Vga;

class Bios {
  public:
    // The ROM character sets (256 characters, 8 pixels wide, one byte a row):
    // 8 x 16 and 8 x 14 for the text and 16-colour modes, and 8 x 8 in two
    // halves, characters 0-127 and 128-255 (the latter named by vector 1Fh).
    // Vector 43h names the set of the current mode's character height.
    static constexpr FarPtr kFont8x16{0xF000, 0xC000};
    static constexpr FarPtr kFont8x14{0xF000, 0xD000};
    static constexpr FarPtr kFont8x8Low{0xF000, 0xE000};
    static constexpr FarPtr kFont8x8High{0xF000, 0xE400};

    Bios(Bus& bus, Memory& memory, const Clock& clock, Vga& vga, const Uart& uart);
    // Sets the data area up (the serial ports present among it), the interrupt
    // controllers and the timer.
    void PowerOn();
    // A serial port was added after power-on: its base goes into the data
    // area and the count into the equipment word.
    void SerialPortAdded(int index);
    void Int08(Regs& r);
    void Int09(Regs& r);
    void Int10(Regs& r);
    void Int13(Regs& r);
    void Int14(Regs& r);
    void Int16(Regs& r);
    void Int1A(Regs& r);

    // Option: a 101/102-key keyboard is attached (bit 4 of 0040:0096). On by
    // default; turning it off takes effect at once, as if the machine had been
    // started with an 84-key keyboard.
    void SetEnhancedKeyboard(bool present);
    bool EnhancedKeyboard() const { return enhanced_; }

  private:
    // Keyboard (bios_keyboard.cpp).
    void ScanCode(uint8_t code);
    void MakeKey(uint8_t scan, bool extended);
    void BreakKey(uint8_t scan, bool extended);
    void CtrlBreak();
    void UpdateLeds();
    bool PushKey(uint16_t key);
    void StoreTyped(uint16_t key);
    bool BufferEmpty() const;
    uint16_t PeekKey() const;
    void PopKey();
    void WaitForKeyboard();

    // Video (bios_video.cpp).
    void SetVideoMode(uint8_t al);
    void SetActivePage(uint8_t page);
    void SetCursor(uint8_t page, uint8_t row, uint8_t col);
    void SyncHardwareCursor();
    void Crtc(uint8_t index, uint8_t v);
    uint8_t CrtcRead(uint8_t index);
    void SetCharHeight(int height);
    uint16_t TextSegment() const;
    void Palette(Regs& r);
    void Font(Regs& r);
    // Function 1Ch (bios_video_state.cpp): size, save and restore of the state.
    void VideoState(Regs& r);
    void SaveVideoHardware(uint32_t at);
    void RestoreVideoHardware(uint32_t at);
    void SaveVideoData(uint32_t at);
    void RestoreVideoData(uint32_t at);
    void SaveDac(uint32_t at);
    void RestoreDac(uint32_t at);
    void BuildRomFonts();
    void LoadRomFont(uint8_t block, int height);
    void Scroll(Regs& r, bool up);
    void WriteCharAttr(Regs& r, bool withAttr);
    void Teletype(uint8_t ch, uint8_t page);
    bool TextMode() const;

    // The BIOS's own beep on the speaker (full keyboard buffer, teletype bell).
    void Beep(uint64_t us);

    // Serial (bios.cpp).
    bool WaitSerial(uint16_t base, uint8_t port, uint8_t lsrMask, uint8_t msrMask, uint8_t& lsr);

    Bus& bus_;
    Memory& mem_;
    const Clock& clock_;
    Vga& vga_;
    const Uart& uart_;
    bool enhanced_ = true;
    int e1Bytes_ = 0;  // bytes still to come of an E1-prefixed (Pause) sequence
};
}  // namespace platform
