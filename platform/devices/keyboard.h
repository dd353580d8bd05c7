// The keyboard controller as programs see it: port 60h (the last scan code, or a
// controller reply), port 64h (status and controller commands) and port 61h
// (system control: speaker gate and data, keyboard acknowledge). The board
// latches scan codes here before it raises interrupt 9; bits 0 and 1 of port 61h
// are passed to the speaker, and a CPU reset or an unknown command is reported.
// It knows nothing of scan code meanings or of interrupts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {
class Speaker;

class KeyboardController {
  public:
    // Port 64h status bits.
    static constexpr uint8_t kOutputFull = 0x01;
    static constexpr uint8_t kSystemFlag = 0x04;
    static constexpr uint8_t kNotInhibited = 0x10;
    // Port 61h bits.
    static constexpr uint8_t kSpeakerGate = 0x01;  // PIT channel 2 gate
    static constexpr uint8_t kSpeakerData = 0x02;  // channel 2 output reaches the speaker
    static constexpr uint8_t kKeyboardAck = 0x80;

    using Report = std::function<void(const std::string&)>;

    KeyboardController(Speaker& speaker, Report unmodelled);
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);
    // A byte from the keyboard: it replaces whatever the output buffer held (so
    // port 60h always shows the latest key) and waits there until 60h is read.
    void Latch(uint8_t scanCode);

    bool KeyboardEnabled() const { return (command_ & kDisableKeyboard) == 0; }
    uint8_t Port61() const { return port61_; }

  private:
    static constexpr uint8_t kDisableKeyboard = 0x10;  // command byte bit 4

    void Reply(uint8_t v);
    void ControllerCommand(uint8_t v);
    void KeyboardData(uint8_t v);

    Speaker& speaker_;
    Report unmodelled_;
    uint8_t output_ = 0;
    bool outputFull_ = false;
    std::array<uint8_t, 3> replies_{};  // further reply bytes behind output_
    int replyCount_ = 0;
    uint8_t command_ = 0x45;       // translate, system flag, keyboard interrupt on
    uint8_t pendingWrite_ = 0;     // controller command waiting for its data byte at 60h
    uint8_t pendingKeyboard_ = 0;  // keyboard command waiting for its argument
    uint8_t port61_ = 0;
};
}  // namespace platform
