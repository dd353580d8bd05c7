// The run-time library's heap in DOS memory: pieces with a paragraph header
// in the program's own block, free neighbours joined on the walk, more areas
// from DOS for the primary shell's library, and the failures tests ask for.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include "platform/dos/runtime_internal.h"

namespace platform {

using rtl::CallDos;

// ---- heap --------------------------------------------------------------------

namespace {
// A heap header, the paragraph before each piece: its payload's size in
// bytes (a multiple of 16) and whether it is in use.
constexpr uint32_t kHeader = 16;
constexpr uint32_t kHeaderSize = 0;
constexpr uint32_t kHeaderUsed = 4;
constexpr uint16_t kArenaParagraphs = 0x0400;  // 16 KiB: what the shell's library takes at a time

uint32_t RoundUp(size_t n) {
    return static_cast<uint32_t>((n + 15) & ~size_t{15});
}
}  // namespace

void Runtime::PrepareHeap(State& st) {
    if (st.heapReady) return;
    st.heapReady = true;
    Dos::ProgramBlock block = dos_.RunningBlock();
    const uint32_t begin = block.data + uint32_t{kDataParagraphs};
    if (begin + 2 > block.end) return;  // no room for a heap at all
    st.arenas.push_back(static_cast<uint16_t>(begin));
    const uint32_t at = begin * 16;
    mem_.Write32(at + kHeaderSize, (uint32_t{block.end} - begin) * 16 - kHeader);
    mem_.Write8(at + kHeaderUsed, 0);
}

uint32_t Runtime::ArenaEnd(const State& st, size_t arena) const {
    // The own block's end as its memory control block says now (a resident
    // program may have given part of it back); another area's, its block's.
    if (arena == 0) return uint32_t{dos_.RunningBlock().end} * 16;
    const uint16_t seg = st.arenas[arena];
    return (uint32_t{seg} + mem_.Read16(static_cast<uint16_t>(seg - 1), 3)) * 16;
}

void* Runtime::AllocateIn(uint32_t begin, uint32_t end, uint32_t bytes) {
    Memory& mem = mem_;
    for (uint32_t at = begin; at + kHeader <= end;) {
        uint32_t size = mem.Read32(at + kHeaderSize);
        if (size % 16 != 0 || at + kHeader + size > Memory::kSize) return nullptr;  // overwritten
        const bool used = mem.Read8(at + kHeaderUsed) != 0;
        if (!used) {
            // Free neighbours join on the walk.
            for (uint32_t next = at + kHeader + size;
                 next + kHeader <= end && mem.Read8(next + kHeaderUsed) == 0;
                 next = at + kHeader + size) {
                size += kHeader + mem.Read32(next + kHeaderSize);
            }
            mem.Write32(at + kHeaderSize, size);
            if (size >= bytes && at + kHeader + bytes <= end) {
                if (size - bytes >= 2 * kHeader) {
                    const uint32_t rest = at + kHeader + bytes;
                    mem.Write32(rest + kHeaderSize, size - bytes - kHeader);
                    mem.Write8(rest + kHeaderUsed, 0);
                    mem.Write32(at + kHeaderSize, bytes);
                }
                mem.Write8(at + kHeaderUsed, 1);
                return mem.Data() + at + kHeader;
            }
        }
        at += kHeader + size;
    }
    return nullptr;
}

bool Runtime::AddArena(State& st, uint32_t bytes) {
    const uint32_t want = (bytes + kHeader) / 16;
    for (uint32_t paragraphs : {std::max<uint32_t>(want, kArenaParagraphs), want}) {
        if (paragraphs > 0xFFFF) continue;
        Regs r;
        r.ax = 0x4800;
        r.bx = static_cast<uint16_t>(paragraphs);
        r = CallDos(bus_, r);
        if (r.carry()) continue;
        st.arenas.push_back(r.ax);
        mem_.Write32(uint32_t{r.ax} * 16 + kHeaderSize, paragraphs * 16 - kHeader);
        mem_.Write8(uint32_t{r.ax} * 16 + kHeaderUsed, 0);
        return true;
    }
    return false;
}

void* Runtime::malloc(size_t n) {
    State& st = S();
    if (st.failAfter == 0) return nullptr;
    if (st.heapLimit != 0 && (n > st.heapLimit || st.bytesInUse > st.heapLimit - n)) {
        return nullptr;
    }
    if (n > Memory::kSize) return nullptr;
    const uint32_t bytes = std::max<uint32_t>(RoundUp(n), 16);
    PrepareHeap(st);
    void* p = nullptr;
    for (size_t i = 0; i < st.arenas.size() && p == nullptr; ++i) {
        p = AllocateIn(uint32_t{st.arenas[i]} * 16, ArenaEnd(st, i), bytes);
    }
    // The shell's library asks DOS for more; a program has what its block holds.
    if (p == nullptr && dos_.RunningPsp() == dos_.PrimaryPsp() && AddArena(st, bytes)) {
        p = AllocateIn(uint32_t{st.arenas.back()} * 16, ArenaEnd(st, st.arenas.size() - 1), bytes);
    }
    if (p == nullptr) return nullptr;
    if (st.failAfter > 0) --st.failAfter;
    st.blocks[p] = n;
    st.bytesInUse += n;
    return p;
}

void* Runtime::calloc(size_t n, size_t size) {
    if (size != 0 && n > std::numeric_limits<size_t>::max() / size) return nullptr;
    void* p = malloc(n * size);
    if (p != nullptr) std::memset(p, 0, n * size);
    return p;
}

void Runtime::free(void* p) {
    if (p == nullptr) return;
    State& st = S();
    auto it = st.blocks.find(p);
    assert(it != st.blocks.end() && "free of a block this heap did not allocate");
    if (it == st.blocks.end()) return;
    st.bytesInUse -= it->second;
    st.blocks.erase(it);
    const auto at = static_cast<uint32_t>(static_cast<uint8_t*>(p) - mem_.Data());
    mem_.Write8(at - kHeader + kHeaderUsed, 0);
}

void Runtime::FailAllocationsAfter(long n) {
    S().failAfter = n < 0 ? -1 : n;
}

}  // namespace platform
