// Break handling: the break state, Ctrl-C and Ctrl-Break from the keyboard
// reaching the program's int 23h handler, and the default handler ending the
// program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/dos/dos_fixture.h"

namespace platform {
namespace {

TEST_F(DosTest, BreakStateRoundTrips) {
    auto call = [&](uint8_t al, uint8_t dl) {
        Regs r;
        r.ax = static_cast<uint16_t>(0x3300 | al);
        r.set_dl(dl);
        m.Int(0x21, r);
        return r.dl();
    };
    EXPECT_EQ(call(0x00, 0xAA), 0);  // off at start
    call(0x01, 1);
    EXPECT_EQ(call(0x00, 0), 1);
    EXPECT_TRUE(m.dos.BreakChecking());
    EXPECT_EQ(call(0x02, 0), 1);  // exchange: the old state comes back, the new one holds
    EXPECT_FALSE(m.dos.BreakChecking());
    EXPECT_EQ(call(0x02, 1), 0);
    EXPECT_EQ(call(0x00, 0), 1);
    call(0x01, 0);
    EXPECT_EQ(call(0x00, 0), 0);
}

TEST_F(DosTest, BreakReachesTheProgramsInt23Handler) {
    int seen = 0;
    bool carryOnEntry = true;
    FarPtr handler = m.RegisterHandler([&](Regs& r) {
        ++seen;
        carryOnEntry = r.carry();
        r.set_carry(false);  // continue
    });
    m.SetVector(0x23, handler);
    auto ctrlBreak = [&] {
        Regs r;
        m.Int(0x1B, r);  // what the BIOS calls on Ctrl-Break
    };
    auto version = [&] {
        Regs r;
        r.ax = 0x3000;
        m.Int(0x21, r);
    };

    // With break checking off only console calls see the break.
    ctrlBreak();
    version();
    EXPECT_EQ(seen, 0);
    EXPECT_FALSE(m.dos.KeyAvailable());
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(carryOnEntry);
    EXPECT_FALSE(m.dos.KeyAvailable());
    EXPECT_EQ(seen, 1);  // one break, one call

    // With it on, any DOS call does.
    m.dos.SetBreakChecking(true);
    ctrlBreak();
    version();
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(m.dos.ConsoleOutput(), "^C\r\n^C\r\n");
}

TEST_F(DosTest, DefaultInt23EndsTheProgramWithCodeZero) {
    folder.Put("F.TXT", "f");
    ASSERT_TRUE(m.dos.Open("C:\\F.TXT", Dos::Access::kRead).ok());
    Regs r;
    m.Int(0x1B, r);
    try {
        m.dos.KeyAvailable();
        FAIL() << "the break did not end the program";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(m.dos.OpenFileCount(), 0);

    // A handler that asks for the end by returning with carry set.
    FarPtr abort = m.RegisterHandler([](Regs& regs) { regs.set_carry(true); });
    m.SetVector(0x23, abort);
    m.dos.SetBreakChecking(true);
    m.Int(0x1B, r);
    Regs v;
    v.ax = 0x3000;
    EXPECT_THROW(m.Int(0x21, v), ProgramExit);
}

TEST_F(DosTest, CtrlCAndCtrlBreakFromTheKeyboardReachInt23) {
    int seen = 0;
    FarPtr handler = m.RegisterHandler([&](Regs& r) {
        ++seen;
        r.set_carry(false);
    });
    m.SetVector(0x23, handler);
    auto press = [&](uint8_t scan, bool extended) {
        m.KeyEvent(0x1D, false, false);  // Ctrl
        m.KeyEvent(scan, extended, false);
        m.KeyEvent(scan, extended, true);
        m.KeyEvent(0x1D, false, true);
    };
    press(0x2E, false);                  // Ctrl-C: char 03h in the buffer
    EXPECT_FALSE(m.dos.KeyAvailable());  // taken by the break check
    EXPECT_EQ(seen, 1);
    press(0x46, true);               // Ctrl-Break: the BIOS calls int 1Bh
    m.KeyEvent(0x1E, false, false);  // typed ahead before DOS noticed: flushed
    EXPECT_FALSE(m.dos.KeyAvailable());
    EXPECT_EQ(seen, 2);
    m.KeyEvent(0x1E, false, false);  // typed after the break: stays
    EXPECT_TRUE(m.dos.KeyAvailable());
    EXPECT_EQ(m.dos.ReadKey(true), 'a');

    // Function 07h reads Ctrl-C as a character; 08h and 01h do not.
    press(0x2E, false);
    Regs r;
    r.ax = 0x0700;
    m.Int(0x21, r);
    EXPECT_EQ(r.al(), 3);
    EXPECT_EQ(seen, 2);
    press(0x2E, false);
    m.KeyEvent(0x1F, false, false);  // s
    r = Regs{};
    r.ax = 0x0800;
    m.Int(0x21, r);
    EXPECT_EQ(r.al(), 's');
    EXPECT_EQ(seen, 3);

    // A program's own int 1Bh handler keeps Ctrl-Break from DOS.
    FarPtr quiet = m.RegisterHandler([](Regs&) {});
    m.SetVector(0x1B, quiet);
    press(0x46, true);
    EXPECT_TRUE(m.dos.KeyAvailable());  // the BIOS's empty key 0000h
    EXPECT_EQ(m.dos.ReadKey(true), 0);
    EXPECT_EQ(m.dos.ReadKey(true), 0);
    EXPECT_EQ(seen, 3);
}

TEST_F(DosTest, CtrlCWithTheDefaultHandlerEndsTheProgram) {
    m.KeyEvent(0x1D, false, false);
    m.KeyEvent(0x2E, false, false);
    Regs r;
    r.ax = 0x0100;  // read with echo
    try {
        m.Int(0x21, r);
        FAIL() << "Ctrl-C did not end the program";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(m.dos.ConsoleOutput(), "^C\r\n");
}

}  // namespace
}  // namespace platform
