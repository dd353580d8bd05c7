// Line-oriented access to the settings file: chunked line reads, key matching,
// value lookups and parsing, and the rewrite of one line through a temporary
// file that replaces the settings file in one step. Knows nothing of the
// settings record or the default file contents.
#include "ember/settings/ini_file.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "platform/dos/runtime.h"

namespace ember {
namespace {

constexpr char kBlank = ' ';

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == kBlank) s.remove_prefix(1);
    while (!s.empty() && s.back() == kBlank) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string_view IniChunk::view() const {
    const void* nul = std::memchr(text.data(), '\0', textLen);
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text.data()) : textLen;
    return {text.data(), n};
}

void IniChunkReader::start(platform::Runtime* rt, platform::DosFile* file) {
    rt_ = rt;
    file_ = file;
    pos_ = len_ = 0;
    failed_ = false;
}

int IniChunkReader::peek() {
    if (pos_ == len_) {
        if (file_ == nullptr || failed_) return -1;
        len_ = rt_->fread(block_.data(), 1, block_.size(), file_);
        pos_ = 0;
        if (len_ == 0) {
            if (rt_->ferror(file_) != 0) failed_ = true;
            return -1;
        }
    }
    return static_cast<unsigned char>(block_[pos_]);
}

int IniChunkReader::get() {
    int c = peek();
    if (c >= 0) ++pos_;
    return c;
}

// As a text-mode read into a 50-byte buffer: up to 49 characters, stopping after
// a line feed. CR LF is one line feed; a lone CR is an ordinary character.
bool IniChunkReader::next(IniChunk& out) {
    out.textLen = out.rawLen = 0;
    while (out.textLen < IniChunk::kChunkChars) {
        int c = get();
        if (c < 0) break;
        if (c == '\r' && peek() == '\n') {
            get();
            out.raw[out.rawLen++] = '\r';
            c = '\n';
        }
        out.raw[out.rawLen++] = static_cast<char>(c);
        out.text[out.textLen++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    return out.textLen > 0;
}

bool MatchKey(std::string_view line, std::string_view key, size_t* equalsAt) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view name = line.substr(0, eq);
    while (!name.empty() && name.back() == kBlank) name.remove_suffix(1);
    if (name.size() != key.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (Upper(name[i]) != Upper(key[i])) return false;
    }
    if (equalsAt) *equalsAt = eq;
    return true;
}

IniFile::IniFile(platform::Runtime& rt, std::string_view programPath) : rt_(rt) {
    // Drive and directory of the program: everything up to the last separator,
    // or just the drive when there is none.
    size_t sep = programPath.find_last_of("\\/");
    if (sep != std::string_view::npos) {
        programDir_ = std::string(programPath.substr(0, sep + 1));
    } else if (programPath.size() >= 2 && programPath[1] == ':') {
        programDir_ = std::string(programPath.substr(0, 2));
    }
    iniPath_ = programDir_ + "ember.INI";
    tmpPath_ = programDir_ + "ember.TMP";
}

platform::DosFile* IniFile::createTemporary(const char* mode) {
    tmpInUse_ = tmpPath_;
    platform::DosFile* f = rt_.fopen(tmpInUse_.c_str(), mode);
    // A folder or a read-only file at the usual name: another name that is not
    // in use, so that nothing standing there is ever overwritten.
    for (int n = 1; f == nullptr && n < kTemporaryNames; ++n) {
        char ext[4];
        std::snprintf(ext, sizeof ext, "T%02d", n);
        tmpInUse_ = programDir_ + "ember." + ext;
        if (rt_.access(tmpInUse_.c_str(), 0) == 0) continue;
        f = rt_.fopen(tmpInUse_.c_str(), mode);
    }
    return f;
}

IniFile::~IniFile() {
    closeFile();
}

bool IniFile::exists() {
    platform::DosFile* f = rt_.fopen(iniPath_.c_str(), "rb");
    if (f == nullptr) return false;
    rt_.fclose(f);
    return true;
}

bool IniFile::openForReading() {
    closeFile();
    file_ = rt_.fopen(iniPath_.c_str(), "rb");
    reader_.start(&rt_, file_);
    return file_ != nullptr;
}

void IniFile::closeFile() {
    if (file_ != nullptr) rt_.fclose(file_);
    file_ = nullptr;
    reader_.start(&rt_, nullptr);
}

int16_t IniFile::beginBatch() {
    if (open() == 0) return 0;
    keepOpen_ = 1;
    return 1;
}

int16_t IniFile::endBatch() {
    int result = file_ != nullptr ? rt_.fclose(file_) : 0;
    file_ = nullptr;
    reader_.start(&rt_, nullptr);
    keepOpen_ = 0;
    return static_cast<int16_t>(result);
}

int16_t IniFile::findValue(Key key, std::string& value) {
    if (open() == 0) return 0;
    int16_t result = 0;
    IniChunk chunk;
    size_t eq = 0;
    while (reader_.next(chunk)) {
        std::string_view line = chunk.view();
        if (!MatchKey(line, KeyName(key), &eq)) continue;
        std::string_view rest = line.substr(eq + 1);
        // Nothing but blanks and no line feed (the end of a file without a final
        // line end, or a piece of an over-long line): not found, and the search
        // stops here.
        if (TrimBlanks(rest).empty()) break;
        size_t lf = rest.find('\n');
        if (lf != std::string_view::npos) rest = rest.substr(0, lf);
        value.assign(TrimBlanks(rest));
        result = 1;
        break;
    }
    if (keepOpen_ == 0) closeFile();
    return result;
}

int32_t IniFile::ParseLong(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    if (negative) v = 0u - v;
    return static_cast<int32_t>(v);
}

int16_t IniFile::readYesNo(Key key, int16_t& flag) {
    std::string value;
    if (findValue(key, value) == 0) return 0;
    char first = value.empty() ? 'N' : Upper(value[0]);
    if (first == 'Y') flag = 1;
    if (first == 'N') flag = 0;
    return 1;
}

int16_t IniFile::readShort(Key key, int16_t& out) {
    std::string value;
    if (findValue(key, value) == 0) return 0;
    out = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(ParseLong(value))));
    return 1;
}

int16_t IniFile::readLong(Key key, int32_t& out) {
    std::string value;
    if (findValue(key, value) == 0) return 0;
    out = ParseLong(value);
    return 1;
}

bool IniFile::writeValue(Key key, std::string_view text) {
    return rewrite(key, text, false);
}

bool IniFile::writeYesNo(Key key, int16_t flag) {
    return writeValue(key, flag == 1 ? "y" : "n");
}

bool IniFile::writeShort(Key key, int16_t value) {
    return writeLong(key, value);
}

bool IniFile::writeLong(Key key, int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    return writeValue(key, text);
}

bool IniFile::writeError(std::string_view message) {
    return rewrite(Key::kErrors, message, true);
}

// Copies the file chunk by chunk into the temporary file, the first chunk of
// the key rewritten after its "=", then replaces the file with the copy in one
// step. Every failure before that step leaves the settings file whole and
// removes the temporary file.
bool IniFile::rewrite(Key key, std::string_view text, bool cutToFit) {
    keepOpen_ = 0;
    if (open() == 0) return false;
    platform::DosFile* tmp = createTemporary("wb");
    if (tmp == nullptr) {
        closeFile();
        return false;
    }
    // A C string ends at its first NUL.
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);

    bool ok = true, rewritten = false;
    IniChunk chunk;
    size_t eq = 0;
    while (ok && reader_.next(chunk)) {
        if (rewritten || !MatchKey(chunk.view(), KeyName(key), &eq)) {
            ok = rt_.fwrite(chunk.raw.data(), 1, chunk.rawLen, tmp) == chunk.rawLen;
            continue;
        }
        size_t room = kMaxRewrittenLine - (eq + 1) - 1;  // eq + 1 <= 49 always leaves room
        if (text.size() > room) {
            if (!cutToFit) {
                ok = false;
                break;
            }
            text = text.substr(0, room);
        }
        // The key as spelled in the file stays; the text goes out as a text-mode
        // stream would write it.
        ok = rt_.fwrite(chunk.raw.data(), 1, eq + 1, tmp) == eq + 1;
        for (char c : text) {
            if (!ok) break;
            ok = c == '\n' ? rt_.fwrite("\r\n", 1, 2, tmp) == 2 : rt_.fputc(c, tmp) != -1;
        }
        ok = ok && rt_.fwrite("\r\n", 1, 2, tmp) == 2;
        rewritten = true;
    }
    ok = ok && !reader_.failed();
    ok = ok && rt_.fflush(tmp) == 0 && rt_.ferror(tmp) == 0;
    ok = (rt_.fclose(tmp) == 0) && ok;
    closeFile();
    if (ok && rewritten && rt_.replace(tmpInUse_.c_str(), iniPath_.c_str()) == 0) return true;
    rt_.remove(tmpInUse_.c_str());
    return false;
}

void IniFile::clampShort(int16_t& v, int16_t lo, int16_t hi) {
    if (v < lo) {
        v = lo;
    } else if (v > hi) {
        v = hi;
    }
}

void IniFile::clampLong(int32_t& v, int32_t lo, int32_t hi) {
    if (v < lo) {
        v = lo;
    } else if (v > hi) {
        v = hi;
    }
}

}  // namespace ember
