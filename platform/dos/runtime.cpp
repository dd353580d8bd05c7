// The run-time library's services for the programs: buffered streams on DOS
// handles with text-mode translation, console output, keyboard, time, random
// numbers, the heap in DOS memory that tests can make fail, and exit. DOS is
// called through int 21h with the data in the program's own memory; the
// speaker through its ports; nothing here touches the host.
#include "platform/dos/runtime.h"

#include <array>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/machine.h"

namespace platform {

// One buffer serves both directions, and the state says which. Idle means pos and len are 0.
// Reading means the bytes from pos up to len were fetched ahead, so the DOS handle stands len -
// pos bytes past the stream's position. Writing means the first len bytes have not reached DOS
// yet. Flush leads from either back to idle, and a change of direction has to pass through it.
struct DosFile {
    enum class State { kIdle, kReading, kWriting };
    static constexpr size_t kBufferSize = 512;

    uint16_t handle = 0;
    uint32_t generation = 0;  // Dos::Terminations() when opened
    bool canRead = false;
    bool canWrite = false;
    bool append = false;
    bool text = true;
    bool eof = false;
    bool error = false;
    State state = State::kIdle;
    size_t pos = 0;  // reading: next byte in buf
    size_t len = 0;  // bytes held in buf (read ahead, or waiting to be written)
    std::array<uint8_t, kBufferSize> buf{};
};

namespace {
constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint32_t kRandMultiplier = 22695477;
constexpr uint8_t kSpeakerBits =
    KeyboardController::kSpeakerGate | KeyboardController::kSpeakerData;
}  // namespace

Runtime::Runtime(Machine& m) : m_(m) {}

Runtime::~Runtime() = default;

Runtime::State& Runtime::S() const {
    auto& state = states_[m_.dos.RunningPsp()];
    if (!state) state = std::make_unique<State>();
    return *state;
}

// CloseAll works on the state of the running program, so this has to be called while psp is still
// the running one; otherwise another program's streams would be closed.
void Runtime::ProcessEnded(uint16_t psp) {
    auto it = states_.find(psp);
    if (it == states_.end()) return;
    CloseAll();
    states_.erase(it);
}

// ---- DOS calls -----------------------------------------------------------------

namespace {
// Layout of the scratch area at the start of the program's data segment: two path slots, since a
// rename needs both names at once, then the buffer that reads and writes pass through.
constexpr uint16_t kPath1 = 0;
constexpr uint16_t kPath2 = Runtime::kPathBytes;
constexpr uint16_t kTransfer = 2 * Runtime::kPathBytes;

Regs Call(Machine& m, Regs r) {
    m.Int(0x21, r);
    return r;
}

DosError ErrorOf(const Regs& r) {
    return r.carry() ? static_cast<DosError>(r.ax) : DosError::kNone;
}
}  // namespace

// Gives nothing when the program's block is too small for the scratch area. The block is asked for
// anew on each call, since a program can give part of it back.
std::optional<uint16_t> Runtime::DataSegment() const {
    Dos::ProgramBlock block = m_.dos.RunningBlock();
    if (block.end < block.data || block.end - block.data < kDataParagraphs) return std::nullopt;
    return block.data;
}

// The longest path that fits has kPathBytes - 1 characters, plus its terminating zero. False
// stands for a missing data area as well as for too long a path, so callers test DataSegment first
// to tell the two errors apart.
bool Runtime::PutPath(const char* path, uint16_t at) const {
    auto seg = DataSegment();
    size_t n = std::strlen(path);
    if (!seg || n >= kPathBytes) return false;
    std::memcpy(m_.memory.Data() + Linear(*seg, at), path, n + 1);
    return true;
}

DosResult<uint16_t> Runtime::CallOpen(const char* path, Dos::Access access) {
    if (!DataSegment()) return {0, DosError::kInsufficientMemory};
    if (!PutPath(path, kPath1)) return {0, DosError::kPathNotFound};
    Regs r;
    r.ax = static_cast<uint16_t>(0x3D00 | static_cast<uint8_t>(access));
    r.ds = *DataSegment();
    r.dx = kPath1;
    r = Call(m_, r);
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
    r = Call(m_, r);
    return {r.ax, ErrorOf(r)};
}

DosError Runtime::CallClose(uint16_t handle) {
    Regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    return ErrorOf(Call(m_, r));
}

// Reads through the transfer buffer in pieces of at most kTransferBytes. A piece that comes back
// short ends the loop: the file is at its end, or a device has no more to give now. On an error
// the value still counts the bytes already copied to buf.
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
        r = Call(m_, r);
        if (r.carry()) return {done, ErrorOf(r)};
        std::memcpy(out + done, m_.memory.Data() + Linear(*seg, kTransfer), r.ax);
        done = static_cast<uint16_t>(done + r.ax);
        if (r.ax < chunk) break;
    }
    return {done, DosError::kNone};
}

// A full disk is not reported as an error here: the value is then less than n, so callers must
// compare the two.
DosResult<uint16_t> Runtime::CallWrite(uint16_t handle, const void* buf, uint16_t n) {
    auto seg = DataSegment();
    if (!seg) return {0, DosError::kInsufficientMemory};
    const auto* in = static_cast<const uint8_t*>(buf);
    uint16_t done = 0;
    do {  // once with n == 0: that call sets the file's length
        auto chunk = static_cast<uint16_t>(std::min<size_t>(n - done, kTransferBytes));
        if (chunk > 0) std::memcpy(m_.memory.Data() + Linear(*seg, kTransfer), in + done, chunk);
        Regs r;
        r.ax = 0x4000;
        r.bx = handle;
        r.cx = chunk;
        r.ds = *seg;
        r.dx = kTransfer;
        r = Call(m_, r);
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
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(offset);
    r = Call(m_, r);
    return {(uint32_t{r.dx} << 16) | r.ax, ErrorOf(r)};
}

DosError Runtime::CallDelete(const char* path) {
    if (!DataSegment()) return DosError::kInsufficientMemory;
    if (!PutPath(path, kPath1)) return DosError::kPathNotFound;
    Regs r;
    r.ax = 0x4100;
    r.ds = *DataSegment();
    r.dx = kPath1;
    return ErrorOf(Call(m_, r));
}

DosResult<uint8_t> Runtime::CallAttributes(const char* path) {
    if (!DataSegment()) return {0, DosError::kInsufficientMemory};
    if (!PutPath(path, kPath1)) return {0, DosError::kPathNotFound};
    Regs r;
    r.ax = 0x4300;
    r.ds = *DataSegment();
    r.dx = kPath1;
    r = Call(m_, r);
    return {static_cast<uint8_t>(r.cx), ErrorOf(r)};
}

DosError Runtime::CallRename(const char* from, const char* to) {
    if (!DataSegment()) return DosError::kInsufficientMemory;
    if (!PutPath(from, kPath1) || !PutPath(to, kPath2)) return DosError::kPathNotFound;
    Regs r;
    r.ax = 0x5600;
    r.ds = r.es = *DataSegment();
    r.dx = kPath1;
    r.di = kPath2;
    return ErrorOf(Call(m_, r));
}

// ---- time, sound, keyboard, random numbers ----------------------------------

void Runtime::delay(unsigned ms) {
    m_.Sleep(static_cast<uint64_t>(ms) * 1000);
}

// As the library does it: timer channel 2 in square-wave mode with the divisor
// for hz, then both speaker bits of port 61h on (off for nosound).
void Runtime::sound(unsigned hz) {
    if (hz == 0) {
        nosound();
        return;
    }
    // The counter has 16 bits. A very low hz gives a quotient above FFFFh, which is held at FFFFh;
    // an hz above the input clock gives 0, which the timer would take for 65536, so it becomes 1.
    uint32_t divisor = Timer::kInputHz / hz;
    if (divisor == 0) divisor = 1;
    if (divisor > 0xFFFF) divisor = 0xFFFF;
    m_.Out(0x43, 0xB6);  // counter 2, low then high byte, square wave
    m_.Out(0x42, static_cast<uint8_t>(divisor));
    m_.Out(0x42, static_cast<uint8_t>(divisor >> 8));
    m_.Out(0x61, static_cast<uint8_t>(m_.In(0x61) | kSpeakerBits));
}

void Runtime::nosound() {
    m_.Out(0x61, static_cast<uint8_t>(m_.In(0x61) & ~kSpeakerBits));
}

int Runtime::kbhit() {
    Regs r;
    r.ax = 0x0B00;
    return Call(m_, r).al() != 0 ? 1 : 0;
}

int Runtime::getch() {
    Regs r;
    r.ax = 0x0800;
    return Call(m_, r).al();
}

int Runtime::rand() {
    State& st = S();
    // Seed 1 becomes 22695478, whose upper 16 bits are 346. The result comes from the upper bits
    // because the low ones of such a generator repeat after a few steps.
    st.seed = st.seed * kRandMultiplier + 1;
    return static_cast<int>((st.seed >> 16) & kRandMax);
}

void Runtime::srand(unsigned seed) {
    S().seed = seed;
}

int32_t Runtime::time(int32_t* out) {
    auto t = static_cast<int32_t>(m_.clock.EpochSeconds());
    if (out != nullptr) *out = t;
    return t;
}

// ---- stream buffer -----------------------------------------------------------

int Runtime::Fill(DosFile* f) {
    // A return of 0 means the end of the file. The state still becomes reading, with an empty
    // buffer, so the next RawPeek asks DOS again. A failed read leaves the state as it was.
    auto res = CallRead(f->handle, f->buf.data(), static_cast<uint16_t>(f->buf.size()));
    if (!res.ok()) {
        f->error = true;
        return -1;
    }
    f->state = DosFile::State::kReading;
    f->pos = 0;
    f->len = res.value;
    return res.value;
}

// Shows the next byte without taking it. Waiting output is written first, so the read continues
// behind it. kEof stands for an error or the end; setting the eof flag is left to RawGet, so that
// a mere look ahead does not set it.
int Runtime::RawPeek(DosFile* f) {
    if (!f->canRead) {
        f->error = true;
        return kEof;
    }
    if (f->state == DosFile::State::kWriting && Flush(f) != 0) return kEof;
    if (f->state != DosFile::State::kReading || f->pos == f->len) {
        if (Fill(f) <= 0) return kEof;
    }
    return f->buf[f->pos];
}

int Runtime::RawGet(DosFile* f) {
    int c = RawPeek(f);
    if (c == kEof) {
        if (!f->error) f->eof = true;
        return kEof;
    }
    ++f->pos;
    return c;
}

// Read-ahead is given back first, so the byte lands at the stream's position and not behind the
// bytes already fetched. The buffer is written out as soon as it is full, so there is room for one
// more byte on entry.
int Runtime::RawPut(DosFile* f, uint8_t c) {
    if (!f->canWrite) {
        f->error = true;
        return kEof;
    }
    if (f->state == DosFile::State::kReading && Flush(f) != 0) return kEof;
    f->state = DosFile::State::kWriting;
    f->buf[f->len++] = c;
    if (f->len == f->buf.size() && Flush(f) != 0) return kEof;
    return c;
}

// Writes what waits in the buffer, or gives back what was read ahead, so the
// handle's position is the stream's position again.
int Runtime::Flush(DosFile* f) {
    int rc = 0;
    if (f->state == DosFile::State::kWriting && f->len > 0) {
        // In append mode output goes to the end of the file even after an fseek to somewhere else.
        if (f->append) CallSeek(f->handle, 0, Dos::SeekFrom::kEnd);
        auto res = CallWrite(f->handle, f->buf.data(), static_cast<uint16_t>(f->len));
        if (!res.ok() || res.value != f->len) {
            f->error = true;
            rc = kEof;
        }
    } else if (f->state == DosFile::State::kReading && f->pos < f->len) {
        // With 512 bytes fetched and 100 taken, the handle goes back by 412. A buffer taken to its
        // end needs no seek.
        auto back = -static_cast<int32_t>(f->len - f->pos);
        if (!CallSeek(f->handle, back, Dos::SeekFrom::kCurrent).ok()) {
            f->error = true;
            rc = kEof;
        }
    }
    // The buffer is emptied after a failure too, so bytes that could not be written are not tried
    // again.
    f->state = DosFile::State::kIdle;
    f->pos = f->len = 0;
    return rc;
}

int Runtime::PutText(DosFile* f, const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (fputc(static_cast<unsigned char>(s[i]), f) == kEof) return kEof;
    }
    return 0;
}

void Runtime::CloseAll() {
    State& st = S();
    for (auto& f : st.streams) {
        // The handle number may by now belong to another file, so neither a flush nor a close may
        // go to it; the stream is just dropped.
        if (f->generation != m_.dos.Terminations()) continue;  // DOS closed it already
        Flush(f.get());
        CallClose(f->handle);
    }
    st.streams.clear();
}

// ---- streams -----------------------------------------------------------------

DosFile* Runtime::fopen(const char* dosPath, const char* mode) {
    if (dosPath == nullptr || mode == nullptr) return nullptr;
    char kind = mode[0];
    bool plus = false;
    bool text = true;
    // The letters after the first may come in either order, so "rb+" and "r+b" mean the same. Of b
    // and t the last one counts, and another letter refuses the open.
    for (const char* p = mode + 1; *p != '\0'; ++p) {
        if (*p == '+') {
            plus = true;
        } else if (*p == 'b') {
            text = false;
        } else if (*p == 't') {
            text = true;
        } else {
            return nullptr;
        }
    }
    DosResult<uint16_t> h;
    switch (kind) {
        case 'r':
            h = CallOpen(dosPath, plus ? Dos::Access::kReadWrite : Dos::Access::kRead);
            break;
        case 'w':
            h = CallCreate(dosPath);
            break;
        case 'a':
            // Read access too, to look for a Ctrl-Z at the end.
            h = CallOpen(dosPath, Dos::Access::kReadWrite);
            // Creating empties an existing file, so it is tried only when DOS says the file is
            // missing; another error makes fopen fail.
            if (h.error == DosError::kFileNotFound) h = CallCreate(dosPath);
            break;
        default:
            return nullptr;
    }
    if (!h.ok()) return nullptr;

    auto f = std::make_unique<DosFile>();
    f->handle = h.value;
    f->generation = m_.dos.Terminations();
    f->text = text;
    f->canRead = kind == 'r' || plus;
    f->canWrite = kind != 'r' || plus;
    f->append = kind == 'a';
    if (f->append) {
        auto end = CallSeek(f->handle, 0, Dos::SeekFrom::kEnd);
        // Text reads stop at a Ctrl-Z, so one left at the end would hide whatever is appended
        // after it. An empty file has no last byte to look at.
        if (text && end.ok() && end.value > 0) {
            uint8_t last = 0;
            CallSeek(f->handle, -1, Dos::SeekFrom::kEnd);
            if (CallRead(f->handle, &last, 1).value == 1 && last == kCtrlZ) {
                // Reading the byte moved the position past it, so it goes back before the cut: a
                // 10-byte file ending in 1Ah is cut to 9 bytes.
                CallSeek(f->handle, -1, Dos::SeekFrom::kEnd);
                CallWrite(f->handle, nullptr, 0);  // cut the file here
            }
            CallSeek(f->handle, 0, Dos::SeekFrom::kEnd);
        }
    }
    State& st = S();
    st.streams.push_back(std::move(f));
    return st.streams.back().get();
}

int Runtime::fclose(DosFile* f) {
    State& st = S();
    for (auto it = st.streams.begin(); it != st.streams.end(); ++it) {
        if (it->get() != f) continue;
        // The DOS handle is closed even when the flush fails, and the stream is destroyed either
        // way, so the caller must not use f again after a kEof.
        int rc = Flush(f);
        if (CallClose(f->handle) != DosError::kNone) rc = kEof;
        st.streams.erase(it);
        return rc;
    }
    assert(false && "fclose of a stream that is not open");
    return kEof;
}

int Runtime::fgetc(DosFile* f) {
    int c = RawGet(f);
    if (c == kEof || !f->text) return c;
    if (c == kCtrlZ) {
        --f->pos;  // stays unread: every later read ends here too
        f->eof = true;
        return kEof;
    }
    // CR LF reads as a single LF; a CR followed by something else stays. The peek may refill the
    // buffer, which does no harm as the CR is already taken. At the end of the file the CR is
    // returned and the next call reports the end.
    if (c == '\r' && RawPeek(f) == '\n') return RawGet(f);
    return c;
}

int Runtime::fputc(int c, DosFile* f) {
    auto byte = static_cast<uint8_t>(c);
    if (f->text && byte == '\n' && RawPut(f, '\r') == kEof) return kEof;
    return RawPut(f, byte);
}

char* Runtime::fgets(char* buf, int size, DosFile* f) {
    if (size <= 0) return nullptr;
    int i = 0;
    while (i < size - 1) {
        int c = fgetc(f);
        if (c == kEof) break;
        buf[i++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buf[i] = '\0';
    if (i == 0 && size > 1) return nullptr;  // nothing read: end of file or error
    // After a read error the result is nullptr, though buf holds what came before it.
    return f->error ? nullptr : buf;
}

int Runtime::fputs(const char* s, DosFile* f) {
    return PutText(f, s, std::strlen(s));
}

int Runtime::fprintf(DosFile* f, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vfprintf(f, fmt, ap);
    va_end(ap);
    return n;
}

namespace {
std::string Format(const char* fmt, va_list ap) {
    // Formatting runs twice, to measure and then to write, and the first run uses up its argument
    // list, hence the copy. The extra byte for the terminating zero is cut off again. A format
    // error gives an empty string.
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
}  // namespace

int Runtime::vfprintf(DosFile* f, const char* fmt, va_list ap) {
    std::string s = Format(fmt, ap);
    if (PutText(f, s.data(), s.size()) == kEof) return -1;
    // Counts characters before translation: for "a\n" the result is 2, though a text stream sends
    // 3 bytes.
    return static_cast<int>(s.size());
}

size_t Runtime::fread(void* buf, size_t size, size_t n, DosFile* f) {
    if (size == 0 || n == 0 || n > std::numeric_limits<size_t>::max() / size) return 0;
    auto* out = static_cast<uint8_t*>(buf);
    size_t total = size * n;
    size_t got = 0;
    while (got < total) {
        int c = fgetc(f);
        if (c == kEof) break;
        out[got++] = static_cast<uint8_t>(c);
    }
    // Whole items count: 10 bytes at size 4 give 2, though the 2 bytes left over are in buf as
    // well.
    return got / size;
}

size_t Runtime::fwrite(const void* buf, size_t size, size_t n, DosFile* f) {
    if (size == 0 || n == 0 || n > std::numeric_limits<size_t>::max() / size) return 0;
    const auto* in = static_cast<const uint8_t*>(buf);
    size_t total = size * n;
    size_t put = 0;
    while (put < total && fputc(in[put], f) != kEof) ++put;
    // Bytes count once they are in the stream's buffer, so a full disk may show up as late as a
    // later write, fflush or fclose.
    return put / size;
}

int Runtime::fseek(DosFile* f, long off, int whence) {
    if (whence < kSeekSet || whence > kSeekEnd) return -1;
    // The flush brings the handle to the stream's position, which a seek relative to the current
    // position depends on.
    if (Flush(f) != 0) return -1;
    if (off < std::numeric_limits<int32_t>::min() || off > std::numeric_limits<int32_t>::max()) {
        return -1;
    }
    auto res = CallSeek(f->handle, static_cast<int32_t>(off), static_cast<Dos::SeekFrom>(whence));
    if (!res.ok()) return -1;
    f->eof = false;
    return 0;
}

// Works out the position without a flush. Reading subtracts what is fetched but not taken: a
// handle at 512 with 412 bytes untaken gives 100. Writing adds what waits: a handle at 1000 with
// 20 bytes waiting gives 1020. In append mode the waiting bytes count from the end of the file,
// where Flush will put them.
long Runtime::ftell(DosFile* f) {
    Dos::SeekFrom from = Dos::SeekFrom::kCurrent;
    if (f->append && f->state == DosFile::State::kWriting) from = Dos::SeekFrom::kEnd;
    auto pos = CallSeek(f->handle, 0, from);
    if (!pos.ok()) return -1;
    long at = static_cast<long>(pos.value);
    if (f->state == DosFile::State::kReading) return at - static_cast<long>(f->len - f->pos);
    if (f->state == DosFile::State::kWriting) return at + static_cast<long>(f->len);
    return at;
}

int Runtime::feof(DosFile* f) {
    return f->eof ? 1 : 0;
}

int Runtime::ferror(DosFile* f) {
    return f->error ? 1 : 0;
}

int Runtime::fflush(DosFile* f) {
    // With a null stream the loop goes on after a failure, so one bad stream does not keep the
    // others from being flushed.
    if (f != nullptr) return Flush(f);
    int rc = 0;
    for (auto& s : S().streams) {
        if (Flush(s.get()) != 0) rc = kEof;
    }
    return rc;
}

int Runtime::remove(const char* dosPath) {
    return CallDelete(dosPath) == DosError::kNone ? 0 : -1;
}

int Runtime::access(const char* dosPath, int mode) {
    DosResult<uint8_t> attr = CallAttributes(dosPath);
    if (!attr.ok()) return -1;
    // Bit 1 of mode asks for write access, which is refused for read-only files and directories;
    // without it the name just has to exist.
    if ((mode & 2) != 0 && (attr.value & (Dos::kReadOnly | Dos::kDirectory)) != 0) return -1;
    return 0;
}

int Runtime::rename(const char* from, const char* to) {
    return CallRename(from, to) == DosError::kNone ? 0 : -1;
}

int Runtime::replace(const char* from, const char* to) {
    return m_.dos.ReplaceFile(from, to) == DosError::kNone ? 0 : -1;
}

// ---- console output ------------------------------------------------------------

int Runtime::PutConsole(const char* s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] == '\n') out += '\r';
        out += s[i];
    }
    constexpr uint16_t kStdout = 1;
    // CallWrite takes a 16-bit count, so long text goes out in pieces. Empty text makes no call at
    // all, which matters: a write of 0 bytes to redirected output would set the file's length.
    for (size_t done = 0; done < out.size();) {
        auto chunk = static_cast<uint16_t>(std::min<size_t>(out.size() - done, 0xFFFF));
        auto res = CallWrite(kStdout, out.data() + done, chunk);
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
    return static_cast<int>(s.size());
}

int Runtime::puts(const char* s) {
    if (PutConsole(s, std::strlen(s)) == kEof || PutConsole("\n", 1) == kEof) return kEof;
    return 0;
}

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
    Dos::ProgramBlock block = m_.dos.RunningBlock();
    const uint32_t begin = block.data + uint32_t{kDataParagraphs};
    if (begin + 2 > block.end) return;  // no room for a heap at all
    st.arenas.push_back(static_cast<uint16_t>(begin));
    const uint32_t at = begin * 16;
    // One free piece covers the rest of the block: from segment 2000h to 3000h that is 65536
    // bytes, 65520 of them payload.
    m_.memory.Write32(at + kHeaderSize, (uint32_t{block.end} - begin) * 16 - kHeader);
    m_.memory.Write8(at + kHeaderUsed, 0);
}

uint32_t Runtime::ArenaEnd(const State& st, size_t arena) const {
    // The own block's end as its memory control block says now (a resident
    // program may have given part of it back); another area's, its block's.
    if (arena == 0) return uint32_t{m_.dos.RunningBlock().end} * 16;
    // The memory control block is the paragraph before the area and holds the size in paragraphs
    // at offset 3.
    const uint16_t seg = st.arenas[arena];
    return (uint32_t{seg} + m_.memory.Read16(static_cast<uint16_t>(seg - 1), 3)) * 16;
}

// Walks the pieces from header to header and takes the first free one that is large enough. The
// bytes argument must be a multiple of 16, or the headers behind would no longer start on a
// paragraph. The headers lie in memory that the program itself can write to.
void* Runtime::AllocateIn(uint32_t begin, uint32_t end, uint32_t bytes) {
    Memory& mem = m_.memory;
    for (uint32_t at = begin; at + kHeader <= end;) {
        uint32_t size = mem.Read32(at + kHeaderSize);
        if (size % 16 != 0 || at + kHeader + size > Memory::kSize) return nullptr;  // overwritten
        const bool used = mem.Read8(at + kHeaderUsed) != 0;
        if (!used) {
            // Free neighbours join on the walk.
            for (uint32_t next = at + kHeader + size;
                 next + kHeader <= end && mem.Read8(next + kHeaderUsed) == 0;
                 next = at + kHeader + size) {
                // The neighbour's header becomes payload too: pieces of 32 and 48 bytes join to
                // 96. Runtime::free leaves joining to this walk.
                size += kHeader + mem.Read32(next + kHeaderSize);
            }
            mem.Write32(at + kHeaderSize, size);
            // The piece may reach beyond end when the program's block has shrunk, so a sufficient
            // size alone is not enough.
            if (size >= bytes && at + kHeader + bytes <= end) {
                // A rest is split off when it holds a header and at least 16 bytes: 64 bytes taken
                // from 96 leave a free piece of 16. Taken from 80, the spare 16 stay with the
                // block.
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
    // An area of 16 KiB, or more if needed, is tried first, and when DOS refuses, just what the
    // request takes. For 112 bytes that is 400h paragraphs, then 8.
    for (uint32_t paragraphs : {std::max<uint32_t>(want, kArenaParagraphs), want}) {
        if (paragraphs > 0xFFFF) continue;
        Regs r;
        r.ax = 0x4800;
        r.bx = static_cast<uint16_t>(paragraphs);
        r = Call(m_, r);
        if (r.carry()) continue;
        st.arenas.push_back(r.ax);
        m_.memory.Write32(uint32_t{r.ax} * 16 + kHeaderSize, paragraphs * 16 - kHeader);
        m_.memory.Write8(uint32_t{r.ax} * 16 + kHeaderUsed, 0);
        return true;
    }
    return false;
}

void* Runtime::malloc(size_t n) {
    State& st = S();
    // A failAfter of 0 refuses, a negative one sets no limit, and a positive one counts down with
    // each block handed out.
    if (st.failAfter == 0) return nullptr;
    // The size is compared first so that heapLimit - n cannot wrap. With a limit of 1000, 900 in
    // use and 200 asked for, 900 > 800 refuses. Requested bytes count, without headers or
    // rounding.
    if (st.heapLimit != 0 && (n > st.heapLimit || st.bytesInUse > st.heapLimit - n)) {
        return nullptr;
    }
    // Tested before the rounding, so the rounded size fits in 32 bits. A request for 0 bytes still
    // takes a piece of 16.
    if (n > Memory::kSize) return nullptr;
    const uint32_t bytes = std::max<uint32_t>(RoundUp(n), 16);
    PrepareHeap(st);
    void* p = nullptr;
    for (size_t i = 0; i < st.arenas.size() && p == nullptr; ++i) {
        p = AllocateIn(uint32_t{st.arenas[i]} * 16, ArenaEnd(st, i), bytes);
    }
    // The shell's library asks DOS for more; a program has what its block holds.
    if (p == nullptr && m_.dos.RunningPsp() == m_.dos.PrimaryPsp() && AddArena(st, bytes)) {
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

// Clears the used flag and nothing more; the next walk of AllocateIn joins the piece with free
// neighbours. Blocks are recorded per program, so the program that allocated one must be running
// when it is freed. An unknown pointer trips the assert or, in a build without asserts, is ignored
// before a header is touched.
void Runtime::free(void* p) {
    if (p == nullptr) return;
    State& st = S();
    auto it = st.blocks.find(p);
    assert(it != st.blocks.end() && "free of a block this heap did not allocate");
    if (it == st.blocks.end()) return;
    st.bytesInUse -= it->second;
    st.blocks.erase(it);
    const auto at = static_cast<uint32_t>(static_cast<uint8_t*>(p) - m_.memory.Data());
    m_.memory.Write8(at - kHeader + kHeaderUsed, 0);
}

// With n = 3 three allocations succeed and later ones fail; 0 makes the next one fail, and a
// negative n lifts the limit.
void Runtime::FailAllocationsAfter(long n) {
    S().failAfter = n < 0 ? -1 : n;
}

void Runtime::exit(int code) {
    // DOS knows nothing of bytes still waiting in the stream buffers, so they are written before
    // the program ends.
    CloseAll();
    Regs r;
    r.ax = static_cast<uint16_t>(0x4C00 | (code & 0xFF));
    Call(m_, r);
    // Only a hook that swallowed the call comes back here.
    m_.dos.Terminate(static_cast<uint8_t>(code & 0xFF));
}

}  // namespace platform
