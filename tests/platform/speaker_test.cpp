// The speaker's tone log and sink, fed by the run-time library's path and by
// programs that drive the timer and port 61h themselves.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"

namespace platform {
namespace {

class RecordingSink : public SpeakerSink {
  public:
    void Tone(uint32_t hz) override { tones.push_back(hz); }
    std::vector<uint32_t> tones;
};

void ProgramChannel2(Machine& m, uint16_t divisor) {
    m.Out(0x43, 0xB6);
    m.Out(0x42, static_cast<uint8_t>(divisor));
    m.Out(0x42, static_cast<uint8_t>(divisor >> 8));
}

TEST(Speaker, SoundThenNoSoundLeavesOneRecord) {
    Machine m;
    m.Sleep(5000);
    uint64_t t = m.clock.NowUs();
    m.runtime.sound(440);
    ASSERT_EQ(m.speaker.Log().size(), 1u);
    EXPECT_EQ(m.speaker.Log()[0], (ToneRecord{440, t, 0}));  // still sounding
    m.Sleep(100'000);
    m.runtime.nosound();
    ASSERT_EQ(m.speaker.Log().size(), 1u);
    EXPECT_EQ(m.speaker.Log()[0], (ToneRecord{440, t, 100'000}));
    EXPECT_EQ(m.speaker.Hz(), 0u);
}

TEST(Speaker, TimerAndGatePathEndsInTheSameState) {
    Machine lib, direct;
    lib.runtime.sound(440);
    ProgramChannel2(direct, 1193182 / 440);
    direct.Out(0x61, static_cast<uint8_t>(direct.In(0x61) | 0x03));
    EXPECT_EQ(direct.speaker.Hz(), lib.speaker.Hz());
    EXPECT_EQ(direct.In(0x61), lib.In(0x61));
    lib.Sleep(20'000);
    direct.Sleep(20'000);
    lib.runtime.nosound();
    direct.Out(0x61, static_cast<uint8_t>(direct.In(0x61) & ~0x03));
    ASSERT_EQ(direct.speaker.Log().size(), 1u);
    EXPECT_EQ(direct.speaker.Log()[0], lib.speaker.Log()[0]);
    EXPECT_EQ(direct.In(0x61), lib.In(0x61));
}

TEST(Speaker, EveryChangeOfToneReachesTheSinkAndTheLog) {
    Machine m;
    RecordingSink sink;
    m.speaker.SetSink(&sink);
    m.runtime.sound(200);
    m.Sleep(20'000);
    m.runtime.sound(200);  // same tone: no change
    m.Sleep(10'000);
    m.runtime.sound(1000);  // a change closes the running record
    m.Sleep(5'000);
    m.Out(0x61, 0x01);  // gate on, data off: silent
    m.Sleep(1'000);
    m.Out(0x61, 0x03);
    m.Sleep(2'000);
    m.runtime.nosound();
    EXPECT_EQ(sink.tones, (std::vector<uint32_t>{200, 1000, 0, 1000, 0}));
    const auto& log = m.speaker.Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].hz, 200u);
    EXPECT_EQ(log[0].durationUs, 30'000u);
    EXPECT_EQ(log[1].hz, 1000u);
    EXPECT_EQ(log[1].durationUs, 5'000u);
    EXPECT_EQ(log[2].startUs, log[1].startUs + 6'000);
    EXPECT_EQ(log[2].durationUs, 2'000u);
}

// A saver that beeps for hours holds a fixed amount of memory: the log keeps
// the newest tones, each closed with its duration.
TEST(Speaker, LongRunKeepsOnlyTheNewestTones) {
    Machine m;
    const size_t played = 3 * Speaker::kLogTones + 7;
    for (size_t i = 0; i < played; ++i) {
        m.runtime.sound(static_cast<unsigned>(100 + i % 2));
        m.Sleep(1'000);
    }
    m.runtime.nosound();
    const auto& log = m.speaker.Log();
    ASSERT_EQ(log.size(), Speaker::kLogTones);
    EXPECT_EQ(log.total(), played);
    EXPECT_EQ(log[log.size() - 1].hz, 100u + (played - 1) % 2);
    for (size_t i = 0; i < log.size(); ++i) ASSERT_EQ(log[i].durationUs, 1'000u) << i;
}

TEST(Speaker, NewCountTakesEffectOnlyWhenComplete) {
    Machine m;
    m.runtime.sound(1000);
    m.Sleep(1'000);
    m.Out(0x43, 0xB6);
    m.Out(0x42, 0x00);  // low byte only: still 1000 Hz
    EXPECT_EQ(m.speaker.Hz(), 1000u);
    m.Out(0x42, 0x10);  // 1000h: 291 Hz
    EXPECT_EQ(m.speaker.Hz(), 291u);
    m.Sleep(2'000);
    // A tone that starts and stops at the same instant was never heard.
    m.Out(0x43, 0xB6);
    m.Out(0x42, 0x00);
    m.Out(0x42, 0x20);
    m.runtime.nosound();
    ASSERT_EQ(m.speaker.Log().size(), 2u);
    EXPECT_EQ(m.speaker.Log()[1].hz, 291u);
    EXPECT_EQ(m.speaker.Log()[1].durationUs, 2'000u);
}

TEST(Speaker, OneShotModesMakeNoTone) {
    Machine m;
    m.Out(0x43, 0xB0);  // counter 2, mode 0
    m.Out(0x42, 0x00);
    m.Out(0x42, 0x10);
    m.Out(0x61, 0x03);
    EXPECT_EQ(m.speaker.Hz(), 0u);
    EXPECT_TRUE(m.speaker.Log().empty());
}

}  // namespace
}  // namespace platform
