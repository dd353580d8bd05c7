// Lines, slots and points of the messages, and the safe rewrites of
// "message.dat" and of HERON.EXE's message block.
#include "heronmsg/message_store.h"

#include <algorithm>
#include <cstring>

#include "ember/settings/text_codec.h"
#include "platform/pc.h"

namespace heronmsg {

namespace {

constexpr int kFirstPointsCode = 32;
// Codes 32 to 127, sixteen a row.
constexpr int16_t kPoints[96] = {
    0,  17, 18, 60, 50, 26, 45, 8,  20, 20, 23, 20, 8,  14, 4,  18,  // 32-47
    53, 26, 38, 38, 40, 48, 42, 30, 52, 42, 8,  10, 20, 28, 20, 31,  // 48-63
    58, 43, 56, 34, 50, 46, 36, 48, 46, 20, 32, 39, 30, 54, 58, 48,  // 64-79
    42, 56, 50, 46, 32, 44, 37, 52, 38, 29, 44, 32, 18, 32, 9,  14,  // 80-95
    6,  30, 40, 26, 40, 32, 30, 45, 37, 18, 30, 33, 20, 44, 31, 32,  // 96-111
    40, 39, 23, 30, 22, 30, 26, 43, 27, 43, 33, 20, 24, 20, 6,  24,  // 112-127
};

constexpr uint8_t kFirstPrintable = 32;
constexpr uint8_t kLastPrintable = 126;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v';
}

// The character of a word the codec writes for a printable character, or 0.
char DecodedPrintable(uint16_t w) {
    char c = ember::decodeChar(w);
    auto u = static_cast<uint8_t>(c);
    if (u < kFirstPrintable || u > kLastPrintable || ember::encodeChar(c) != w) return '\0';
    return c;
}

// Writes a file's new contents beside it, flushed, and puts it in the file's
// place in one step; on any failure the copy is removed and the file is as it
// was. write() gets the open copy and says whether everything was written.
template <class Write>
bool ReplaceWithCopy(platform::Runtime& rt, const char* path, const char* tempPath, Write&& write) {
    platform::DosFile* tmp = rt.fopen(tempPath, "wb");
    if (tmp == nullptr) return false;
    bool ok = write(tmp);
    ok = rt.fflush(tmp) == 0 && rt.ferror(tmp) == 0 && ok;
    ok = rt.fclose(tmp) == 0 && ok;
    if (ok && rt.replace(tempPath, path) == 0) return true;
    rt.remove(tempPath);
    return false;
}

// Position of the marker and its terminator in the window, or -1.
int FindMarker(const std::array<uint8_t, 2 * kMarkerWindow>& window) {
    for (int p = 0; p < kMarkerWindow; ++p) {
        if (std::memcmp(window.data() + p, kHeronMarker, sizeof kHeronMarker) == 0) return p;
    }
    return -1;
}

}  // namespace

int16_t PointsOf(char c) {
    int code = static_cast<uint8_t>(c) - kFirstPointsCode;
    return code >= 0 && code < static_cast<int>(std::size(kPoints)) ? kPoints[code] : int16_t{0};
}

void TrimText(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && IsBlank(text[n - 1])) text[--n] = '\0';
    size_t start = 0;
    while (start < n && IsBlank(text[start])) ++start;
    std::memmove(text, text + start, n - start + 1);
}

MessageSet::MessageSet() {
    for (LineBuffer& line : lines) {
        line.fill(' ');
        line[kMaxLineChars] = '\0';
    }
}

uint16_t MessageSet::word(int line, int i) const {
    size_t at = static_cast<size_t>(line) * kSlotBytes + 2 * static_cast<size_t>(i);
    return static_cast<uint16_t>(block[at] | block[at + 1] << 8);
}

void MessageSet::setWord(int line, int i, uint16_t w) {
    size_t at = static_cast<size_t>(line) * kSlotBytes + 2 * static_cast<size_t>(i);
    block[at] = static_cast<uint8_t>(w & 0xFF);
    block[at + 1] = static_cast<uint8_t>(w >> 8);
}

void MessageSet::decodeBlock() {
    for (int k = 0; k < kLineCount; ++k) {
        LineBuffer& line = lines[static_cast<size_t>(k)];
        int n = 0;
        for (; n < kMaxLineChars; ++n) {
            char c = DecodedPrintable(word(k, n));
            if (c == '\0') break;
            line[static_cast<size_t>(n)] = c;
        }
        std::fill(line.begin() + n, line.end(), '\0');
    }
}

void MessageSet::encodeLines() {
    for (int k = 0; k < kLineCount; ++k) {
        const LineBuffer& line = lines[static_cast<size_t>(k)];
        int n = 0;
        for (; n < kMaxLineChars && line[static_cast<size_t>(n)] != '\0'; ++n) {
            setWord(k, n, ember::encodeChar(line[static_cast<size_t>(n)]));
        }
        setWord(k, n, 0);
    }
}

int32_t MessageSet::points(int m) const {
    int32_t sum = 0;
    for (int i = 0; i < kLinesPerMessage; ++i) {
        const LineBuffer& line = lines[static_cast<size_t>(kLinesPerMessage * m + i)];
        if (line[0] == '\0') break;
        for (char c : line) {
            if (c == '\0') break;
            sum += PointsOf(c);
        }
    }
    return sum;
}

bool LoadMessages(platform::Pc& m, MessageSet& set) {
    platform::DosFile* f = m.runtime.fopen(kMessageFile, "rb");
    if (f == nullptr) {
        // Only a file that is not there is made; one that exists but cannot be
        // read is left alone.
        if (m.runtime.access(kMessageFile, 0) != 0) {
            set.encodeLines();
            SaveMessages(m.runtime, set);
        }
        return false;
    }
    set.block.fill(0);
    m.runtime.fread(set.block.data(), 1, set.block.size(), f);
    m.runtime.fclose(f);
    set.decodeBlock();
    return true;
}

bool SaveMessages(platform::Runtime& rt, const MessageSet& set) {
    return ReplaceWithCopy(rt, kMessageFile, kMessageTempFile, [&](platform::DosFile* tmp) {
        return rt.fwrite(set.block.data(), 1, set.block.size(), tmp) == set.block.size();
    });
}

ProgramUpdate UpdateProgramFile(platform::Runtime& rt, const MessageSet& set) {
    // Writable at all, checked first, so that a read-only program file is
    // refused here; the search only reads.
    if (rt.access(kProgramFile, 2) != 0) return ProgramUpdate::kNotFound;
    platform::DosFile* f = rt.fopen(kProgramFile, "rb");
    if (f == nullptr) return ProgramUpdate::kNotFound;
    std::array<uint8_t, 2 * kMarkerWindow> window{};
    int p = -1;
    if (rt.fseek(f, kMarkerSearchOffset, platform::Runtime::kSeekSet) == 0 &&
        rt.ftell(f) == kMarkerSearchOffset && rt.fread(window.data(), 1, kMarkerWindow, f) > 0) {
        p = FindMarker(window);
    }
    rt.fclose(f);
    if (p < 0) return ProgramUpdate::kNotFound;
    // The block goes in through the program file's own handle: the file layer
    // writes a program file through a copy with its mode bits that takes its
    // place only once all of it is written, as for the saver's password, so
    // a failed write or a kill leaves the old file and nothing beside it.
    const auto blockAt = static_cast<long>(kMarkerSearchOffset + p + sizeof kHeronMarker);
    f = rt.fopen(kProgramFile, "r+b");
    if (f == nullptr) return ProgramUpdate::kWriteFailed;
    bool ok = rt.fseek(f, blockAt, platform::Runtime::kSeekSet) == 0 &&
              rt.fwrite(set.block.data(), 1, set.block.size(), f) == set.block.size() &&
              rt.fflush(f) == 0 && rt.ferror(f) == 0;
    ok = rt.fclose(f) == 0 && ok;
    return ok ? ProgramUpdate::kUpdated : ProgramUpdate::kWriteFailed;
}

}  // namespace heronmsg
