// The launch's swap area and region: the store reserved at installation (EMS
// pages through the page frame, XMS moves, or the swap file) with its seek,
// read and write, and the region at the top of the foreground's memory that
// goes there with the mouse state, the vectors and the controller masks
// exchanged with their values at load.
#include <algorithm>
#include <cstring>

#include "embertsr/calls.h"
#include "embertsr/tic_launch.h"
#include "platform/pc.h"

namespace embertsr {

using platform::FarPtr;
using platform::Pc;
using platform::Regs;

namespace {
// A multiple of 16, so the segment step of n / 16 in MoveParagraphs drops no bytes, and small
// enough for the 16-bit count that Move takes.
constexpr uint16_t kPiece = 0xF800;       // bytes moved at once
constexpr uint16_t kRomSegment = 0xF000;  // the BIOS ROM
// The identification block's swap-kind word, as other copies read it: the
// EMS page frame's segment, or these.
constexpr uint16_t kIdbXmsKind = 0xFFFF;
constexpr uint16_t kIdbFileKind = 0;

// An expanded memory manager is there: the int 67h vector leads into a device
// driver named EMMXXXX0 (the name at offset 0Ah of its segment), and the
// manager reports that it works.
bool EmsPresent(Pc& m) {
    constexpr char kName[] = "EMMXXXX0";
    const uint16_t seg = m.GetVector(0x67).seg;
    for (uint16_t i = 0; i < 8; ++i) {
        if (m.memory.Read8(seg, static_cast<uint16_t>(0x0A + i)) != kName[i]) return false;
    }
    // Asked only after the driver's name has matched, since int 67h without a manager may lead
    // nowhere. The manager returns its status in AH, 0 for success.
    return (Ems(m, Ax(0x4000)).ax >> 8) == 0;
}

// Swaps live and stored values, so a second call undoes the first. Between the two calls the state
// record holds the foreground's values, and the calls must stay paired: get_app_mem makes one, and
// its failure path or ret_app_mem makes the other.
void ExchangeLoadVectors(Pc& m, TsrState& st) {
    for (size_t i = 0; i < std::size(kLoadVectors); ++i) {
        const FarPtr live = m.GetVector(kLoadVectors[i]);
        m.SetVector(kLoadVectors[i], st.load_vectors[i]);
        st.load_vectors[i] = live;
    }
    const FarPtr live{m.memory.Bda16(kVideoSavePointer + 2), m.memory.Bda16(kVideoSavePointer)};
    m.memory.SetBda16(kVideoSavePointer, st.load_video_save.off);
    m.memory.SetBda16(kVideoSavePointer + 2, st.load_video_save.seg);
    st.load_video_save = live;
    // The mask registers of the two interrupt controllers are swapped in the same way, 21h for the
    // first and A1h for the second.
    for (int c = 0; c < 2; ++c) {
        const auto port = static_cast<uint16_t>(c == 0 ? 0x21 : 0xA1);
        const uint8_t liveMask = m.In(port);
        m.Out(port, st.load_mask[c]);
        st.load_mask[c] = liveMask;
    }
}

// Takes the foreground's event handlers away from the mouse driver, so that a mouse event does not
// call into memory given to the activator. This overwrites driver state, so the state must have
// been saved before.
void MouseQuiet(Pc& m) {
    Regs none = Ax(0x000C);
    none.cx = 0;
    none.es = kRomSegment;
    none.dx = 0xFFF0;  // an address with no handler: returns at once
    m.Int(0x33, none);
    for (uint16_t mask : {uint16_t{0x20}, uint16_t{0x40}, uint16_t{0x80}}) {
        Regs alt = Ax(0x0018);
        alt.cx = mask;
        alt.es = kRomSegment;
        alt.dx = 0xFFF0;
        m.Int(0x33, alt);
    }
    Regs reset = Ax(0x0021);
    m.Int(0x33, reset);
}

}  // namespace

// A null vector, or one that leads straight to an IRET (CFh), counts as no driver.
bool MousePresent(Pc& m) {
    const FarPtr v = m.GetVector(0x33);
    return !(v.seg == 0 && v.off == 0) && m.memory.Read8(v.Linear()) != 0xCF;
}

void MouseState(Pc& m, TsrState& st, bool save) {
    Regs r = Ax(save ? 0x0016 : 0x0017);
    r.es = DataSeg(m, st);
    r.dx = static_cast<uint16_t>(offsetof(TsrState, mouse_buffer));
    m.Int(0x33, r);
}

uint16_t DataSeg(Pc& m, const TsrState& st) {
    return m.memory.Read16(st.code_seg, idb::kDataSegment);
}

// ---- the store: seek, read and write over three kinds -------------------------------
bool SwapArea::Seek(uint32_t to) {
    // The position is recorded for each kind, but only a file has a pointer of its own to move.
    // DOS takes the offset in CX:DX: 12345h goes as CX = 1 and DX = 2345h.
    pos = to;
    if (st.swap_kind != SwapKind::kFile) return true;
    Regs r = Ax(0x4200);
    r.bx = st.img_hndl;
    r.cx = static_cast<uint16_t>(to >> 16);
    r.dx = static_cast<uint16_t>(to);
    return !Dos(m, r).carry();
}

bool SwapArea::Move(uint16_t seg, uint16_t count, bool write, uint16_t off) {
    // DOS advances the file's pointer itself, so pos keeps the value of the last Seek here;
    // successive moves still run on from each other.
    if (st.swap_kind == SwapKind::kFile) {
        Regs r = Ax(write ? 0x4000 : 0x3F00);
        r.bx = st.img_hndl;
        r.cx = count;
        r.ds = seg;
        r.dx = off;
        r = Dos(m, r);
        // A full disk gives a short count without carry, so the count is compared as well.
        return !r.carry() && r.ax == count;
    }
    if (st.swap_kind == SwapKind::kXms) {
        // Move structure: length, source handle and offset, target handle and offset.
        const uint32_t length = (count + 1u) & ~1u;
        // The move structure is built in the resident I/O buffer, where the driver reaches it
        // through DS:SI. Whatever the buffer held is lost.
        uint8_t* s = st.io;
        std::memset(s, 0, 16);
        // With handle 0 the XMS driver reads the offset field as a real-mode address, the segment
        // in its high word and the offset in its low word.
        const uint32_t conv = (uint32_t{seg} << 16) | off;
        auto put16 = [&](int at, uint16_t v) {
            s[at] = static_cast<uint8_t>(v);
            s[at + 1] = static_cast<uint8_t>(v >> 8);
        };
        auto put32 = [&](int at, uint32_t v) {
            put16(at, static_cast<uint16_t>(v));
            put16(at + 2, static_cast<uint16_t>(v >> 16));
        };
        put32(0, length);
        put16(4, write ? 0 : st.img_hndl);
        put32(6, write ? conv : pos);
        put16(10, write ? st.img_hndl : 0);
        put32(12, write ? pos : conv);
        Regs r = Ax(0x0B00);
        r.ds = DataSeg(m, st);
        r.si = IoOff();
        m.CallFar(st.xms_entry, r);
        if (r.ax != 1) return false;
        pos += count;
        return true;
    }
    // EMS: one 16 KiB page at a time through physical page 0.
    Regs save = Ax(0x4700);
    // The foreground may have its own pages in the frame, so the mapping is saved under our handle
    // first and put back at the end.
    save.dx = st.img_hndl;
    const bool saved = (Ems(m, save).ax >> 8) == 0;
    bool ok = true;
    uint32_t done = 0;
    while (ok && done < count) {
        const uint32_t page = pos / kEmsPageBytes;
        const uint32_t in = pos % kEmsPageBytes;
        // A piece ends at the page's end or the request's. With pos at 63488, page 3 is entered at
        // 14336 and takes 2048 bytes before page 4 is mapped.
        const uint32_t n = std::min<uint32_t>(count - done, kEmsPageBytes - in);
        Regs map = Ax(0x4400);
        map.bx = static_cast<uint16_t>(page);
        map.dx = st.img_hndl;
        if ((Ems(m, map).ax >> 8) != 0) {
            ok = false;
            break;
        }
        uint8_t* frame = m.memory.Data() + platform::Linear(st.lim_seg, 0) + in;
        uint8_t* mem = m.memory.Data() + platform::Linear(seg, off) + done;
        if (write) {
            std::memcpy(frame, mem, n);
        } else {
            std::memcpy(mem, frame, n);
        }
        done += n;
        pos += n;
    }
    // Reached after a failed mapping too, because the loop breaks instead of returning. Without a
    // saved mapping there is nothing to restore.
    if (saved) {
        Regs restore = Ax(0x4800);
        restore.dx = st.img_hndl;
        Ems(m, restore);
    }
    return ok;
}

bool SwapArea::MoveParagraphs(uint16_t seg, uint32_t paragraphs, bool write) {
    // Runs on from the area's current position, so the caller seeks first. 5000 paragraphs are
    // 80000 bytes: 63488 go first, the segment rises by 3968, and 16512 follow.
    uint32_t bytes = paragraphs * 16u;
    while (bytes > 0) {
        const auto n = static_cast<uint16_t>(std::min<uint32_t>(bytes, kPiece));
        if (!Move(seg, n, write)) return false;
        seg = static_cast<uint16_t>(seg + n / 16);
        bytes -= n;
    }
    return true;
}

// ---- the region ------------------------------------------------------------------------
uint16_t get_app_mem(Pc& m, TsrState& st, Region& rg, SwapArea& area) {
    // A memory control block lies one paragraph below the memory it describes, with its size in
    // paragraphs at offset 3. A PSP at 2000h with a size of 100h puts the next block at 2100h.
    const uint16_t own = static_cast<uint16_t>(st.psp - 1);
    rg.start = static_cast<uint16_t>(own + 1 + m.memory.Read16(own, 3));
    uint16_t end = rg.start;
    for (;;) {
        const uint8_t type = m.memory.Read8(end, 0);
        if (type != 'M' && type != 'Z') return 0;  // no chain where expected
        end = static_cast<uint16_t>(end + 1 + m.memory.Read16(end, 3));
        // The walk also stops just below A000h, where display memory begins, so a chain that
        // continues above it is not followed.
        if (type == 'Z' || end >= 0x9FFE) break;
    }
    const uint32_t total = end - rg.start;
    if (total == 0 || total <= st.min_p) return 0;
    // One paragraph beyond max_p is for the region's own control block. The region is cut from the
    // top: with start 3000h, end 9FFFh and max_p 4000h, size is 4001h and first is 5FFEh.
    rg.size = static_cast<uint16_t>(std::min<uint32_t>(total, uint32_t{st.max_p} + 1));
    rg.first = static_cast<uint16_t>(end - rg.size);
    const bool mouse = MousePresent(m);
    if (mouse) {
        MouseState(m, st, true);
        MouseQuiet(m);
    }
    // Done before the memory is given away, as a live vector may lead into the region.
    ExchangeLoadVectors(m, st);
    // The region, then the mouse state after it.
    const auto mouseOff = static_cast<uint16_t>(offsetof(TsrState, mouse_buffer));
    const bool written =
        area.Seek(0) && area.MoveParagraphs(rg.first, rg.size, true) &&
        (st.mouse_size == 0 || area.Move(DataSeg(m, st), st.mouse_size, true, mouseOff));
    // No control block has been changed yet, so undoing the vectors and the mouse is enough.
    if (!written) {
        ExchangeLoadVectors(m, st);
        if (mouse) {
            Regs reset = Ax(0x0021);
            m.Int(0x33, reset);
            MouseState(m, st, false);
        }
        return 0;
    }
    // These are the type, owner and size fields, the bytes rewritten below.
    for (int i = 0; i < 5; ++i) rg.header[i] = m.memory.Read8(rg.start, static_cast<uint16_t>(i));
    m.memory.Write8(rg.start, 0, 'M');
    m.memory.Write16(rg.start, 1, st.psp);
    m.memory.Write16(rg.start, 3, static_cast<uint16_t>(rg.first - rg.start - 1));
    // Owner 0 marks the block free, so DOS can allocate it. When the region takes everything,
    // first equals start and these writes replace the ones above, so they must come second.
    m.memory.Write8(rg.first, 0, 'Z');
    m.memory.Write16(rg.first, 1, 0);
    m.memory.Write16(rg.first, 3, static_cast<uint16_t>(rg.size - 1));
    return rg.size;
}

// false when the region could not be read back.
bool ret_app_mem(Pc& m, TsrState& st, const Region& rg, SwapArea& area) {
    const auto mouseOff = static_cast<uint16_t>(offsetof(TsrState, mouse_buffer));
    // Reads in the order get_app_mem wrote: region, then mouse state.
    const bool read =
        area.Seek(0) && area.MoveParagraphs(rg.first, rg.size, false) &&
        (st.mouse_size == 0 || area.Move(DataSeg(m, st), st.mouse_size, false, mouseOff));
    for (int i = 0; i < 5; ++i) m.memory.Write8(rg.start, static_cast<uint16_t>(i), rg.header[i]);
    // Only now, with the region's contents read back, may the foreground's vectors be live again.
    // This and the header's return happen even when the read failed.
    ExchangeLoadVectors(m, st);
    if (MousePresent(m)) {
        Regs reset = Ax(0x0021);
        m.Int(0x33, reset);
        MouseState(m, st, false);
    }
    return read;
}

// ---- reserving and freeing the store at installation and unload ---------------------
int reserve_swap_area(const Kernel& k) {
    Pc& m = k.m;
    TsrState& st = k.st();
    // Bits 5 and 6 give the display memory in 64 KiB units less one: 3 means 256 KiB, or 16384
    // paragraphs.
    const uint32_t units = ((m.memory.Bda8(0x0087) >> 5) & 0x03) + 1u;
    st.video_paragraphs = static_cast<uint16_t>(std::min<uint32_t>(units * 4096u, 0xFFFF));
    Regs vs = Ax(0x1C00);
    vs.cx = 7;
    m.Int(0x10, vs);
    // The BIOS counts in 64-byte blocks, four paragraphs each. Without the service the size stays
    // 0, and save_gs refuses screens that need it.
    st.vga_state_paragraphs = vs.al() == 0x1C ? static_cast<uint16_t>(vs.bx * 4) : 0;
    const uint32_t d = st.video_paragraphs, s = st.vga_state_paragraphs;
    const uint32_t mouseP = (st.mouse_size + 15u) / 16u;
    if (st.skip_ems == 0 && EmsPresent(m)) {
        // A page is 1024 paragraphs. The video part is rounded up to whole pages of its own; in
        // the next lines, adding 1024 instead of 1023 makes room for the region's control block.
        const uint32_t pv = (d + s + 1023) / 1024;
        const uint32_t min = pv + (st.min_p + mouseP + 1024) / 1024;
        uint32_t max = pv + (st.max_p + mouseP + 1024) / 1024;
        const Regs fr = Ems(m, Ax(0x4200));
        const uint32_t free = fr.bx;
        if ((fr.ax >> 8) == 0 && free >= min) {
            if (free < max) {
                // Each missing page costs the region 1024 paragraphs; the video part keeps its
                // size.
                st.max_p = static_cast<uint16_t>(st.max_p - (max - free) * 1024);
                max = free;
            }
            Regs alloc = Ax(0x4300);
            alloc.bx = static_cast<uint16_t>(max);
            alloc = Ems(m, alloc);
            if ((alloc.ax >> 8) == 0) {
                st.img_hndl = alloc.dx;
                const Regs frame = Ems(m, Ax(0x4100));
                if ((frame.ax >> 8) == 0) {
                    st.swap_kind = SwapKind::kEms;
                    st.lim_seg = frame.bx;
                    // The video data takes the last pv pages: with max 30 and pv 17 it starts at
                    // 13 * 16384 = 212992.
                    st.lfpos = (max - pv) * kEmsPageBytes;
                    m.memory.Write16(k.cs, idb::kSwapHandle, st.img_hndl);
                    m.memory.Write16(k.cs, idb::kSwapKind, st.lim_seg);
                    return 0;
                }
                // Without a page frame the pages are of no use, so they are released before XMS is
                // tried.
                Regs fre = Ax(0x4500);
                fre.dx = st.img_hndl;
                Ems(m, fre);
            }
        }
    }
    if (st.skip_xms == 0) {
        Regs check = Ax(0x4300);
        m.Int(0x2F, check);
        if (check.al() == 0x80) {
            Regs entry = Ax(0x4310);
            m.Int(0x2F, entry);
            st.xms_entry = FarPtr{entry.es, entry.bx};
            // The whole store in KiB, rounded up. Unlike with EMS, max_p is not reduced to fit:
            // too small a largest block leads on to the file.
            const uint32_t kb = ((st.max_p + d + s + 1) * 16u + st.mouse_size + 1023) / 1024;
            Regs largest = Ax(0x0800);
            m.CallFar(st.xms_entry, largest);
            if (largest.ax >= kb) {
                Regs alloc = Ax(0x0900);
                alloc.dx = static_cast<uint16_t>(kb);
                m.CallFar(st.xms_entry, alloc);
                if (alloc.ax == 1) {
                    st.img_hndl = alloc.dx;
                    st.swap_kind = SwapKind::kXms;
                    st.lfpos = (st.max_p + 1u) * 16u + st.mouse_size;
                    m.memory.Write16(k.cs, idb::kSwapHandle, st.img_hndl);
                    m.memory.Write16(k.cs, idb::kSwapKind, kIdbXmsKind);
                    return 0;
                }
            }
        }
    }
    st.swap_kind = SwapKind::kFile;
    CopyText(reinterpret_cast<char*>(st.io), sizeof st.io, st.swap_name);
    Regs create = Ax(0x3C00);
    create.cx = 0;
    create.ds = DataSeg(m, st);
    create.dx = IoOff();
    create = Dos(m, create);
    // 0 means success to the caller, so a failure without a code becomes 1.
    if (create.carry()) return create.ax == 0 ? 1 : create.ax;
    st.img_hndl = create.ax;
    // The file is created empty and takes its space as it is written, so a lack of room shows only
    // in Move.
    st.lfpos = (st.max_p + 1u) * 16u + st.mouse_size;
    m.memory.Write16(k.cs, idb::kSwapHandle, 0xFFFF);
    m.memory.Write16(k.cs, idb::kSwapKind, kIdbFileKind);
    return 0;
}

void free_swap_area(Pc& m, TsrState& st) {
    // Needs swap_kind, img_hndl and xms_entry as reserve_swap_area left them. For a file it does
    // nothing.
    if (st.swap_kind == SwapKind::kXms) {
        Regs r = Ax(0x0A00);
        r.dx = st.img_hndl;
        m.CallFar(st.xms_entry, r);
    } else if (st.swap_kind == SwapKind::kEms) {
        Regs r = Ax(0x4500);
        r.dx = st.img_hndl;
        Ems(m, r);
    }
}

}  // namespace embertsr
