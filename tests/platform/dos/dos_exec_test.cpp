// Executing programs: a child that allocates, opens files and ends through
// 4Ch or a return, with its memory and handles gone and its exit code from
// 4Dh; the errors of 4B00h; a child that stays resident with its block and its
// int 21h hook kept, the hook seeing the parent's later calls with InDOS set;
// vectors that point at IRET or INT nn bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"
#include "tests/support/program_pc.h"
#include "tests/support/registers.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using emberfall::testsupport::DriveFolder;
using emberfall::testsupport::ProgramPc;

Regs Call(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    return emberfall::testsupport::CallInt(m, 0x21, ax, bx, 0, dx);
}

// Places a string in free low memory at 0050:0000 (the BIOS's print-screen
// area, unused here) for calls that take DS:DX.
void PutString(Machine& m, const std::string& s, uint16_t off = 0) {
    for (size_t i = 0; i <= s.size(); ++i) {
        m.memory.Write8(0x0050, static_cast<uint16_t>(off + i),
                        i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
}

// 4B00h through the register interface with a parameter block at 0050:0080.
Regs ExecByInt(Machine& m, const std::string& path, const std::string& tail) {
    PutString(m, path);
    const uint16_t block = 0x80, tailAt = 0xA0;
    m.memory.Write16(0x0050, block, 0);  // the parent's environment
    m.memory.Write16(0x0050, block + 2, tailAt);
    m.memory.Write16(0x0050, block + 4, 0x0050);
    for (uint16_t k = 0; k < 2; ++k) {
        m.memory.Write16(0x0050, static_cast<uint16_t>(block + 6 + 4 * k), 0x5C);
        m.memory.Write16(0x0050, static_cast<uint16_t>(block + 8 + 4 * k), m.dos.CurrentPsp());
    }
    m.memory.Write8(0x0050, tailAt, static_cast<uint8_t>(tail.size()));
    PutString(m, tail + "\r", static_cast<uint16_t>(tailAt + 1));
    Regs r;
    r.ax = 0x4B00;
    r.ds = 0x0050;
    r.dx = 0;
    r.es = 0x0050;
    r.bx = block;
    m.Int(0x21, r);
    return r;
}

struct Seen {
    uint16_t psp = 0;
    uint16_t parent = 0;
    std::vector<std::string> args;
    std::string env;
    int handles = 0;
    uint16_t block = 0;
};

// Blocks in use; freed blocks stay apart until an allocation walks over them.
size_t UsedBlocks(Machine& m) {
    size_t n = 0;
    for (const MemoryBlock& b : m.dos.MemoryChain().value) n += b.owner != 0 ? 1 : 0;
    return n;
}

TEST(DosExec, AChildsMemoryAndFilesGoWhenItEndsAndTheParentsStay) {
    DriveFolder folder;
    folder.Put("A.TXT", "abc");
    MachineConfig config;
    config.driveC = platform::OpenHostFolderDrive(folder.Drive().string());
    Machine m(config);
    Seen seen;
    folder.Put("CHILD.EXE", ProgramFileText("CHILD.EXE"));
    m.dos.RegisterProgram({"CHILD.EXE", [&seen](Machine& mm, int argc, char** argv) {
                               Seen& s = seen;
                               s.psp = Call(mm, 0x6200).bx;
                               s.parent = mm.memory.Read16(s.psp, psp::kParent);
                               for (int i = 0; i < argc; ++i) s.args.push_back(argv[i]);
                               auto env = mm.dos.EnvironmentStrings(
                                   mm.memory.Read16(s.psp, psp::kEnvironment));
                               s.env = env.empty() ? "" : env[0];
                               s.block = Call(mm, 0x4800, 0x100).ax;
                               mm.dos.Open("C:\\A.TXT", Dos::Access::kRead);
                               s.handles = mm.dos.OpenFileCount();  // the parent's and its own
                               auto* p = mm.runtime.malloc(64);
                               (void)p;
                               Call(mm, 0x4C07);
                               return 0;
                           }});
    auto own = m.dos.Open("C:\\A.TXT", Dos::Access::kRead);
    ASSERT_TRUE(own.ok());
    const size_t before = UsedBlocks(m);
    const int files = m.dos.SystemFilesInUse();

    Regs r = ExecByInt(m, "C:\\CHILD.EXE", " one two");
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(seen.parent, m.dos.PrimaryPsp());
    EXPECT_EQ(seen.args, (std::vector<std::string>{"C:\\CHILD.EXE", "one", "two"}));
    EXPECT_EQ(seen.env, "COMSPEC=C:\\COMMAND.COM");
    EXPECT_EQ(seen.handles, 2);
    EXPECT_NE(seen.block, 0);
    EXPECT_EQ(Call(m, 0x4D00).ax, 0x0007);  // code 7, a normal end

    // Everything the child had is gone; the parent's handle still reads.
    EXPECT_EQ(m.dos.CurrentPsp(), m.dos.PrimaryPsp());
    EXPECT_EQ(UsedBlocks(m), before);
    for (const MemoryBlock& b : m.dos.MemoryChain().value) EXPECT_NE(b.owner, seen.psp);
    EXPECT_EQ(m.dos.SystemFilesInUse(), files);
    EXPECT_EQ(m.runtime.BlocksInUse(), 0u);
    char c = 0;
    EXPECT_EQ(m.dos.Read(own.value, &c, 1).value, 1);
    Regs dta = Call(m, 0x2F00);
    EXPECT_EQ(dta.es, m.dos.PrimaryPsp());
}

TEST(DosExec, ExecErrorsAsDosGivesThem) {
    ProgramPc pc;
    Machine& m = pc.m;
    pc.Register({"BIG.EXE", [](Machine&, int, char**) { return 0; }, 0x9000, 0x1000});
    EXPECT_EQ(ExecByInt(m, "C:\\NOSUCH.EXE", "").ax, 2);
    Regs big = ExecByInt(m, "C:\\BIG.EXE", "");
    EXPECT_TRUE(big.carry());
    EXPECT_EQ(big.ax, 8);
    // The failed attempt left nothing behind.
    EXPECT_EQ(UsedBlocks(m), 3u);  // DOS's and the shell's two
}

// A program gets the largest free block, up to the most its header asks for,
// and at least its need, as DOS's loader gives it.
TEST(DosExec, AProgramGetsTheLargestBlockUpToItsMaximum) {
    const struct {
        uint16_t need, max;
        bool all;  // all the memory there is, else PSP + image + max
    } cases[] = {{0x100, 0xFFFF, true}, {0x100, 0x300, false}, {0x100, 0x50, false}};
    for (const auto& c : cases) {
        ProgramPc pc;
        Machine& m = pc.m;
        uint32_t paragraphs = 0;
        uint16_t left = 0;
        pc.Register({"SIZE.EXE",
                     [&](Machine& mm, int, char**) {
                         Dos::ProgramBlock b = mm.dos.RunningBlock();
                         paragraphs = uint32_t{b.end} - b.psp;
                         left = Call(mm, 0x4800, 0xFFFF).bx;  // the largest still free
                         return 0;
                     },
                     0x200, c.need, c.max});
        EXPECT_EQ(m.dos.Exec("C:\\SIZE.EXE", {}), DosError::kNone);
        if (c.all) {
            EXPECT_EQ(left, 0) << c.max;
        } else {
            EXPECT_EQ(paragraphs, psp::kParagraphs + 0x200u + std::max(c.need, c.max)) << c.max;
            EXPECT_GT(left, 0x1000) << c.max;
        }
    }
}

TEST(DosExec, AResidentProgramKeepsItsBlockAndItsHookSeesLaterCalls) {
    ProgramPc pc;
    Machine& m = pc.m;
    struct Hook {
        std::vector<uint16_t> calls;
        std::vector<uint8_t> inDos;
        FarPtr previous;
        FarPtr where;
        uint16_t psp = 0;
    };
    Hook hook;
    pc.Register({"TSR.EXE",
                 [&hook](Machine& mm, int, char**) {
                     hook.psp = Call(mm, 0x6200).bx;
                     hook.previous = mm.GetVector(0x21);
                     hook.where = mm.RegisterHandler([&mm, &hook](Regs& r) {
                         hook.calls.push_back(r.ax);
                         mm.CallFar(hook.previous, r);
                         hook.inDos.push_back(mm.dos.InDos());
                     });
                     mm.SetVector(0x21, hook.where);
                     Call(mm, 0x3107, 0, 0x40);  // keep 40h paragraphs
                     return 1;
                 },
                 0x20, 0x80});
    Regs r = ExecByInt(m, "TSR.EXE", "");
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(Call(m, 0x4D00).ax, 0x0307);  // code 7, stayed resident
    // The handler sits inside the program's own block.
    EXPECT_EQ(hook.where.seg, hook.psp + psp::kParagraphs);
    auto chain = m.dos.MemoryChain().value;
    auto block = std::find_if(chain.begin(), chain.end(),
                              [&](const MemoryBlock& b) { return b.mcb + 1 == hook.psp; });
    ASSERT_NE(block, chain.end());
    EXPECT_EQ(block->size, 0x40);
    EXPECT_EQ(block->name, "TSR");
    EXPECT_EQ(block->owner, hook.psp);

    hook.calls.clear();
    hook.inDos.clear();
    Regs v = Call(m, 0x3000);
    EXPECT_EQ(v.al(), Dos::kMajorVersion);  // the hook passed the call on
    EXPECT_EQ(hook.calls, (std::vector<uint16_t>{0x3000}));
    // Inside the previous handler DOS counted the call; after it, not any more.
    EXPECT_EQ(hook.inDos, (std::vector<uint8_t>{0}));

    // Freeing the block takes the handler with it: the vector then leads nowhere.
    EXPECT_EQ(m.dos.FreeMemory(hook.psp), DosError::kNone);
    hook.calls.clear();
    Call(m, 0x3000);
    EXPECT_TRUE(hook.calls.empty());
}

TEST(DosExec, InDosIsSetWhileACallRuns) {
    Machine m;
    uint8_t seen = 0xFF;
    // A hook on int 16h sees the console read that DOS is making.
    FarPtr bios = m.GetVector(0x16);
    FarPtr hook = m.RegisterHandler([&m, &seen, bios](Regs& r) {
        seen = m.dos.InDos();
        m.CallFar(bios, r);
    });
    m.SetVector(0x16, hook);
    m.KeyEvent(0x1E, false, false);  // 'a'
    Regs r = Call(m, 0x0800);
    EXPECT_EQ(r.al(), 'a');
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(m.dos.InDos(), 0);
}

TEST(DosExec, VectorsAtIretOrIntBytesActAsThoseInstructions) {
    Machine m;
    const FarPtr stubs{0x0050, 0x0100};
    m.memory.Write8(stubs.seg, stubs.off, 0xCD);  // INT 21h
    m.memory.Write8(stubs.seg, static_cast<uint16_t>(stubs.off + 1), 0x21);
    m.memory.Write8(stubs.seg, static_cast<uint16_t>(stubs.off + 2), 0xCF);  // IRET
    m.SetVector(0x60, stubs);
    m.SetVector(0x61, FarPtr{stubs.seg, static_cast<uint16_t>(stubs.off + 2)});
    Regs r;
    r.ax = 0x3000;
    m.Int(0x60, r);
    EXPECT_EQ(r.al(), Dos::kMajorVersion);
    Regs same;
    same.ax = 0x3000;
    m.Int(0x61, same);
    EXPECT_EQ(same.ax, 0x3000);
}

// INT 20h, and a far jump to PSP:0000 where the PSP holds INT 20h, end the
// program with exit code 0; the code after them never runs.
TEST(DosExec, Int20AndAJumpToThePspStartEndTheProgram) {
    for (bool jump : {false, true}) {
        SCOPED_TRACE(jump ? "jump to PSP:0000" : "INT 20h");
        ProgramPc pc;
        Machine& m = pc.m;
        bool ranOn = false;
        pc.Register({"END.EXE", [&](Machine& mm, int, char**) {
                         Regs r;
                         r.ax = 0x4C07;  // what runs on would end with 7
                         if (jump) {
                             mm.CallFar(FarPtr{mm.dos.CurrentPsp(), 0}, r);
                         } else {
                             mm.Int(0x20, r);
                         }
                         ranOn = true;
                         return 9;
                     }});
        ASSERT_EQ(m.dos.Exec("C:\\END.EXE", ExecParams{}), DosError::kNone);
        EXPECT_FALSE(ranOn);
        EXPECT_EQ(m.dos.ReturnCode(), 0);
        EXPECT_EQ(m.dos.CurrentPsp(), m.dos.PrimaryPsp());
    }
}

// Exec runs a program only from its file, and what the file holds decides
// which: a program file names one (a copy under another name runs as what it
// names, its block named after the file); a registered signature at its
// offset names one and brings the program's data from the file to the start
// of its image; anything else is no program of this PC.
TEST(DosExec, TheFileDecidesWhatRuns) {
    ProgramPc pc;
    Machine& m = pc.m;
    std::string ran;
    std::string data;
    std::string block;
    auto record = [&](const char* who) {
        return [&, who](Machine& mm, int, char**) {
            ran = who;
            const uint16_t psp = mm.dos.CurrentPsp();
            data.clear();
            for (uint16_t i = 0; i < 4; ++i) {
                data += static_cast<char>(mm.memory.Read8(psp + psp::kParagraphs, i));
            }
            for (const MemoryBlock& b : mm.dos.MemoryChain().value) {
                if (b.owner == psp && b.mcb + 1 == psp) block = b.name;
            }
            return 0;
        };
    };
    pc.Register({"TOOL.EXE", record("tool")});
    DosProgram signed_{"SIGNED.EXE", record("signed")};
    signed_.signature = "MARK";
    signed_.signatureOffset = 8;
    signed_.dataOffset = 12;
    signed_.dataSize = 4;
    m.dos.RegisterProgram(signed_);
    pc.folder.Put("COPY.EXE", ProgramFileText("TOOL.EXE"));
    pc.folder.Put("SUB/TOOL.EXE", ProgramFileText("TOOL"));
    pc.folder.Put("S.EXE", std::string("xxxxxxxxMARKdata"));
    pc.folder.Put("SHORT.EXE", std::string("xxxxxxxxMARKda"));
    pc.folder.Put("TEXT.EXE", "just text");
    pc.folder.Put("OTHER.EXE", ProgramFileText("NOBODY.EXE"));
    const struct {
        const char* path;
        DosError error;
        const char* ran;
        const char* block;
    } cases[] = {
        {"C:\\TOOL.EXE", DosError::kNone, "tool", "TOOL"},
        {"COPY.EXE", DosError::kNone, "tool", "COPY"},
        {"C:\\SUB\\TOOL.EXE", DosError::kNone, "tool", "TOOL"},
        {"S.EXE", DosError::kNone, "signed", "S"},
        {"C:\\GONE.EXE", DosError::kFileNotFound, "", ""},
        {"C:\\NODIR\\TOOL.EXE", DosError::kPathNotFound, "", ""},
        {"TEXT.EXE", DosError::kBadFormat, "", ""},
        {"OTHER.EXE", DosError::kBadFormat, "", ""},  // names no program registered here
        {"SHORT.EXE", DosError::kBadFormat, "", ""},  // ends before its data
        {"C:\\SUB", DosError::kFileNotFound, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ran.clear();
        block.clear();
        EXPECT_EQ(m.dos.Exec(c.path, ExecParams{}), c.error);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(block, c.block);
    }
    ASSERT_EQ(m.dos.Exec("S.EXE", ExecParams{}), DosError::kNone);
    EXPECT_EQ(data, "data");
    // Nothing of a refused attempt stays open.
    EXPECT_EQ(m.dos.OpenFileCount(), 0);
}

}  // namespace
}  // namespace platform
