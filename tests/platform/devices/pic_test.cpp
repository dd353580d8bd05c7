// Hardware interrupts through the interrupt controllers: a request waits while
// its line is masked or an interrupt of the same or higher priority is in
// service, and the CPU takes it at the unmasking or end of interrupt that lets
// it through; a higher-priority line interrupts a handler; a slave line needs
// the end of interrupt on both controllers; the request and in-service
// registers read back through OCW3. The controllers alone, on the board of
// the devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/devices/device_board.h"

namespace platform {
namespace {

// Records which line's handler ran, in order, for lines whose vectors it owns.
struct Recorder {
    DeviceBoard& m;
    std::vector<int> order;
    bool acknowledge = true;
    // Line -> lines raised from inside its handler's first run, before the
    // end of interrupt.
    std::vector<std::vector<int>> raiseInside = std::vector<std::vector<int>>(16);

    explicit Recorder(DeviceBoard& board) : m(board) {
        for (int irq : {0, 1, 3, 4, 12}) {
            uint8_t vector = static_cast<uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + irq - 8);
            m.SetVector(vector, [this, irq](Regs&) {
                order.push_back(irq);
                std::vector<int> inside;
                inside.swap(raiseInside[static_cast<size_t>(irq)]);
                for (int inner : inside) m.pic.Raise(inner);
                if (!acknowledge) return;
                if (irq >= 8) m.Out(0xA0, 0x20);
                m.Out(0x20, 0x20);
            });
        }
        m.Out(0x21, 0x00);
        m.Out(0xA1, 0x00);
    }
};

TEST(InterruptRequests, MaskAndPriorityDecideWhenTheCpuTakesARequest) {
    struct Case {
        const char* what;
        uint8_t masterMask;
        std::vector<int> raise;
        std::vector<std::pair<int, std::vector<int>>> inside;
        std::vector<int> before;  // handlers run before the mask opens
        std::vector<int> after;   // and once it is 00h
    };
    const Case cases[] = {
        {"unmasked: at once", 0x00, {4}, {}, {4}, {4}},
        {"masked: waits for the mask to open", 0x10, {4}, {}, {}, {4}},
        {"one request a line, however many edges", 0x10, {4, 4, 4}, {}, {}, {4}},
        {"waiting requests go highest priority first", 0x1B, {4, 3, 1, 0}, {}, {}, {0, 1, 3, 4}},
        {"a slave line ranks between 1 and 3", 0x1F, {3, 12, 1}, {}, {}, {1, 12, 3}},
        {"higher priority interrupts a handler", 0x00, {4}, {{4, {0}}}, {4, 0}, {4, 0}},
        {"lower priority waits for the end of interrupt",
         0x00,
         {1},
         {{1, {4, 3}}},
         {1, 3, 4},
         {1, 3, 4}},
        {"the same line waits for the end of interrupt", 0x00, {1}, {{1, {1}}}, {1, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        DeviceBoard m;
        Recorder rec(m);
        for (const auto& [line, raised] : c.inside) {
            rec.raiseInside[static_cast<size_t>(line)] = raised;
        }
        m.Out(0x21, c.masterMask);
        for (int irq : c.raise) m.pic.Raise(irq);
        EXPECT_EQ(rec.order, c.before) << c.what;
        m.Out(0x21, 0x00);
        EXPECT_EQ(rec.order, c.after) << c.what;
        EXPECT_EQ(m.pic.InService(0), 0) << c.what;
        EXPECT_EQ(m.pic.Requests(0), 0) << c.what;
    }
}

TEST(InterruptRequests, AHandlerWithoutEndOfInterruptBlocksItsLineAndLowerOnes) {
    DeviceBoard m;
    Recorder rec(m);
    rec.acknowledge = false;
    m.pic.Raise(3);
    EXPECT_EQ(m.pic.InService(0), 0x08);
    m.pic.Raise(3);
    m.pic.Raise(4);
    m.pic.Raise(1);  // higher: still taken
    EXPECT_EQ(rec.order, (std::vector<int>{3, 1}));
    // OCW3 selects which register port 20h reads: requests, then in service.
    m.Out(0x20, 0x0A);
    EXPECT_EQ(m.In(0x20), 0x18);
    m.Out(0x20, 0x0B);
    EXPECT_EQ(m.In(0x20), 0x0A);
    m.Out(0x20, 0x61);  // specific end of interrupt for line 1 leaves 3 in service
    EXPECT_EQ(rec.order, (std::vector<int>{3, 1}));
    m.Out(0x20, 0x20);  // non-specific: line 3 ends, the waiting 3 and 4 follow
    EXPECT_EQ(rec.order, (std::vector<int>{3, 1, 3}));
    m.Out(0x20, 0x20);
    EXPECT_EQ(rec.order, (std::vector<int>{3, 1, 3, 4}));
}

TEST(InterruptRequests, ASlaveLineNeedsTheEndOfInterruptOnBothControllers) {
    DeviceBoard m;
    std::vector<int> order;
    bool masterEoi = false;
    m.SetVector(0x74, [&](Regs&) {
        order.push_back(12);
        m.Out(0xA0, 0x20);
        if (masterEoi) m.Out(0x20, 0x20);
    });
    m.SetVector(0x0B, [&](Regs&) {
        order.push_back(3);
        m.Out(0x20, 0x20);
    });
    m.Out(0x21, 0x00);
    m.Out(0xA1, 0x00);
    m.pic.Raise(12);
    EXPECT_EQ(m.pic.InService(1), 0x00);
    EXPECT_EQ(m.pic.InService(0), 0x04);  // the cascade line is still in service
    m.pic.Raise(3);
    m.pic.Raise(12);
    EXPECT_EQ(order, (std::vector<int>{12}));
    masterEoi = true;
    m.Out(0x20, 0x20);
    EXPECT_EQ(order, (std::vector<int>{12, 12, 3}));
    // The master masking the cascade holds every slave line back.
    m.Out(0x21, 0x04);
    m.pic.Raise(12);
    EXPECT_EQ(order.size(), 3u);
    m.Out(0x21, 0x00);
    EXPECT_EQ(order, (std::vector<int>{12, 12, 3, 12}));
}

TEST(InterruptRequests, AWithdrawnRequestIsNotTaken) {
    DeviceBoard m;
    Recorder rec(m);
    m.Out(0x21, 0x10);
    m.pic.Raise(4);
    m.pic.Withdraw(4);
    m.Out(0x21, 0x00);
    EXPECT_TRUE(rec.order.empty());
}

}  // namespace
}  // namespace platform
