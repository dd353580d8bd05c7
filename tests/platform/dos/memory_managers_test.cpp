// Expanded memory (int 67h) and extended memory (its driver through int 2Fh):
// the functions and their error codes, pages mapped through the frame keeping
// what was written there, and a block of a resident program swapped out to
// each store and to a file while another program runs in its memory, then
// back, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"
#include "tests/support/registers.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using emberfall::testsupport::DriveFolder;

// Calls the expanded memory manager with the function number in AH; AL carries the physical page
// when mapping. The returned registers hold the status in AH, where 0 is success.
Regs Ems(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    return emberfall::testsupport::CallInt(m, 0x67, ax, bx, 0, dx);
}

// Asks the driver for its entry point, which comes back as a far address in ES:BX.
FarPtr XmsEntry(Machine& m) {
    Regs r;
    r.ax = 0x4310;
    m.Int(0x2F, r);
    return FarPtr{r.es, r.bx};
}

// Unlike the expanded memory manager, this driver is called as a far routine at an address looked
// up again for each call. DS:SI matters only to the move function, which reads its structure
// there.
Regs Xms(Machine& m, uint16_t ax, uint16_t dx = 0, uint16_t ds = 0, uint16_t si = 0) {
    Regs r;
    r.ax = ax;
    r.dx = dx;
    r.ds = ds;
    r.si = si;
    return emberfall::testsupport::CallFar(m, XmsEntry(m), r);
}

// A move structure for function 0Bh at 0050:0000.
constexpr uint16_t kMoveSeg = 0x0050;
// Fills the 16 bytes of the structure and calls the move. Handle 0 on either side means
// conventional memory, and that side's offset is then a segment and offset pair from SegOff. The
// bytes at offsets 40h and 80h of the same segment, used further down for a path and a handle, are
// not touched.
Regs XmsMove(Machine& m, uint32_t length, uint16_t srcHandle, uint32_t srcOffset,
             uint16_t dstHandle, uint32_t dstOffset) {
    Memory& mem = m.memory;
    const uint32_t at = Linear(kMoveSeg, 0);
    mem.Write32(at, length);
    mem.Write16(at + 4, srcHandle);
    mem.Write32(at + 6, srcOffset);
    mem.Write16(at + 10, dstHandle);
    mem.Write32(at + 12, dstOffset);
    return Xms(m, 0x0B00, 0, kMoveSeg, 0);
}

// The segment goes into the high word, so 1000:0000 becomes 10000000h. This is not a linear
// address.
uint32_t SegOff(uint16_t seg, uint16_t off) {
    return (uint32_t{seg} << 16) | off;
}

MachineConfig WithMemory(uint32_t ems, uint32_t xms) {
    MachineConfig c;
    c.emsKb = ems;
    c.xmsKb = xms;
    return c;
}

// Without configured sizes neither manager may announce itself: the int 67h vector stays empty,
// and the int 2Fh check does not answer 80h.
TEST(ExpandedMemory, NoneByDefault) {
    Machine m;
    EXPECT_EQ(m.GetVector(0x67), (FarPtr{0, 0}));
    Regs r;
    r.ax = 0x4300;
    m.Int(0x2F, r);
    EXPECT_NE(r.al(), 0x80);
}

TEST(ExpandedMemory, FunctionsAndTheirErrorCodes) {
    Machine m(WithMemory(256, 0));  // 16 pages
    // The manager's device name at offset 0Ah of its vector's segment.
    FarPtr v = m.GetVector(0x67);
    std::string name;
    for (uint16_t i = 0; i < 8; ++i) {
        // Only the segment of the vector is used: the name sits at a fixed offset in it, wherever
        // the handler itself begins.
        name += static_cast<char>(m.memory.Read8(v.seg, static_cast<uint16_t>(0x0A + i)));
    }
    EXPECT_EQ(name, "EMMXXXX0");
    // Takes 4 of the 16 pages, and the table below depends on it: 17 pages exceed the total, 13
    // exceed the 12 still free, and logical page 4 is one past the handle's pages 0 to 3.
    const uint16_t handle = Ems(m, 0x4300, 4).dx;
    // The rows run in order on one machine. Restoring fails until the save row has run, a second
    // save and a free fail while that map is kept, and the restore row clears it so the handle can
    // be freed at the end.
    const struct {
        const char* what;
        uint16_t ax, bx, dx;
        uint8_t ah;
    } cases[] = {
        {"status", 0x4000, 0, 0, 0x00},
        {"zero pages", 0x4300, 0, 0, 0x89},
        {"more pages than there are", 0x4300, 17, 0, 0x87},
        {"more pages than are free", 0x4300, 13, 0, 0x88},
        {"map with no such handle", 0x4400, 0, 99, 0x83},
        {"physical page 4", 0x4404, 0, handle, 0x8B},
        {"logical page past the handle's", 0x4400, 4, handle, 0x8A},
        {"map", 0x4403, 3, handle, 0x00},
        {"unmap", 0x4403, 0xFFFF, handle, 0x00},
        {"free no such handle", 0x4500, 0, 99, 0x83},
        {"restore without a save", 0x4800, 0, handle, 0x8E},
        {"save", 0x4700, 0, handle, 0x00},
        {"save twice", 0x4700, 0, handle, 0x8D},
        {"free with a saved map", 0x4500, 0, handle, 0x8D},
        {"restore", 0x4800, 0, handle, 0x00},
        {"an undefined function", 0x5000, 0, 0, 0x84},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ems(m, c.ax, c.bx, c.dx).ah(), c.ah) << c.what;
    }
    EXPECT_EQ(Ems(m, 0x4100).bx, 0xD000);
    // Still 12 free out of 16, so the refused allocations took no pages and the refused frees
    // returned none.
    Regs counts = Ems(m, 0x4200);
    EXPECT_EQ(counts.bx, 12);
    EXPECT_EQ(counts.dx, 16);
    EXPECT_EQ(Ems(m, 0x4600).al(), 0x32);
    EXPECT_EQ(Ems(m, 0x4500, 0, handle).ah(), 0x00);
    EXPECT_EQ(Ems(m, 0x4200).bx, 16);
}

TEST(ExpandedMemory, MappingCopiesPagesOutOfAndIntoTheFrame) {
    Machine m(WithMemory(128, 0));
    const uint16_t h = Ems(m, 0x4300, 3).dx;
    // Gives the linear address of a byte in the page frame. Physical page 3, for example, starts
    // at D0000h + 3 * 4000h = DC000h.
    auto frame = [&](int physical, uint16_t off) {
        return Linear(0xD000, 0) + static_cast<uint32_t>(physical) * 0x4000 + off;
    };
    // Logical 0 in physical 0 and logical 1 in physical 3, each written through the frame.
    ASSERT_EQ(Ems(m, 0x4400, 0, h).ah(), 0);
    ASSERT_EQ(Ems(m, 0x4403, 1, h).ah(), 0);
    for (uint16_t i = 0; i < 0x4000; ++i) {
        // The two patterns differ, so a page in the wrong place is noticed. At offset 100, logical
        // page 0 holds 188 (700 modulo 256) and logical page 1 holds 62 (100 ^ 5Ah).
        m.Write8(frame(0, i), static_cast<uint8_t>(i * 7));
        m.Write8(frame(3, i), static_cast<uint8_t>(i ^ 0x5A));
    }
    EXPECT_EQ(Ems(m, 0x4700, 0, h).ah(), 0);  // the map as it is now
    // Logical 2 (never written) over physical 0, then logical 1 moved there.
    ASSERT_EQ(Ems(m, 0x4400, 2, h).ah(), 0);
    // Zero here shows that the new page has its own contents: the 188 written through this part of
    // the frame must not remain visible.
    EXPECT_EQ(m.Read8(frame(0, 100)), 0);
    // Logical page 1 was written through physical page 3 and is still mapped there, so its current
    // bytes have to reach physical page 0 from that mapping.
    ASSERT_EQ(Ems(m, 0x4400, 1, h).ah(), 0);
    EXPECT_EQ(m.Read8(frame(0, 100)), static_cast<uint8_t>(100 ^ 0x5A));
    // The saved map brings logical 0 back, with what was written to it.
    ASSERT_EQ(Ems(m, 0x4800, 0, h).ah(), 0);
    // Collects the result in one flag, so a wrong mapping gives a single failure instead of
    // thousands.
    bool same = true;
    for (uint16_t i = 0; i < 0x4000; ++i) {
        same = same && m.Read8(frame(0, i)) == static_cast<uint8_t>(i * 7) &&
               m.Read8(frame(3, i)) == static_cast<uint8_t>(i ^ 0x5A);
    }
    EXPECT_TRUE(same);
}

TEST(ExtendedMemory, FunctionsAndTheirErrorCodes) {
    Machine m(WithMemory(0, 64));
    Regs check;
    check.ax = 0x4300;
    m.Int(0x2F, check);
    EXPECT_EQ(check.al(), 0x80);
    EXPECT_EQ(XmsEntry(m).seg, ExtendedMemory::kDriverSegment);
    EXPECT_EQ(Xms(m, 0x0000).ax, 0x0200);
    // AX is the largest free block and DX the total, both in KiB. They agree because nothing has
    // been allocated yet.
    Regs free = Xms(m, 0x0800);
    EXPECT_EQ(free.ax, 64);
    EXPECT_EQ(free.dx, 64);
    // A block of 16 KiB leaves 48 free, so the request for 49 in the table is the smallest that
    // must be refused.
    Regs a = Xms(m, 0x0900, 16);
    ASSERT_EQ(a.ax, 1);
    const uint16_t h = a.dx;
    EXPECT_EQ(Xms(m, 0x0800).dx, 48);
    // The calls are wrapped in functions so that each runs inside the loop, next to its checks.
    // The two moves past the block start 8 bytes before its end and ask for 16, so they overrun it
    // by 8.
    const struct {
        const char* what;
        std::function<Regs()> call;
        uint8_t bl;
    } cases[] = {
        {"more than is free", [&] { return Xms(m, 0x0900, 49); }, 0xA0},
        {"free no such handle", [&] { return Xms(m, 0x0A00, 99); }, 0xA2},
        {"move from no such handle", [&] { return XmsMove(m, 2, 99, 0, h, 0); }, 0xA3},
        {"move to no such handle", [&] { return XmsMove(m, 2, h, 0, 99, 0); }, 0xA5},
        {"an odd length", [&] { return XmsMove(m, 3, 0, SegOff(0x1000, 0), h, 0); }, 0xA7},
        {"a source past the block", [&] { return XmsMove(m, 16, h, 16 * 1024 - 8, 0, 0); }, 0xA4},
        {"a destination past the block",
         [&] { return XmsMove(m, 16, 0, SegOff(0x1000, 0), h, 16 * 1024 - 8); }, 0xA6},
        {"an unknown function", [&] { return Xms(m, 0x0F00); }, 0x80},
    };
    for (const auto& c : cases) {
        Regs r = c.call();
        // A failure is reported as AX = 0 with the reason in BL, so both registers are checked.
        EXPECT_EQ(r.ax, 0) << c.what;
        EXPECT_EQ(r.bl(), c.bl) << c.what;
    }
    EXPECT_EQ(Xms(m, 0x0A00, h).ax, 1);
    // All 64 KiB are free again, so no failed call has kept or lost memory.
    EXPECT_EQ(Xms(m, 0x0800).dx, 64);
}

// Where a block's bytes go while it is out, through each store's own interface.
struct Store {
    const char* name;
    // Copies the block at seg:0 into the store. It does not free the conventional memory, which
    // the test does afterwards.
    std::function<void(Machine&, uint16_t seg, uint32_t bytes)> out;
    // Copies the same number of bytes back to seg:0 and then gives up the store's pages, block or
    // file. It must follow out on the same machine, because a memory store finds its handle where
    // out left it.
    std::function<void(Machine&, uint16_t seg, uint32_t bytes)> in;
};

void PutPath(Machine& m, const char* path) {
    for (uint16_t i = 0;; ++i) {
        // Writes the byte before testing for the end, so the closing zero that DOS needs is stored
        // too.
        m.memory.Write8(0x0050, static_cast<uint16_t>(0x40 + i), static_cast<uint8_t>(path[i]));
        if (path[i] == '\0') return;
    }
}

Regs Dos21(Machine& m, Regs r) {
    return emberfall::testsupport::CallInt(m, 0x21, r);
}

const Store kStores[] = {
    {"expanded memory",
     [](Machine& m, uint16_t seg, uint32_t bytes) {
         // Rounds up to whole pages of 16 KiB: 36864 bytes need three.
         auto pages = static_cast<uint16_t>((bytes + 0x3FFF) / 0x4000);
         Regs a = Ems(m, 0x4300, pages);
         ASSERT_EQ(a.ah(), 0);
         m.memory.Write16(0x0050, 0x80, a.dx);  // the swapper keeps its handle
         for (uint16_t p = 0; p < pages; ++p) {
             ASSERT_EQ(Ems(m, 0x4400, p, a.dx).ah(), 0);
             // The second condition ends the copy inside the last page. With 36864 bytes the third
             // page takes only 4096, so nothing beyond the block is read. Every page passes
             // through physical page 0, and mapping the next one must preserve what was just
             // written.
             for (uint32_t i = 0; i < 0x4000 && p * 0x4000u + i < bytes; ++i) {
                 m.Write8(Linear(0xD000, 0) + i, m.Read8(Linear(seg, 0) + p * 0x4000u + i));
             }
         }
     },
     [](Machine& m, uint16_t seg, uint32_t bytes) {
         const uint16_t h = m.memory.Read16(0x0050, 0x80);
         for (uint16_t p = 0; p * 0x4000u < bytes; ++p) {
             ASSERT_EQ(Ems(m, 0x4401, p, h).ah(), 0);  // through another physical page
             for (uint32_t i = 0; i < 0x4000 && p * 0x4000u + i < bytes; ++i) {
                 m.Write8(Linear(seg, 0) + p * 0x4000u + i, m.Read8(Linear(0xD000, 0x4000) + i));
             }
         }
         ASSERT_EQ(Ems(m, 0x4500, 0, h).ah(), 0);
     }},
    {"extended memory",
     [](Machine& m, uint16_t seg, uint32_t bytes) {
         // The driver allocates in KiB, so the size is rounded up; 36864 bytes are exactly 36.
         Regs a = Xms(m, 0x0900, static_cast<uint16_t>((bytes + 1023) / 1024));
         ASSERT_EQ(a.ax, 1);
         // The handle goes to offset 80h, clear of the move structure that the next line writes at
         // the start of this segment.
         m.memory.Write16(0x0050, 0x80, a.dx);
         ASSERT_EQ(XmsMove(m, bytes, 0, SegOff(seg, 0), a.dx, 0).ax, 1);
     },
     [](Machine& m, uint16_t seg, uint32_t bytes) {
         const uint16_t h = m.memory.Read16(0x0050, 0x80);
         ASSERT_EQ(XmsMove(m, bytes, h, 0, 0, SegOff(seg, 0)).ax, 1);
         ASSERT_EQ(Xms(m, 0x0A00, h).ax, 1);
     }},
    {"a file",
     [](Machine& m, uint16_t seg, uint32_t bytes) {
         PutPath(m, "C:\\SWAP.TMP");
         Regs c;
         c.ax = 0x3C00;
         c.ds = 0x0050;
         c.dx = 0x40;
         c = Dos21(m, c);
         ASSERT_FALSE(c.carry());
         // Works in pieces of 8000h bytes because the count has to fit the 16-bit CX. The block
         // takes two calls, of 32768 and 4096 bytes.
         for (uint32_t done = 0; done < bytes; done += 0x8000) {
             Regs w;
             w.ax = 0x4000;
             w.bx = c.ax;
             w.cx = static_cast<uint16_t>(std::min<uint32_t>(bytes - done, 0x8000));
             // Advances the segment and keeps the offset at 0. This is exact because each full
             // piece is a multiple of 16 bytes: after the first, the segment is 800h higher.
             w.ds = static_cast<uint16_t>(seg + done / 16);
             w.dx = 0;
             // DOS returns the number of bytes written in AX; comparing it with CX also catches a
             // short write.
             ASSERT_EQ(Dos21(m, w).ax, w.cx);
         }
         Regs close;
         close.ax = 0x3E00;
         close.bx = c.ax;
         Dos21(m, close);
     },
     [](Machine& m, uint16_t seg, uint32_t bytes) {
         // The path is written again, so reading back does not depend on those bytes surviving the
         // other program.
         PutPath(m, "C:\\SWAP.TMP");
         Regs o;
         o.ax = 0x3D00;
         o.ds = 0x0050;
         o.dx = 0x40;
         o = Dos21(m, o);
         ASSERT_FALSE(o.carry());
         for (uint32_t done = 0; done < bytes; done += 0x8000) {
             Regs rd;
             rd.ax = 0x3F00;
             rd.bx = o.ax;
             rd.cx = static_cast<uint16_t>(std::min<uint32_t>(bytes - done, 0x8000));
             rd.ds = static_cast<uint16_t>(seg + done / 16);
             rd.dx = 0;
             ASSERT_EQ(Dos21(m, rd).ax, rd.cx);
         }
         Regs close;
         close.ax = 0x3E00;
         close.bx = o.ax;
         Dos21(m, close);
         Regs del;
         del.ax = 0x4100;
         del.ds = 0x0050;
         del.dx = 0x40;
         ASSERT_FALSE(Dos21(m, del).carry());
     }},
};

// For each store, a program stays resident, its block is copied out and freed, and another program
// overwrites that memory. The block is then allocated again and filled from the store. A fresh
// folder and machine each time keep one store from affecting the next.
TEST(Swapping, AResidentsBlockGoesOutWhileAnotherProgramRunsThereAndComesBackWhole) {
    constexpr uint16_t kDataParagraphs = 0x0900;  // 36 KiB: three frame pages, not a whole one
    for (const Store& store : kStores) {
        DriveFolder folder;
        MachineConfig config = WithMemory(256, 256);
        config.driveC = platform::OpenHostFolderDrive(folder.Drive().string());
        Machine m(config);
        // The resident keeps a table in a block of its own, with a pointer
        // into it, and checks it whenever its hook is called.
        struct Table {
            // Holds a host address inside the machine's memory, so the table is valid only if it
            // returns to exactly the place it left.
            Table* self;
            uint32_t sum;
            uint8_t bytes[0x4000];
        };
        // Filled by the resident program and used by the test after it has returned, so it is
        // declared outside the program's body, as is the list of hook results.
        uint16_t data = 0;
        std::vector<bool> intact;
        folder.Put("KEEPER.EXE", ProgramFileText("KEEPER.EXE"));
        m.dos.RegisterProgram(
            {"KEEPER.EXE",
             [&](Machine& mm, int, char**) {
                 Regs a;
                 a.ax = 0x4800;
                 a.bx = kDataParagraphs;
                 a = Dos21(mm, a);
                 data = a.ax;
                 auto* t = reinterpret_cast<Table*>(mm.memory.Data() + Linear(data, 0));
                 t->self = t;
                 t->sum = 0;
                 for (uint32_t i = 0; i < sizeof t->bytes; ++i) {
                     // The shifted term makes each run of 256 bytes differ from the one before:
                     // byte 0 is 0, while byte 256 is 1.
                     t->bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
                     t->sum += t->bytes[i];
                 }
                 // Fills the rest of the block after the table, so the later comparison of the
                 // whole block also covers bytes that the checksum does not.
                 for (uint32_t i = sizeof(Table); i < kDataParagraphs * 16u; ++i) {
                     mm.memory.Write8(Linear(data, 0) + i, static_cast<uint8_t>(i >> 3));
                 }
                 // The pointer t is captured by value because it is a local of the program's body,
                 // while the hook is called after that body has ended.
                 mm.SetVector(0x60, mm.RegisterHandler([&, t](Regs&) {
                     uint32_t sum = 0;
                     for (uint8_t b : t->bytes) sum += b;
                     intact.push_back(t->self == t && sum == t->sum);
                 }));
                 Regs keep;
                 keep.ax = 0x3100;
                 keep.dx = psp::kParagraphs + 0x20 + 0x60;  // all of its block
                 Dos21(mm, keep);
                 return 1;
             },
             0x20, 0x60, 0x60});
        ASSERT_EQ(m.dos.Exec("C:\\KEEPER.EXE", {}), DosError::kNone) << store.name;
        const uint32_t bytes = kDataParagraphs * 16u;
        const uint32_t begin = Linear(data, 0);
        // A copy held outside the machine, taken before anything is moved, to compare with the
        // restored block.
        const std::vector<uint8_t> before(m.memory.Data() + begin, m.memory.Data() + begin + bytes);

        store.out(m, data, bytes);
        Regs free;
        // Freed only after the copy out has finished, since from here on another program may
        // overwrite the block.
        free.ax = 0x4900;
        free.es = data;
        ASSERT_FALSE(Dos21(m, free).carry()) << store.name;

        // Another program runs where the block was and fills its own block.
        bool overlapped = false;
        folder.Put("OTHER.EXE", ProgramFileText("OTHER.EXE"));
        m.dos.RegisterProgram({"OTHER.EXE",
                               [&](Machine& mm, int, char**) {
                                   Dos::ProgramBlock b = mm.dos.RunningBlock();
                                   // Two ranges overlap when each begins before the other ends.
                                   // Without this check the test could pass with the second
                                   // program running elsewhere and the old bytes never disturbed.
                                   overlapped =
                                       Linear(b.psp, 0) < begin + bytes && Linear(b.end, 0) > begin;
                                   // Starts at the program's data and runs to the end of its
                                   // block, so what lies before the data is left alone.
                                   for (uint32_t a = Linear(b.data, 0); a < Linear(b.end, 0); ++a) {
                                       mm.memory.Write8(a, 0x55);
                                   }
                                   return 0;
                               },
                               0x100, 0x800});
        ASSERT_EQ(m.dos.Exec("C:\\OTHER.EXE", {}), DosError::kNone) << store.name;
        EXPECT_TRUE(overlapped) << store.name;
        Regs hook;
        m.Int(0x60, hook);  // the table is gone while the block is out

        // The same block again, and its bytes back.
        Regs again;
        again.ax = 0x4800;
        again.bx = kDataParagraphs;
        again = Dos21(m, again);
        // DOS must return the same segment, because the hook and the table's own pointer still
        // hold the old address.
        ASSERT_EQ(again.ax, data) << store.name;
        store.in(m, data, bytes);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), m.memory.Data() + begin))
            << store.name;
        m.Int(0x60, hook);
        // Exactly two hook calls are expected: the first finds the table overwritten, and the
        // second finds its pointer and checksum right again.
        EXPECT_EQ(intact, (std::vector<bool>{false, true})) << store.name;
    }
}

}  // namespace
}  // namespace platform
