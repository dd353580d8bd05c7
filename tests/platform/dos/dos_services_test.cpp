// The interrupt paths DOS and the run-time library take as on a PC: the
// library's DOS calls pass the int 21h vector (a resident hook sees them),
// console input waits call int 28h between polls, file transfers call int 13h,
// the multiplex broadcasts 1605h/1606h pass int 2Fh; and a resident program's
// handler runs with that program's own run-time library.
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
using emberfall::testsupport::PutProgramFile;

Regs Call(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    return emberfall::testsupport::CallInt(m, 0x21, ax, bx, 0, dx);
}

// A resident program whose hook on vector n records the AX of every call and
// passes it on. It keeps its whole block, the library's data area included.
struct Resident {
    std::vector<uint16_t> calls;
    std::vector<uint8_t> inDos;
    FarPtr previous;
    uint16_t psp = 0;
    std::function<void(Machine&, Regs&)> also;  // more the hook does, as the program
};

void InstallResident(Machine& m, Resident& tsr, uint8_t n, unsigned seed = 0) {
    PutProgramFile(m, "TSR.EXE");
    m.dos.RegisterProgram({"TSR.EXE",
                           [&tsr, n, seed](Machine& mm, int, char**) {
                               tsr.psp = mm.dos.CurrentPsp();
                               if (seed != 0) mm.runtime.srand(seed);
                               tsr.previous = mm.GetVector(n);
                               mm.SetVector(n, mm.RegisterHandler([&mm, &tsr](Regs& r) {
                                   tsr.calls.push_back(r.ax);
                                   tsr.inDos.push_back(mm.dos.InDos());
                                   if (tsr.also) tsr.also(mm, r);
                                   mm.CallFar(tsr.previous, r);
                               }));
                               Call(mm, 0x3100, 0, 0x80);
                               return 1;
                           },
                           0x20, 0x60});
    ASSERT_EQ(m.dos.Exec("C:\\TSR.EXE", {}), DosError::kNone);
    ASSERT_EQ(m.dos.ReturnCode() >> 8, 3);
    tsr.calls.clear();
    tsr.inDos.clear();
}

TEST(DosServices, TheLibrarysDosCallsPassTheInt21Vector) {
    DriveFolder folder;
    folder.Put("IN.TXT", "line\r\n");
    MachineConfig config;
    config.driveC = platform::OpenHostFolderDrive(folder.Drive().string());
    Machine m(config);
    Resident tsr;
    InstallResident(m, tsr, 0x21);
    Runtime& rt = m.runtime;
    struct Case {
        const char* what;
        std::function<void()> run;
        std::vector<uint8_t> functions;  // AH of the calls, in order
    };
    const Case cases[] = {
        {"fopen for writing", [&] { rt.fclose(rt.fopen("C:\\OUT.TXT", "w")); }, {0x3C, 0x3E}},
        {"a written stream",
         [&] {
             DosFile* f = rt.fopen("C:\\OUT.TXT", "w");
             rt.fputs("abc\n", f);
             rt.fclose(f);
         },
         {0x3C, 0x40, 0x3E}},
        {"a read stream",
         [&] {
             char buf[16];
             DosFile* f = rt.fopen("C:\\IN.TXT", "r");
             rt.fgets(buf, sizeof buf, f);
             rt.fclose(f);
         },
         {0x3D, 0x3F, 0x3E}},
        {"remove, access, rename",
         [&] {
             rt.access("C:\\IN.TXT", 0);
             rt.rename("C:\\OUT.TXT", "C:\\NEW.TXT");
             rt.remove("C:\\NEW.TXT");
         },
         {0x43, 0x56, 0x41}},
        {"printf", [&] { rt.printf("hi\n"); }, {0x40}},
        {"kbhit", [&] { rt.kbhit(); }, {0x0B}},
    };
    for (const Case& c : cases) {
        tsr.calls.clear();
        c.run();
        std::vector<uint8_t> functions;
        for (uint16_t ax : tsr.calls) functions.push_back(static_cast<uint8_t>(ax >> 8));
        EXPECT_EQ(functions, c.functions) << c.what;
    }
    EXPECT_EQ(folder.Get("IN.TXT"), "line\r\n");
    EXPECT_FALSE(folder.Get("NEW.TXT").has_value());
    EXPECT_NE(m.dos.ConsoleOutput().find("hi\r\n"), std::string::npos);

    // A child's exit through the library is 4Ch on the vector too.
    folder.Put("QUIT.EXE", ProgramFileText("QUIT.EXE"));
    m.dos.RegisterProgram(
        {"QUIT.EXE", [](Machine& mm, int, char**) -> int { mm.runtime.exit(5); }});
    tsr.calls.clear();
    ASSERT_EQ(m.dos.Exec("C:\\QUIT.EXE", {}), DosError::kNone);
    EXPECT_EQ(tsr.calls, (std::vector<uint16_t>{0x4C05}));
    EXPECT_EQ(m.dos.ReturnCode(), 0x0005);
}

TEST(DosServices, ConsoleInputCallsInt28WhileItWaitsWithInDosSet) {
    Machine m;
    std::vector<uint8_t> inDos;
    m.SetVector(0x28, m.RegisterHandler([&](Regs&) {
        inDos.push_back(m.dos.InDos());
        if (inDos.size() == 3) m.KeyEvent(0x1E, false, false);  // 'a', after three idle calls
    }));
    EXPECT_EQ(m.runtime.getch(), 'a');
    EXPECT_EQ(inDos, (std::vector<uint8_t>{1, 1, 1}));
    // A key already there: no wait, no idle call.
    m.KeyEvent(0x30, false, false);  // 'b'
    Regs r = Call(m, 0x0100);
    EXPECT_EQ(r.al(), 'b');
    EXPECT_EQ(inDos.size(), 3u);
}

TEST(DosServices, FileTransfersCallInt13ForTheirSectors) {
    DriveFolder folder;
    folder.Put("BIG.DAT", std::string(1500, 'x'));
    MachineConfig config;
    config.driveC = platform::OpenHostFolderDrive(folder.Drive().string());
    Machine m(config);
    struct Seen {
        uint8_t function, sectors;
    };
    std::vector<Seen> seen;
    FarPtr bios = m.GetVector(0x13);
    m.SetVector(0x13, m.RegisterHandler([&](Regs& r) {
        seen.push_back({r.ah(), r.al()});
        m.CallFar(bios, r);
    }));
    auto h = m.dos.Open("C:\\BIG.DAT", Dos::Access::kReadWrite);
    ASSERT_TRUE(h.ok());
    std::vector<uint8_t> buf(1500);
    const struct {
        const char* what;
        uint32_t at;
        uint16_t n;
        bool write;
        std::vector<uint8_t> expect;  // function, sectors
    } cases[] = {
        {"one sector read", 0, 100, false, {0x02, 1}},
        {"a read across a sector edge", 500, 100, false, {0x02, 2}},
        {"three sectors", 0, 1500, false, {0x02, 3}},
        {"a write", 10, 600, true, {0x03, 2}},
        {"nothing to read: no transfer", 0, 0, false, {}},
    };
    for (const auto& c : cases) {
        seen.clear();
        m.dos.Seek(h.value, static_cast<int32_t>(c.at), Dos::SeekFrom::kStart);
        if (c.write) {
            m.dos.Write(h.value, buf.data(), c.n);
        } else {
            m.dos.Read(h.value, buf.data(), c.n);
        }
        std::vector<uint8_t> got;
        for (const Seen& s : seen) got.insert(got.end(), {s.function, s.sectors});
        EXPECT_EQ(got, c.expect) << c.what;
    }
    // The console is no disk.
    seen.clear();
    m.dos.Write(1, "x", 1);
    EXPECT_TRUE(seen.empty());
}

TEST(DosServices, MultiplexBroadcastsPassTheChainAndAHookMayRefuse) {
    ProgramPc pc;
    Machine& m = pc.m;
    Regs quiet = m.dos.BroadcastStart(0x0300, false);
    EXPECT_EQ(quiet.cx, 0);  // nobody objects
    Resident tsr;
    InstallResident(m, tsr, 0x2F);
    tsr.also = [](Machine&, Regs& r) {
        if (r.ax == Dos::kStartBroadcast && (r.dx & 1) != 0) r.cx = 0xFFFF;  // not in standard mode
    };
    EXPECT_EQ(m.dos.BroadcastStart(0x0300, false).cx, 0);
    EXPECT_NE(m.dos.BroadcastStart(0x0300, true).cx, 0);
    m.dos.BroadcastEnd(false);
    ASSERT_EQ(tsr.calls.size(), 3u);
    EXPECT_EQ(tsr.calls[2], Dos::kEndBroadcast);
}

TEST(DosServices, AResidentHandlerRunsWithItsOwnRunTimeLibrary) {
    DriveFolder folder;
    MachineConfig config;
    config.driveC = platform::OpenHostFolderDrive(folder.Drive().string());
    Machine m(config);
    Resident tsr;
    std::vector<int> draws;
    std::vector<uint16_t> running;
    InstallResident(m, tsr, 0x60, 1234);
    tsr.also = [&](Machine& mm, Regs&) {
        draws.push_back(mm.runtime.rand());
        running.push_back(mm.dos.RunningPsp());
        // Its own stream, through its own data area.
        DosFile* f = mm.runtime.fopen("C:\\TSR.LOG", "a");
        mm.runtime.fputs("seen\n", f);
        mm.runtime.fclose(f);
    };
    // What the resident's generator gives after srand(1234), seen from its own code.
    Machine reference;
    reference.runtime.srand(1234);
    const std::vector<int> expected = {reference.runtime.rand(), reference.runtime.rand()};

    // The foreground program has a different seed and streams of its own.
    m.runtime.srand(7);
    m.runtime.rand();
    const int streamsBefore = m.runtime.OpenStreams();
    DosFile* own = m.runtime.fopen("C:\\OWN.TXT", "w");
    Regs r;
    m.Int(0x60, r);
    m.Int(0x60, r);
    EXPECT_EQ(draws, expected);
    EXPECT_EQ(running, (std::vector<uint16_t>{tsr.psp, tsr.psp}));
    EXPECT_EQ(m.dos.RunningPsp(), m.dos.PrimaryPsp());
    EXPECT_EQ(m.runtime.OpenStreams(), streamsBefore + 1);  // the resident's are not here
    m.runtime.fclose(own);
    EXPECT_EQ(folder.Get("TSR.LOG"), "seen\r\nseen\r\n");
    // The foreground's generator went on where it was.
    Machine again;
    again.runtime.srand(7);
    again.runtime.rand();
    EXPECT_EQ(m.runtime.rand(), again.runtime.rand());
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

struct HeapRun {
    int allocations = 0;
    uint32_t lowest = 0xFFFFFFFF, highest = 0;  // linear addresses of the pieces
    uint16_t psp = 0, end = 0;
    bool reused = false;
};

// A program that allocates 1 KiB pieces until the heap refuses, then takes
// its "out of memory" path (exit code 8).
HeapRun FillHeap(uint16_t needParagraphs) {
    ProgramPc pc;
    Machine& m = pc.m;
    HeapRun run;
    pc.Register({"FILL.EXE",
                 [&run](Machine& mm, int, char**) {
                     run.psp = mm.dos.CurrentPsp();
                     run.end = mm.dos.RunningBlock().end;
                     std::vector<void*> got;
                     for (;;) {
                         void* p = mm.runtime.malloc(1024);
                         if (p == nullptr) {
                             if (!got.empty()) {
                                 mm.runtime.free(got.back());
                                 run.reused = mm.runtime.malloc(1000) == got.back();
                             }
                             mm.runtime.printf("Out of memory\n");
                             return 8;
                         }
                         auto at =
                             static_cast<uint32_t>(static_cast<uint8_t*>(p) - mm.memory.Data());
                         run.lowest = std::min(run.lowest, at);
                         run.highest = std::max(run.highest, at + 1024);
                         got.push_back(p);
                         ++run.allocations;
                     }
                 },
                 0x40, needParagraphs, needParagraphs});
    EXPECT_EQ(m.dos.Exec("C:\\FILL.EXE", {}), DosError::kNone);
    EXPECT_EQ(m.dos.ReturnCode(), 8);
    EXPECT_NE(m.dos.ConsoleOutput().find("Out of memory"), std::string::npos);
    return run;
}

TEST(ProgramHeap, AllocationsComeFromTheProgramsBlockAndAFullBlockRefuses) {
    const uint16_t data = Runtime::kDataParagraphs;
    const struct {
        uint16_t heapParagraphs;  // the block's room after the library's data
        int allocations;          // 1 KiB pieces, a paragraph of header each
    } cases[] = {
        {0, 0},       {0x40, 0},   // 1 KiB of room: the header does not fit beside it
        {0x41, 1},    {0x100, 3},  // 4 KiB: three pieces and their headers
        {0x1000, 63},
    };
    for (const auto& c : cases) {
        HeapRun run = FillHeap(static_cast<uint16_t>(data + c.heapParagraphs));
        EXPECT_EQ(run.allocations, c.allocations) << c.heapParagraphs;
        if (run.allocations == 0) continue;
        const uint32_t heap = (run.psp + psp::kParagraphs + 0x40 + data) * 16u;
        EXPECT_GE(run.lowest, heap) << c.heapParagraphs;
        EXPECT_LE(run.highest, run.end * 16u) << c.heapParagraphs;
        EXPECT_TRUE(run.reused) << c.heapParagraphs;  // a freed piece is handed out again
    }
}

TEST(ProgramHeap, TheShellsLibraryTakesMoreMemoryFromDos) {
    Machine m;
    void* big = m.runtime.malloc(40000);
    ASSERT_NE(big, nullptr);
    auto at = static_cast<uint32_t>(static_cast<uint8_t*>(big) - m.memory.Data());
    bool inShellBlock = false;
    for (const MemoryBlock& b : m.dos.MemoryChain().value) {
        if (b.owner == m.dos.PrimaryPsp() && at >= (b.mcb + 1u) * 16u &&
            at + 40000 <= (b.mcb + 1u + b.size) * 16u) {
            inShellBlock = true;
        }
    }
    EXPECT_TRUE(inShellBlock);
    m.runtime.free(big);
    // All of conventional memory is not there to have.
    EXPECT_EQ(m.runtime.malloc(700'000), nullptr);
}

TEST(ProgramHeap, CopyingABlockOutAndBackKeepsWhatTheProgramHadOnItsHeap) {
    ProgramPc pc;
    Machine& m = pc.m;
    struct Kept {
        uint32_t magic;
        char text[12];
        Kept* self;
    };
    Kept* kept = nullptr;
    uint16_t psp = 0;
    std::vector<std::string> seen;
    pc.Register({"KEEP.EXE",
                 [&](Machine& mm, int, char**) {
                     psp = mm.dos.CurrentPsp();
                     kept = mm.runtime.New<Kept>(Kept{0xC0FFEE, "resident", nullptr});
                     kept->self = kept;
                     mm.SetVector(0x60, mm.RegisterHandler([&](Regs& r) {
                         seen.emplace_back(
                             kept->self == kept && kept->magic == 0xC0FFEE ? kept->text : "lost");
                         r.ax = static_cast<uint16_t>(mm.runtime.BlocksInUse());
                     }));
                     Call(mm, 0x3100, 0, 0x200);
                     return 1;
                 },
                 0x40, 0x200});
    ASSERT_EQ(m.dos.Exec("C:\\KEEP.EXE", {}), DosError::kNone);
    const uint32_t begin = psp * 16u;
    const uint32_t end = begin + 0x200 * 16u;
    std::vector<uint8_t> saved(m.memory.Data() + begin, m.memory.Data() + end);
    for (uint32_t a = begin; a < end; ++a) m.memory.Write8(a, 0xAA);  // another program's bytes
    Regs r;
    m.Int(0x60, r);  // the handler's address is still known; its data is not
    std::copy(saved.begin(), saved.end(), m.memory.Data() + begin);
    m.Int(0x60, r);
    EXPECT_EQ(seen, (std::vector<std::string>{"lost", "resident"}));
    EXPECT_EQ(r.ax, 1);
}

}  // namespace
}  // namespace platform
