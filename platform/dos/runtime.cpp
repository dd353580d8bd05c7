// The run-time library's state for each process, its DOS calls, keyboard,
// time, random numbers, sound, console output and exit (streams and the heap
// have files of their own). DOS is called through int 21h with the data in the
// program's own memory; the speaker through its ports; nothing here touches
// the host.
#include "platform/dos/runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/timer.h"
#include "platform/dos/runtime_internal.h"

namespace platform {

using rtl::CallDos;
using rtl::ErrorOf;
using rtl::Format;

namespace {
constexpr uint32_t kRandMultiplier = 22695477;
constexpr uint8_t kSpeakerBits =
    KeyboardController::kSpeakerGate | KeyboardController::kSpeakerData;
}  // namespace

Runtime::Runtime(Bus& bus, Memory& memory, const Clock& clock, Dos& dos)
    : bus_(bus), mem_(memory), clock_(clock), dos_(dos) {}

Runtime::~Runtime() = default;

// The state is made on first use for whichever PSP is running, which is why states_ is mutable.
// The map holds pointers, so a reference stays good when another process's state is added; it dies
// when ProcessEnded erases the entry.
Runtime::State& Runtime::S() const {
    auto& state = states_[dos_.RunningPsp()];
    if (!state) state = std::make_unique<State>();
    return *state;
}

// A process that never used its library has no entry, and nothing happens. CloseAll takes no PSP
// and works on the running program's streams, so psp must still be the running one here. The
// streams live in the state, so they are closed before it is erased.
void Runtime::ProcessEnded(uint16_t psp) {
    auto it = states_.find(psp);
    if (it == states_.end()) return;
    CloseAll();
    states_.erase(it);
}

// ---- DOS calls -----------------------------------------------------------------

namespace {
constexpr uint16_t kPath1 = 0;
constexpr uint16_t kPath2 = Runtime::kPathBytes;
constexpr uint16_t kTransfer = 2 * Runtime::kPathBytes;
}  // namespace
// Looked up again for each call, because the answer depends on the running program. The room
// needed is (2 * 128 + 512) / 16 = 48 paragraphs: a block with 47 after its image gives nullopt.
std::optional<uint16_t> Runtime::DataSegment() const {
    Dos::ProgramBlock block = dos_.RunningBlock();
    if (block.end < block.data || block.end - block.data < kDataParagraphs) return std::nullopt;
    return block.data;
}

// The terminating zero must fit too, so the longest path accepted is 127 characters. False means
// either no data area or a path too long; callers check DataSegment first to tell the two apart.
bool Runtime::PutPath(const char* path, uint16_t at) const {
    auto seg = DataSegment();
    size_t n = std::strlen(path);
    if (!seg || n >= kPathBytes) return false;
    std::memcpy(mem_.Data() + Linear(*seg, at), path, n + 1);
    return true;
}

// On failure the value is whatever DOS left in AX, not a handle, so the error has to be looked at
// first.
DosResult<uint16_t> Runtime::CallOpen(const char* path, Dos::Access access) {
    if (!DataSegment()) return {0, DosError::kInsufficientMemory};
    if (!PutPath(path, kPath1)) return {0, DosError::kPathNotFound};
    Regs r;
    r.ax = static_cast<uint16_t>(0x3D00 | static_cast<uint8_t>(access));
    r.ds = *DataSegment();
    r.dx = kPath1;
    r = CallDos(bus_, r);
    return {r.ax, ErrorOf(r)};
}

DosResult<uint16_t> Runtime::CallCreate(const char* path) {
    if (!DataSegment()) return {0, DosError::kInsufficientMemory};
    if (!PutPath(path, kPath1)) return {0, DosError::kPathNotFound};
    Regs r;
    r.ax = 0x3C00;
    r.cx = 0;
    r.ds = *DataSegment();
    r.dx = kPath1;
    r = CallDos(bus_, r);
    return {r.ax, ErrorOf(r)};
}

DosError Runtime::CallClose(uint16_t handle) {
    Regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    return ErrorOf(CallDos(bus_, r));
}

// Data goes through the transfer buffer in pieces: n = 1200 is read as 512, 512 and 176. A short
// piece ends the loop without an error, so the end of the file shows only as a value below n.
// After an error the value still counts the bytes already copied to buf.
DosResult<uint16_t> Runtime::CallRead(uint16_t handle, void* buf, uint16_t n) {
    auto seg = DataSegment();
    if (!seg) return {0, DosError::kInsufficientMemory};
    auto* out = static_cast<uint8_t*>(buf);
    uint16_t done = 0;
    while (done < n) {
        auto chunk = static_cast<uint16_t>(std::min<size_t>(n - done, kTransferBytes));
        Regs r;
        r.ax = 0x3F00;
        r.bx = handle;
        r.cx = chunk;
        r.ds = *seg;
        r.dx = kTransfer;
        r = CallDos(bus_, r);
        if (r.carry()) return {done, ErrorOf(r)};
        std::memcpy(out + done, mem_.Data() + Linear(*seg, kTransfer), r.ax);
        done = static_cast<uint16_t>(done + r.ax);
        if (r.ax < chunk) break;
    }
    return {done, DosError::kNone};
}

// A full disk is reported as kNone with a value below n, so callers must compare the count as well
// as the error.
DosResult<uint16_t> Runtime::CallWrite(uint16_t handle, const void* buf, uint16_t n) {
    auto seg = DataSegment();
    if (!seg) return {0, DosError::kInsufficientMemory};
    const auto* in = static_cast<const uint8_t*>(buf);
    uint16_t done = 0;
    do {  // once with n == 0: that call sets the file's length
        auto chunk = static_cast<uint16_t>(std::min<size_t>(n - done, kTransferBytes));
        if (chunk > 0) std::memcpy(mem_.Data() + Linear(*seg, kTransfer), in + done, chunk);
        Regs r;
        r.ax = 0x4000;
        r.bx = handle;
        r.cx = chunk;
        r.ds = *seg;
        r.dx = kTransfer;
        r = CallDos(bus_, r);
        if (r.carry()) return {done, ErrorOf(r)};
        done = static_cast<uint16_t>(done + r.ax);
        if (r.ax < chunk) break;  // the disk is full
    } while (done < n);
    return {done, DosError::kNone};
}

DosResult<uint32_t> Runtime::CallSeek(uint16_t handle, int32_t offset, Dos::SeekFrom from) {
    Regs r;
    r.ax = static_cast<uint16_t>(0x4200 | static_cast<uint8_t>(from));
    r.bx = handle;
    // DOS takes the offset as CX:DX, high word first: -2 goes in as FFFFh:FFFEh. The new position
    // comes back in DX:AX.
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(offset);
    r = CallDos(bus_, r);
    return {(uint32_t{r.dx} << 16) | r.ax, ErrorOf(r)};
}

DosError Runtime::CallDelete(const char* path) {
    if (!DataSegment()) return DosError::kInsufficientMemory;
    if (!PutPath(path, kPath1)) return DosError::kPathNotFound;
    Regs r;
    r.ax = 0x4100;
    r.ds = *DataSegment();
    r.dx = kPath1;
    return ErrorOf(CallDos(bus_, r));
}

DosResult<uint8_t> Runtime::CallAttributes(const char* path) {
    if (!DataSegment()) return {0, DosError::kInsufficientMemory};
    if (!PutPath(path, kPath1)) return {0, DosError::kPathNotFound};
    Regs r;
    r.ax = 0x4300;
    r.ds = *DataSegment();
    r.dx = kPath1;
    r = CallDos(bus_, r);
    return {static_cast<uint8_t>(r.cx), ErrorOf(r)};
}

DosError Runtime::CallRename(const char* from, const char* to, bool overwrite) {
    if (!DataSegment()) return DosError::kInsufficientMemory;
    // Both names must be in memory during the one call, hence the second path buffer.
    if (!PutPath(from, kPath1) || !PutPath(to, kPath2)) return DosError::kPathNotFound;
    Regs r;
    r.ax = overwrite ? 0x5601 : 0x5600;
    r.ds = r.es = *DataSegment();
    r.dx = kPath1;
    r.di = kPath2;
    return ErrorOf(CallDos(bus_, r));
}

// ---- time, sound, keyboard, random numbers ----------------------------------

void Runtime::delay(unsigned ms) {
    // Widened before the multiplication, so a long delay does not overflow 32 bits.
    bus_.Sleep(static_cast<uint64_t>(ms) * 1000);
}

// As the library does it: timer channel 2 in square-wave mode with the divisor
// for hz, then both speaker bits of port 61h on (off for nosound).
void Runtime::sound(unsigned hz) {
    if (hz == 0) {
        nosound();
        return;
    }
    uint32_t divisor = Timer::kInputHz / hz;
    // The counter is 16 bits wide and takes 0 as 65536, so a frequency above the input clock would
    // otherwise give the lowest tone instead of the highest. Frequencies too low for 16 bits are
    // held at FFFFh.
    if (divisor == 0) divisor = 1;
    if (divisor > 0xFFFF) divisor = 0xFFFF;
    bus_.Out(0x43, 0xB6);  // counter 2, low then high byte, square wave
    bus_.Out(0x42, static_cast<uint8_t>(divisor));
    bus_.Out(0x42, static_cast<uint8_t>(divisor >> 8));
    // Port 61h is read first so that its other bits keep their values.
    bus_.Out(0x61, static_cast<uint8_t>(bus_.In(0x61) | kSpeakerBits));
}

void Runtime::nosound() {
    bus_.Out(0x61, static_cast<uint8_t>(bus_.In(0x61) & ~kSpeakerBits));
}

int Runtime::kbhit() {
    Regs r;
    r.ax = 0x0B00;
    return CallDos(bus_, r).al() != 0 ? 1 : 0;
}

int Runtime::getch() {
    Regs r;
    r.ax = 0x0800;
    return CallDos(bus_, r).al();
}

int Runtime::rand() {
    State& st = S();
    // The product wraps modulo 2^32. From the initial seed 1 the state becomes 22695478, and its
    // upper half, masked to 15 bits, gives 346 as the first number.
    st.seed = st.seed * kRandMultiplier + 1;
    return static_cast<int>((st.seed >> 16) & kRandMax);
}

void Runtime::srand(unsigned seed) {
    S().seed = seed;
}

int32_t Runtime::time(int32_t* out) {
    auto t = static_cast<int32_t>(clock_.EpochSeconds());
    if (out != nullptr) *out = t;
    return t;
}

// ---- console output ------------------------------------------------------------

int Runtime::PutConsole(const char* s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // Every '\n' gets a CR, even one that already follows a CR in s.
        if (s[i] == '\n') out += '\r';
        out += s[i];
    }
    constexpr uint16_t kStdout = 1;
    // Empty output makes no DOS call at all; a write of zero bytes would set the file's length if
    // standard output is redirected to a file.
    for (size_t done = 0; done < out.size();) {
        auto chunk = static_cast<uint16_t>(std::min<size_t>(out.size() - done, 0xFFFF));
        auto res = CallWrite(kStdout, out.data() + done, chunk);
        // CallWrite reports no error for a short write, so the count is checked too.
        if (!res.ok() || res.value != chunk) return kEof;
        done += chunk;
    }
    return 0;
}

int Runtime::printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vprintf(fmt, ap);
    va_end(ap);
    return n;
}

int Runtime::vprintf(const char* fmt, va_list ap) {
    std::string s = Format(fmt, ap);
    if (PutConsole(s.data(), s.size()) == kEof) return -1;
    // The length before the CRs are added: "a\n" returns 2 although three bytes are written.
    return static_cast<int>(s.size());
}

int Runtime::puts(const char* s) {
    if (PutConsole(s, std::strlen(s)) == kEof || PutConsole("\n", 1) == kEof) return kEof;
    return 0;
}

std::string rtl::Format(const char* fmt, va_list ap) {
    // The measuring pass uses up its argument list, so it works on a copy and leaves ap for the
    // real one. The buffer has one byte more for the terminating zero, which the final resize
    // drops. A formatting error gives an empty string.
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), fmt, ap);
    s.resize(static_cast<size_t>(n));
    return s;
}

// ---- exit --------------------------------------------------------------------

void Runtime::exit(int code) {
    // Buffered data can only be written while the program still runs and its handles are open, so
    // this comes before the terminate call.
    CloseAll();
    Regs r;
    // The mask keeps a large or negative code out of AH: -1 gives 4CFFh.
    r.ax = static_cast<uint16_t>(0x4C00 | (code & 0xFF));
    CallDos(bus_, r);
    // Only a hook that swallowed the call comes back here.
    dos_.Terminate(static_cast<uint8_t>(code & 0xFF));
}

}  // namespace platform
