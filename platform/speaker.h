// PC speaker: PIT channel 2 (ports 40h-43h) and the gate bits of port 61h, plus
// the run-time library's sound/nosound. Every change of tone goes to the sink a
// host installs (SDL: a square wave; headless: nothing) and to the tone log that
// tests read.
#pragma once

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
};

class Speaker {
  public:
    explicit Speaker(Machine& m);
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);

    void Sound(uint32_t hz);
    void NoSound();
    void SetSink(SpeakerSink* sink) { sink_ = sink; }
    const std::vector<ToneRecord>& Log() const { return log_; }

  private:
    Machine& m_;
    SpeakerSink* sink_ = nullptr;
    std::vector<ToneRecord> log_;
};
}  // namespace platform
