// The Machine's bus and interrupt dispatch.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace platform {
namespace {

// The longest a wait may be handed to the host: one timer tick.
constexpr uint64_t kTickUs = 54'926;

// A host that records the waits the machine hands it.
class IdleRecorder : public Host {
  public:
    void Service(Machine&) override { ++services; }
    void Idle(Machine& m, uint64_t us) override {
        waits.push_back(us);
        m.clock.Sleep(std::min<uint64_t>(us, 2000));
    }
    int services = 0;
    std::vector<uint64_t> waits;
};

// In real time a wait is handed to the host up to the next timer tick (never
// more than a tick) and never past the wait's end, and the host still gets
// its turns.
TEST(Machine, RealTimeWaitsIdleInTheHostUpToTheNextTick) {
    MachineConfig config;
    config.clock = Clock::Mode::kReal;
    Machine m(config);
    IdleRecorder host;
    m.SetHost(&host);
    const uint64_t start = m.clock.NowUs();
    m.Sleep(30'000);
    EXPECT_GE(m.clock.NowUs() - start, 30'000u);
    ASSERT_FALSE(host.waits.empty());
    for (size_t i = 0; i < host.waits.size(); ++i) {
        EXPECT_LE(host.waits[i], kTickUs) << i;
        EXPECT_LE(host.waits[i], 30'000u) << i;
    }
    EXPECT_GT(host.services, 0);
    m.SetHost(nullptr);
}

// While the BIOS alone takes the timer's interrupt, a long real-time wait is
// handed to the host across ticks, and the count has caught up when it ends.
// A program's handler on interrupt 8 or 1Ch gets each tick in its time: the
// wait then wakes for every tick.
TEST(Machine, RealTimeWaitWakesForTicksOnlyWhenAProgramTakesThem) {
    for (int hooked : {0, 0x08, 0x1C}) {
        SCOPED_TRACE(hooked);
        MachineConfig config;
        config.clock = Clock::Mode::kReal;
        Machine m(config);
        IdleRecorder host;
        m.SetHost(&host);
        int taken = 0;
        if (hooked != 0) {
            const FarPtr previous = m.GetVector(static_cast<uint8_t>(hooked));
            m.SetVector(static_cast<uint8_t>(hooked), m.RegisterHandler([&, previous](Regs& r) {
                ++taken;
                m.CallFar(previous, r);
            }));
        }
        const uint32_t before = m.memory.Read32(0x46C);
        m.Sleep(3 * kTickUs);
        m.SetHost(nullptr);
        const uint64_t longest = *std::max_element(host.waits.begin(), host.waits.end());
        if (hooked == 0) {
            EXPECT_GT(longest, kTickUs);
        } else {
            EXPECT_LE(longest, kTickUs);
            EXPECT_GE(taken, 2);
        }
        EXPECT_GE(m.memory.Read32(0x46C) - before, 2u);
        EXPECT_EQ(m.memory.Read32(0x46C), m.clock.TickOfDay());
    }
}

// A program spinning on the retrace bit in real time hands the wait to the
// host instead of polling for a whole frame, and still sees the retrace.
TEST(Machine, RealTimeRetraceSpinIdlesUntilTheBitChanges) {
    MachineConfig config;
    config.clock = Clock::Mode::kReal;
    Machine m(config);
    m.vga.SetMode(0x12);
    IdleRecorder host;
    m.SetHost(&host);
    for (int frame = 0; frame < 3; ++frame) {
        while ((m.In(0x3DA) & 0x08) != 0) {
        }
        while ((m.In(0x3DA) & 0x08) == 0) {
        }
    }
    m.SetHost(nullptr);
    EXPECT_FALSE(host.waits.empty());
    for (uint64_t w : host.waits) EXPECT_LE(w, m.vga.FrameNs() / 1000);
}

// A host whose waits wake late, as a loaded system's do, past the retrace's
// few lines: a program spinning for the retrace still sees every one.
TEST(Machine, RealTimeRetraceSpinSeesEachRetraceThoughTheIdleWakesLate) {
    struct LateHost : Host {
        void Service(Machine&) override {}
        void Idle(Machine& m, uint64_t us) override { m.clock.Sleep(us + 500); }
    } host;
    MachineConfig config;
    config.clock = Clock::Mode::kReal;
    Machine m(config);
    m.vga.SetMode(0x12);
    m.SetHost(&host);
    const uint64_t start = m.clock.NowUs();
    int frames = 0;
    while (m.clock.NowUs() - start < 200'000) {
        while ((m.In(0x3DA) & 0x08) != 0) {
        }
        while ((m.In(0x3DA) & 0x08) == 0 && m.clock.NowUs() - start < 200'000) {
        }
        ++frames;
    }
    m.SetHost(nullptr);
    // 200 ms is 12 frames at 60 Hz; a missed retrace costs a whole frame.
    EXPECT_GE(frames, 10);
}

// The same for a program spinning on the BIOS tick count: it idles until the
// count moves, and sees every tick.
TEST(Machine, RealTimeTickSpinIdlesUntilTheCountMoves) {
    MachineConfig config;
    config.clock = Clock::Mode::kReal;
    Machine m(config);
    IdleRecorder host;
    m.SetHost(&host);
    const uint16_t start = m.Read16(0x40, 0x6C);
    while (static_cast<uint16_t>(m.Read16(0x40, 0x6C) - start) < 3) {
    }
    m.SetHost(nullptr);
    ASSERT_FALSE(host.waits.empty());
    for (uint64_t w : host.waits) EXPECT_LE(w, kTickUs);
}

TEST(Machine, InterruptGoesThroughTheVectorTable) {
    Machine m;
    int calls = 0;
    FarPtr mine = m.RegisterHandler([&](Regs& r) {
        ++calls;
        r.ax = 0x1234;
    });
    FarPtr old = m.GetVector(0x60);
    m.SetVector(0x60, mine);
    Regs r;
    m.Int(0x60, r);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r.ax, 0x1234);
    // The vector lives in memory at 0000:0180 as offset then segment.
    EXPECT_EQ(m.memory.Read16(0x180), mine.off);
    EXPECT_EQ(m.memory.Read16(0x182), mine.seg);
    m.SetVector(0x60, old);
    Regs r2;
    m.Int(0x60, r2);  // no handler behind the old vector: returns at once
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r2.ax, 0);
}

TEST(Machine, HandlerCanChainToThePreviousOne) {
    Machine m;
    std::string order;
    FarPtr first = m.RegisterHandler([&](Regs&) { order += "a"; });
    m.SetVector(0x61, first);
    FarPtr prev = m.GetVector(0x61);
    FarPtr second = m.RegisterHandler([&, prev](Regs& r) {
        order += "b";
        m.CallFar(prev, r);
    });
    m.SetVector(0x61, second);
    Regs r;
    m.Int(0x61, r);
    EXPECT_EQ(order, "ba");
}

TEST(Machine, SleepAdvancesVirtualTimeOnly) {
    Machine m;
    uint64_t before = m.clock.NowUs();
    m.Sleep(2500);
    EXPECT_EQ(m.clock.NowUs() - before, 2500u);
}

TEST(Machine, RealTimeSleepEndsAtItsDeadlineWhateverTheHostsTurnsCost) {
    // A host that takes 3 ms a turn, as presenting a frame may. The wait still
    // ends 30 ms after it began, with one turn a slice, not one turn for every
    // millisecond asked for (which would stretch it to 120 ms).
    struct SlowHost : Host {
        int turns = 0;
        void Service(Machine&) override {
            ++turns;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    } host;
    MachineConfig config;
    config.clock = Clock::Mode::kReal;
    Machine m(config);
    m.SetHost(&host);
    uint64_t before = m.clock.NowUs();
    m.Sleep(30'000);
    EXPECT_GE(m.clock.NowUs() - before, 30'000u);
    EXPECT_LE(host.turns, 10);
}

TEST(Machine, RetraceWaitGivesTheHostItsTurns) {
    struct CountingHost : Host {
        int turns = 0;
        void Service(Machine&) override { ++turns; }
    } host;
    Machine m;
    m.SetHost(&host);
    uint64_t start = m.clock.NowUs();
    // Wait for two vertical retrace starts, as a page flip does.
    for (int edge = 0; edge < 2; ++edge) {
        while ((m.In(0x3DA) & 0x08) != 0) {
        }
        while ((m.In(0x3DA) & 0x08) == 0) {
        }
    }
    EXPECT_GT(m.clock.NowUs() - start, 10'000u);
    EXPECT_GT(host.turns, 5);
}

}  // namespace
}  // namespace platform
