// The expanded memory manager's page frame and handles, and the extended
// memory driver's blocks and moves.
#include "platform/dos/memory_managers.h"

#include <algorithm>
#include <cstring>

#include "platform/core/bus.h"

namespace platform {

// ---- expanded memory ---------------------------------------------------------

ExpandedMemory::ExpandedMemory(Bus& bus, Memory& memory, uint32_t kilobytes)
    : bus_(bus),
      mem_(memory),
      totalPages_(static_cast<uint16_t>(std::min<uint32_t>(kilobytes / 16, 0x7FFF))) {}

// Programs find the manager by looking for the device name at offset 0Ah in the segment of the int
// 67h vector, so the header and the entry must share kDriverSegment. The handler captures this
// object, which must outlive its registration.
void ExpandedMemory::Install() {
    if (!Installed()) return;
    // A character device header: no next, attributes, and the name at 0Ah.
    Memory& mem = mem_;
    mem.Write16(kDriverSegment, 0x00, 0xFFFF);
    mem.Write16(kDriverSegment, 0x02, 0xFFFF);
    mem.Write16(kDriverSegment, 0x04, 0xC000);
    constexpr char kName[] = "EMMXXXX0";
    for (uint16_t i = 0; i < 8; ++i) {
        mem.Write8(kDriverSegment, static_cast<uint16_t>(0x0A + i), static_cast<uint8_t>(kName[i]));
    }
    const FarPtr entry{kDriverSegment, kEntry};
    bus_.RegisterHandlerAt(entry, [this](Regs& r) { Int67(r); });
    bus_.SetVector(0x67, entry);
}

// Worked out from the handles each time, so there is no counter to keep in step. Allocate never
// grants more than this, which keeps the subtraction from going below zero.
uint16_t ExpandedMemory::FreePages() const {
    size_t used = 0;
    for (const auto& [h, pages] : handles_) used += pages.size();
    return static_cast<uint16_t>(totalPages_ - used);
}

uint32_t ExpandedMemory::FrameLinear(int physical) const {
    return Linear(kFrameSegment, 0) + static_cast<uint32_t>(physical) * kPageBytes;
}

// While a page is mapped, the program's writes land in the frame and the copy in handles_ is out
// of date. This saves the frame back before the window is given up. The bytes in the frame itself
// are left as they are.
void ExpandedMemory::Unmap(int physical) {
    Mapping& at = map_[static_cast<size_t>(physical)];
    if (!at.mapped) return;
    auto it = handles_.find(at.handle);
    if (it != handles_.end() && at.page < it->second.size()) {
        std::memcpy(it->second[at.page].data(), mem_.Data() + FrameLinear(physical), kPageBytes);
    }
    at = {};
}

// The order of the checks picks the error. With 64 pages in total and 10 free, asking for 100
// gives kTooManyPages and asking for 20 gives kNotEnoughPages. Handles count from 1, the lowest
// free number is reused, and new pages are zeroed.
uint8_t ExpandedMemory::Allocate(uint16_t pages, uint16_t& handle) {
    if (pages == 0) return kZeroPages;
    if (pages > totalPages_) return kTooManyPages;
    if (pages > FreePages()) return kNotEnoughPages;
    for (uint16_t h = 1; h < kHandles; ++h) {
        if (handles_.count(h) != 0) continue;
        handles_[h].assign(pages, std::vector<uint8_t>(kPageBytes, 0));
        handle = h;
        return kOk;
    }
    return kNoHandles;
}

// All checks come before the first change, so a refused call leaves the window's old mapping
// alone. Logical page FFFFh is not a page but a request to unmap.
uint8_t ExpandedMemory::MapPage(uint8_t physical, uint16_t logical, uint16_t handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return kInvalidHandle;
    if (physical >= kPhysicalPages) return kPhysicalPageRange;
    if (logical != 0xFFFF && logical >= it->second.size()) return kLogicalPageRange;
    // Saving the old page first also covers mapping the same page to the same window again: its
    // contents go to the store and come straight back.
    Unmap(physical);
    if (logical == 0xFFFF) return kOk;  // left unmapped
    // What the frame holds of this page elsewhere is its latest state.
    for (int p = 0; p < kPhysicalPages; ++p) {
        const Mapping& at = map_[static_cast<size_t>(p)];
        if (at.mapped && at.handle == handle && at.page == logical) {
            std::memcpy(it->second[logical].data(), mem_.Data() + FrameLinear(p), kPageBytes);
        }
    }
    std::memcpy(mem_.Data() + FrameLinear(physical), it->second[logical].data(), kPageBytes);
    map_[physical] = Mapping{handle, logical, true};
    return kOk;
}

// A handle with a saved map cannot be freed until function 48h has restored that map.
uint8_t ExpandedMemory::Free(uint16_t handle) {
    if (handles_.count(handle) == 0) return kInvalidHandle;
    if (saved_.count(handle) != 0) return kMapSaved;
    for (Mapping& at : map_) {
        // The mapping is dropped without saving, as the pages are discarded anyway. It must not
        // survive the handle: Allocate may reuse the number, and a later Unmap would then copy old
        // frame contents into the new owner's page.
        if (at.mapped && at.handle == handle) at = {};
    }
    handles_.erase(handle);
    return kOk;
}

void ExpandedMemory::SetMap(const Map& map) {
    for (int p = 0; p < kPhysicalPages; ++p) {
        const Mapping& want = map[static_cast<size_t>(p)];
        // The map may name handles other than the one it was saved under. If it was saved under
        // handle 1 while a window showed a page of handle 2, handle 2 may have been freed since;
        // that window is then unmapped.
        if (want.mapped && handles_.count(want.handle) != 0) {
            MapPage(static_cast<uint8_t>(p), want.page, want.handle);
        } else {
            Unmap(p);
        }
    }
}

// The function number comes in AH and the status goes back in AH. Other registers change only
// where a function returns something in them.
void ExpandedMemory::Int67(Regs& r) {
    uint8_t status = kOk;
    switch (r.ah()) {
        case 0x40:  // status
            break;
        case 0x41:
            r.bx = kFrameSegment;
            break;
        case 0x42:
            r.bx = FreePages();
            r.dx = totalPages_;
            break;
        case 0x43: {
            uint16_t handle = 0;
            status = Allocate(r.bx, handle);
            // DX is set only on success, so a failed call leaves the caller's value in place.
            if (status == kOk) r.dx = handle;
            break;
        }
        case 0x44:
            status = MapPage(r.al(), r.bx, r.dx);
            break;
        case 0x45:
            status = Free(r.dx);
            break;
        case 0x46:
            r.set_al(0x32);  // version 3.2: the functions up to 4Eh's predecessors
            break;
        case 0x47:
            if (handles_.count(r.dx) == 0) {
                status = kInvalidHandle;
            } else if (saved_.count(r.dx) != 0) {
                status = kMapSaved;
            } else {
                // Saves which pages are mapped, not their contents. Each handle has room for one
                // saved map, so a second save is refused until the first is restored.
                saved_[r.dx] = map_;
            }
            break;
        case 0x48: {
            auto it = saved_.find(r.dx);
            if (handles_.count(r.dx) == 0) {
                status = kInvalidHandle;
            } else if (it == saved_.end()) {
                status = kNoSavedMap;
            } else {
                SetMap(it->second);
                // Erased only after SetMap, which reads the map by reference from this very entry.
                // Afterwards the handle can save again or be freed.
                saved_.erase(it);
            }
            break;
        }
        default:
            bus_.Unmodelled("int 67h function " + Hex(r.ah()));
            status = kUndefinedFunction;
            break;
    }
    r.set_ah(status);
}

// ---- extended memory ----------------------------------------------------------

ExtendedMemory::ExtendedMemory(Bus& bus, Memory& memory, uint32_t kilobytes)
    : bus_(bus), mem_(memory), totalKb_(std::min<uint32_t>(kilobytes, 0xFFFF)) {}

// Programs ask int 2Fh for the driver's entry address and then far-call it, so both addresses need
// a handler.
void ExtendedMemory::Install() {
    if (!Installed()) return;
    bus_.RegisterHandlerAt(FarPtr{kDriverSegment, kEntry}, [this](Regs& r) { Entry(r); });
    const FarPtr hook{kDriverSegment, kMultiplexHook};
    bus_.RegisterHandlerAt(hook, [this](Regs& r) { Multiplex(r); });
    // The old vector must be fetched before it is replaced, or the hook would pass calls on to
    // itself.
    previous2F_ = bus_.GetVector(0x2F);
    bus_.SetVector(0x2F, hook);
}

void ExtendedMemory::Multiplex(Regs& r) {
    if (r.ax == 0x4300) {
        r.set_al(0x80);  // installed
        return;
    }
    // Returns the far address of the entry point in ES:BX. Any other multiplex call goes to the
    // previous owner of the interrupt, which other resident services rely on.
    if (r.ax == 0x4310) {
        r.es = kDriverSegment;
        r.bx = kEntry;
        return;
    }
    bus_.CallFar(previous2F_, r);
}

// Blocks are allocated in whole kilobytes, so the division loses nothing.
uint32_t ExtendedMemory::FreeKb() const {
    uint32_t used = 0;
    for (const auto& [h, bytes] : blocks_) used += static_cast<uint32_t>(bytes.size() / 1024);
    return totalKb_ - used;
}

bool ExtendedMemory::Valid(uint16_t handle, uint32_t offset, uint32_t length) const {
    if (handle == 0) {
        const uint32_t linear = Linear(static_cast<uint16_t>(offset >> 16), 0) + (offset & 0xFFFF);
        return linear + length <= Memory::kSize;
    }
    // The offset is checked first, so the subtraction cannot wrap. In a 1024-byte block, offset
    // 1000 allows a length of up to 24, and offset 1024 only a length of 0.
    auto it = blocks_.find(handle);
    return it != blocks_.end() && offset <= it->second.size() &&
           length <= it->second.size() - offset;
}

// Handle 0 means conventional memory, with the offset holding a segment in its high word and an
// offset in its low word: B8000010h is B800:0010, linear B8010h. The index i is added to the
// linear address, so it does not wrap within the segment. Blocks are indexed unchecked; Move calls
// Valid first.
uint8_t ExtendedMemory::ReadAt(uint16_t handle, uint32_t offset, uint32_t i) const {
    if (handle == 0) {
        return bus_.Read8(Linear(static_cast<uint16_t>(offset >> 16), 0) + (offset & 0xFFFF) + i);
    }
    return blocks_.at(handle)[offset + i];
}

void ExtendedMemory::WriteAt(uint16_t handle, uint32_t offset, uint32_t i, uint8_t v) {
    if (handle == 0) {
        bus_.Write8(Linear(static_cast<uint16_t>(offset >> 16), 0) + (offset & 0xFFFF) + i, v);
        return;
    }
    blocks_.at(handle)[offset + i] = v;
}

// Returns 0 or an error code for BL. Unknown handles are reported before an odd length, and that
// before bad offsets. Reading starts after the last check, and a length of 0 succeeds without
// moving anything.
uint8_t ExtendedMemory::Move(uint16_t seg, uint16_t off) {
    // The move structure: length, source handle and offset, destination handle and offset.
    Memory& mem = mem_;
    const uint32_t at = Linear(seg, off);
    const uint32_t length = mem.Read32(at);
    const uint16_t srcHandle = mem.Read16(at + 4);
    const uint32_t srcOffset = mem.Read32(at + 6);
    const uint16_t dstHandle = mem.Read16(at + 10);
    const uint32_t dstOffset = mem.Read32(at + 12);
    if (srcHandle != 0 && blocks_.count(srcHandle) == 0) return kInvalidSourceHandle;
    if (dstHandle != 0 && blocks_.count(dstHandle) == 0) return kInvalidDestHandle;
    if (length % 2 != 0) return kInvalidLength;
    if (!Valid(srcHandle, srcOffset, length)) return kInvalidSourceOffset;
    if (!Valid(dstHandle, dstOffset, length)) return kInvalidDestOffset;
    // Through a copy, so an overlap within one block moves as memmove does.
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i) bytes[i] = ReadAt(srcHandle, srcOffset, i);
    for (uint32_t i = 0; i < length; ++i) WriteAt(dstHandle, dstOffset, i, bytes[i]);
    return 0;
}

// Success is AX = 1 and failure is AX = 0 with the code in BL, except that functions 00h and 08h
// return values in AX.
void ExtendedMemory::Entry(Regs& r) {
    auto fail = [&r](uint8_t error) {
        r.ax = 0;
        r.set_bl(error);
    };
    switch (r.ah()) {
        case 0x00:
            r.ax = 0x0200;  // driver interface version 2.00
            r.bx = 0x0100;  // driver revision
            r.dx = 0;       // no high memory area
            return;
        case 0x08: {
            const uint32_t free = FreeKb();
            // The total is capped at FFFFh kilobytes in the constructor, so the free amount fits
            // in 16 bits.
            r.ax = static_cast<uint16_t>(free);  // one store: the largest block is all of it
            r.dx = static_cast<uint16_t>(free);
            r.set_bl(free == 0 ? kAllAllocated : 0);
            return;
        }
        case 0x09: {
            if (r.dx > FreeKb()) {
                fail(kAllAllocated);
                return;
            }
            // Numbering starts at 1 because handle 0 stands for conventional memory in Move. A
            // request for 0 KB succeeds too and takes up a handle with an empty block.
            for (uint16_t h = 1; h <= kHandles; ++h) {
                if (blocks_.count(h) != 0) continue;
                blocks_[h].assign(size_t{r.dx} * 1024, 0);
                r.ax = 1;
                r.dx = h;
                return;
            }
            fail(kNoHandles);
            return;
        }
        case 0x0A:
            // Erasing both frees the memory and makes the number available again; a count of 0
            // means there was no such block.
            if (blocks_.erase(r.dx) == 0) {
                fail(kInvalidHandle);
                return;
            }
            r.ax = 1;
            return;
        case 0x0B: {
            uint8_t e = Move(r.ds, r.si);
            if (e != 0) {
                fail(e);
                return;
            }
            r.ax = 1;
            return;
        }
        default:
            bus_.Unmodelled("extended memory function " + Hex(r.ah()));
            fail(kNotImplemented);
            return;
    }
}

}  // namespace platform
