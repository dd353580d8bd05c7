// The launch with each screen the foreground may have (blinking 80 x 25 text,
// 16-colour graphics, 80 x 50 text, a 512-character font) on each swap store,
// the serial ports, the network shell's end-of-job flag, and the failures: the
// saver program gone, EMS short of pages, the disk full for the swap file and
// a region that cannot be read back.
#include <gtest/gtest.h>

#include <filesystem>

#include "embertsr/tic.h"
#include "tests/embertsr/tsr_fixture.h"
#include "tests/support/registers.h"

namespace embertsr {
namespace {

using platform::Machine;
using platform::Regs;
using testsupport::TsrPc;

Regs Video(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    return emberfall::testsupport::CallInt(m, 0x10, ax, bx, cx, dx);
}

// Sends scan code 57h (F11) down and up, then lets three timer ticks pass in which the launch, the
// saver and the way back take place. A test that needs another key waiting before the launch has
// to send the events itself.
void Hotkey(TsrPc& pc) {
    pc.m.KeyEvent(0x57, false, false);
    pc.m.KeyEvent(0x57, false, true);
    pc.Ticks(3);
}

// What the saver does to the screen: graphics with every plane and colour
// changed, then back to text, as the saver's library does when it closes.
void SaverScribbles(Machine& m, bool backToText) {
    // Mode 10h leaves graphics registers behind, and when backToText is false nothing undoes them,
    // so the restore has to start from a graphics mode.
    Video(m, 0x0010);
    for (int p = 0; p < 4; ++p) std::fill_n(m.vga.Plane(p), platform::Vga::kPlaneSize, 0xA5);
    for (int i = 0; i < 256; ++i) m.vga.SetDac(static_cast<uint8_t>(i), 63, 0, 63);
    if (backToText) Video(m, 0x0003);
}

// The screen's whole state: planes, registers, colours, the BIOS's video data.
struct VideoPicture {
    // Holds only as many planes as Take() was asked for, so two pictures compare equal only if
    // both were taken with the same plane count.
    std::vector<std::vector<uint8_t>> planes;
    // The order is fixed by Take(): 5 sequencer, 9 graphics controller, 25 CRTC and 21 attribute
    // registers, then the miscellaneous register and 256 x 3 colour values. The attribute
    // registers therefore start at 5 + 9 + 25 = 39, an index the blinking text test relies on.
    std::vector<uint8_t> registers;
    std::vector<uint8_t> bda;
    bool operator==(const VideoPicture&) const = default;
};

VideoPicture Take(Machine& m, int planes) {
    VideoPicture v;
    for (int p = 0; p < planes; ++p) {
        v.planes.emplace_back(m.vga.Plane(p), m.vga.Plane(p) + platform::Vga::kPlaneSize);
    }
    for (uint8_t i = 0; i <= 4; ++i) v.registers.push_back(m.vga.Seq(i));
    for (uint8_t i = 0; i <= 8; ++i) v.registers.push_back(m.vga.Gc(i));
    for (uint8_t i = 0; i <= 0x18; ++i) v.registers.push_back(m.vga.Crtc(i));
    for (uint8_t i = 0; i <= 0x14; ++i) v.registers.push_back(m.vga.Attr(i));
    v.registers.push_back(m.vga.Misc());
    for (int i = 0; i < 256; ++i) {
        for (uint8_t c : m.vga.Dac(static_cast<uint8_t>(i))) v.registers.push_back(c);
    }
    for (uint16_t a = 0x49; a <= 0x66; ++a) v.bda.push_back(m.memory.Bda8(a));
    for (uint16_t a = 0x84; a <= 0x8A; ++a) {
        // Bit 7 of the byte at 40:87h records whether the last mode set was told to keep video
        // memory. It says how the mode was set, not what is on the screen, so it is masked out of
        // the comparison.
        v.bda.push_back(a == 0x87 ? m.memory.Bda8(a) & 0x7F : m.memory.Bda8(a));
    }
    return v;
}

struct Store {
    const char* name;
    uint32_t ems, xms;
};
// The sizes are in KB, and with both at 0 the swap file is what remains.
constexpr Store kStores[] = {{"file", 0, 0}, {"EMS", 1024, 0}, {"XMS", 0, 1024}};

TEST(Launch, ScreensThatNeedTheirVideoStateComeBackWholeOnEachStore) {
    struct Screen {
        const char* name;
        // Text modes use plane 0 for characters, 1 for attributes and 2 for fonts, so three planes
        // are enough there; 16-colour graphics needs the fourth as well.
        int planes;  // the planes that must come back
        std::function<void(Machine&)> set;
    };
    const Screen screens[] = {
        {"16-colour graphics", 4,
         [](Machine& m) {
             Video(m, 0x0012);
             for (int p = 0; p < 4; ++p) {
                 // The factor p + 3 makes the planes differ, so a mix-up shows: byte 1 is 3 in
                 // plane 0 and 4 in plane 1. Adding i >> 8 keeps one 256-byte stretch from
                 // equalling the next: in plane 0, byte 0 is 0 and byte 256 is 1.
                 for (uint32_t i = 0; i < platform::Vga::kPlaneSize; ++i)
                     m.vga.Plane(p)[i] = static_cast<uint8_t>(i * (p + 3) + (i >> 8));
             }
             m.vga.SetDac(5, 10, 20, 30);
             Video(m, 0x1000, 0x3F01);  // palette register 1 := 3Fh
         }},
        {"80 x 50 text", 3,
         [](Machine& m) {
             Video(m, 0x0003);
             // Function 1112h loads the 8 x 8 font, which turns the 25 rows of mode 3 into 50. A
             // plain mode set would bring back 25 rows, so the row count and font must be restored
             // too.
             Video(m, 0x1112);
             for (uint16_t i = 0; i < 80 * 50; ++i)
                 m.Write16(0xB800, static_cast<uint16_t>(2 * i),
                           static_cast<uint16_t>(0x1700 | (' ' + i % 90)));
             // Row 45 exists only with 50 rows, so a cursor restored against a 25-row screen would
             // not match.
             Video(m, 0x0200, 0, 0, 0x2D05);  // row 45, column 5
         }},
        {"512-character font", 3,
         [](Machine& m) {
             Video(m, 0x0003);
             Video(m, 0x1104, 0x0001);  // a second font into map 1, then changed
             // Font block 1 occupies 4000h to 5FFFh of plane 2. Overwriting it gives a font that
             // no BIOS call can load again, so it can come back only from a saved plane.
             for (uint32_t i = 0x4000; i < 0x6000; ++i)
                 m.vga.Plane(2)[i] = static_cast<uint8_t>(i * 13);
             Video(m, 0x1103, 0x0004);  // map A 1, map B 0
             // Attribute 0Fh has bit 3 set, which selects map A, so these cells are drawn with the
             // altered font.
             for (uint16_t i = 0; i < 2000; ++i)
                 m.Write16(0xB800, static_cast<uint16_t>(2 * i), 0x0F41);
         }},
    };
    for (const Store& store : kStores) {
        for (const Screen& screen : screens) {
            const std::string what = std::string(store.name) + " / " + screen.name;
            // A new PC for each pair keeps one screen's leftovers out of the next case.
            TsrPc pc(store.ems, store.xms);
            ASSERT_EQ(pc.Run("/B"), 0) << what;
            screen.set(pc.m);
            const VideoPicture before = Take(pc.m, screen.planes);
            uint8_t modeSeen = 0xFF, mapSeen = 0xFF;
            pc.duringSaver = [&](Machine& mm) {
                // Read before the scribbling, because these two values describe the screen the
                // saver is handed.
                modeSeen = mm.memory.Bda8(platform::bda::kVideoMode);
                mapSeen = mm.vga.Seq(3);
                SaverScribbles(mm, false);
            };
            Hotkey(pc);
            ASSERT_EQ(pc.saverRuns, 1) << what;
            EXPECT_EQ(modeSeen, 3) << what;  // the saver starts from plain text
            // Sequencer register 3 selects the font maps. The 512-character case had set it to
            // 04h, so 0 here shows that the saver does not inherit the foreground's fonts.
            EXPECT_EQ(mapSeen, 0) << what;
            const VideoPicture after = Take(pc.m, screen.planes);
            EXPECT_TRUE(after.planes == before.planes) << what;
            EXPECT_EQ(after.registers, before.registers) << what;
            EXPECT_EQ(after.bda, before.bda) << what;
            EXPECT_TRUE(pc.m.dos.MemoryChain().ok()) << what;
        }
    }
}

// Covers a screen that the BIOS can rebuild by itself: the cells, cursor, active page and palette
// must return although the font plane is not kept.
TEST(Launch, BlinkingTextComesBackWithoutItsPlanesBeingSaved) {
    TsrPc pc;
    ASSERT_EQ(pc.Run("/B"), 0);
    Video(pc.m, 0x0501);  // page 1
    // Page 1 starts at B800:1000h, 4096 bytes after page 0. Using it shows that the visible page
    // is restored and not just the first one.
    for (uint16_t i = 0; i < 2000; ++i)
        pc.m.Write16(0xB800, static_cast<uint16_t>(0x1000 + 2 * i),
                     static_cast<uint16_t>(0x9E00 | ('a' + i % 26)));  // blinking yellow on blue
    Video(pc.m, 0x0100, 0, 0x0D0E);
    Video(pc.m, 0x0200, 0x0100, 0, 0x0C21);
    Video(pc.m, 0x1000, 0x2A03);  // palette register 3 := 2Ah
    const std::vector<uint8_t> cells(pc.m.vga.Plane(0) + 0x800, pc.m.vga.Plane(0) + 0x800 + 2000);
    // With 0 planes the picture holds only registers and BIOS data; the cells are checked one by
    // one below.
    const VideoPicture before = Take(pc.m, 0);
    pc.duringSaver = [&](Machine& mm) { SaverScribbles(mm, true); };
    Hotkey(pc);
    ASSERT_EQ(pc.saverRuns, 1);
    for (uint16_t i = 0; i < 2000; ++i) {
        ASSERT_EQ(pc.m.Read16(0xB800, static_cast<uint16_t>(0x1000 + 2 * i)),
                  0x9E00 | ('a' + i % 26))
            << i;
    }
    EXPECT_EQ(Video(pc.m, 0x0300, 0x0100).cx, 0x0D0E);
    EXPECT_EQ(Video(pc.m, 0x0300, 0x0100).dx, 0x0C21);
    EXPECT_EQ(pc.m.memory.Bda8(platform::bda::kActivePage), 1);
    for (uint8_t i = 0; i <= 0x14; ++i) EXPECT_EQ(pc.m.vga.Attr(i), before.registers[39 + i]) << +i;
    // Bit 3 of attribute register 10h decides whether attribute bit 7 means blinking or a bright
    // background.
    EXPECT_NE(pc.m.vga.Attr(0x10) & 0x08, 0);  // blinking
    // Only the region and the mouse state went to the swap file.
    EXPECT_LE(std::filesystem::file_size(pc.folder.Drive() / "EMBER.SWP"), pc.Copy().lfpos);
}

// The registers of a 16550 at 3F8h.
struct UartRegs {
    uint8_t dll, dlm, ier, lcr, mcr, fifoOn;
    bool operator==(const UartRegs&) const = default;
};
UartRegs ReadUart(Machine& m) {
    UartRegs u{};
    u.lcr = m.In(0x3FB);
    // Bit 7 of the line control register switches 3F8h and 3F9h to the divisor. It must be put
    // back before 3F9h is read again, or the divisor's high byte would be taken for the interrupt
    // enable register.
    m.Out(0x3FB, static_cast<uint8_t>(u.lcr | 0x80));
    u.dll = m.In(0x3F8);
    u.dlm = m.In(0x3F9);
    m.Out(0x3FB, u.lcr);
    u.ier = m.In(0x3F9);
    u.mcr = m.In(0x3FC);
    // The FIFO control register cannot be read back; port 3FAh gives the interrupt identification
    // instead, whose top two bits are set while the FIFOs are on. So on or off is compared, but
    // not the trigger level.
    u.fifoOn = m.In(0x3FA) & 0xC0;
    return u;
}
void WriteUart(Machine& m, uint16_t divisor, uint8_t lcr, uint8_t ier, uint8_t mcr, uint8_t fcr) {
    // The divisor is reachable only with bit 7 of line control set, so this comes first, and
    // writing the real line control value ends that state before 3F9h is used for the interrupt
    // enables.
    m.Out(0x3FB, 0x80);
    m.Out(0x3F8, static_cast<uint8_t>(divisor));
    m.Out(0x3F9, static_cast<uint8_t>(divisor >> 8));
    m.Out(0x3FB, lcr);
    m.Out(0x3F9, ier);
    m.Out(0x3FC, mcr);
    m.Out(0x3FA, fcr);
}

TEST(Launch, TheSerialPortsRegistersComeBackAsThe16550KeepsThem) {
    struct Case {
        uint8_t fcr, saverFcr;
    };
    // The pairs are FIFOs on and switched off by the saver, off and switched on, and on in both.
    // C7h and 81h both read back as C0h, and 00h as 0.
    for (const Case& c : {Case{0xC7, 0x00}, Case{0x00, 0x01}, Case{0x81, 0x81}}) {
        TsrPc pc;
        pc.m.uart.AddPort(0);
        ASSERT_EQ(pc.Run("/B /R"), 0);
        WriteUart(pc.m, 0x000C, 0x03, 0x05, 0x0B, c.fcr);
        const UartRegs before = ReadUart(pc.m);
        // Divisor 1 against 12 (115200 against 9600 baud), parity turned on, interrupts and modem
        // lines off: a port left as the saver set it cannot pass.
        pc.duringSaver = [&](Machine& mm) { WriteUart(mm, 0x0001, 0x1B, 0x00, 0x00, c.saverFcr); };
        Hotkey(pc);
        ASSERT_EQ(pc.saverRuns, 1) << +c.fcr;
        EXPECT_EQ(ReadUart(pc.m), before) << +c.fcr;
    }
}

TEST(Launch, ANetworkShellsEndOfJobFlagIsOffWhileTheSaverRuns) {
    TsrPc pc;
    // A shell's end-of-job flag behind function BBh (AL: new value, old one back).
    uint8_t flag = 1;
    const platform::FarPtr dos = pc.m.GetVector(0x21);
    // Installed before the activator is loaded, so that it finds the shell in place. Functions
    // other than BBh go on to the previous handler, without which DOS would stop working.
    pc.m.SetVector(0x21, pc.m.RegisterHandler([&](Regs& r) {
        if (r.ah() == 0xBB) {
            const uint8_t old = flag;
            flag = r.al();
            r.set_al(old);
            return;
        }
        pc.m.CallFar(dos, r);
    }));
    ASSERT_EQ(pc.Run("/B"), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(pc.Copy().netware, 1);
    // Neither 0 nor 1, so the check fails if the callback never ran.
    int flagSeen = -1;
    pc.duringSaver = [&](Machine&) { flagSeen = flag; };
    Hotkey(pc);
    ASSERT_EQ(pc.saverRuns, 1);
    EXPECT_EQ(flagSeen, 0);
    EXPECT_EQ(flag, 1);
}

// The saver's file deleted after the install: exec finds no file (error 2).
TEST(Launch, ASaverProgramGoneSaysCannotRunAndWaitsForAKey) {
    TsrPc pc;
    // The key wait is seen through interrupt 16h as it was at the activator's
    // load (those vectors are in force around the saver).
    std::string row0 = "-", row1, row2;
    const platform::FarPtr keyboard = pc.m.GetVector(0x16);
    pc.m.SetVector(0x16, pc.m.RegisterHandler([&](Regs& r) {
        if (r.ah() == 0x00 && row1.empty()) {
            row0 = pc.ScreenRow(0);
            row1 = pc.ScreenRow(1);
            row2 = pc.ScreenRow(2);
        }
        pc.m.CallFar(keyboard, r);
    }));
    ASSERT_EQ(pc.Run("/B"), 0);
    std::filesystem::remove(pc.folder.Drive() / "EMBER.EXE");
    for (int i = 0; i < 80; ++i) pc.m.Write16(0xB800, static_cast<uint16_t>(2 * i), 0x1F2A);
    pc.m.KeyEvent(0x57, false, false);
    pc.m.KeyEvent(0x57, false, true);
    pc.m.KeyEvent(0x1E, false, false);  // the key that ends the wait
    pc.m.KeyEvent(0x1E, false, true);
    pc.Ticks(3);
    EXPECT_EQ(row0, "");  // on the blank screen
    EXPECT_EQ(row1, "Cannot run: C:\\ember.exe");
    EXPECT_EQ(row2, "Press any key...");
    EXPECT_EQ(pc.m.Read16(0xB800, 0), 0x1F2A);  // the foreground's screen is back
    EXPECT_EQ(pc.m.memory.Read8(pc.CopyCs(), idb::kActivity), 0);
    EXPECT_TRUE(pc.m.dos.MemoryChain().ok());
}

TEST(Launch, EmsShortOfPagesLowersTheLargestRegionAndALaunchSwapsOnlyThatMuch) {
    // 32 pages: the video part takes 17, the rest holds 15 x 1024 paragraphs.
    TsrPc pc(512, 0);
    ASSERT_EQ(pc.Run("/B"), 0);
    EXPECT_EQ(pc.Copy().swap_kind, SwapKind::kEms);
    EXPECT_EQ(pc.Copy().max_p, 38400 - (55 - 32) * 1024);
    const uint16_t maxP = pc.Copy().max_p;
    uint16_t saverPsp = 0;
    pc.duringSaver = [&](Machine& mm) { saverPsp = mm.dos.RunningBlock().psp; };
    const uint32_t from = platform::Linear(0x2000, 0), to = platform::Linear(0x9F00, 0);
    for (uint32_t a = from; a < to; ++a) pc.m.memory.Write8(a, static_cast<uint8_t>(a * 5));
    const std::vector<uint8_t> before(pc.m.memory.Data() + from, pc.m.memory.Data() + to);
    Hotkey(pc);
    ASSERT_EQ(pc.saverRuns, 1);
    EXPECT_GE(saverPsp, 0xA000 - 1 - (maxP + 1));  // inside the top region
    EXPECT_TRUE(std::equal(before.begin(), before.end(), pc.m.memory.Data() + from));
}

TEST(Launch, TheDiskFullForTheSwapFileMeansNoLaunchAndTheNextAttemptTriesAgain) {
    TsrPc::Options o;
    o.diskFree = std::make_shared<uint64_t>(100000);
    TsrPc pc(o);
    ASSERT_EQ(pc.Run("/B"), 0);
    // The timer and keyboard vectors and, from port 21h, the interrupt mask are noted after
    // loading, so the comparison is with the resident state that a failed launch must leave.
    const platform::FarPtr v8 = pc.m.GetVector(0x08), v9 = pc.m.GetVector(0x09);
    const uint8_t mask = pc.m.In(0x21);
    pc.m.Write16(0xB800, 0, 0x1F2A);
    Hotkey(pc);
    EXPECT_EQ(pc.saverRuns, 0);
    EXPECT_EQ(pc.m.GetVector(0x08), v8);
    EXPECT_EQ(pc.m.GetVector(0x09), v9);
    EXPECT_EQ(pc.m.In(0x21), mask);
    EXPECT_EQ(pc.m.Read16(0xB800, 0), 0x1F2A);
    EXPECT_TRUE(pc.m.dos.MemoryChain().ok());
    EXPECT_EQ(pc.m.memory.Read8(pc.CopyCs(), idb::kActivity), 0);
    *o.diskFree = 10'000'000;
    // The shared count has just been raised. The same resident copy succeeds without being loaded
    // again, so the failure has left no lasting mark on it.
    Hotkey(pc);
    EXPECT_EQ(pc.saverRuns, 1);
}

TEST(Launch, ARegionThatCannotBeReadBackEndsTheForegroundWithEverythingElseBack) {
    TsrPc pc;
    ASSERT_EQ(pc.Run("/B"), 0);
    const platform::FarPtr v8 = pc.m.GetVector(0x08), v21 = pc.m.GetVector(0x21);
    const uint8_t mask = pc.m.In(0x21);
    bool pastTheSaver = false;
    pc.folder.Put("FG.EXE", platform::ProgramFileText("FG.EXE"));
    pc.m.dos.RegisterProgram({"FG.EXE",
                              [&](Machine& m, int, char**) {
                                  for (uint16_t i = 0; i < 2000; ++i)
                                      m.Write16(0xB800, static_cast<uint16_t>(2 * i), 0x1F2E);
                                  m.KeyEvent(0x57, false, false);
                                  m.KeyEvent(0x57, false, true);
                                  for (int t = 0; t < 5; ++t) m.Sleep(54925);
                                  pastTheSaver = true;
                                  return 0;
                              },
                              0x100, 0x100});
    pc.duringSaver = [&](Machine&) {
        if (pc.saverRuns == 1) std::filesystem::resize_file(pc.folder.Drive() / "EMBER.SWP", 0);
    };
    EXPECT_EQ(pc.m.dos.Exec("C:\\FG.EXE", {}), platform::DosError::kNone);
    EXPECT_EQ(pc.saverRuns, 1);
    EXPECT_FALSE(pastTheSaver);
    EXPECT_EQ(pc.m.dos.ReturnCode() & 0xFF, 0xFF);
    EXPECT_EQ(pc.ScreenRow(0).substr(0, 64),
              " ** The swapped-out program could not be read back and is ended.");
    EXPECT_EQ(pc.m.Read16(0xB800, 160), 0x1F2E);  // the screen came back first
    EXPECT_EQ(pc.m.GetVector(0x08), v8);
    EXPECT_EQ(pc.m.GetVector(0x21), v21);
    EXPECT_EQ(pc.m.In(0x21), mask);
    EXPECT_TRUE(pc.m.dos.MemoryChain().ok());
    EXPECT_EQ(pc.m.memory.Read8(pc.CopyCs(), idb::kActivity), 0);
    Hotkey(pc);  // the activator goes on working
    EXPECT_EQ(pc.saverRuns, 2);
}

}  // namespace
// The hotkey runs what the file named with /P is: a copy of the saver under
// another name runs; a file that carries the marker but is no program of this
// PC (zeros around it) is refused with "Cannot run" and the saver does not run.
TEST(Launch, TheFileNamedWithPDecidesWhatRuns) {
    std::string zeros(kSaverMarkerOffset + 100, '\0');
    zeros += std::string(kSaverMarker) + '\0';
    const struct {
        const char* what;
        std::string file;
        int runs;
    } cases[] = {
        {"a copy under another name", testsupport::SaverFile(), 1},
        {"zeros carrying the marker", zeros, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TsrPc pc;
        pc.folder.Put("FIRE.EXE", c.file);
        ASSERT_EQ(pc.Run("/B /PC:\\FIRE.EXE"), 0);
        pc.m.KeyEvent(0x57, false, false);  // F11
        pc.m.KeyEvent(0x57, false, true);
        pc.m.KeyEvent(0x1E, false, false);  // a key for "Press any key..."
        pc.m.KeyEvent(0x1E, false, true);
        pc.Ticks(3);
        EXPECT_EQ(pc.saverRuns, c.runs);
    }
}

}  // namespace embertsr
