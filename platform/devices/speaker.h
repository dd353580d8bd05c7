// PC speaker: timer channel 2's output, gated by bits 0 and 1 of port 61h
// (passed here by the keyboard controller). Every change of the audible tone
// goes to the sink a host installs (SDL: a square wave; headless: nothing) and
// to the tone log that tests read, which keeps the most recent tones only.
#pragma once

#include <cstdint>

#include "platform/core/recent_log.h"

namespace platform {
class Clock;
class Timer;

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
    static constexpr size_t kLogTones = 1024;
    using ToneLog = RecentLog<ToneRecord, kLogTones>;

    Speaker(const Clock& clock, Timer& timer);
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;
    // Bits 0 and 1 of port 61h.
    void Port61(uint8_t v);

    // The tone sounding now, 0: silent.
    uint32_t Hz() const { return hz_; }
    void SetSink(SpeakerSink* sink) { sink_ = sink; }
    const ToneLog& Log() const { return log_; }

  private:
    void Update();

    const Clock& clock_;
    Timer& timer_;
    SpeakerSink* sink_ = nullptr;
    ToneLog log_;
    uint8_t gate_ = 0;
    uint32_t hz_ = 0;
};
}  // namespace platform
