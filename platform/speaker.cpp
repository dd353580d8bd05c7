// Timer counters and the speaker tone. A counter's live value is derived from
// the clock since its count was loaded, so programs that latch and read it see
// it run down. A tone that starts and stops at the same instant was never heard
// and leaves no record.
#include "platform/speaker.h"

#include "platform/machine.h"

namespace platform {

namespace {
// Control word (port 43h): bits 7-6 counter, 5-4 access (0: latch), 3-1 mode.
constexpr uint8_t kChannelShift = 6;
constexpr uint8_t kAccessShift = 4;
constexpr uint8_t kModeShift = 1;
constexpr uint8_t kReadBack = 3;
constexpr uint8_t kLatchAccess = 0;
constexpr uint8_t kSquareWave = 3;
constexpr uint8_t kRateGenerator = 2;
constexpr uint8_t kGateBits = KeyboardController::kSpeakerGate | KeyboardController::kSpeakerData;
}  // namespace

Speaker::Speaker(Machine& m) : m_(m) {}

// Ports 40h-42h index the counters directly and without a range check, so callers must pass only
// 40h-43h.
uint8_t Speaker::In(uint16_t port) {
    if (port == 0x43) return 0xFF;  // the control register cannot be read
    return ReadCount(pit_[port - 0x40u]);
}

void Speaker::Out(uint16_t port, uint8_t v) {
    if (port == 0x43) {
        Control(v);
    } else {
        WriteCount(port - 0x40, v);
    }
}

void Speaker::Control(uint8_t v) {
    int channel = v >> kChannelShift;
    if (channel == kReadBack) {
        m_.Unmodelled("timer read-back command");
        return;
    }
    Counter& c = pit_[static_cast<size_t>(channel)];
    uint8_t access = (v >> kAccessShift) & 3;
    if (access == kLatchAccess) {
        // A second latch command before the first value is read out changes nothing, so the
        // program gets the count from the first command.
        if (!c.latched) {
            c.latch = CurrentCount(c);
            c.latched = true;
            c.readHigh = false;
        }
        return;
    }
    c.access = access;
    c.mode = (v >> kModeShift) & 7;
    if (c.mode > 5) c.mode = static_cast<uint8_t>(c.mode - 4);  // 6, 7 alias 2, 3
    // Restarts the byte order, so the next write or read in two-byte access is the low byte even
    // if a pair was left half done.
    c.writeHigh = false;
    c.readHigh = false;
    c.latched = false;
}

void Speaker::WriteCount(int channel, uint8_t v) {
    Counter& c = pit_[static_cast<size_t>(channel)];
    uint32_t count = 0;
    switch (c.access) {
        case 1:
            count = v;
            break;
        case 2:
            count = static_cast<uint32_t>(v) << 8;
            break;
        default:
            // The low byte is only held; the old count keeps running until the high byte completes
            // the pair. A9h then 04h loads 04A9h, which is 1193.
            if (!c.writeHigh) {
                c.low = v;
                c.writeHigh = true;
                return;
            }
            c.writeHigh = false;
            count = c.low | (static_cast<uint32_t>(v) << 8);
            break;
    }
    // A written 0 means 65536, which also keeps the divisions by reload defined.
    c.reload = count == 0 ? 0x10000 : count;
    c.loaded = true;
    c.startUs = m_.clock.NowUs();
    if (channel == 0 && c.reload != 0x10000) m_.Unmodelled("timer channel 0 rate change");
    if (channel == 2) Update();
}

// Elapsed microseconds become timer ticks, reduced modulo the reload value. With reload 1000 after
// 1000 us there are 1193 ticks: a rate generator reads 807, a square wave (2386 steps) reads 614.
uint16_t Speaker::CurrentCount(const Counter& c) const {
    if (!c.loaded) return 0;
    uint64_t ticks = (m_.clock.NowUs() - c.startUs) * kPitHz / 1'000'000;
    // The square-wave counter steps by two and reloads twice per period.
    uint64_t step = c.mode == kSquareWave ? (2 * ticks) % c.reload : ticks % c.reload;
    // A full count of 65536 wraps to 0 in 16 bits.
    return static_cast<uint16_t>(c.reload - step);
}

uint8_t Speaker::ReadCount(Counter& c) {
    uint16_t value = c.latched ? c.latch : CurrentCount(c);
    uint8_t out = 0;
    switch (c.access) {
        case 1:
            out = static_cast<uint8_t>(value);
            c.latched = false;
            break;
        case 2:
            out = static_cast<uint8_t>(value >> 8);
            c.latched = false;
            break;
        default:
            out = static_cast<uint8_t>(c.readHigh ? value >> 8 : value);
            // In two-byte access the latch must survive the low-byte read, so that both halves
            // come from the same count.
            if (c.readHigh) c.latched = false;
            c.readHigh = !c.readHigh;
            break;
    }
    return out;
}

void Speaker::Port61(uint8_t v) {
    gate_ = v & kGateBits;
    Update();
}

// The one place where the tone, log and sink change. While hz_ is nonzero, the last log record is
// the tone still sounding.
void Speaker::Update() {
    const Counter& c = pit_[2];
    uint32_t hz = 0;
    bool periodic = c.mode == kSquareWave || c.mode == kRateGenerator;
    // Adding half the reload rounds to the nearest hertz: 1193 gives 1193778 / 1193 = 1000.
    if (gate_ == kGateBits && c.loaded && periodic) hz = (kPitHz + c.reload / 2) / c.reload;
    // Reprogramming the same pitch neither splits the log record nor calls the sink again.
    if (hz == hz_) return;
    uint64_t now = m_.clock.NowUs();
    if (hz_ != 0 && !log_.empty()) {
        ToneRecord& last = log_.back();
        last.durationUs = now - last.startUs;
        if (last.durationUs == 0) log_.pop_back();
    }
    hz_ = hz;
    if (hz != 0) log_.push_back(ToneRecord{hz, now, 0});
    if (sink_ != nullptr) sink_->Tone(hz);
}

void Speaker::Sound(uint32_t hz) {
    if (hz == 0) {
        NoSound();
        return;
    }
    uint32_t divisor = kPitHz / hz;
    if (divisor == 0) divisor = 1;
    // Requests below 19 Hz would need more than 16 bits, so they all get the longest divisor used
    // here, about 18 Hz.
    if (divisor > 0xFFFF) divisor = 0xFFFF;
    m_.Out(0x43, 0xB6);  // counter 2, low then high byte, square wave
    m_.Out(0x42, static_cast<uint8_t>(divisor));
    m_.Out(0x42, static_cast<uint8_t>(divisor >> 8));
    // Read, then written back, to keep the other bits of port 61h.
    m_.Out(0x61, static_cast<uint8_t>(m_.In(0x61) | kGateBits));
}

// Closes the gate only; counter 2 keeps its divisor, so setting both bits again resumes the same
// tone.
void Speaker::NoSound() {
    m_.Out(0x61, static_cast<uint8_t>(m_.In(0x61) & ~kGateBits));
}

}  // namespace platform
