// The serial watch of option /R: a communication program's driver that owns
// IRQ 4 and never passes it on still makes its traffic count as activity,
// whether it was installed before the activator or after it; unload leaves a
// vector that another program's driver hooked over alone.
#include <gtest/gtest.h>

#include <string>

#include "tests/embertsr/tsr_fixture.h"

namespace embertsr {
namespace {

using platform::FarPtr;
using platform::Regs;
using testsupport::TsrPc;

constexpr int kFirstCheck = 36;
constexpr int kDelayTicks = 1092;  // 60 seconds
constexpr uint8_t kIrq4Vector = 0x0C;
constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kIer = kCom1 + 1, kIir = kCom1 + 2, kMcr = kCom1 + 4;
constexpr uint8_t kReceivedDataInterrupt = 0x01;
constexpr uint8_t kDtrRtsOut2 = 0x0B;
constexpr uint8_t kNoInterruptPending = 0x01;
constexpr uint8_t kIrq4MaskBit = 0x10;

bool Has(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

// A communication program's COM1 driver: takes every byte the port receives,
// ends the interrupt itself and never chains to the handler it replaced.
struct CommDriver {
    TsrPc& pc;
    FarPtr saved{};
    FarPtr entry{};
    int received = 0;

    explicit CommDriver(TsrPc& p) : pc(p) {}
    void Install() {
        platform::Machine& m = pc.m;
        entry = m.RegisterHandler([this](Regs&) {
            platform::Machine& mm = pc.m;
            while ((mm.In(kIir) & kNoInterruptPending) == 0) {
                (void)mm.In(kCom1);
                ++received;
            }
            mm.Out(0x20, 0x20);
        });
        saved = m.GetVector(kIrq4Vector);
        m.SetVector(kIrq4Vector, entry);
        m.Out(kIer, kReceivedDataInterrupt);
        m.Out(kMcr, kDtrRtsOut2);
        m.Out(0x21, static_cast<uint8_t>(m.In(0x21) & ~kIrq4MaskBit));
    }
    // The program ends: the vector it found goes back.
    void Remove() {
        pc.m.SetVector(kIrq4Vector, saved);
        pc.m.UnregisterHandler(entry);
    }
};

TEST(SerialWatch, TrafficADriverTakesPostponesTheIdleStartOnlyWithR) {
    struct Case {
        const char* options;
        bool driverFirst;  // the driver is installed before the activator
        int runs;
    };
    const Case cases[] = {
        {"/B /R", true, 0},
        {"/B /R", false, 0},
        {"/B", true, 1},
        {"/B", false, 1},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.options) + (c.driverFirst ? " before" : " after");
        TsrPc pc;
        pc.m.uart.AddPort(0);
        CommDriver driver(pc);
        if (c.driverFirst) driver.Install();
        ASSERT_EQ(pc.Run(c.options), 0) << what;
        if (!c.driverFirst) driver.Install();
        pc.Ticks(kFirstCheck + 2);
        // A byte every 100 ticks, through the check a delay after the first.
        constexpr int kBytes = 12;
        for (int i = 0; i < kBytes; ++i) {
            pc.m.uart.Receive(0, static_cast<uint8_t>('A' + i));
            pc.Ticks(100);
        }
        EXPECT_EQ(driver.received, kBytes) << what;
        EXPECT_EQ(pc.saverRuns, c.runs) << what;
    }
}

TEST(SerialWatch, WithoutTrafficTheDriverDoesNotHoldTheSaverBack) {
    TsrPc pc;
    pc.m.uart.AddPort(0);
    CommDriver driver(pc);
    ASSERT_EQ(pc.Run("/B /R"), 0);
    driver.Install();
    pc.Ticks(kFirstCheck + kDelayTicks + 20);
    EXPECT_EQ(pc.saverRuns, 1);
}

TEST(SerialWatch, UnloadIsRefusedWhileALaterDriverPassesIntoTheWatch) {
    for (int ticks : {0, 3}) {
        TsrPc pc;
        pc.m.uart.AddPort(0);
        const FarPtr original = pc.m.GetVector(kIrq4Vector);
        CommDriver driver(pc);
        ASSERT_EQ(pc.Run("/B /R"), 0);
        driver.Install();
        pc.Ticks(ticks);
        const FarPtr hooked = pc.m.GetVector(kIrq4Vector);
        EXPECT_EQ(pc.Run("/B /U"), 1) << ticks;
        EXPECT_TRUE(Has(pc.Screen(), " ** Cannot unload TSR")) << ticks;
        EXPECT_NE(pc.CopyCs(), 0) << ticks;
        EXPECT_EQ(pc.m.GetVector(kIrq4Vector), hooked) << ticks;
        EXPECT_EQ(pc.m.GetVector(0x08).seg, pc.CopyCs()) << ticks;  // the copy keeps its hooks
        // The program ends and puts back what it found: the copy goes, and
        // the vector is the one before the activator.
        driver.Remove();
        pc.Ticks(ticks);
        EXPECT_EQ(pc.Run("/B /U"), 1) << ticks;
        EXPECT_TRUE(Has(pc.Screen(), " ** Emberfall successfully removed.")) << ticks;
        EXPECT_EQ(pc.CopyCs(), 0) << ticks;
        EXPECT_EQ(pc.m.GetVector(kIrq4Vector), original) << ticks;
    }
}

TEST(SerialWatch, UnloadGivesAnEarlierDriverItsVectorBack) {
    TsrPc pc;
    pc.m.uart.AddPort(0);
    const FarPtr irq3 = pc.m.GetVector(0x0B);
    CommDriver driver(pc);
    driver.Install();
    ASSERT_EQ(pc.Run("/B /R"), 0);
    EXPECT_NE(pc.m.GetVector(kIrq4Vector), driver.entry);  // the watch is in front
    pc.Ticks(5);
    EXPECT_EQ(pc.Run("/B /U"), 1);
    EXPECT_TRUE(Has(pc.Screen(), " ** Emberfall successfully removed."));
    EXPECT_EQ(pc.m.GetVector(kIrq4Vector), driver.entry);
    EXPECT_EQ(pc.m.GetVector(0x0B), irq3);
    pc.m.uart.Receive(0, 'x');
    EXPECT_EQ(driver.received, 1);
}

}  // namespace
}  // namespace embertsr
