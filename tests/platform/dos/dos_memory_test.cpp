// DOS memory and processes: the arena of memory control blocks through
// functions 48h, 49h and 4Ah with their error codes and the chain's shape, the
// list of lists, the swappable data area, the primary shell's PSP and
// environment, and handles shared through the system file table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"
#include "tests/support/registers.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using emberfall::testsupport::DriveFolder;

Regs Call(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t es = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.es = es;
    return emberfall::testsupport::CallInt(m, 0x21, r);
}

// The chain as "type owner size", the owner as F (free), P (the shell) or U (another).
std::vector<std::string> Shape(Machine& m) {
    auto chain = m.dos.MemoryChain();
    EXPECT_TRUE(chain.ok());
    std::vector<std::string> out;
    for (const MemoryBlock& b : chain.value) {
        std::string owner = b.owner == 0                    ? "F"
                            : b.owner == m.dos.PrimaryPsp() ? "P"
                                                            : std::to_string(b.owner);
        out.push_back(std::string(1, b.type) + " " + owner + " " + std::to_string(b.size));
    }
    return out;
}

TEST(DosMemory, ListOfListsPointsAtTheFirstBlockAndTheChainEndsAtTheTopOfMemory) {
    Machine m;
    Regs r = Call(m, 0x5200);
    uint16_t first = m.memory.Read16(r.es, static_cast<uint16_t>(r.bx - 2));
    EXPECT_EQ(first, dosmem::kFirstMcb);
    auto chain = m.dos.MemoryChain();
    ASSERT_TRUE(chain.ok());
    // DOS's own block first, then the shell, its environment, the free rest.
    ASSERT_EQ(chain.value.size(), 4u);
    EXPECT_EQ(chain.value[0].mcb, dosmem::kFirstMcb);
    EXPECT_EQ(chain.value[0].owner, dosmem::kOwnerDos);
    EXPECT_EQ(chain.value[1].name, "COMMAND");
    EXPECT_EQ(chain.value[1].owner, chain.value[1].mcb + 1);
    const MemoryBlock& last = chain.value.back();
    EXPECT_EQ(last.type, 'Z');
    EXPECT_EQ(last.owner, 0);
    EXPECT_EQ(last.mcb + 1 + last.size, dosmem::kMemoryEnd);
    // The NUL device heads the device chain in the list.
    std::string nul;
    for (uint16_t i = 0; i < 8; ++i) {
        nul += static_cast<char>(m.memory.Read8(r.es, static_cast<uint16_t>(r.bx + 0x22 + 10 + i)));
    }
    EXPECT_EQ(nul, "NUL     ");
}

// One step of a scripted session with the arena: the call, what it gives back,
// and the chain's shape after it (DOS's and the shell's two blocks left out).
struct ArenaStep {
    const char* what;
    uint16_t ax;
    uint16_t bx;
    int block;  // which earlier allocation ES names, -1: none
    bool carry;
    uint16_t axOut;  // the error code when carry is set
    int bxOut;       // BX afterwards, -1: not checked
    std::vector<std::string> shape;
};

TEST(DosMemory, AllocateResizeAndFreeAsDosDoes) {
    // The free paragraphs after DOS's block (20h), the shell's (60h) and its
    // environment (20h).
    const int free0 = dosmem::kMemoryEnd - dosmem::kFirstMcb - 1 - 0x20 - 1 - 0x60 - 1 - 0x20 - 1;
    const std::vector<ArenaStep> steps = {
        {"allocate 100h",
         0x4800,
         0x100,
         -1,
         false,
         0,
         -1,
         {"M P 256", "Z F " + std::to_string(free0 - 0x101)}},
        {"allocate 200h",
         0x4800,
         0x200,
         -1,
         false,
         0,
         -1,
         {"M P 256", "M P 512", "Z F " + std::to_string(free0 - 0x302)}},
        {"too much: error 8, BX the largest", 0x4800, 0xFFFF, -1, true, 8, free0 - 0x302, {}},
        {"free the first: marked, not joined",
         0x4900,
         0,
         0,
         false,
         0,
         -1,
         {"M F 256", "M P 512", "Z F " + std::to_string(free0 - 0x302)}},
        {"free it again: still a block", 0x4900, 0, 0, false, 0, -1, {}},
        {"allocate 80h: first fit, split",
         0x4800,
         0x80,
         -1,
         false,
         0,
         -1,
         {"M P 128", "M F 127", "M P 512", "Z F " + std::to_string(free0 - 0x302)}},
        {"shrink the second: the rest joins the free block after it",
         0x4A00,
         0x100,
         1,
         false,
         0,
         -1,
         {"M P 128", "M F 127", "M P 256", "Z F " + std::to_string(255 + 1 + free0 - 0x302)}},
        {"grow past the rest: error 8, BX the most, the block that large",
         0x4A00,
         0xFFFF,
         1,
         true,
         8,
         256 + 1 + 255 + 1 + free0 - 0x302,
         {"M P 128", "M F 127", "Z P " + std::to_string(256 + 1 + 255 + 1 + free0 - 0x302)}},
        {"grow into the free neighbour",
         0x4A00,
         0x300,
         1,
         false,
         0,
         -1,
         {"M P 128", "M F 127", "M P 768", "Z F " + std::to_string(free0 - 0x302 - 0x100)}},
        {"free a segment that is no block: error 9", 0x4900, 0, 100, true, 9, -1, {}},
        {"resize a segment that is no block: error 9", 0x4A00, 0x10, 100, true, 9, -1, {}},
    };
    Machine m;
    const uint16_t shell = m.dos.PrimaryPsp();
    std::vector<uint16_t> blocks;
    for (const ArenaStep& s : steps) {
        SCOPED_TRACE(s.what);
        uint16_t es = s.block < 0 ? 0 : s.block == 100 ? 0x1234 : blocks[s.block];
        Regs r = Call(m, s.ax, s.bx, es);
        EXPECT_EQ(r.carry(), s.carry);
        if (s.carry) {
            EXPECT_EQ(r.ax, s.axOut);
        }
        if (s.bxOut >= 0) {
            EXPECT_EQ(r.bx, s.bxOut);
        }
        if (s.ax == 0x4800 && !r.carry()) blocks.push_back(r.ax);
        if (s.shape.empty()) continue;
        std::vector<std::string> shape = Shape(m);
        shape.erase(shape.begin(), shape.begin() + 3);
        EXPECT_EQ(shape, s.shape);
    }
    EXPECT_EQ(m.memory.Read16(static_cast<uint16_t>(blocks[0] - 1), 1), shell);
}

TEST(DosMemory, ABrokenChainGivesErrorSevenToEveryCall) {
    Machine m;
    uint16_t a = m.dos.Allocate(0x40).value;
    uint16_t b = m.dos.Allocate(0x40).value;
    m.memory.Write8(static_cast<uint16_t>(b - 1), 0, 'X');  // the second block's header
    EXPECT_EQ(Call(m, 0x4800, 0x10).ax, 7);
    EXPECT_EQ(Call(m, 0x4900, 0, a).ax, 7);
    EXPECT_EQ(Call(m, 0x4A00, 0x10, a).ax, 7);
    EXPECT_EQ(m.dos.MemoryChain().error, DosError::kArenaTrashed);
    m.memory.Write8(static_cast<uint16_t>(b - 1), 0, 'M');
    // A size that runs past the end of memory breaks it too.
    m.memory.Write16(static_cast<uint16_t>(b - 1), 3, 0xF000);
    EXPECT_EQ(Call(m, 0x4800, 0x10).ax, 7);
}

// The one encoder that exec and the shell write blocks with; an empty list
// still has its empty first string, so the block never begins with 0001h.
TEST(DosMemory, EnvironmentBlockBytes) {
    using namespace std::string_literals;
    EXPECT_EQ(EncodeEnvironment({"A=1", "PATH=C:\\"}, "C:\\X.EXE"),
              "A=1\0PATH=C:\\\0\0\x01\0C:\\X.EXE\0"s);
    EXPECT_EQ(EncodeEnvironment({}, "C:\\X.EXE"), "\0\0\x01\0C:\\X.EXE\0"s);
}

TEST(DosMemory, TheShellsPspAndEnvironmentHoldWhatProgramsRead) {
    Machine m;
    uint16_t psp = Call(m, 0x6200).bx;
    EXPECT_EQ(psp, Call(m, 0x5100).bx);
    EXPECT_EQ(m.memory.Read16(psp, psp::kInt20), 0x20CD);
    EXPECT_EQ(m.memory.Read16(psp, psp::kParent), psp);  // the primary shell is its own parent
    EXPECT_EQ(m.memory.Read16(psp, psp::kJftSize), Dos::kHandles);
    EXPECT_EQ(m.memory.Read16(psp, psp::kJftPointer), psp::kJft);
    EXPECT_EQ(m.memory.Read16(psp, psp::kJftPointer + 2), psp);
    // stdin, stdout, stderr share one entry; AUX and PRN have their own; the rest closed.
    uint8_t con = m.memory.Read8(psp, psp::kJft);
    EXPECT_EQ(m.memory.Read8(psp, psp::kJft + 1), con);
    EXPECT_EQ(m.memory.Read8(psp, psp::kJft + 2), con);
    EXPECT_NE(m.memory.Read8(psp, psp::kJft + 3), con);
    EXPECT_EQ(m.memory.Read8(psp, psp::kJft + 5), psp::kClosed);
    EXPECT_EQ(m.memory.Read8(psp, psp::kTail + 1), 0x0D);
    EXPECT_EQ(m.memory.Read16(psp, psp::kDosCall), 0x21CD);
    uint16_t env = m.memory.Read16(psp, psp::kEnvironment);
    EXPECT_EQ((std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"}),
              m.dos.EnvironmentStrings(env));
    // After the strings: an empty one, the word 1, the program's path.
    uint16_t off = 0;
    while (m.memory.Read16(env, off) != 0) ++off;
    EXPECT_EQ(m.memory.Read16(env, static_cast<uint16_t>(off + 2)), 1);
    std::string path;
    for (uint16_t i = static_cast<uint16_t>(off + 4); m.memory.Read8(env, i) != 0; ++i) {
        path += static_cast<char>(m.memory.Read8(env, i));
    }
    EXPECT_EQ(path, "C:\\COMMAND.COM");
    // The DTA starts at the PSP's offset 80h.
    Regs dta = Call(m, 0x2F00);
    EXPECT_EQ(dta.es, psp);
    EXPECT_EQ(dta.bx, 0x80);
}

TEST(DosMemory, TheSwappableAreaHoldsInDosTheCurrentPspAndTheDta) {
    Machine m;
    Regs indos = Call(m, 0x3400);
    Regs r;
    r.ax = 0x5D06;
    m.Int(0x21, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.ds, indos.es);
    EXPECT_EQ(indos.bx, r.si + 1);  // the critical-error flag is the byte before InDOS
    EXPECT_GE(r.cx, r.dx);
    EXPECT_EQ(m.memory.Read8(indos.es, indos.bx), 0);
    // Writing the area's copy of the PSP switches DOS's current process, as a
    // resident program swapping the area back does.
    EXPECT_EQ(m.memory.Read16(r.ds, static_cast<uint16_t>(r.si + 0x10)), m.dos.PrimaryPsp());
    Call(m, 0x5000, 0x1234);
    EXPECT_EQ(m.memory.Read16(r.ds, static_cast<uint16_t>(r.si + 0x10)), 0x1234);
}

TEST(DosMemory, AChildInheritsHandlesAndClosingThemThereLeavesTheParentsOpen) {
    DriveFolder folder;
    MachineConfig config;
    config.driveC = platform::OpenHostFolderDrive(folder.Drive().string());
    Machine m(config);
    folder.Put("A.TXT", "abc");
    const uint16_t parent = m.dos.PrimaryPsp();
    auto h = m.dos.Open("C:\\A.TXT", Dos::Access::kRead);
    ASSERT_TRUE(h.ok());
    const int inUse = m.dos.SystemFilesInUse();

    uint16_t child = m.dos.Allocate(0x20).value;
    m.dos.BuildPsp(child, parent, 0, static_cast<uint16_t>(child + 0x20), " X");
    EXPECT_EQ(m.memory.Read8(child, psp::kTail), 2);
    m.dos.SetCurrentPsp(child);
    char c = 0;
    EXPECT_EQ(m.dos.Read(h.value, &c, 1).value, 1);  // the inherited handle, shared position
    EXPECT_EQ(m.dos.Close(h.value), DosError::kNone);
    EXPECT_EQ(m.dos.Read(h.value, &c, 1).error, DosError::kInvalidHandle);
    EXPECT_EQ(m.dos.SystemFilesInUse(), inUse);  // the parent still holds it
    auto own = m.dos.Open("C:\\A.TXT", Dos::Access::kRead);
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(m.dos.SystemFilesInUse(), inUse + 1);
    m.dos.CloseAllFiles();  // the child's end: its handles only, no standard devices back
    EXPECT_EQ(m.dos.SystemFilesInUse(), inUse);
    EXPECT_EQ(m.dos.Write(1, "x", 1).error, DosError::kInvalidHandle);

    m.dos.SetCurrentPsp(parent);
    EXPECT_EQ(m.dos.Read(h.value, &c, 1).value, 1);
    EXPECT_EQ(c, 'b');  // one file position for both handles
    EXPECT_EQ(m.dos.Close(h.value), DosError::kNone);
    EXPECT_EQ(m.dos.SystemFilesInUse(), inUse - 1);
}

TEST(DosMemory, TheSystemFileTableLimitsOpenFilesAcrossProcesses) {
    DriveFolder folder;
    MachineConfig config;
    config.driveC = platform::OpenHostFolderDrive(folder.Drive().string());
    Machine m(config);
    folder.Put("A.TXT", "a");
    int opened = 0;
    std::vector<uint16_t> psps = {m.dos.PrimaryPsp()};
    for (int k = 0; k < 4; ++k) {
        uint16_t p = m.dos.Allocate(0x10).value;
        m.dos.BuildPsp(p, p, 0, static_cast<uint16_t>(p + 0x10), "");  // no inheritance
        psps.push_back(p);
    }
    DosError last = DosError::kNone;
    for (uint16_t p : psps) {
        m.dos.SetCurrentPsp(p);
        for (;;) {
            auto h = m.dos.Open("C:\\A.TXT", Dos::Access::kRead);
            if (!h.ok()) {
                last = h.error;
                break;
            }
            ++opened;
        }
    }
    EXPECT_EQ(last, DosError::kTooManyOpenFiles);
    EXPECT_EQ(m.dos.SystemFilesInUse(), Dos::kFiles);
    EXPECT_EQ(opened, Dos::kFiles - 3);  // AUX, CON and PRN hold three entries
}

}  // namespace
}  // namespace platform
