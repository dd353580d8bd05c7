// The int 21h register interface over the DOS functions: files, search and the
// disk transfer area, directories, version, date and time, vectors, console
// output and termination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/dos/dos_fixture.h"

namespace platform {
namespace {

// One file goes through create, write, seek, read, close and rename, so the order of the blocks
// matters: each uses the handle or the file position the earlier ones left, and the rename comes
// last because the error cases still name REG.DAT.
TEST_F(DosTest, Int21FileFunctionsMatchTheCallInterface) {
    FarPtr name = PutString("C:\\REG.DAT");
    const char text[] = "register data";
    // The bound leaves out the literal's closing NUL, so 13 bytes are placed and later written.
    for (size_t i = 0; i < sizeof text - 1; ++i) {
        m.memory.Write8(0x3000, static_cast<uint16_t>(i), static_cast<uint8_t>(text[i]));
    }
    Regs r;
    r.ax = 0x3C00;
    r.ds = name.seg;
    r.dx = name.off;
    m.Int(0x21, r);
    ASSERT_FALSE(r.carry());
    uint16_t h = r.ax;

    // A fresh Regs drops what the last call left in the registers, which is why the handle was
    // saved in h first.
    r = Regs{};
    r.ax = 0x4000;
    r.bx = h;
    r.cx = sizeof text - 1;
    r.ds = 0x3000;
    m.Int(0x21, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.ax, sizeof text - 1);

    r = Regs{};
    r.ax = 0x4200;  // seek from the start to CX:DX = 9
    r.bx = h;
    r.dx = 9;
    m.Int(0x21, r);
    EXPECT_EQ(r.dx, 0);
    EXPECT_EQ(r.ax, 9);

    r = Regs{};
    r.ax = 0x3F00;
    r.bx = h;
    // Asks for more than remains: 13 bytes less the position 9 gives 4, the word "data". A short
    // read is a success with the smaller count in AX, not an error.
    r.cx = 100;
    r.ds = 0x4000;
    m.Int(0x21, r);
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(r.ax, 4);
    EXPECT_EQ(m.memory.Read8(0x4000, 0), 'd');

    r = Regs{};
    r.ax = 0x3E00;
    r.bx = h;
    m.Int(0x21, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(folder.Get("REG.DAT"), "register data");

    // Errors come back with carry set and the code in AX.
    struct Case {
        uint16_t ax;
        const char* path;
        uint16_t error;
    };
    // Code 2 is a missing file, 3 a bad path, 15 a bad drive, 12 a bad access mode and 18 no
    // match. 3B00h gets 3 for REG.DAT because it is a file, not a directory, and 3D03h fails
    // because access modes run from 0 to 2.
    const Case errors[] = {
        {0x3D00, "C:\\NONE.DAT", 2}, {0x3D00, "C:\\NO\\NONE.DAT", 3}, {0x3D00, "Q:\\X", 15},
        {0x4100, "C:\\NONE.DAT", 2}, {0x3B00, "C:\\REG.DAT", 3},      {0x3D03, "C:\\REG.DAT", 12},
        {0x4E00, "C:\\*.XYZ", 18},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.path);
        FarPtr p = PutString(c.path);
        r = Regs{};
        r.ax = c.ax;
        r.ds = p.seg;
        r.dx = p.off;
        m.Int(0x21, r);
        EXPECT_TRUE(r.carry());
        EXPECT_EQ(r.ax, c.error);
    }
    r = Regs{};
    r.ax = 0x3E00;
    // A handle this test never opened; 6 is the invalid handle code.
    r.bx = 17;
    m.Int(0x21, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 6);

    // Rename: DS:DX to ES:DI.
    FarPtr to = PutString("C:\\NEW.DAT", 0x2100);
    // The error loop reused 2000:0000, so the old name is placed again. The new name has its own
    // segment because both strings must be in memory at once.
    name = PutString("C:\\REG.DAT");
    r = Regs{};
    r.ax = 0x5600;
    r.ds = name.seg;
    r.dx = name.off;
    r.es = to.seg;
    r.di = to.off;
    m.Int(0x21, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(folder.Get("NEW.DAT"), "register data");
}

TEST_F(DosTest, Int21FindFillsTheDiskTransferArea) {
    folder.Put("HERON.DAT", "12345");
    Regs r;
    r.ax = 0x1A00;
    r.ds = 0x5000;
    r.dx = 0x0010;
    m.Int(0x21, r);
    FarPtr pat = PutString("*.DAT");
    r = Regs{};
    r.ax = 0x4E00;
    r.ds = pat.seg;
    r.dx = pat.off;
    m.Int(0x21, r);
    ASSERT_FALSE(r.carry());
    // In the find record the attribute is at offset 21, the low word of the size at 26 and the
    // ASCIIZ name at 30, all counted from the transfer area's start at 10h.
    EXPECT_EQ(m.memory.Read8(0x5000, 0x10 + 21), Dos::kArchive);
    EXPECT_EQ(m.memory.Read16(0x5000, 0x10 + 26), 5);
    std::string name;
    for (uint16_t i = 0; m.memory.Read8(0x5000, 0x10 + 30 + i) != 0; ++i) {
        name += static_cast<char>(m.memory.Read8(0x5000, 0x10 + 30 + i));
    }
    EXPECT_EQ(name, "HERON.DAT");
    // Find next takes no pattern: it goes on with the search 4Eh began. With one matching file it
    // ends at once with 18.
    r = Regs{};
    r.ax = 0x4F00;
    m.Int(0x21, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 18);
}

TEST_F(DosTest, Int21DirectoryFunctions) {
    FarPtr dir = PutString("C:\\TOOLS");
    Regs r;
    r.ax = 0x3900;
    // DX stays unset here and below, relying on a fresh Regs holding 0, the offset PutString
    // returns.
    r.ds = dir.seg;
    m.Int(0x21, r);
    ASSERT_FALSE(r.carry());
    r = Regs{};
    r.ax = 0x3B00;
    r.ds = dir.seg;
    m.Int(0x21, r);
    ASSERT_FALSE(r.carry());
    r = Regs{};
    r.ax = 0x4700;
    // 0 means the current drive. The path comes back without drive or leading backslash, so
    // "TOOLS" starts at byte 0 and its NUL is at byte 5.
    r.set_dl(0);
    r.ds = 0x6000;
    r.si = 0;
    m.Int(0x21, r);
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(m.memory.Read8(0x6000, 0), 'T');
    EXPECT_EQ(m.memory.Read8(0x6000, 5), 0);
    r = Regs{};
    r.ax = 0x1900;
    m.Int(0x21, r);
    EXPECT_EQ(r.al(), 2);  // C:
    r = Regs{};
    r.ax = 0x4700;
    // 47h counts drives from 1, while 19h above counts from 0.
    r.set_dl(1);  // A:
    m.Int(0x21, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 15);
}

TEST_F(DosTest, VersionDateAndTimeComeFromTheClock) {
    Regs r;
    r.ax = 0x3000;
    m.Int(0x21, r);
    EXPECT_EQ(r.al(), 5);
    EXPECT_EQ(r.ah(), 0);

    // The virtual clock starts on Friday 1993-06-04 at 12:00:00.
    struct Case {
        uint64_t afterUs;
        uint16_t year;
        uint8_t month, day, weekday, hour, minute, second, hundredths;
    };
    // Times are microseconds since the start and must ascend, as the loop advances by the unsigned
    // difference. 90.5 s gives 12:01:30.50; 10 ms short of 12 hours gives 23:59:59.99; 27 days
    // past the first midnight turns June 5 into July 2, the extra microsecond being too small to
    // show.
    const Case cases[] = {
        {0, 1993, 6, 4, 5, 12, 0, 0, 0},
        {90'500'000, 1993, 6, 4, 5, 12, 1, 30, 50},
        {12ull * 3600'000'000 - 10'000, 1993, 6, 4, 5, 23, 59, 59, 99},
        {12ull * 3600'000'000, 1993, 6, 5, 6, 0, 0, 0, 0},
        {(12 + 24ull * 27) * 3600'000'000 + 1, 1993, 7, 2, 5, 0, 0, 0, 0},
    };
    uint64_t now = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.afterUs);
        m.clock.Advance(c.afterUs - now);
        now = c.afterUs;
        r = Regs{};
        r.ax = 0x2A00;
        m.Int(0x21, r);
        EXPECT_EQ(r.cx, c.year);
        EXPECT_EQ(r.dh(), c.month);
        EXPECT_EQ(r.dl(), c.day);
        EXPECT_EQ(r.al(), c.weekday);
        r = Regs{};
        r.ax = 0x2C00;
        m.Int(0x21, r);
        EXPECT_EQ(r.ch(), c.hour);
        EXPECT_EQ(r.cl(), c.minute);
        EXPECT_EQ(r.dh(), c.second);
        EXPECT_EQ(r.dl(), c.hundredths);
    }
}

TEST_F(DosTest, VectorsSetAndGetThroughInt21) {
    int calls = 0;
    FarPtr mine = m.RegisterHandler([&](Regs&) { ++calls; });
    Regs r;
    // 25h and 35h take the vector number in AL, here 60h; the address goes in through DS:DX and
    // comes back in ES:BX.
    r.ax = 0x2560;
    r.ds = mine.seg;
    r.dx = mine.off;
    m.Int(0x21, r);
    r = Regs{};
    r.ax = 0x3560;
    m.Int(0x21, r);
    EXPECT_EQ((FarPtr{r.es, r.bx}), mine);
    Regs call;
    m.Int(0x60, call);
    EXPECT_EQ(calls, 1);
}

TEST_F(DosTest, ConsoleOutputFunctions) {
    // The dollar sign ends the string for function 09h and is not printed, so nothing after it may
    // show up in the output.
    const char text[] = "Updating$ignored";
    for (size_t i = 0; i < sizeof text; ++i) {
        m.memory.Write8(0x2000, static_cast<uint16_t>(i), static_cast<uint8_t>(text[i]));
    }
    Regs r;
    r.ax = 0x0900;
    r.ds = 0x2000;
    m.Int(0x21, r);
    r = Regs{};
    r.ax = 0x0200;
    r.set_dl('!');
    m.Int(0x21, r);
    EXPECT_EQ(m.dos.ConsoleOutput(), "Updating!");
}

TEST_F(DosTest, TerminateEndsTheProgramAndClosesItsFiles) {
    folder.Put("F.TXT", "f");
    // The handle is left open on purpose, so the final count of 0 can only come from the
    // termination.
    ASSERT_TRUE(m.dos.Open("C:\\F.TXT", Dos::Access::kRead).ok());
    Regs r;
    r.ax = 0x4C07;
    try {
        m.Int(0x21, r);
        FAIL() << "int 21h 4Ch returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 7);
    }
    EXPECT_EQ(m.dos.OpenFileCount(), 0);
}

}  // namespace
}  // namespace platform
