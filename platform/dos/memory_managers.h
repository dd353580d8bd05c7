// The two memory managers a DOS machine may have beyond its 640 KiB, each
// present only when the machine is given a size for it:
//
// Expanded memory (int 67h; its device header with the name "EMMXXXX0" at
// offset 0Ah of the vector's segment, as programs check): 16 KiB logical
// pages in handles, seen through a page frame at D000h of four physical
// pages. Mapping a page (44h) copies the page that was there out to its store
// and the new one in, so what a program wrote through the frame is kept. A
// logical page mapped in two physical pages at once is two copies until one
// of them is mapped again.
// Functions 40h-48h; errors with AH as the manager gives them.
//
// Extended memory (int 2Fh 4300h / 4310h and the driver's far entry point):
// blocks in kilobytes behind handles, and moves between them and conventional
// memory (handle 0, offset as segment:offset). Functions 00h, 08h-0Bh; AX 0
// and the error in BL on failure. No high memory area, no locks.
//
// Both sit on the bus with the memory (the page frame and moves use it
// directly; conventional memory in a move goes through the bus) and know
// nothing of DOS's files or processes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/core/regs.h"

namespace platform {
class Bus;
class Memory;

class ExpandedMemory {
  public:
    static constexpr uint16_t kFrameSegment = 0xD000;
    static constexpr int kPhysicalPages = 4;
    static constexpr uint32_t kPageBytes = 16 * 1024;
    static constexpr uint16_t kDriverSegment = 0xF200;  // device header, then the handler
    static constexpr uint16_t kEntry = 0x0012;
    static constexpr int kHandles = 255;
    // Status codes in AH.
    static constexpr uint8_t kOk = 0x00;
    static constexpr uint8_t kInvalidHandle = 0x83;
    static constexpr uint8_t kUndefinedFunction = 0x84;
    static constexpr uint8_t kNoHandles = 0x85;
    static constexpr uint8_t kTooManyPages = 0x87;  // more than there are at all
    static constexpr uint8_t kNotEnoughPages = 0x88;
    static constexpr uint8_t kZeroPages = 0x89;
    static constexpr uint8_t kLogicalPageRange = 0x8A;
    static constexpr uint8_t kPhysicalPageRange = 0x8B;
    static constexpr uint8_t kMapSaved = 0x8D;  // this handle's map is saved already
    static constexpr uint8_t kNoSavedMap = 0x8E;

    // kilobytes: the store's size (whole pages); 0: no manager.
    ExpandedMemory(Bus& bus, Memory& memory, uint32_t kilobytes);
    bool Installed() const { return totalPages_ > 0; }
    // Writes the device header and points int 67h at the manager.
    void Install();
    void Int67(Regs& r);
    uint16_t FreePages() const;

  private:
    struct Mapping {
        uint16_t handle = 0;
        uint16_t page = 0;
        bool mapped = false;
    };
    using Map = std::array<Mapping, kPhysicalPages>;
    uint8_t Allocate(uint16_t pages, uint16_t& handle);
    uint8_t MapPage(uint8_t physical, uint16_t logical, uint16_t handle);
    uint8_t Free(uint16_t handle);
    void Unmap(int physical);
    void SetMap(const Map& map);
    uint32_t FrameLinear(int physical) const;

    Bus& bus_;
    Memory& mem_;
    uint16_t totalPages_;
    std::map<uint16_t, std::vector<std::vector<uint8_t>>> handles_;  // pages by handle
    Map map_{};
    std::map<uint16_t, Map> saved_;  // function 47h, by handle
};

class ExtendedMemory {
  public:
    static constexpr uint16_t kDriverSegment = 0xF300;  // the entry point and the 2Fh hook
    static constexpr uint16_t kEntry = 0x0000;
    static constexpr uint16_t kMultiplexHook = 0x0004;
    static constexpr int kHandles = 32;
    // Error codes in BL.
    static constexpr uint8_t kNotImplemented = 0x80;
    static constexpr uint8_t kAllAllocated = 0xA0;
    static constexpr uint8_t kNoHandles = 0xA1;
    static constexpr uint8_t kInvalidHandle = 0xA2;
    static constexpr uint8_t kInvalidSourceHandle = 0xA3;
    static constexpr uint8_t kInvalidSourceOffset = 0xA4;
    static constexpr uint8_t kInvalidDestHandle = 0xA5;
    static constexpr uint8_t kInvalidDestOffset = 0xA6;
    static constexpr uint8_t kInvalidLength = 0xA7;

    // kilobytes: the memory there is; 0: no driver.
    ExtendedMemory(Bus& bus, Memory& memory, uint32_t kilobytes);
    bool Installed() const { return totalKb_ > 0; }
    // Places the driver's entry point and hooks int 2Fh in front of what is there.
    void Install();
    void Entry(Regs& r);
    uint32_t FreeKb() const;

  private:
    void Multiplex(Regs& r);
    uint8_t Move(uint16_t seg, uint16_t off);
    // The bytes of a handle's block, or conventional memory for handle 0.
    bool Valid(uint16_t handle, uint32_t offset, uint32_t length) const;
    uint8_t ReadAt(uint16_t handle, uint32_t offset, uint32_t i) const;
    void WriteAt(uint16_t handle, uint32_t offset, uint32_t i, uint8_t v);

    Bus& bus_;
    Memory& mem_;
    uint32_t totalKb_;
    std::map<uint16_t, std::vector<uint8_t>> blocks_;
    FarPtr previous2F_{};
};

}  // namespace platform
