// The message editor's data: eighteen lines of at most 25 characters (six
// messages of three lines), the 936-byte message block they are stored in (one
// slot of 26 little-endian words per line, characters through the stored-text
// codec), the points the sibling saver needs to draw each character, and the
// two files the block is written to: "message.dat" and the message block inside
// HERON.EXE, found after a marker text near a fixed file offset. Each file is
// replaced in one step by a complete copy, so a failed write leaves the old
// file whole: "message.dat" through a copy beside it, the program file
// through the file layer, which writes a program file so. Knows the virtual PC's run-time files and
// DOS; knows nothing of the screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {
class Pc;
class Runtime;
}  // namespace platform

namespace heronmsg {

inline constexpr int kMessageCount = 6;
inline constexpr int kLinesPerMessage = 3;
inline constexpr int kLineCount = kMessageCount * kLinesPerMessage;
inline constexpr int kMaxLineChars = 25;
inline constexpr int kLineBufferSize = kMaxLineChars + 1;
inline constexpr int kSlotWords = 26;
inline constexpr size_t kSlotBytes = 2 * kSlotWords;
inline constexpr size_t kBlockBytes = kLineCount * kSlotBytes;
static_assert(kBlockBytes == 936);

// Points one message may use at most.
inline constexpr int32_t kMaxPoints = 1500;

// The message block of HERON.EXE follows this marker and its terminator, which
// lie within the kMarkerWindow bytes from kMarkerSearchOffset. The sibling
// program holds the same text.
inline constexpr char kHeronMarker[] = "HERON MESSAGE BLOCK";
static_assert(sizeof kHeronMarker == 20, "19 characters and the terminator");
inline constexpr int32_t kMarkerSearchOffset = 136736;
inline constexpr int kMarkerWindow = 256;

// DOS names in the current directory; the temporary file sits beside the file
// it replaces.
inline constexpr char kMessageFile[] = "message.dat";
inline constexpr char kMessageTempFile[] = "message.tmp";
inline constexpr char kProgramFile[] = "heron.exe";

// Points of a character; 0 outside codes 32 to 127.
int16_t PointsOf(char c);

// Removes trailing and then leading spaces, tabs and vertical tabs in place.
void TrimText(char* text);

using LineBuffer = std::array<char, kLineBufferSize>;

struct MessageSet {
    // Every line 25 spaces; the block all zeros.
    MessageSet();

    // Each slot's words up to its terminator, at most 25, become its line. A
    // word that is not the codec's word of a printable character (32 to 126)
    // ends the line as a terminator would.
    void decodeBlock();
    // Each line becomes its slot's first words and a terminator; the words
    // after the terminator keep what the slot held.
    void encodeLines();
    // The points of message m: every character of its lines up to the first
    // empty one.
    int32_t points(int m) const;

    uint16_t word(int line, int i) const;
    void setWord(int line, int i, uint16_t w);

    std::array<LineBuffer, kLineCount> lines{};
    std::array<uint8_t, kBlockBytes> block{};
};

// Reads "message.dat" into the block and decodes it (a short file leaves the
// rest of the block zero, bytes after the block are not read). When the file
// does not exist, it is written from the lines as they are (a failure is
// ignored). Returns false when no file was read.
bool LoadMessages(platform::Pc& m, MessageSet& set);

// Writes the block as "message.dat"; false when it could not be written.
bool SaveMessages(platform::Runtime& rt, const MessageSet& set);

enum class ProgramUpdate {
    kUpdated,
    kNotFound,     // absent, read-only, too short, or no marker in the window
    kWriteFailed,  // found, but the block could not be written and kept
};

// Writes the block into HERON.EXE right after the marker and its terminator;
// every other byte of the file stays as it was.
ProgramUpdate UpdateProgramFile(platform::Runtime& rt, const MessageSet& set);

}  // namespace heronmsg
