// Line-oriented access to the saver's settings file by key number. A value is
// read by scanning the file for the first line whose key matches; a value is
// changed by copying the file to a temporary file with that one line rewritten
// and then putting the copy in the file's place in one step. The file is never
// held in memory. The file layout and the settings record belong to the derived
// class (SettingsFile); this class knows only lines, keys and values, and
// reaches the disk only through the virtual PC's run-time file streams.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ember/settings/key_table.h"
#include "ember/settings/saver_settings.h"

namespace platform {
class Runtime;
struct DosFile;
}  // namespace platform

namespace ember {

// One read of the file: at most kChunkChars characters as a text-mode stream
// returns them (CR LF arrives as one line feed), ending after the first line
// feed. A longer line arrives as several chunks. The bytes exactly as they
// stand on disk are kept beside the text so that a rewrite copies them
// unchanged, whatever they are.
struct IniChunk {
    static constexpr size_t kChunkChars = 49;  // what a 50-byte line buffer holds
    std::array<char, kChunkChars> text{};
    size_t textLen = 0;
    std::array<char, kChunkChars + 1> raw{};  // a CR LF is two bytes here
    size_t rawLen = 0;

    // The chunk as a C string sees it: up to its first NUL byte.
    std::string_view view() const;
};

// Reads chunks from an open binary stream through a block buffer.
class IniChunkReader {
  public:
    void start(platform::Runtime* rt, platform::DosFile* file);
    // False at end of file or on a read error.
    bool next(IniChunk& out);
    bool failed() const { return failed_; }

  private:
    int get();
    int peek();

    platform::Runtime* rt_ = nullptr;
    platform::DosFile* file_ = nullptr;
    std::array<char, 512> block_{};
    size_t pos_ = 0, len_ = 0;
    bool failed_ = false;
};

// Where the key of `line` ends: the index of its first "=" when the text before
// it, with trailing blanks removed, equals `key` without regard to case. A line
// that begins with a blank, or has no "=", never matches.
bool MatchKey(std::string_view line, std::string_view key, size_t* equalsAt);

class IniFile {
  public:
    // The rewritten line must fit a 60-byte buffer: key part, "=", text and line
    // feed together at most this many characters.
    static constexpr size_t kMaxRewrittenLine = 59;
    static constexpr int kTemporaryNames = 100;  // ember.TMP, then ember.T01 to ember.T99

    IniFile(platform::Runtime& rt, std::string_view programPath);
    virtual ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Makes the file readable from its first line, creating it with its default
    // contents when it is missing. Inside a batch returns 1 at once and leaves
    // the read position alone. Nonzero on success.
    virtual int16_t open() = 0;
    virtual int16_t loadAll() = 0;
    virtual void saveChanged(const ViewerPosition& viewer) = 0;
    virtual void setDefaults() = 0;
    virtual void takeSnapshot() = 0;

    // A batch keeps the file open between lookups, each lookup continuing where
    // the previous one stopped: keys must be read in the order they stand in
    // the file. Writes are made only outside a batch.
    int16_t beginBatch();
    int16_t endBatch();

    // 1 and the value (blanks around it removed) when the key is present with a
    // value; 0 with `value` untouched otherwise.
    int16_t findValue(Key key, std::string& value);
    // 1 when the key was found, else 0 with the target untouched. A yes/no value
    // starting with neither letter reports found and leaves the flag alone.
    int16_t readYesNo(Key key, int16_t& flag);
    int16_t readShort(Key key, int16_t& out);
    int16_t readLong(Key key, int32_t& out);

    // Replaces the value of the first line of the key. True when the file now
    // holds the new value; false leaves the file as it was: no such file or
    // line, a text that would not fit the line buffer, or a failed copy.
    bool writeValue(Key key, std::string_view text);
    bool writeYesNo(Key key, int16_t flag);  // "y" for exactly 1, else "n"
    bool writeShort(Key key, int16_t value);
    bool writeLong(Key key, int32_t value);
    // The message, cut to what fits the line, into `errors`.
    bool writeError(std::string_view message);

    // Below lo becomes lo; otherwise above hi becomes hi (lo is tested first).
    static void clampShort(int16_t& v, int16_t lo, int16_t hi);
    static void clampLong(int32_t& v, int32_t lo, int32_t hi);
    static void clampFlag(int16_t& v) { clampShort(v, 0, 1); }

    // Value parsing as the lookups do it: optional sign, decimal digits up to
    // the first other character, 32-bit wrap; no digits give 0.
    static int32_t ParseLong(std::string_view text);

    const std::string& iniPath() const { return iniPath_; }
    // Creates the temporary file for a rewrite: the usual name (a stale copy
    // there is overwritten) or, when something that cannot be written stands
    // there, the first free name of a numbered series. Null when none can be
    // made. temporaryInUse() names the file it created.
    platform::DosFile* createTemporary(const char* mode);
    const std::string& temporaryInUse() const { return tmpInUse_; }
    const std::string& tmpPath() const { return tmpPath_; }
    const std::string& programDir() const { return programDir_; }

    // Fixed by the command line; carried here for the control panel.
    int16_t panelLockValue = 0;
    int16_t panelLocked = 0;

  protected:
    platform::Runtime& runtime() { return rt_; }
    bool inBatch() const { return keepOpen_ != 0; }
    bool exists();
    // Opens the settings file for reading from its first line; false if it
    // cannot be opened.
    bool openForReading();
    void closeFile();

  private:
    bool rewrite(Key key, std::string_view text, bool cutToFit);

    platform::Runtime& rt_;
    platform::DosFile* file_ = nullptr;
    IniChunkReader reader_;
    int16_t keepOpen_ = 0;
    std::string iniPath_, tmpPath_, tmpInUse_, programDir_;
};

}  // namespace ember
