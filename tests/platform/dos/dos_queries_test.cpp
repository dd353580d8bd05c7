// Smaller DOS services programs and residents ask: parsing a file name into an
// FCB (29h), the input status of a handle (4406h), a function the network
// shell would answer (BBh) on a DOS without one, and the primary shell's
// command entry (int 2Eh) inside its PSP segment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"
#include "tests/support/program_pc.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using emberfall::testsupport::DriveFolder;
using emberfall::testsupport::ProgramPc;

constexpr uint16_t kSeg = 0x0050;  // free low memory for strings and FCBs
constexpr uint16_t kFcb = 0x0100;

void PutBytes(Machine& m, uint16_t off, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        m.memory.Write8(kSeg, static_cast<uint16_t>(off + i), static_cast<uint8_t>(s[i]));
    }
}

std::string GetBytes(Machine& m, uint16_t off, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += static_cast<char>(m.memory.Read8(kSeg, static_cast<uint16_t>(off + i)));
    }
    return s;
}

TEST(ParseFileName, NamesDrivesWildcardsAndTheirReturnCodes) {
    struct Case {
        const char* text;
        uint8_t options;
        uint8_t al;
        uint8_t drive;
        const char* name;  // 11 characters: name and extension
        size_t parsed;     // characters SI moves past
    };
    const Case cases[] = {
        {"file.txt", 0x01, 0x00, 0, "FILE    TXT", 8},
        {"  c:*.bat rest", 0x01, 0x01, 3, "????????BAT", 9},
        {"Ab?d.c*", 0x01, 0x01, 0, "AB?D    C??", 7},
        {"longfilename.text", 0x01, 0x00, 0, "LONGFILETEX", 17},
        {"q:x", 0x01, 0xFF, 17, "X          ", 3},
        {"q:*.*", 0x01, 0xFF, 17, "???????????", 5},  // a bad drive outranks wildcards
        // Bit 0 skips one separator and the blanks around it, not more.
        {" ; name", 0x01, 0x00, 0, "NAME       ", 7},
        {";;x", 0x01, 0x00, 0, "           ", 1},
        {";, =name", 0x01, 0x00, 0, "           ", 1},
        {";name", 0x00, 0x00, 0, "           ", 0},  // separators not skipped: nothing parsed
        {"dir\\file", 0x01, 0x00, 0, "DIR        ", 3},
        {"a:", 0x01, 0x00, 1, "           ", 2},
        {"", 0x01, 0x00, 0, "           ", 0},
        {"x.y/z", 0x01, 0x00, 0, "X       Y  ", 3},
        // Kept fields: what the string leaves out stays as it was ("OLD     OLD", drive 4).
        {"new", 0x0F, 0x00, 4, "NEW     OLD", 3},
        {".ext", 0x0E, 0x00, 4, "OLD     EXT", 4},
        {".ext", 0x0F, 0x00, 4, "EXT     OLD", 4},  // '.' skipped as a separator
        {"b:", 0x0F, 0x00, 2, "OLD     OLD", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" options " << int{c.options});
        Machine m;
        PutBytes(m, 0, std::string(c.text) + '\r');
        m.memory.Write8(kSeg, kFcb, 4);
        PutBytes(m, kFcb + 1, "OLD     OLD");
        PutBytes(m, kFcb + 12, "rest of FCB");
        Regs r;
        r.ax = static_cast<uint16_t>(0x2900 | c.options);
        r.ds = kSeg;
        r.si = 0;
        r.es = kSeg;
        r.di = kFcb;
        m.Int(0x21, r);
        EXPECT_EQ(r.al(), c.al);
        EXPECT_EQ(m.memory.Read8(kSeg, kFcb), c.drive);
        EXPECT_EQ(GetBytes(m, kFcb + 1, 11), c.name);
        EXPECT_EQ(r.si, c.parsed);
        EXPECT_EQ(r.di, kFcb);
        EXPECT_EQ(GetBytes(m, kFcb + 12, 11), "rest of FCB");
    }
}

TEST(InputStatus, FilesAtTheirEndAndTheConsole) {
    DriveFolder folder;
    folder.Put("TWO.TXT", "ab");
    folder.Put("EMPTY.TXT", "");
    MachineConfig config;
    config.driveC = OpenHostFolderDrive(folder.Drive().string());
    Machine m(config);
    auto status = [&m](uint16_t handle) {
        Regs r;
        r.ax = 0x4406;
        r.bx = handle;
        m.Int(0x21, r);
        EXPECT_FALSE(r.carry());
        return r.al();
    };
    auto read = [&m](uint16_t handle) {
        uint8_t byte = 0;
        m.dos.Read(handle, &byte, 1);
    };

    const uint16_t two = m.dos.Open("C:\\TWO.TXT", Dos::Access::kRead).value;
    EXPECT_EQ(status(two), 0xFF);
    read(two);
    EXPECT_EQ(status(two), 0xFF);
    read(two);
    EXPECT_EQ(status(two), 0x00);  // at the end
    m.dos.Seek(two, 0, Dos::SeekFrom::kStart);
    EXPECT_EQ(status(two), 0xFF);
    EXPECT_EQ(status(m.dos.Open("C:\\EMPTY.TXT", Dos::Access::kRead).value), 0x00);

    EXPECT_EQ(status(0), 0x00);  // the console, nothing typed
    m.KeyEvent(0x1E, false, false);
    m.KeyEvent(0x1E, false, true);
    EXPECT_EQ(status(0), 0xFF);
    EXPECT_EQ(status(0), 0xFF);  // asking does not take the character
    EXPECT_EQ(m.dos.ReadKey(false), 'a');
    EXPECT_EQ(status(0), 0x00);
    EXPECT_EQ(status(3), 0xFF);  // the null device never waits

    Regs r;
    r.ax = 0x4406;
    r.bx = 15;  // not open
    m.Int(0x21, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 6);
}

TEST(NoNetworkShell, FunctionsPastTheLastOneSetAlToZeroAndNothingElse) {
    for (int ax : {0xBB00, 0xBBFF, 0xB800, 0x6D12, 0xFF01}) {
        for (bool carry : {false, true}) {
            SCOPED_TRACE(testing::Message() << ax << " carry " << carry);
            Machine m;
            Regs r;
            r.ax = static_cast<uint16_t>(ax);
            r.bx = 0x1234;
            r.cx = 0x5678;
            r.dx = 0x9ABC;
            r.ds = 0x1111;
            r.es = 0x2222;
            r.si = 0x3333;
            r.di = 0x4444;
            r.set_carry(carry);
            Regs want = r;
            want.set_al(0);
            m.Int(0x21, r);
            EXPECT_EQ(r.ax, want.ax);
            EXPECT_EQ(r.bx, want.bx);
            EXPECT_EQ(r.cx, want.cx);
            EXPECT_EQ(r.dx, want.dx);
            EXPECT_EQ(r.ds, want.ds);
            EXPECT_EQ(r.es, want.es);
            EXPECT_EQ(r.si, want.si);
            EXPECT_EQ(r.di, want.di);
            EXPECT_EQ(r.carry(), carry);
        }
    }
}

TEST(ShellCommandEntry, Int2ELivesInThePrimaryShellsPspAndRunsTheLine) {
    ProgramPc pc;
    Machine& m = pc.m;
    const FarPtr entry = m.GetVector(0x2E);
    EXPECT_EQ(entry.seg, m.dos.PrimaryPsp());
    // Inside the shell's block: the block's header is the paragraph before it.
    const std::vector<MemoryBlock> chain = m.dos.MemoryChain().value;
    bool inside = false;
    for (const MemoryBlock& b : chain) {
        inside = inside || (b.mcb + 1 == entry.seg && b.owner == entry.seg &&
                            entry.off < static_cast<uint32_t>(b.size) * 16);
    }
    EXPECT_TRUE(inside);

    std::vector<std::string> args;
    uint16_t parent = 0;
    auto call = [&m](const std::string& line) {
        m.memory.Write8(kSeg, 0, static_cast<uint8_t>(line.size()));
        PutBytes(m, 1, line + '\r');
        Regs r;
        r.ds = kSeg;
        r.si = 0;
        m.Int(0x2E, r);
        return r.ax;
    };
    EXPECT_EQ(call("DIR /W"), 0xFFFF);  // no shell program to run it
    pc.Register({"COMMAND.COM", [&](Machine& mm, int argc, char** argv) {
                     args.assign(argv + 1, argv + argc);
                     Regs who;
                     who.ax = 0x6200;
                     mm.Int(0x21, who);
                     parent = mm.memory.Read16(who.bx, psp::kParent);
                     return 0;
                 }});
    EXPECT_EQ(call("DIR /W"), 0x0000);
    EXPECT_EQ(args, (std::vector<std::string>{"/C", "DIR", "/W"}));
    EXPECT_EQ(parent, m.dos.PrimaryPsp());
}

}  // namespace
}  // namespace platform
