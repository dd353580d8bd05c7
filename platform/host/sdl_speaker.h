// The PC speaker through SDL's audio: a square wave at the speaker's pitch.
// The device opens with the first tone (a sound server's connection and the
// audio thread's wake-ups a buffer cost nothing in a run that stays silent);
// no device is no failure, the speaker stays silent. No SDL header here.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/devices/speaker.h"

namespace platform::host {

class SdlSpeaker final : public SpeakerSink {
  public:
    SdlSpeaker() = default;
    ~SdlSpeaker() override { Close(); }
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

    void Tone(uint32_t hz) override { hz_.store(hz, std::memory_order_relaxed); }
    // Opens the device once a tone sounds; the host calls it as it services.
    void StartWhenSounding();
    // Closes the device, before SDL itself is shut down.
    void Close();

  private:
    static void Fill(void* self, uint8_t* stream, int len);

    uint32_t device_ = 0;
    bool tried_ = false;
    int rate_ = 48000;
    std::atomic<uint32_t> hz_{0};
    uint32_t phase_ = 0;  // audio thread only
};

}  // namespace platform::host
