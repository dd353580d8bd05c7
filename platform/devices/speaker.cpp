// Speaker tone from timer channel 2 and the port 61h gate. A tone that starts
// and stops at the same instant was never heard and leaves no record.
#include "platform/devices/speaker.h"

#include "platform/core/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/timer.h"

namespace platform {

namespace {
constexpr uint8_t kGateBits = KeyboardController::kSpeakerGate | KeyboardController::kSpeakerData;
}  // namespace

Speaker::Speaker(const Clock& clock, Timer& timer) : clock_(clock), timer_(timer) {
    timer_.OnChannel2Change([this] { Update(); });
}

void Speaker::Port61(uint8_t v) {
    gate_ = v & kGateBits;
    Update();
}

void Speaker::Update() {
    uint32_t hz = gate_ == kGateBits ? timer_.Channel2Hz() : 0;
    if (hz == hz_) return;
    uint64_t now = clock_.NowUs();
    if (hz_ != 0 && !log_.empty()) {
        ToneRecord& last = log_.back();
        last.durationUs = now - last.startUs;
        if (last.durationUs == 0) log_.pop_back();
    }
    hz_ = hz;
    if (hz != 0) log_.push_back(ToneRecord{hz, now, 0});
    if (sink_ != nullptr) sink_->Tone(hz);
}

}  // namespace platform
