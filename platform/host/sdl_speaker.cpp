// The speaker's square wave through SDL's audio.
#include "platform/host/sdl_speaker.h"

#include <SDL.h>

#include <algorithm>

#include "platform/host/sdl_drivers.h"

namespace platform::host {

namespace {
constexpr int kAudioRate = 48000;
constexpr int16_t kAudioAmplitude = 3000;
}  // namespace

void SdlSpeaker::StartWhenSounding() {
    if (tried_ || hz_.load(std::memory_order_relaxed) == 0) return;
    // Set before the attempt, so a failed open is not repeated on every service.
    tried_ = true;
    if (!InitAudio()) return;
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &SdlSpeaker::Fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) return;
    // The device may run at another rate than the one asked for, and the pitch is reckoned from
    // the real one. It is stored before the unpause below lets the callback run.
    rate_ = have.freq;
    SDL_PauseAudioDevice(device_, 0);
}

void SdlSpeaker::Close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    // Zero makes a second close, such as the destructor's, do nothing.
    device_ = 0;
}

// A square wave from a 32-bit phase accumulator: the top bit is the speaker cone.
void SdlSpeaker::Fill(void* self, uint8_t* stream, int len) {
    auto* speaker = static_cast<SdlSpeaker*>(self);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const size_t samples = static_cast<size_t>(len) / sizeof(int16_t);
    const uint32_t hz = speaker->hz_.load(std::memory_order_relaxed);
    // A tone at half the sample rate or above can't be represented, so it plays as silence: from
    // 24000 Hz up at 48000.
    if (hz == 0 || hz >= static_cast<uint32_t>(speaker->rate_ / 2)) {
        std::fill(out, out + samples, int16_t{0});
        return;
    }
    // The shift needs 64 bits. 1000 Hz at 48000 gives 89478485, so the phase wraps about every 48
    // samples, 24 low and 24 high.
    const auto step = static_cast<uint32_t>((static_cast<uint64_t>(hz) << 32) /
                                            static_cast<uint64_t>(speaker->rate_));
    for (size_t i = 0; i < samples; ++i) {
        out[i] = (speaker->phase_ & 0x80000000u) != 0 ? kAudioAmplitude
                                                      : static_cast<int16_t>(-kAudioAmplitude);
        // The phase carries over to the next buffer, so the wave continues without a jump.
        speaker->phase_ += step;
    }
}

}  // namespace platform::host
