// EMBERTSR and the other programs it meets: the saver program's marker looked
// for in its file, the search for a resident copy, passing it a new delay, and
// unloading it with every refusal.
#include <cstring>
#include <string>
#include <vector>

#include "embertsr/calls.h"
#include "embertsr/saver_marker.h"
#include "embertsr/tic.h"
#include "embertsr/tmain.h"
#include "embertsr/trap.h"
#include "platform/pc.h"

namespace embertsr {

namespace {
using platform::FarPtr;
using platform::Pc;
using platform::Regs;

// Searches the saver's file for its marker, finds a resident copy by scanning memory, and then
// hands that copy a new delay or removes it. The code segment second_load reports is what
// remove_tsr and send_hkey take; from it they reach the copy's state and its list of hooked
// vectors. File calls pass names and data through the running program's own io buffer, since DOS
// needs addresses in the machine's memory. Removal makes all its checks before it changes a
// vector, so a refusal leaves the copy working.
constexpr uint16_t kSearchHighTop = 0xEFDF;
constexpr uint16_t kSearchHighBottom = 0xC001;
constexpr uint16_t kSearchLowBottom = 0x0101;
// A PSP at the bottom of the high search range, C001h, has its code segment here, 10h paragraphs
// up.
constexpr uint16_t kUpperMemory = 0xC011;
constexpr uint16_t kConventionalTop = 0x8001;
constexpr uint16_t kVideoSavePointer = 0x00A8;
}  // namespace

// Returns the tag's position in the file, counted from its start, or -1 if the file cannot be
// opened or positioned or the tag is not found. The path is needed only for the open, so the same
// io buffer then serves the reads.
int32_t look_for(Pc& m, TsrState& st, const char* tag, uint32_t position) {
    const uint16_t ds = m.memory.Read16(st.code_seg, idb::kDataSegment);
    CopyText(reinterpret_cast<char*>(st.io), sizeof st.io, st.prog);
    Regs open = Ax(0x3D00);
    open.ds = ds;
    open.dx = static_cast<uint16_t>(offsetof(TsrState, io));
    open = Dos(m, open);
    if (open.carry()) return -1;
    const uint16_t h = open.ax;
    auto close = [&](int32_t result) {
        Regs c = Ax(0x3E00);
        c.bx = h;
        Dos(m, c);
        return result;
    };
    Regs seek = Ax(0x4200);
    seek.bx = h;
    seek.cx = static_cast<uint16_t>(position >> 16);
    seek.dx = static_cast<uint16_t>(position);
    seek = Dos(m, seek);
    if (seek.carry() || ((uint32_t{seek.dx} << 16) | seek.ax) != position) return close(-1);
    // The 4096-byte buffer with a guard after it: reads go into the DOS
    // transfer area, then here. The search reads one byte past a tag's end.
    const size_t tagLen = std::strlen(tag);
    std::vector<uint8_t> buf(4096 + tagLen + 1, 0);
    const uint16_t bufSeg = m.memory.Read16(st.psp, platform::psp::kMemoryTop);  // unused
    (void)bufSeg;
    // Gathers up to 2048 bytes at the given place in buf, at most 128 per DOS call because that is
    // the size of io. A short count means the end of the file or a read error.
    auto read = [&](size_t at) -> uint16_t {
        uint16_t got = 0;
        while (got < 2048) {
            Regs r = Ax(0x3F00);
            r.bx = h;
            r.cx = static_cast<uint16_t>(std::min<int>(2048 - got, sizeof st.io));
            r.ds = ds;
            r.dx = static_cast<uint16_t>(offsetof(TsrState, io));
            r = Dos(m, r);
            if (r.carry() || r.ax == 0) break;
            std::memcpy(buf.data() + at + got, st.io, r.ax);
            got = static_cast<uint16_t>(got + r.ax);
        }
        return got;
    };
    auto find = [&](size_t limit) -> int32_t {
        for (size_t i = 0; i < limit; ++i) {
            // The tag counts only with a zero byte after it, so a longer string that begins with
            // it is passed over. The zero fill supplies that byte when the tag ends the file.
            if (std::memcmp(buf.data() + i, tag, tagLen) == 0 && buf[i + tagLen] == 0) {
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    };
    uint32_t blockPos = position;
    std::fill(buf.begin(), buf.end(), 0);
    uint16_t got = read(0);
    while (got > 0) {
        int32_t at = find(2048);
        if (at >= 0) return close(static_cast<int32_t>(blockPos) + at);
        // A tag can run over the end of a full block: one starting at offset 2040 may finish in
        // the next. The next block is read behind this one only if the tag's first character
        // occurs here, and the file is then moved back so the loop reads that block again as its
        // own.
        if (got == 2048 && std::memchr(buf.data(), tag[0], 2048) != nullptr) {
            uint16_t more = read(2048);
            at = find(2048 + std::min<uint16_t>(more, 2048));
            if (at >= 0) return close(static_cast<int32_t>(blockPos) + at);
            Regs back = Ax(0x4200);
            back.bx = h;
            const uint32_t to = blockPos + 2048;
            back.cx = static_cast<uint16_t>(to >> 16);
            back.dx = static_cast<uint16_t>(to);
            Dos(m, back);
        }
        blockPos += got;
        // Clears the look-ahead half too, so bytes from an earlier block cannot complete a match.
        std::fill(buf.begin(), buf.end(), 0);
        got = read(0);
    }
    return close(-1);
}

// Returns the version of the first copy met going down, or 0, in which case *cs and *ds are left
// untouched.
uint16_t second_load(Pc& m, const TsrState& st, uint16_t* cs, uint16_t* ds) {
    auto hit = [&](uint16_t p) {
        if (m.memory.Read16(p, idb::kTag) != idb::kTagWord) return false;
        for (int i = 0; i < 4; ++i) {
            if (m.memory.Read8(p, static_cast<uint16_t>(idb::kSignature + i)) !=
                static_cast<uint8_t>(kCfgRec.signature[i])) {
                return false;
            }
        }
        // A stray image of the block, such as one left in a buffer, seldom lies at the segment it
        // names: one that stores 1008h is accepted only at 1010h.
        return static_cast<uint16_t>(m.memory.Read16(p, idb::kPspPlus8) + 8) == p;
    };
    auto range = [&](uint16_t top, uint16_t bottom) -> uint16_t {
        for (uint32_t p = top; p >= bottom; --p) {
            const auto seg = static_cast<uint16_t>(p);
            if (hit(seg)) {
                *cs = seg;
                *ds = m.memory.Read16(seg, idb::kDataSegment);
                return m.memory.Read16(seg, idb::kVersion);
            }
        }
        return 0;
    };
    uint16_t v = 0;
    // Each search starts at this program's own PSP, below its code segment, so it cannot find
    // itself. Loaded high, it looks through the rest of upper memory and then conventional memory;
    // loaded low, it looks high only without /H.
    if (st.code_seg >= kUpperMemory) {
        v = range(static_cast<uint16_t>(st.code_seg - 0x10), kSearchHighBottom);
        if (v == 0) v = range(kConventionalTop, kSearchLowBottom);
    } else {
        v = range(st.psp, kSearchLowBottom);
        if (v == 0 && st.search_high != 0) v = range(kSearchHighTop, kSearchHighBottom);
    }
    return v;
}

// The order is: checks, vectors, swap area, handles, swap file, tag, memory. The copy's state is
// read until the end, so its block is freed last.
int remove_tsr(Pc& m, TsrState& st, uint16_t cs) {
    Regs idle;
    m.Int(0x28, idle);
    // Not 0 while a task runs or waits in the copy, whose code and stack are then still in use.
    if (m.memory.Read8(cs, idb::kActivity) != 0) return 0;
    const uint16_t ds = m.memory.Read16(cs, idb::kDataSegment);
    TsrState& copy = StateAt(m, ds);
    const uint16_t emsCode = m.memory.Read16(cs, idb::kEmsCode);
    // Every hooked vector must still point into the copy.
    for (uint16_t off = m.memory.Read16(cs, idb::kVectorList); off != 0;) {
        // The list holds offsets in the data segment, turned here into an index: nodes are 10
        // bytes, so an offset 20 past the array's start is node 2.
        const VectorNode& n = copy.nodes[(off - offsetof(TsrState, nodes)) / sizeof(VectorNode)];
        const uint16_t seg = m.GetVector(static_cast<uint8_t>(n.vector)).seg;
        // A vector that leads elsewhere was taken over by a later program, which may still pass
        // calls on to the copy.
        if (seg != cs && seg != ds && (emsCode == 0 || seg != emsCode)) return 0;
        off = n.next;
    }
    // A serial driver installed over the watch passes its interrupts into the
    // copy's entry: the copy's memory has to stay.
    if (!can_clear_2watch(m, copy)) return 0;
    // The list runs newest first, so a vector hooked twice ends with the handler that was there
    // before the older hook.
    for (uint16_t off = m.memory.Read16(cs, idb::kVectorList); off != 0;) {
        const VectorNode& n = copy.nodes[(off - offsetof(TsrState, nodes)) / sizeof(VectorNode)];
        m.SetVector(static_cast<uint8_t>(n.vector), FarPtr{n.prev_seg, n.prev_off});
        off = n.next;
    }
    xclr_2watch(m, copy);
    const FarPtr save{m.memory.Bda16(kVideoSavePointer + 2), m.memory.Bda16(kVideoSavePointer)};
    // Put back only if it still points into the copy's block; a table set by another program is
    // left alone.
    if (save.seg >= copy.psp && save.seg < ds + kStateParagraphs) {
        m.memory.SetBda16(kVideoSavePointer, copy.load_video_save.off);
        m.memory.SetBda16(kVideoSavePointer + 2, copy.load_video_save.seg);
    }
    // Its swap area and every handle, then its memory; its identification goes
    // first, so that no later search finds a dead copy.
    free_swap_area(m, copy);
    const uint16_t caller = Dos(m, Ax(0x5100)).bx;
    Regs set = Ax(0x5000);
    // DOS closes handles of the current process, so the copy's PSP is made current for the loop
    // and the caller's is restored after it.
    set.bx = copy.psp;
    Dos(m, set);
    for (uint16_t h = 0; h < 20; ++h) {
        if (m.memory.Read8(copy.psp, static_cast<uint16_t>(platform::psp::kJft + h)) !=
            platform::psp::kClosed) {
            Regs c = Ax(0x3E00);
            c.bx = h;
            Dos(m, c);
        }
    }
    set.bx = caller;
    Dos(m, set);
    if (copy.swap_kind == SwapKind::kFile && copy.swap_name[0] != '\0') {
        // The name is copied into this program's buffer because DS:DX below uses this program's
        // data segment. The file's handles are closed by now.
        CopyText(reinterpret_cast<char*>(st.io), sizeof st.io, copy.swap_name);
        Regs del = Ax(0x4100);
        del.ds = m.memory.Read16(st.code_seg, idb::kDataSegment);
        del.dx = static_cast<uint16_t>(offsetof(TsrState, io));
        Dos(m, del);
    }
    m.memory.Write16(cs, idb::kTag, 0);
    const uint16_t env = m.memory.Read16(copy.psp, platform::psp::kEnvironment);
    // The environment is freed only if the control block before it names the copy as owner.
    // GoResident may have freed it already and zeroed the word.
    if (env != 0 && m.memory.Read8(static_cast<uint16_t>(env - 1), 0) == 'M' &&
        m.memory.Read16(static_cast<uint16_t>(env - 1), 1) == copy.psp) {
        Regs f = Ax(0x4900);
        f.es = env;
        Dos(m, f);
    }
    Regs f = Ax(0x4900);
    f.es = copy.psp;
    Dos(m, f);
    return 1;
}

// Calls the copy's hotkey entry directly with the code in AX, so the copy itself acts on it. The
// entry is taken from the keyboard node of its vector list; without such a node nothing is sent.
void send_hkey(Pc& m, uint16_t code, uint16_t cs) {
    const uint16_t ds = m.memory.Read16(cs, idb::kDataSegment);
    const TsrState& copy = StateAt(m, ds);
    for (uint16_t off = m.memory.Read16(cs, idb::kVectorList); off != 0;) {
        const VectorNode& n = copy.nodes[(off - offsetof(TsrState, nodes)) / sizeof(VectorNode)];
        if (n.vector == 0x09 && n.entry != 0) {
            Regs r;
            r.ax = code;
            m.CallFar(FarPtr{cs, n.entry}, r);
            return;
        }
        off = n.next;
    }
}

}  // namespace embertsr
