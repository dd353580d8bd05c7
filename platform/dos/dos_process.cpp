// Processes as DOS keeps them: program segment prefixes, environment blocks,
// and the handles of a process, a job file table in its PSP whose bytes index
// the system file table all processes share. Knows nothing of the register
// interface or of what stores the files.
#include "platform/core/bus.h"
#include "platform/dos/dos_internal.h"

namespace platform {

namespace {
// One count byte, at most 126 characters and the closing CR make 128 bytes, which is the upper
// half of the 256-byte PSP.
constexpr uint16_t kTailMax = 126;  // characters; a CR ends the tail
constexpr uint8_t kCr = 0x0D;
constexpr uint16_t kEnvironmentParagraphs = 0x0020;  // 512 bytes, as DOS gives by default

// Clears a 16-byte file control block, then blanks its name. Byte 0 stays 0, the default drive,
// and bytes 1 to 11 become the blank-padded 8+3 name.
void BlankFcb(Memory& mem, uint16_t seg, uint16_t off) {
    for (uint16_t i = 0; i < 16; ++i) mem.Write8(seg, static_cast<uint16_t>(off + i), 0);
    for (uint16_t i = 1; i <= 11; ++i) mem.Write8(seg, static_cast<uint16_t>(off + i), ' ');
}
}  // namespace

// A current PSP without an entry in processes_ falls back to the primary process. That entry must
// exist, since at() throws when it is missing.
Dos::Process& Dos::CurrentProcess() {
    auto it = processes_.find(CurrentPsp());
    return it != processes_.end() ? *it->second : *processes_.at(primaryPsp_);
}

const Dos::Process& Dos::CurrentProcess() const {
    auto it = processes_.find(CurrentPsp());
    return it != processes_.end() ? *it->second : *processes_.at(primaryPsp_);
}

// Fills all 256 bytes of the PSP, then copies handles from the parent. Passing parent equal to
// segment marks a process without a parent, which starts with every handle closed. The caller owns
// the segment and must have the three exit vectors in place first, because their current values
// are stored here.
void Dos::BuildPsp(uint16_t segment, uint16_t parent, uint16_t environment, uint16_t memoryTop,
                   std::string_view tail) {
    Memory& mem = mem_;
    for (uint16_t i = 0; i < 0x100; ++i) mem.Write8(segment, i, 0);
    mem.Write8(segment, psp::kInt20, 0xCD);
    mem.Write8(segment, psp::kInt20 + 1, 0x20);
    mem.Write16(segment, psp::kMemoryTop, memoryTop);
    auto vector = [&](uint16_t off, uint8_t n) {
        FarPtr v = bus_.GetVector(n);
        mem.Write16(segment, off, v.off);
        mem.Write16(segment, static_cast<uint16_t>(off + 2), v.seg);
    };
    vector(psp::kTerminate, 0x22);
    vector(psp::kBreak, 0x23);
    vector(psp::kCriticalError, 0x24);
    mem.Write16(segment, psp::kParent, parent);
    mem.Write16(segment, psp::kEnvironment, environment);
    mem.Write16(segment, psp::kJftSize, kHandles);
    mem.Write16(segment, psp::kJftPointer, psp::kJft);
    mem.Write16(segment, psp::kJftPointer + 2, segment);
    mem.Write16(segment, psp::kPrevious, 0xFFFF);
    mem.Write16(segment, psp::kPrevious + 2, 0xFFFF);
    // The bytes CD 21 CB are INT 21h followed by RETF, so a program can far-call this spot in its
    // PSP to reach DOS.
    mem.Write8(segment, psp::kDosCall, 0xCD);
    mem.Write8(segment, psp::kDosCall + 1, 0x21);
    mem.Write8(segment, psp::kDosCall + 2, 0xCB);
    BlankFcb(mem, segment, psp::kFcb1);
    BlankFcb(mem, segment, psp::kFcb2);
    // A longer tail is cut, not refused. The count leaves out the CR: a tail of " /X" is stored as
    // 03, the three characters, then 0D.
    auto length = static_cast<uint16_t>(std::min<size_t>(tail.size(), kTailMax));
    mem.Write8(segment, psp::kTail, static_cast<uint8_t>(length));
    for (uint16_t i = 0; i < length; ++i) {
        mem.Write8(segment, static_cast<uint16_t>(psp::kTail + 1 + i),
                   static_cast<uint8_t>(tail[i]));
    }
    mem.Write8(segment, static_cast<uint16_t>(psp::kTail + 1 + length), kCr);

    // The job file table: the parent's inheritable handles, the rest closed.
    const bool child = parent != segment;
    FarPtr from{mem.Read16(parent, psp::kJftPointer + 2), mem.Read16(parent, psp::kJftPointer)};
    // With no parent the size stays 0, so the loop below never looks at a parent entry. The PSP
    // would otherwise be reading the table it is about to write.
    uint16_t parentSize = child ? mem.Read16(parent, psp::kJftSize) : 0;
    for (uint16_t h = 0; h < kHandles; ++h) {
        uint8_t index = psp::kClosed;
        if (h < parentSize) {
            uint8_t p = mem.Read8(from.seg, static_cast<uint16_t>(from.off + h));
            // A child shares the parent's OpenFile instead of opening its own, so the count must
            // rise with each copied byte. Without that, the first process to close the file would
            // free the slot under the other.
            if (p < kFiles && sft_[p] && sft_[p]->inherit) {
                index = p;
                ++sft_[p]->handles;
            }
        }
        mem.Write8(segment, static_cast<uint16_t>(psp::kJft + h), index);
    }
}

// Each string ends in a NUL and one more NUL ends the list; an empty list still gets two. Then
// come the word 0001h, low byte first, and the program path with its NUL. For "A=B" the bytes are
// 41 3D 42 00 00 01 00 and then the path.
std::string EncodeEnvironment(const std::vector<std::string>& strings, std::string_view program) {
    std::string block;
    for (const std::string& s : strings) block += s + '\0';
    if (strings.empty()) block += '\0';
    block += '\0';
    block += '\x01';
    block += '\0';
    block += program;
    block += '\0';
    return block;
}

DosResult<uint16_t> Dos::BuildEnvironment(const std::vector<std::string>& strings,
                                          std::string_view program, uint16_t owner) {
    const std::string block = EncodeEnvironment(strings, program);
    // Rounds up to whole 16-byte paragraphs but never below the default. A block of 600 bytes
    // gives 615 / 16 = 38 paragraphs, or 608 bytes; one of 100 bytes still gets 32.
    auto paragraphs =
        static_cast<uint16_t>(std::max<size_t>(kEnvironmentParagraphs, (block.size() + 15) / 16));
    auto seg = Allocate(paragraphs);
    if (!seg.ok()) return seg;
    SetBlockOwner(seg.value, owner);
    for (size_t i = 0; i < block.size(); ++i) {
        mem_.Write8(seg.value, static_cast<uint16_t>(i), static_cast<uint8_t>(block[i]));
    }
    return seg;
}

// Reads back the list that EncodeEnvironment writes and stops at its empty string, so the program
// path is not returned. The scan covers at most 32 KB, and a string still unfinished there is
// dropped.
std::vector<std::string> Dos::EnvironmentStrings(uint16_t segment) const {
    std::vector<std::string> out;
    std::string current;
    for (uint16_t off = 0; off < 0x8000; ++off) {
        auto c = static_cast<char>(mem_.Read8(segment, off));
        if (c != '\0') {
            current += c;
            continue;
        }
        if (current.empty()) break;  // the empty string ends the list
        out.push_back(std::move(current));
        current.clear();
    }
    return out;
}

// ---- handles -----------------------------------------------------------------

uint32_t Dos::JftEntry(uint16_t handle) const {
    const Memory& mem = mem_;
    uint16_t psp = CurrentPsp();
    if (handle >= mem.Read16(psp, psp::kJftSize)) return 0;
    FarPtr jft{mem.Read16(psp, psp::kJftPointer + 2), mem.Read16(psp, psp::kJftPointer)};
    return Linear(jft.seg, static_cast<uint16_t>(jft.off + handle));
}

Dos::OpenFile* Dos::FileOf(uint16_t handle) const {
    uint32_t at = JftEntry(handle);
    if (at == 0) return nullptr;
    uint8_t index = mem_.Read8(at);
    return index < kFiles ? sft_[index].get() : nullptr;
}

// Gives up one reference to a system file table slot. Only the last one closes the file, and the
// slot is freed even if that fails; false then tells the caller that the written data was not
// kept.
bool Dos::Release(uint8_t index) {
    if (index >= kFiles || !sft_[index]) return true;
    if (--sft_[index]->handles != 0) return true;
    const bool kept = sft_[index]->file == nullptr || sft_[index]->file->Close();
    sft_[index].reset();
    return kept;
}

// Takes the lowest closed handle and the first free slot. The handle's byte is written only once
// both are found, so a failure leaves the tables as they were.
DosResult<uint16_t> Dos::Install(std::shared_ptr<OpenFile> file) {
    uint16_t handle = 0;
    for (;; ++handle) {
        uint32_t at = JftEntry(handle);
        if (at == 0) return {0, DosError::kTooManyOpenFiles};
        if (mem_.Read8(at) == psp::kClosed) break;
    }
    for (uint8_t i = 0; i < kFiles; ++i) {
        if (sft_[i]) continue;
        file->handles = 1;
        sft_[i] = std::move(file);
        mem_.Write8(JftEntry(handle), i);
        return {handle, DosError::kNone};
    }
    return {0, DosError::kTooManyOpenFiles};
}

DosError Dos::Close(uint16_t handle) {
    if (FileOf(handle) == nullptr) return DosError::kInvalidHandle;
    uint32_t at = JftEntry(handle);
    uint8_t index = mem_.Read8(at);
    // The handle is closed before the reference is released, so it is gone even when the result is
    // kAccessDenied.
    mem_.Write8(at, psp::kClosed);
    return Release(index) ? DosError::kNone : DosError::kAccessDenied;
}

// Both handles end up naming the same slot, and the raised count keeps the file open until the
// last of them closes.
DosResult<uint16_t> Dos::Duplicate(uint16_t handle) {
    if (FileOf(handle) == nullptr) return {0, DosError::kInvalidHandle};
    uint8_t index = mem_.Read8(JftEntry(handle));
    for (uint16_t h = 0;; ++h) {
        uint32_t at = JftEntry(h);
        if (at == 0) return {0, DosError::kTooManyOpenFiles};
        if (mem_.Read8(at) != psp::kClosed) continue;
        mem_.Write8(at, index);
        ++sft_[index]->handles;
        return {h, DosError::kNone};
    }
}

DosError Dos::ForceDuplicate(uint16_t handle, uint16_t target) {
    if (FileOf(handle) == nullptr || JftEntry(target) == 0) return DosError::kInvalidHandle;
    // This must come before the target is closed. Otherwise a handle duplicated onto itself would
    // close its own file and then copy a closed entry.
    if (handle == target) return DosError::kNone;
    if (FileOf(target) != nullptr) Close(target);
    uint8_t index = mem_.Read8(JftEntry(handle));
    mem_.Write8(JftEntry(target), index);
    ++sft_[index]->handles;
    return DosError::kNone;
}

// Closes all handles of the current process. The primary process then gets its five standard
// handles again; any other is left with an empty table.
void Dos::ResetHandles() {
    for (uint16_t h = 0; JftEntry(h) != 0; ++h) {
        if (FileOf(h) != nullptr) Close(h);
        mem_.Write8(JftEntry(h), psp::kClosed);
    }
    if (CurrentPsp() != primaryPsp_) return;
    // The standard devices, shared by every process that inherits them.
    auto device = [](OpenFile::Kind kind, const char* name) {
        auto f = std::make_shared<OpenFile>();
        f->kind = kind;
        f->deviceName = name;
        return f;
    };
    uint16_t aux = Install(device(OpenFile::Kind::kNull, "AUX")).value;
    uint16_t con = Install(device(OpenFile::Kind::kConsole, "CON")).value;
    uint16_t prn = Install(device(OpenFile::Kind::kNull, "PRN")).value;
    // stdin, stdout, stderr on CON; then AUX and PRN.
    uint8_t auxIndex = mem_.Read8(JftEntry(aux));
    // The slot numbers are read before the table is rewritten, since Install put them in the low
    // handles that the loop overwrites. With slots 0 to 2 free, AUX, CON and PRN take them in that
    // order and the table goes from 0, 1, 2 to 1, 1, 1, 0, 2.
    uint8_t conIndex = mem_.Read8(JftEntry(con));
    uint8_t prnIndex = mem_.Read8(JftEntry(prn));
    const uint8_t order[5] = {conIndex, conIndex, conIndex, auxIndex, prnIndex};
    for (uint16_t h = 0; h < 5; ++h) mem_.Write8(JftEntry(h), order[h]);
    // Install counted one handle for CON, but three now name it. AUX and PRN keep their count of
    // one.
    sft_[conIndex]->handles = 3;
}

void Dos::CloseAllFiles() {
    ResetHandles();
}

// Counts handles of the current process, not files: a duplicated handle adds one more, and devices
// are left out.
int Dos::OpenFileCount() const {
    int n = 0;
    for (uint16_t h = 0; JftEntry(h) != 0; ++h) {
        const OpenFile* f = FileOf(h);
        if (f != nullptr && f->kind == OpenFile::Kind::kFile) ++n;
    }
    return n;
}

// Counts occupied slots over all processes, devices included. A slot shared by several handles
// counts once.
int Dos::SystemFilesInUse() const {
    int n = 0;
    for (const auto& f : sft_) n += f ? 1 : 0;
    return n;
}

}  // namespace platform
