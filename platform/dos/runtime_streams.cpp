// The run-time library's streams: a 512-byte buffer on a DOS handle, text-mode
// translation (CR LF, Ctrl-Z), the C library's stream calls and the calls on
// file names. Every byte reaches DOS through int 21h.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "platform/dos/runtime_internal.h"

namespace platform {

namespace {
// Puts C-style streams on DOS handles, with one buffer per stream that holds either bytes read
// ahead or bytes waiting to be written; the stream's state says which. Bytes pass through RawPeek,
// RawGet and RawPut, which change direction by way of Flush. On top of them fgetc and fputc do the
// text-mode translation, and the string, block and formatted calls loop over these two. Flush
// leaves the stream idle and its buffer empty, so seeking and closing start with it. The runtime's
// state owns the open streams, and a DosFile pointer is dead after fclose or CloseAll.
constexpr uint8_t kCtrlZ = 0x1A;
}  // namespace

using rtl::Format;

// ---- stream buffer -----------------------------------------------------------

int Runtime::Fill(DosFile* f) {
    // Overwrites the whole buffer, so nothing may be waiting in it. The result is 0 at the end of
    // the file and -1 on failure; eof is left for RawGet to set.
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

int Runtime::RawPeek(DosFile* f) {
    if (!f->canRead) {
        f->error = true;
        return kEof;
    }
    if (f->state == DosFile::State::kWriting && Flush(f) != 0) return kEof;
    // When pos reaches len the buffer is used up. After a Fill that got 0 bytes both are 0, so the
    // next call asks DOS again.
    if (f->state != DosFile::State::kReading || f->pos == f->len) {
        if (Fill(f) <= 0) return kEof;
    }
    return f->buf[f->pos];
}

int Runtime::RawGet(DosFile* f) {
    int c = RawPeek(f);
    if (c == kEof) {
        // RawPeek answers kEof for the end and for a failure alike; the error flag tells them
        // apart.
        if (!f->error) f->eof = true;
        return kEof;
    }
    ++f->pos;
    return c;
}

int Runtime::RawPut(DosFile* f, uint8_t c) {
    if (!f->canWrite) {
        f->error = true;
        return kEof;
    }
    // Flush moves the handle back over unread bytes first, so the new byte lands where the reader
    // stopped and not behind the read-ahead.
    if (f->state == DosFile::State::kReading && Flush(f) != 0) return kEof;
    f->state = DosFile::State::kWriting;
    f->buf[f->len++] = c;
    // Flushing as soon as the buffer is full keeps len below 512 on entry, so the store above
    // stays in bounds.
    if (f->len == f->buf.size() && Flush(f) != 0) return kEof;
    return c;
}

// Writes what waits in the buffer, or gives back what was read ahead, so the
// handle's position is the stream's position again.
int Runtime::Flush(DosFile* f) {
    int rc = 0;
    // An empty buffer must not get as far as CallWrite: DOS takes a write of zero bytes as an
    // order to cut the file at the handle's position.
    if (f->state == DosFile::State::kWriting && f->len > 0) {
        if (f->append) CallSeek(f->handle, 0, Dos::SeekFrom::kEnd);
        auto res = CallWrite(f->handle, f->buf.data(), static_cast<uint16_t>(f->len));
        // DOS reports a full disk by a short count without an error, so the count has to be
        // compared too.
        if (!res.ok() || res.value != f->len) {
            f->error = true;
            rc = kEof;
        }
    } else if (f->state == DosFile::State::kReading && f->pos < f->len) {
        // With 512 bytes read ahead and 100 of them consumed, this seeks back by 412.
        auto back = -static_cast<int32_t>(f->len - f->pos);
        if (!CallSeek(f->handle, back, Dos::SeekFrom::kCurrent).ok()) {
            f->error = true;
            rc = kEof;
        }
    }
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
        // The handle number may belong to another file by now, so such a stream is neither flushed
        // nor closed, only dropped.
        if (f->generation != dos_.Terminations()) continue;  // DOS closed it already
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
            // Only a missing file is created; after another error the open fails.
            if (h.error == DosError::kFileNotFound) h = CallCreate(dosPath);
            break;
        default:
            return nullptr;
    }
    if (!h.ok()) return nullptr;

    auto f = std::make_unique<DosFile>();
    f->handle = h.value;
    f->generation = dos_.Terminations();
    f->text = text;
    // These flags follow the mode and not the handle's access: an "a" stream has a read/write
    // handle but refuses reads without '+'.
    f->canRead = kind == 'r' || plus;
    f->canWrite = kind != 'r' || plus;
    f->append = kind == 'a';
    if (f->append) {
        auto end = CallSeek(f->handle, 0, Dos::SeekFrom::kEnd);
        if (text && end.ok() && end.value > 0) {
            // Text reading stops at a Ctrl-Z, so text appended behind one would never be read. In
            // a 4-byte file ending in Ctrl-Z, byte 3 is read and the file cut to 3 bytes.
            uint8_t last = 0;
            CallSeek(f->handle, -1, Dos::SeekFrom::kEnd);
            if (CallRead(f->handle, &last, 1).value == 1 && last == kCtrlZ) {
                // Reading the last byte moved the handle to the end again, so it must step back
                // before the cut.
                CallSeek(f->handle, -1, Dos::SeekFrom::kEnd);
                CallWrite(f->handle, nullptr, 0);  // cut the file here
            }
            CallSeek(f->handle, 0, Dos::SeekFrom::kEnd);
        }
    }
    State& st = S();
    // The list holds pointers to the records, so the address handed out stays good while the list
    // grows or other streams close.
    st.streams.push_back(std::move(f));
    return st.streams.back().get();
}

int Runtime::fclose(DosFile* f) {
    State& st = S();
    for (auto it = st.streams.begin(); it != st.streams.end(); ++it) {
        if (it->get() != f) continue;
        int rc = Flush(f);
        // The handle is closed and the record freed even if the flush failed, so f is gone after a
        // kEof from here as well.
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
    // CR LF becomes a single '\n', while a lone CR passes through. The peek may refill the buffer
    // when the pair straddles its end; the CR is already held in c.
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
    // A size of 1 leaves room for the terminator alone and yields an empty string without reading.
    if (i == 0 && size > 1) return nullptr;  // nothing read: end of file or error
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

int Runtime::vfprintf(DosFile* f, const char* fmt, va_list ap) {
    std::string s = Format(fmt, ap);
    if (PutText(f, s.data(), s.size()) == kEof) return -1;
    // Counts the characters as formatted, without the CRs that text mode adds.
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
    // Only whole items count: 10 bytes read with a size of 4 give 2, though all 10 are in buf.
    return got / size;
}

size_t Runtime::fwrite(const void* buf, size_t size, size_t n, DosFile* f) {
    if (size == 0 || n == 0 || n > std::numeric_limits<size_t>::max() / size) return 0;
    const auto* in = static_cast<const uint8_t*>(buf);
    size_t total = size * n;
    size_t put = 0;
    while (put < total && fputc(in[put], f) != kEof) ++put;
    return put / size;
}

int Runtime::fseek(DosFile* f, long off, int whence) {
    if (whence < kSeekSet || whence > kSeekEnd) return -1;
    // An offset from the current position must count from the stream's position, not from the end
    // of the read-ahead. With 512 bytes read and 10 consumed, Flush returns the handle to 10, and
    // a seek by 5 ends at 15.
    if (Flush(f) != 0) return -1;
    if (off < std::numeric_limits<int32_t>::min() || off > std::numeric_limits<int32_t>::max()) {
        return -1;
    }
    auto res = CallSeek(f->handle, static_cast<int32_t>(off), static_cast<Dos::SeekFrom>(whence));
    if (!res.ok()) return -1;
    f->eof = false;
    return 0;
}

long Runtime::ftell(DosFile* f) {
    Dos::SeekFrom from = Dos::SeekFrom::kCurrent;
    // Flush will write appended bytes at the end of the file, so the position is counted from
    // there.
    if (f->append && f->state == DosFile::State::kWriting) from = Dos::SeekFrom::kEnd;
    auto pos = CallSeek(f->handle, 0, from);
    if (!pos.ok()) return -1;
    long at = static_cast<long>(pos.value);
    // With the handle at 512 and 412 bytes still unread, the stream stands at 100.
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
    if (f != nullptr) return Flush(f);
    int rc = 0;
    for (auto& s : S().streams) {
        // A failure is remembered, but the remaining streams are still flushed.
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
    // Bit 2 of mode asks for write access, which read-only files and directories refuse; other
    // modes only need the name to exist.
    if ((mode & 2) != 0 && (attr.value & (Dos::kReadOnly | Dos::kDirectory)) != 0) return -1;
    return 0;
}

int Runtime::rename(const char* from, const char* to) {
    return CallRename(from, to) == DosError::kNone ? 0 : -1;
}

int Runtime::replace(const char* from, const char* to) {
    return CallRename(from, to, true) == DosError::kNone ? 0 : -1;
}

}  // namespace platform
