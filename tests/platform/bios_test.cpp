// BIOS timer, time of day, video and serial services, and the state the
// power-on leaves in the BIOS data area.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"

namespace platform {
namespace {

// Int 1Ah function 00h returns the count split over CX (high word) and DX (low word), with the
// midnight flag in AL. The read also clears that flag, so a caller that leaves midnight null loses
// it for later reads.
uint32_t ReadTicks(Machine& m, uint8_t* midnight = nullptr) {
    Regs r;
    r.ax = 0x0000;
    m.Int(0x1A, r);
    if (midnight != nullptr) *midnight = r.al();
    return (static_cast<uint32_t>(r.cx) << 16) | r.dx;
}

// Function 01h takes the count in the same CX:DX split that ReadTicks puts back together.
void SetTicks(Machine& m, uint32_t t) {
    Regs r;
    r.ax = 0x0100;
    r.cx = static_cast<uint16_t>(t >> 16);
    r.dx = static_cast<uint16_t>(t);
    m.Int(0x1A, r);
}

TEST(BiosTimer, TickCountFollowsVirtualTime) {
    Machine m;
    uint32_t start = ReadTicks(m);
    m.Sleep(1'000'000);
    // A tick is about 54.9 ms, so one second holds 18.2 of them: 18 or 19 boundaries are crossed,
    // depending on where in a tick the sleep began.
    uint32_t passed = ReadTicks(m) - start;
    EXPECT_GE(passed, 18u);
    EXPECT_LE(passed, 19u);
    // The data area word that programs read directly agrees.
    EXPECT_EQ(m.memory.Read16(bda::kSegment, bda::kTickCount),
              static_cast<uint16_t>(start + passed));
}

TEST(BiosTimer, MidnightWrapSetsTheFlagOnce) {
    Machine m;
    // Two ticks reach the wrap to 0, so the three or four ticks of the sleep leave the count at 1
    // or 2.
    SetTicks(m, Clock::kTicksPerDay - 2);
    m.Sleep(200'000);  // three or four ticks
    uint8_t midnight = 0;
    uint32_t t = ReadTicks(m, &midnight);
    EXPECT_LT(t, 3u);
    EXPECT_EQ(midnight, 1);
    ReadTicks(m, &midnight);
    EXPECT_EQ(midnight, 0);
    // The read cleared the byte in the data area too, not just the value returned in AL.
    EXPECT_EQ(m.memory.Bda8(bda::kMidnight), 0);
}

TEST(BiosTimer, EachTickCallsTheUserHookAndEndsTheInterrupt) {
    Machine m;
    int hooks = 0;
    m.SetVector(0x1C, m.RegisterHandler([&](Regs&) { ++hooks; }));
    // Only the difference from this baseline counts, as interrupts may have been acknowledged
    // before the test body began.
    unsigned eois = m.pic.EoiCount(0);
    uint32_t start = ReadTicks(m);
    // Ten ticks last about 549.3 ms, so this sleep crosses at least ten boundaries wherever it
    // starts.
    m.Sleep(550'000);
    int ticks = static_cast<int>(ReadTicks(m) - start);
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(hooks, ticks);
    EXPECT_EQ(m.pic.EoiCount(0) - eois, static_cast<unsigned>(ticks));
}

TEST(BiosTimer, MaskedTimerLineStopsTheCount) {
    Machine m;
    uint32_t start = ReadTicks(m);
    // Port 21h is the first interrupt controller's mask. Setting bit 0 closes the timer line, and
    // the read before the write keeps the other lines as they were.
    m.Out(0x21, static_cast<uint8_t>(m.In(0x21) | 0x01));
    m.Sleep(1'000'000);
    EXPECT_EQ(ReadTicks(m), start);
}

TEST(BiosTimer, RealTimeClockReadsTheMachineClockInBcd) {
    Machine m;               // starts 1993-06-04 12:00:00
    m.Sleep(3'723'000'000);  // 1 h 2 min 3 s later
    Regs r;
    r.ax = 0x0200;
    m.Int(0x1A, r);
    EXPECT_FALSE(r.carry());
    // BCD digits read as decimal in hex notation: CH 13h is 13 hours, CL 02h is 2 minutes.
    EXPECT_EQ(r.cx, 0x1302);
    EXPECT_EQ(r.dh(), 0x03);
    r.ax = 0x0400;
    m.Int(0x1A, r);
    EXPECT_EQ(r.cx, 0x1993);
    EXPECT_EQ(r.dx, 0x0604);
}

// Here rows is the number of text rows; the data area and function 1130h hold the last row's
// index, hence rows - 1 in the checks.
struct ModeCase {
    uint8_t mode;
    uint16_t pageSize;
    uint8_t rows;
    uint8_t charHeight;
};

TEST(BiosVideo, ModeSetFillsTheDataArea) {
    const std::vector<ModeCase> cases = {
        {0x03, 0x1000, 25, 16},
        {0x10, 0x8000, 25, 14},
        {0x12, 0xA000, 30, 16},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Machine m;
        Regs r;
        r.ax = 0x0200;
        r.bx = 0x0100;
        r.dx = 0x0305;
        m.Int(0x10, r);  // cursor somewhere on page 1 beforehand
        r.ax = c.mode;
        m.Int(0x10, r);
        EXPECT_EQ(m.vga.mode(), c.mode);
        EXPECT_EQ(m.memory.Bda8(bda::kVideoMode), c.mode);
        EXPECT_EQ(m.memory.Bda16(bda::kColumns), 80);
        EXPECT_EQ(m.memory.Bda16(bda::kPageSize), c.pageSize);
        EXPECT_EQ(m.memory.Bda16(bda::kPageStart), 0);
        // Each page has one cursor word, so + 2 is page 1's. It would still read 0305h if the mode
        // set cleared only page 0.
        EXPECT_EQ(m.memory.Bda16(bda::kCursorPos + 2), 0);
        EXPECT_EQ(m.memory.Bda8(bda::kRows), c.rows - 1);
        EXPECT_EQ(m.memory.Bda8(0x85), c.charHeight);
        EXPECT_EQ(m.memory.Bda16(bda::kCrtcBase), 0x3D4);
        r.ax = 0x0F00;
        m.Int(0x10, r);
        EXPECT_EQ(r.al(), c.mode);
        EXPECT_EQ(r.ah(), 80);
        EXPECT_EQ(r.bh(), 0);
        // The graphics character table follows the character height.
        r.ax = 0x1130;
        // BH = 1 asks for the graphics character table.
        r.bx = 0x0100;
        m.Int(0x10, r);
        EXPECT_EQ(r.cx, c.charHeight);
        EXPECT_EQ(r.dl(), c.rows - 1);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((FarPtr{r.es, r.bp}), c.charHeight == 14 ? Bios::kFont8x14 : Bios::kFont8x16);
    }
}

TEST(BiosVideo, KeepMemoryBitIsReportedBack) {
    Machine m;
    Regs r;
    // 90h is mode 10h with bit 7 set, which asks the mode set to keep video memory.
    r.ax = 0x0090;
    m.Int(0x10, r);
    r.ax = 0x0F00;
    m.Int(0x10, r);
    EXPECT_EQ(r.al(), 0x90);
    EXPECT_EQ(m.memory.Bda8(0x87) & 0x80, 0x80);
}

TEST(BiosVideo, UnknownModeLeavesEverythingAsItWas) {
    Machine m;
    Regs r;
    // Mode 12h comes first so that an unchanged mode can be told from the power-on mode 03h.
    r.ax = 0x0012;
    m.Int(0x10, r);
    r.ax = 0x0013;
    m.Int(0x10, r);
    EXPECT_EQ(m.vga.mode(), 0x12);
    EXPECT_EQ(m.memory.Bda8(bda::kVideoMode), 0x12);
}

TEST(BiosVideo, PageSelectMovesThePageStart) {
    struct Case {
        uint8_t mode, page;
        uint8_t activePage;
        uint16_t pageStart;
    };
    // An accepted page starts at page number times page size: 3 * 1000h = 3000h in mode 03h. A
    // refused one leaves page 0 active.
    const std::vector<Case> cases = {
        {0x03, 3, 3, 0x3000},
        {0x10, 1, 1, 0x8000},
        {0x10, 2, 0, 0x0000},  // mode 10h has two pages: refused
        {0x12, 1, 0, 0x0000},  // mode 12h has one
    };
    for (const Case& c : cases) {
        // Puts the page in the last hex digit: mode 10h, page 2 traces as 258, which is 102h.
        SCOPED_TRACE(static_cast<int>(c.mode) * 16 + c.page);
        Machine m;
        Regs r;
        r.ax = c.mode;
        m.Int(0x10, r);
        r.ax = static_cast<uint16_t>(0x0500 | c.page);
        m.Int(0x10, r);
        EXPECT_EQ(m.memory.Bda8(bda::kActivePage), c.activePage);
        EXPECT_EQ(m.memory.Bda16(bda::kPageStart), c.pageStart);
        r.ax = 0x0F00;
        m.Int(0x10, r);
        EXPECT_EQ(r.bh(), c.activePage);
    }
}

TEST(BiosVideo, CursorPositionPerPage) {
    Machine m;
    Regs r;
    r.ax = 0x0200;
    r.bx = 0x0200;
    r.dx = 0x0A14;  // page 2, row 10, column 20
    m.Int(0x10, r);
    r.ax = 0x0100;
    // Bit 5 of CH hides the cursor. The shape is shared by the pages, while the position belongs
    // to one page.
    r.cx = 0x2000;  // hidden cursor
    m.Int(0x10, r);
    r.ax = 0x0300;
    r.bx = 0x0200;
    m.Int(0x10, r);
    EXPECT_EQ(r.dx, 0x0A14);
    EXPECT_EQ(r.cx, 0x2000);
    r.ax = 0x0300;
    r.bx = 0x0000;
    m.Int(0x10, r);
    EXPECT_EQ(r.dx, 0x0000);
}

TEST(BiosVideo, AdapterIdentifiesAsVga) {
    Machine m;
    Regs r;
    r.ax = 0x1A00;
    m.Int(0x10, r);
    // AL echoing 1Ah tells a program that the function exists; BL = 08h then means VGA with a
    // colour display.
    EXPECT_EQ(r.al(), 0x1A);
    EXPECT_EQ(r.bl(), 0x08);
    r.ax = 0x1200;
    r.bx = 0x0010;
    m.Int(0x10, r);
    EXPECT_EQ(r.bh(), 0x00);  // colour
    EXPECT_EQ(r.bl(), 0x03);  // 256 KiB
}

TEST(BiosPowerOn, DataAreaAsProgramsExpectIt) {
    Machine m;
    const Memory& mem = m.memory;
    // The first four words hold the serial ports' base addresses, zero here because no port was
    // added. Equipment bits 9 to 11 count the same ports.
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(mem.Bda16(static_cast<uint16_t>(2 * i)), 0);
    EXPECT_EQ((mem.Bda16(bda::kEquipment) >> 9) & 7, 0);
    EXPECT_EQ((mem.Bda16(bda::kEquipment) >> 4) & 3, 2);  // 80 x 25 colour
    EXPECT_EQ(mem.Bda16(bda::kKbdBufStart), 0x1E);
    EXPECT_EQ(mem.Bda16(bda::kKbdBufEnd), 0x3E);
    // Equal head and tail mean an empty keyboard buffer.
    EXPECT_EQ(mem.Bda16(bda::kKbdHead), mem.Bda16(bda::kKbdTail));
    EXPECT_EQ(mem.Bda8(bda::kVideoMode), 0x03);
    EXPECT_EQ(mem.Bda8(bda::kShiftFlags), 0);
    // The timer, keyboard and cascade lines are open; the serial lines are not.
    EXPECT_FALSE(m.pic.Masked(0));
    EXPECT_FALSE(m.pic.Masked(1));
    EXPECT_TRUE(m.pic.Masked(3));
    EXPECT_TRUE(m.pic.Masked(4));
    EXPECT_EQ(m.GetVector(0x1F), Bios::kFont8x8High);
}

// Each test gets a fresh machine with one serial port, number 0, whose modem lines stay inactive
// until the test raises them.
class SerialBios : public ::testing::Test {
  protected:
    SerialBios() { m.uart.AddPort(0); }
    Regs Call(uint8_t fn, uint8_t al = 0, uint16_t port = 0) {
        Regs r;
        r.ax = static_cast<uint16_t>(fn << 8 | al);
        r.dx = port;
        m.Int(0x14, r);
        return r;
    }
    Machine m;
};

TEST_F(SerialBios, StatusReportsLineAndModemStatus) {
    m.uart.SetModemLines(0, Uart::kDsr | Uart::kCts);
    m.uart.Receive(0, 'x');
    m.uart.Receive(0, 'y');  // nobody read 'x': overrun
    Regs r = Call(0x03);
    // Line status arrives in AH and modem status in AL.
    EXPECT_EQ(r.ah() & 0x03, 0x03);  // data ready and overrun
    EXPECT_EQ(r.ah() & 0x60, 0x60);  // transmitter empty
    EXPECT_EQ(r.al() & 0xF0, 0x30);  // CTS and DSR
    EXPECT_EQ(r.al() & 0x0F, 0x03);  // both changed since the last look
    // The status read cleared the overrun and the change bits; data is still there.
    r = Call(0x03);
    EXPECT_EQ(r.ah() & 0x03, 0x01);
    EXPECT_EQ(r.al(), 0x30);
}

TEST_F(SerialBios, AbsentPortLeavesTheRegistersAlone) {
    Regs r = Call(0x03, 0x00, 1);
    // AX still holds the request itself, 03h in AH and 00h in AL. Port 1 is a valid number with no
    // port behind it; 7 lies beyond the four port words of the data area.
    EXPECT_EQ(r.ax, 0x0300);
    r = Call(0x03, 0x00, 7);
    EXPECT_EQ(r.ax, 0x0300);
}

TEST_F(SerialBios, InitialiseProgramsSpeedAndFormat) {
    // The top three bits choose the speed: E3h has 111b for 9600 baud, and 43h below has 010b for
    // 300. Both end in 11b for 8 data bits.
    Regs r = Call(0x00, 0xE3);  // 9600 baud, no parity, 1 stop bit, 8 bits
    EXPECT_EQ(m.uart.Baud(0), 9600u);
    // The line control register must also have bit 7 clear again, or 3F8h and 3F9h would still
    // reach the speed divisor instead of the data.
    EXPECT_EQ(m.In(0x3FB), 0x03);
    EXPECT_EQ(r.ah() & 0x60, 0x60);
    Call(0x00, 0x43);
    EXPECT_EQ(m.uart.Baud(0), 300u);
}

TEST_F(SerialBios, SendWaitsForTheModemAndTimesOut) {
    uint64_t before = m.clock.NowUs();
    // With DSR and CTS inactive the byte is never sent; bit 7 of AH reports the time-out.
    Regs r = Call(0x01, 'A');
    EXPECT_EQ(r.ah() & 0x80, 0x80);
    EXPECT_TRUE(m.uart.Transmitted(0).empty());
    EXPECT_GT(m.clock.NowUs() - before, 50'000u);  // the port's time-out, about a tick
    m.uart.SetModemLines(0, Uart::kDsr | Uart::kCts);
    r = Call(0x01, 'A');
    EXPECT_EQ(r.ah() & 0x80, 0);
    EXPECT_EQ(m.uart.Transmitted(0), (std::vector<uint8_t>{'A'}));
}

TEST_F(SerialBios, ReceiveReturnsTheByteWithItsErrors) {
    // Receiving needs DSR alone, so CTS stays inactive.
    m.uart.SetModemLines(0, Uart::kDsr);
    m.uart.Receive(0, 'p');
    m.uart.LineError(0, Uart::kParityError);
    Regs r = Call(0x02);
    EXPECT_EQ(r.al(), 'p');
    // An exact match: the data ready bit must not appear beside the error.
    EXPECT_EQ(r.ah(), Uart::kParityError);
    r = Call(0x02);  // nothing more comes
    EXPECT_EQ(r.ah() & 0x80, 0x80);
}

}  // namespace
}  // namespace platform
