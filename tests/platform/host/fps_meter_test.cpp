// The --fps meter: page flips counted from the vga's start address at the
// host's turns, a line a second of machine time with the CPU time a frame, the
// summary at the end, and every call handed on to the host behind it.
#include "platform/host/fps_meter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/machine.h"
#include "platform/vga/vga_registers.h"

namespace platform::host {
namespace {

class CountingHost : public Host {
  public:
    void Service(Machine&) override { ++services; }
    void Idle(Machine& m, uint64_t us) override {
        ++idles;
        Host::Idle(m, us);
    }
    int services = 0, idles = 0;
};

void SetStart(Machine& m, uint16_t start) {
    m.Out(vgareg::port::kCrtcIndexColour, vgareg::crtc::kStartHigh);
    m.Out(vgareg::port::kCrtcDataColour, static_cast<uint8_t>(start >> 8));
    m.Out(vgareg::port::kCrtcIndexColour, vgareg::crtc::kStartLow);
    m.Out(vgareg::port::kCrtcDataColour, static_cast<uint8_t>(start));
}

std::string Text(std::FILE* f) {
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    return s;
}

struct MeterCase {
    int flipEveryMs;  // 0: the picture never flips
    int runMs;
    const char* expected;
};

TEST(FpsMeter, CountsFlipsAndCpuTimeASecondAndInAll) {
    // The fake CPU clock runs 0.25 ms for every ms of machine time.
    const MeterCase cases[] = {
        {20, 2500,
         "t: 50 frames in 1.0 s: 50.0 frames/s, 5.000 ms CPU a frame\n"
         "t: 50 frames in 1.0 s: 50.0 frames/s, 5.000 ms CPU a frame\n"
         "t: in all, 125 frames in 2.5 s: 50.0 frames/s, 5.000 ms CPU a frame\n"},
        {0, 1500,
         "t: 0 frames in 1.0 s, 250.000 ms CPU\n"
         "t: in all, 0 frames in 1.5 s, 375.000 ms CPU\n"},
    };
    for (const MeterCase& c : cases) {
        Machine m;
        CountingHost inner;
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        FpsMeter meter(inner, m, "t", out, [&m] { return m.clock.NowUs() * 250; });
        m.SetHost(&meter);
        uint16_t start = 0;
        for (int ms = 0; ms < c.runMs; ++ms) {
            if (c.flipEveryMs != 0 && ms % c.flipEveryMs == 0) {
                start = static_cast<uint16_t>(start ^ 0x8000);
                SetStart(m, start);
            }
            m.Sleep(1000);
        }
        meter.Finish(m);
        meter.Finish(m);  // only once
        m.SetHost(nullptr);
        EXPECT_EQ(Text(out), c.expected) << c.flipEveryMs;
        EXPECT_GT(inner.services, c.runMs / 2);
        std::fclose(out);
    }
}

TEST(FpsMeter, IdleReachesTheHostBehind) {
    MachineConfig config;
    config.clock = Clock::Mode::kReal;
    Machine m(config);
    CountingHost inner;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    FpsMeter meter(inner, m, "t", out);
    m.SetHost(&meter);
    m.WaitForInput();
    m.SetHost(nullptr);
    EXPECT_EQ(inner.idles, 1);
    EXPECT_EQ(Text(out), "");  // less than a second: no line yet
    std::fclose(out);
}

TEST(FpsMeter, ProcessCpuTimeGrowsWithWork) {
    const uint64_t before = ProcessCpuNs();
    volatile uint64_t sum = 0;
    for (uint64_t i = 0; i < 20'000'000; ++i) sum = sum + i;
    EXPECT_GT(ProcessCpuNs(), before);
}

}  // namespace
}  // namespace platform::host
