// DOS's data in low memory and its memory arena: the list of lists, the system
// file table's header, the swappable data area, and the chain of memory control
// blocks with allocation (first fit), freeing and resizing. Blocks live in the
// machine's memory only, so whatever a program writes there is what DOS reads
// back. Knows nothing of files or the register interface.
#include <algorithm>

#include "platform/core/bus.h"
#include "platform/dos/dos_internal.h"

namespace platform {

namespace {
using namespace dosmem;

constexpr uint8_t kMiddle = 'M';
constexpr uint8_t kLast = 'Z';
// Memory control block fields.
constexpr uint16_t kMcbType = 0;
constexpr uint16_t kMcbOwner = 1;
constexpr uint16_t kMcbSize = 3;
constexpr uint16_t kMcbName = 8;
constexpr size_t kNameSize = 8;
// List of lists fields (from the list's own offset; the first MCB is at -2).
constexpr uint16_t kLolFirstMcb = kListOfLists - 2;
constexpr uint16_t kLolSft = kListOfLists + 0x04;
constexpr uint16_t kLolSectorSize = kListOfLists + 0x10;
constexpr uint16_t kLolBlockDevices = kListOfLists + 0x20;
constexpr uint16_t kLolLastDrive = kListOfLists + 0x21;
constexpr uint16_t kLolNulDevice = kListOfLists + 0x22;
constexpr FarPtr kDefaultDta{kDataSegment, 0x0080};
constexpr uint16_t kShellParagraphs = 0x0060;  // the primary shell's resident part
constexpr uint16_t kSystemParagraphs = 0x0020;  // DOS's block before the shell's
constexpr uint16_t kNoMore = 0xFFFF;
}  // namespace

void Dos::InitMemory() {
    Memory& mem = mem_;
    for (uint32_t a = Linear(kDataSegment, 0); a < Linear(kFirstMcb, 0); ++a) mem.Write8(a, 0);
    mem.Write16(kDataSegment, kLolFirstMcb, kFirstMcb);
    mem.Write16(kDataSegment, kLolSft, kSftHeader);
    mem.Write16(kDataSegment, kLolSft + 2, kDataSegment);
    mem.Write16(kDataSegment, kSftHeader, kNoMore);  // no further table
    mem.Write16(kDataSegment, kSftHeader + 2, kNoMore);
    mem.Write16(kDataSegment, kSftHeader + 4, kFiles);
    mem.Write16(kDataSegment, kLolSectorSize, 512);
    mem.Write8(kDataSegment, kLolBlockDevices, 1);
    mem.Write8(kDataSegment, kLolLastDrive, 5);  // A: to E:
    // The NUL device header heads the device chain.
    mem.Write16(kDataSegment, kLolNulDevice, kNoMore);
    mem.Write16(kDataSegment, kLolNulDevice + 2, kNoMore);
    mem.Write16(kDataSegment, kLolNulDevice + 4, 0x8004);  // character device, NUL
    constexpr char kNul[] = "NUL     ";
    for (uint16_t i = 0; i < 8; ++i) {
        mem.Write8(kDataSegment, static_cast<uint16_t>(kLolNulDevice + 0x0A + i),
                   static_cast<uint8_t>(kNul[i]));
    }
    mem.Write8(kDataSegment, kSda + kSdaDrive, 2);  // C:
    SetDta(kDefaultDta);

    // One free block to the end of conventional memory.
    mem.Write8(kFirstMcb, kMcbType, kLast);
    mem.Write16(kFirstMcb, kMcbOwner, kOwnerFree);
    mem.Write16(kFirstMcb, kMcbSize, static_cast<uint16_t>(kMemoryEnd - kFirstMcb - 1));

    // The first block is DOS's own (its buffers), as on the PC.
    const uint16_t system = Allocate(kSystemParagraphs).value;
    SetBlockOwner(system, kOwnerDos, "SD");

    // The primary shell: its own parent, with the first environment.
    uint16_t shell = Allocate(kShellParagraphs).value;
    SetBlockOwner(shell, shell, "COMMAND");
    uint16_t env =
        BuildEnvironment({"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"}, "C:\\COMMAND.COM", shell).value;
    primaryPsp_ = shell;
    auto process = std::make_unique<Process>();
    process->psp = shell;
    processes_[shell] = std::move(process);
    BuildPsp(shell, shell, env, static_cast<uint16_t>(shell + kShellParagraphs), "");
    SetCurrentPsp(shell);
    SetDta(FarPtr{shell, psp::kTail});
}

namespace {
// Follows the chain to the block whose memory begins at segment (0: to the
// end). Returns the header's segment, error 9 when no block begins there, 7
// when the chain breaks.
DosResult<uint16_t> FindBlock(const Memory& mem, uint16_t segment) {
    uint32_t mcb = mem.Read16(kDataSegment, kLolFirstMcb);
    for (;;) {
        if (mcb >= kMemoryEnd) return {0, DosError::kArenaTrashed};
        auto at = static_cast<uint16_t>(mcb);
        uint8_t type = mem.Read8(at, kMcbType);
        if (type != kMiddle && type != kLast) return {0, DosError::kArenaTrashed};
        if (segment != 0 && mcb + 1 == segment) return {at, DosError::kNone};
        uint32_t next = mcb + 1 + mem.Read16(at, kMcbSize);
        if (type == kLast) {
            if (next != kMemoryEnd) return {0, DosError::kArenaTrashed};
            return {0, segment == 0 ? DosError::kNone : DosError::kInvalidBlock};
        }
        mcb = next;
    }
}

// Joins the free blocks that follow the one at mcb into it.
void JoinFree(Memory& mem, uint16_t mcb) {
    while (mem.Read8(mcb, kMcbType) == kMiddle) {
        auto next = static_cast<uint16_t>(mcb + 1 + mem.Read16(mcb, kMcbSize));
        uint8_t type = mem.Read8(next, kMcbType);
        if ((type != kMiddle && type != kLast) || mem.Read16(next, kMcbOwner) != kOwnerFree) return;
        mem.Write16(
            mcb, kMcbSize,
            static_cast<uint16_t>(mem.Read16(mcb, kMcbSize) + 1 + mem.Read16(next, kMcbSize)));
        mem.Write8(mcb, kMcbType, type);
    }
}

// Cuts the block at mcb to size paragraphs; the rest becomes a free block.
void Split(Memory& mem, uint16_t mcb, uint16_t size) {
    uint16_t total = mem.Read16(mcb, kMcbSize);
    if (total <= size) return;
    auto rest = static_cast<uint16_t>(mcb + 1 + size);
    mem.Write8(rest, kMcbType, mem.Read8(mcb, kMcbType));
    mem.Write16(rest, kMcbOwner, kOwnerFree);
    mem.Write16(rest, kMcbSize, static_cast<uint16_t>(total - size - 1));
    for (uint16_t i = 0; i < kNameSize; ++i) mem.Write8(rest, kMcbName + i, 0);
    mem.Write8(mcb, kMcbType, kMiddle);
    mem.Write16(mcb, kMcbSize, size);
}
}  // namespace

DosResult<uint16_t> Dos::Allocate(uint16_t paragraphs) {
    Memory& mem = mem_;
    if (!FindBlock(mem, 0).ok()) return {0, DosError::kArenaTrashed};
    uint16_t largest = 0;
    uint16_t mcb = mem.Read16(kDataSegment, kLolFirstMcb);
    for (;;) {
        bool free = mem.Read16(mcb, kMcbOwner) == kOwnerFree;
        if (free) JoinFree(mem, mcb);
        uint16_t size = mem.Read16(mcb, kMcbSize);
        if (free) {
            if (size >= paragraphs) {
                Split(mem, mcb, paragraphs);
                mem.Write16(mcb, kMcbOwner, CurrentPsp());
                for (uint16_t i = 0; i < kNameSize; ++i) mem.Write8(mcb, kMcbName + i, 0);
                return {static_cast<uint16_t>(mcb + 1), DosError::kNone};
            }
            largest = std::max(largest, size);
        }
        if (mem.Read8(mcb, kMcbType) == kLast) break;
        mcb = static_cast<uint16_t>(mcb + 1 + size);
    }
    return {largest, DosError::kInsufficientMemory};
}

DosError Dos::FreeMemory(uint16_t segment) {
    // The whole chain must hold, not only the way to this block.
    if (!FindBlock(mem_, 0).ok()) return DosError::kArenaTrashed;
    auto mcb = FindBlock(mem_, segment);
    if (!mcb.ok()) return mcb.error;
    mem_.Write16(mcb.value, kMcbOwner, kOwnerFree);
    // Handlers a program placed in the block go with it.
    uint32_t begin = Linear(segment, 0);
    bus_.UnregisterHandlersIn(begin, begin + uint32_t{mem_.Read16(mcb.value, kMcbSize)} * 16);
    return DosError::kNone;
}

DosResult<uint16_t> Dos::Resize(uint16_t segment, uint16_t paragraphs) {
    Memory& mem = mem_;
    if (!FindBlock(mem, 0).ok()) return {0, DosError::kArenaTrashed};
    auto found = FindBlock(mem, segment);
    if (!found.ok()) return {0, found.error};
    uint16_t mcb = found.value;
    JoinFree(mem, mcb);
    // A grow that does not fit leaves the block with the free ones after it
    // joined: the most it can have, which BX reports.
    uint16_t room = mem.Read16(mcb, kMcbSize);
    if (room < paragraphs) return {room, DosError::kInsufficientMemory};
    Split(mem, mcb, paragraphs);
    return {paragraphs, DosError::kNone};
}

DosResult<std::vector<MemoryBlock>> Dos::MemoryChain() const {
    const Memory& mem = mem_;
    if (!FindBlock(mem, 0).ok()) return {{}, DosError::kArenaTrashed};
    std::vector<MemoryBlock> out;
    uint16_t mcb = mem.Read16(kDataSegment, kLolFirstMcb);
    for (;;) {
        MemoryBlock b;
        b.mcb = mcb;
        b.type = static_cast<char>(mem.Read8(mcb, kMcbType));
        b.owner = mem.Read16(mcb, kMcbOwner);
        b.size = mem.Read16(mcb, kMcbSize);
        for (uint16_t i = 0; i < kNameSize; ++i) {
            auto c = static_cast<char>(mem.Read8(mcb, kMcbName + i));
            if (c < 0x20 || c > 0x7E) break;
            b.name += c;
        }
        out.push_back(b);
        if (b.type == kLast) return {out, DosError::kNone};
        mcb = static_cast<uint16_t>(mcb + 1 + b.size);
    }
}

void Dos::SetBlockOwner(uint16_t segment, uint16_t owner, std::string_view name) {
    auto mcb = static_cast<uint16_t>(segment - 1);
    mem_.Write16(mcb, kMcbOwner, owner);
    for (uint16_t i = 0; i < kNameSize; ++i) {
        mem_.Write8(mcb, kMcbName + i, i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    }
}

uint16_t Dos::CurrentPsp() const {
    return mem_.Read16(kDataSegment, kSda + kSdaPsp);
}

void Dos::SetCurrentPsp(uint16_t psp) {
    mem_.Write16(kDataSegment, kSda + kSdaPsp, psp);
}

FarPtr Dos::Dta() const {
    return FarPtr{mem_.Read16(kDataSegment, kSda + kSdaDta + 2),
                  mem_.Read16(kDataSegment, kSda + kSdaDta)};
}

void Dos::SetDta(FarPtr dta) {
    mem_.Write16(kDataSegment, kSda + kSdaDta, dta.off);
    mem_.Write16(kDataSegment, kSda + kSdaDta + 2, dta.seg);
}

uint8_t Dos::InDos() const {
    return mem_.Read8(kDataSegment, kSda + kSdaInDos);
}

bool Dos::BreakChecking() const {
    return mem_.Read8(kDataSegment, kSda + kSdaBreak) != 0;
}

void Dos::SetBreakChecking(bool on) {
    mem_.Write8(kDataSegment, kSda + kSdaBreak, on ? 1 : 0);
}

}  // namespace platform
