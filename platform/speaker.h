// PC speaker: the 8254 timer's three counters (ports 40h-43h), of which channel
// 2 drives the speaker, gated by bits 0 and 1 of port 61h (passed here by the
// keyboard controller), plus the run-time library's sound/nosound, which program
// the same ports. Every change of the audible tone goes to the sink a host
// installs (SDL: a square wave; headless: nothing) and to the tone log that
// tests read. Channel 0 keeps the BIOS's 18.2 Hz rate: the Machine's clock, not
// this counter, raises the timer interrupt.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace platform {
class Machine;

class SpeakerSink {
  public:
    virtual ~SpeakerSink() = default;
    virtual void Tone(uint32_t hz) = 0;  // 0: silent
};

struct ToneRecord {
    uint32_t hz;
    uint64_t startUs;
    uint64_t durationUs;  // 0 while the tone still sounds
    friend bool operator==(const ToneRecord&, const ToneRecord&) = default;
};

class Speaker {
  public:
    static constexpr uint32_t kPitHz = 1193182;

    explicit Speaker(Machine& m);
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);
    // Bits 0 (channel 2 gate) and 1 (speaker data enable) of port 61h.
    void Port61(uint8_t v);

    // As the run-time library does it: channel 2 in square-wave mode with the
    // divisor kPitHz / hz, then both gate bits of port 61h on (off for NoSound).
    void Sound(uint32_t hz);
    void NoSound();

    // The tone sounding now (the nearest whole frequency of the divisor), 0: silent.
    uint32_t Hz() const { return hz_; }
    void SetSink(SpeakerSink* sink) { sink_ = sink; }
    const std::vector<ToneRecord>& Log() const { return log_; }

  private:
    struct Counter {
        uint8_t mode = 0;
        uint8_t access = 3;  // 1 low byte, 2 high byte, 3 low then high
        uint32_t reload = 0x10000;
        bool loaded = false;  // a complete count was written since the control word
        bool writeHigh = false;
        bool readHigh = false;
        bool latched = false;
        uint16_t latch = 0;
        uint8_t low = 0;
        uint64_t startUs = 0;
    };
    void Control(uint8_t v);
    void WriteCount(int channel, uint8_t v);
    uint8_t ReadCount(Counter& c);
    uint16_t CurrentCount(const Counter& c) const;
    void Update();

    Machine& m_;
    SpeakerSink* sink_ = nullptr;
    std::vector<ToneRecord> log_;
    std::array<Counter, 3> pit_{};
    uint8_t gate_ = 0;
    uint32_t hz_ = 0;
};
}  // namespace platform
