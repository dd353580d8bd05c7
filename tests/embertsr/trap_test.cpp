// The resident copy at work: the idle check on the tick scheduler, activity
// that postpones it, the hotkey through the lookup table, the refusals (DOS
// busy, Windows, a debugger, the `[disturb_not]` list) and a task that waits
// for DOS and resumes from the DOS idle interrupt; the saver runs in the
// foreground's swapped-out memory and the foreground comes back whole.
#include <gtest/gtest.h>

#include "embertsr/tic.h"
#include "tests/embertsr/tsr_fixture.h"

namespace embertsr {
namespace {

using platform::Regs;
using testsupport::TsrPc;

// Ticks from installation to the first idle check; the installer stores this number in the copy's
// countdown.
constexpr int kFirstCheck = 36;
// The default delay at about 18.2 ticks a second: 60 * 18.2 = 1092.
constexpr int kDelayTicks = 1092;  // 60 seconds

void Key(TsrPc& pc, uint8_t scan) {
    pc.m.KeyEvent(scan, false, false);
    pc.m.KeyEvent(scan, false, true);
}

// The first check comes at tick 36 and the next one a delay later, at about 36 + 1092 = 1128. The
// waits add up to 38, 1120 and 1140 ticks, so the counts are read after the first check and then
// just before and just after the second.
TEST(Trap, TheFirstCheckIsRefusedAndTheNextOneStartsTheSaver) {
    TsrPc pc;
    ASSERT_EQ(pc.Run("/B"), 0);
    pc.Ticks(kFirstCheck + 2);
    EXPECT_EQ(pc.saverRuns, 0);
    pc.Ticks(kDelayTicks - 10);
    EXPECT_EQ(pc.saverRuns, 0);
    pc.Ticks(20);
    EXPECT_EQ(pc.saverRuns, 1);
    EXPECT_EQ(pc.saverTail, "");
    EXPECT_EQ(pc.m.memory.Read8(pc.CopyCs(), idb::kActivity), 0);
}

TEST(Trap, AKeyOrDiskAccessPostponesAndAMouseBroughtBackDoesNot) {
    struct Case {
        const char* what;
        std::function<void(TsrPc&)> during;
        int runs;
    };
    // Each event comes at about tick 538, between the first check and the one due near tick 1128,
    // and the test ends near tick 1630. One run means that the second check started the saver in
    // spite of the event; none means that the event put it off. By these values a click without
    // movement does not count as activity.
    const Case cases[] = {
        {"a key", [](TsrPc& pc) { Key(pc, 0x1E); }, 0},
        {"a disk access",
         [](TsrPc& pc) {
             Regs r;
             r.ax = 0x0201;
             pc.m.Int(0x13, r);
         },
         0},
        {"a mouse moved and brought back",
         [](TsrPc& pc) {
             // The two motions cancel out, so the pointer is back in its place long before the
             // next check.
             pc.m.mouse.Motion(30, 0);
             pc.m.mouse.Motion(-30, 0);
         },
         1},
        {"a mouse click",
         [](TsrPc& pc) {
             pc.m.mouse.Button(0, true);
             pc.m.mouse.Button(0, false);
         },
         1},
    };
    for (const Case& c : cases) {
        TsrPc pc;
        ASSERT_EQ(pc.Run("/B"), 0);
        pc.Ticks(kFirstCheck + 2);
        pc.Ticks(500);
        c.during(pc);
        pc.Ticks(kDelayTicks);
        EXPECT_EQ(pc.saverRuns, c.runs) << c.what;
    }
}

TEST(Trap, TheHotkeyMatchesByTheLowFourShiftBits) {
    struct Case {
        const char* options;
        uint8_t flags;  // BIOS shift flags at the key
        bool prefix;    // an E0h byte before the key
        uint8_t scan;
        bool starts;
    };
    // The low four bits are right Shift, left Shift, Ctrl and Alt, from bit 0 up. Caps Lock is
    // 40h, and 40h & 0Fh = 0, so it counts as no shift at all. With all four bits set F11 starts
    // the saver as well, while right Shift alone stops it.
    const Case cases[] = {
        {"/B", 0x00, false, 0x57, true},      {"/B", 0x40, false, 0x57, true},  // Caps Lock
        {"/B", 0x01, false, 0x57, false},                                       // right Shift
        {"/B", 0x0F, false, 0x57, true},  // both Shifts, Ctrl and Alt
        {"/B", 0x00, true, 0x57, false},      {"/B /K2", 0x01, false, 0x57, false},
        {"/B /K2", 0x02, false, 0x57, true},  {"/B /K9", 0x08, false, 0x32, true},
        {"/B /K9", 0x00, false, 0x32, false},
    };
    for (const Case& c : cases) {
        TsrPc pc;
        ASSERT_EQ(pc.Run(c.options), 0);
        // The flags are written straight into the BIOS data area, and before the interrupt is
        // raised, because the hotkey test reads them when the scan code arrives.
        pc.m.memory.SetBda8(platform::bda::kShiftFlags, c.flags);
        if (c.prefix) {
            // The prefix byte arrives in a keyboard interrupt of its own, so the copy has to
            // remember it until the next scan code: E0h followed by 57h is not F11.
            pc.m.kbc.Latch(0xE0);
            pc.m.pic.Raise(1);
        }
        pc.m.kbc.Latch(c.scan);
        pc.m.pic.Raise(1);
        // Cleared before any tick passes, so a case that needs a shift key succeeds only if the
        // match was made during the key's interrupt and not later on a tick.
        pc.m.memory.SetBda8(platform::bda::kShiftFlags, 0);
        pc.Ticks(3);
        EXPECT_EQ(pc.saverRuns, c.starts ? 1 : 0) << c.options << " flags " << int(c.flags);
    }
}

TEST(Trap, AnAttemptIsRefusedByEachTest) {
    struct Case {
        const char* what;
        std::function<void(TsrPc&)> before;
        std::function<void(TsrPc&)> after;
    };
    // Each case sets one obstacle and then takes it away. The second keystroke has to start the
    // saver exactly once, which shows that the obstacle alone caused the refusal and that the
    // refused attempt left the copy able to start.
    const Case cases[] = {
        {"Windows in enhanced mode", [](TsrPc& pc) { pc.m.dos.BroadcastStart(0x030A, false); },
         [](TsrPc& pc) { pc.m.dos.BroadcastEnd(false); }},
        {"a debugger on int 03h",
         [](TsrPc& pc) {
             // What counts is that this differs from vec03, the vector the copy holds for int 03h;
             // putting that value back ends the refusal.
             pc.m.SetVector(0x03, platform::FarPtr{0x1234, 0});
         },
         [](TsrPc& pc) { pc.m.SetVector(0x03, pc.Copy().vec03); }},
        {"the foreground in the app list",
         [](TsrPc& pc) {
             // Written after installation, so the list must be read at the time of the attempt.
             // The foreground here is COMMAND, found in spite of the different case.
             pc.folder.Put("EMBER.INI", "[disturb_not]\r\nApp = edit.com, Command\r\n");
         },
         [](TsrPc& pc) { pc.folder.Put("EMBER.INI", "[disturb_not]\r\napp=edit.com\r\n"); }},
    };
    for (const Case& c : cases) {
        TsrPc pc;
        ASSERT_EQ(pc.Run("/B"), 0);
        c.before(pc);
        Key(pc, 0x57);
        pc.Ticks(3);
        EXPECT_EQ(pc.saverRuns, 0) << c.what;
        c.after(pc);
        Key(pc, 0x57);
        pc.Ticks(3);
        EXPECT_EQ(pc.saverRuns, 1) << c.what;
    }
}

TEST(Trap, AHotkeyWhileDosIsBusyWaitsAndResumesFromTheIdleCallOrGivesUp) {
    for (bool idle : {true, false}) {
        TsrPc pc;
        ASSERT_EQ(pc.Run("/B"), 0);
        const platform::FarPtr indos = pc.Copy().indos;
        // Sets the DOS busy flag by hand, as if the key came in the middle of a DOS call.
        pc.m.memory.Write8(indos.seg, indos.off, 1);
        Key(pc, 0x57);
        pc.Ticks(3);
        const uint16_t cs = pc.CopyCs();
        EXPECT_EQ(pc.m.memory.Read8(cs, idb::kActivity), act::kWaitsForDos);
        EXPECT_EQ(pc.saverRuns, 0);
        // Int 28h starts the saver inside the call itself, with the busy flag still 1, because DOS
        // can be used from its idle interrupt. Without that call the waiting task is dropped
        // within the next 25 ticks, and the activity byte returns to 0 with no run.
        if (idle) {
            Regs r;
            pc.m.Int(0x28, r);  // DOS waits for console input
            EXPECT_EQ(pc.saverRuns, 1);
        } else {
            pc.Ticks(25);
            EXPECT_EQ(pc.saverRuns, 0);
        }
        EXPECT_EQ(pc.m.memory.Read8(cs, idb::kActivity), 0) << idle;
        pc.m.memory.Write8(indos.seg, indos.off, 0);
    }
}

TEST(Trap, ANewDelayWhileATaskRunsIsAppliedWhenItEnds) {
    TsrPc pc;
    ASSERT_EQ(pc.Run("/B"), 0);
    // The activator runs a second time from inside the saver, while the copy's task is still going
    // on. The tail needs its leading blank here, since Exec is called directly and not through
    // Run, which adds one.
    pc.duringSaver = [&](platform::Machine&) {
        platform::ExecParams p;
        p.tail = " /B /D120";
        pc.m.dos.Exec("C:\\EMBERTSR.EXE", p);
    };
    Key(pc, 0x57);
    pc.Ticks(3);
    ASSERT_EQ(pc.saverRuns, 1);
    EXPECT_EQ(pc.Copy().seconds, 120);
}

TEST(Trap, TheDisturbNotListFollowsTheSettingsFilesForm) {
    struct Case {
        const char* ini;
        const char* name;
        int listed;
    };
    // The first app line after the section's heading decides. That is why edit is found below
    // [other] when [disturb_not] has no app line, but not when app=x came before it. An extension
    // in the list is ignored, the rest of the name must match as a whole, and an overlong entry
    // does not hide the one after it.
    const Case cases[] = {
        {"[disturb_not]\r\napp=edit.com, qbasic\r\n", "EDIT", 1},
        {"[disturb_not]\r\napp=edit.com, qbasic\r\n", "QBASIC", 1},
        {"[DISTURB_NOT]\r\n  APP = EDIT.COM,QBASIC\r\n", "QBASIC", 1},
        {"[disturb_not]\napp=edit.com\n", "EDITOR", 0},
        {"[disturb_not]\r\n[other]\r\napp=edit\r\n", "EDIT", 1},
        {"[disturb_not]\r\napp=x\r\n[other]\r\napp=edit\r\n", "EDIT", 0},
        {"[disturb_not]\r\napp=edit", "EDIT", 1},  // the last line without its end
        {"[disturb_not]\r\n;app=edit\r\n", "EDIT", 0},
        {"[disturb_not]\r\napplication=edit\r\n", "EDIT", 0},
        {"[not_disturb_not]\r\napp=edit\r\n", "EDIT", 0},
        {"[disturb_not]\r\napp=averyveryverylongentrynamepastthebuffer,edit\r\n", "EDIT", 1},
        {"", "EDIT", 0},
    };
    for (const Case& c : cases) {
        TsrPc pc;
        ASSERT_EQ(pc.Run("/B"), 0);
        pc.folder.Put("EMBER.INI", c.ini);
        EXPECT_EQ(skip_prog(pc.m, pc.Copy(), c.name), c.listed) << c.ini << " / " << c.name;
    }
}

}  // namespace
}  // namespace embertsr

namespace embertsr {
namespace {

TEST(Trap, TheSaverRunsInTheSwappedOutTopAndEverythingComesBackForEachStore) {
    struct Store {
        const char* name;
        uint32_t ems, xms;
        SwapKind kind;
    };
    // The memory given to the machine determines the store the installer picks; with neither EMS
    // nor XMS it is the swap file.
    const Store stores[] = {{"file", 0, 0, SwapKind::kFile},
                            {"EMS", 1024, 0, SwapKind::kEms},
                            {"XMS", 0, 1024, SwapKind::kXms}};
    for (const Store& s : stores) {
        testsupport::TsrPc pc(s.ems, s.xms);
        ASSERT_EQ(pc.Run("/B"), 0) << s.name;
        EXPECT_EQ(pc.Copy().swap_kind, s.kind) << s.name;
        if (s.kind == SwapKind::kEms) {
            EXPECT_EQ(pc.Copy().lim_seg, 0xD000);
        }
        // The foreground's memory and screen before.
        const uint32_t from = platform::Linear(0x2000, 0), to = platform::Linear(0x9F00, 0);
        // The term a * 7 repeats every 256 bytes, while a >> 9 goes up by one every 512 bytes. A
        // 512-byte block that came back in its neighbour's place would therefore differ in every
        // byte.
        for (uint32_t a = from; a < to; ++a)
            pc.m.memory.Write8(a, static_cast<uint8_t>(a * 7 + (a >> 9)));
        const std::vector<uint8_t> before(pc.m.memory.Data() + from, pc.m.memory.Data() + to);
        testsupport::TsrPc* p = &pc;
        for (int i = 0; i < 80; ++i)
            p->m.Write16(0xB800, static_cast<uint16_t>(i * 2),
                         static_cast<uint16_t>(0x1E00 | ('A' + i % 26)));
        bool blankWhileSaving = false;
        pc.duringSaver = [&](platform::Machine& mm) {
            blankWhileSaving = mm.Read16(0xB800, 0) == 0x0720;
            // Overwrites the saver's block from its data up to its end; the bytes below the data,
            // starting with the PSP, are left alone. Without this, memory that was never restored
            // could still compare equal afterwards.
            platform::Dos::ProgramBlock b = mm.dos.RunningBlock();
            for (uint32_t a = platform::Linear(b.psp, 0); a < platform::Linear(b.end, 0); ++a) {
                if (a >= platform::Linear(b.data, 0)) mm.memory.Write8(a, 0x55);
            }
        };
        pc.m.KeyEvent(0x57, false, false);
        pc.m.KeyEvent(0x57, false, true);
        pc.Ticks(3);
        ASSERT_EQ(pc.saverRuns, 1) << s.name;
        EXPECT_TRUE(blankWhileSaving) << s.name;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), pc.m.memory.Data() + from)) << s.name;
        // Offset 2 is the second cell, the B written before the start. With the blank first cell
        // seen during the saver, this shows that the screen was cleared and then put back.
        EXPECT_EQ(pc.m.Read16(0xB800, 2), 0x1E00 | 'B') << s.name;
        EXPECT_TRUE(pc.m.dos.MemoryChain().ok()) << s.name;
    }
}

}  // namespace
}  // namespace embertsr
