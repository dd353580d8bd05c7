// Input scripts of the headless host: one timed event a line, parsed into a list
// sorted by machine time. It only reads text; playing the events is the headless
// host's work.
//
//   at MS key NAME              make and break of a key (NAME as ParseKeyName);
//                               the chord's modifiers stay down for a while
//                               (see ScriptPlayer)
//   at MS keydown NAME          makes of the chord's modifiers and key, held
//   at MS keyup NAME            breaks of the key and its held modifiers
//   at MS type TEXT             the rest of the line, one character every
//                               kTypeIntervalMs from MS on, Shift where needed
//   at MS type@N TEXT           the same, one character every N ms
//   at MS mouse move DX DY      relative motion in mickeys
//   at MS mouse down|up left|right|middle
//   at MS serial PORT BYTE      PORT 1-4, BYTE decimal or 0x hex
//   at MS snapshot FILE.png     the displayed picture as a PNG file
//   at MS snapshot FILE.txt     the text screen's characters, a line a row
//
// MS is machine time in milliseconds since start. Blank lines and lines starting
// with '#' are ignored. Events are sorted by time; equal times keep file order.
// A keyup of a key that no keydown holds at that time is an error. A script is
// a regular file of at most kMaxScriptBytes with lines of at most
// kMaxScriptLine characters, refused before it is parsed otherwise, and
// makes at most kMaxScriptEvents events (a typed character is one).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/keynames.h"

namespace platform::host {

constexpr uint64_t kTypeIntervalMs = 10;
constexpr uint64_t kMaxScriptBytes = uint64_t{16} << 20;
constexpr size_t kMaxScriptLine = 4096;
constexpr size_t kMaxScriptEvents = 1'000'000;

struct ScriptEvent {
    enum class Kind { kKey, kKeyDown, kKeyUp, kMouseMove, kMouseButton, kSerial, kSnapshot };

    uint64_t atMs = 0;
    Kind kind = Kind::kKey;
    int line = 0;         // line of the script it came from
    KeyChord key;         // kKey, kKeyDown, kKeyUp
    std::string keyName;  // the same, as the script wrote it
    int dx = 0;           // kMouseMove
    int dy = 0;
    int button = 0;  // kMouseButton: 0 left, 1 right, 2 middle
    bool down = false;
    int port = 0;  // kSerial: 1 .. 4
    uint8_t byte = 0;
    std::string file;  // kSnapshot
};

struct Script {
    std::vector<ScriptEvent> events;  // sorted by atMs, stable
    std::string error;                // "NAME:LINE: what", empty when parsed
    bool ok() const { return error.empty(); }
};

// Parses script text; fileName only labels error messages.
Script ParseScript(std::string_view text, std::string_view fileName);
// Reads and parses a script file; errors name the file.
Script LoadScript(const std::string& path);

}  // namespace platform::host
