// The settings-file write property. The expected result is worked out here on
// its own terms, from the rules of the file: lines read in pieces of at most 49
// characters (CR LF counting as one line feed), the first piece whose text
// before its first "=" (trailing blanks removed, any case) is the key gets the
// new text after its "=", the rewritten line must fit 59 characters, and every
// other byte stays as it was. Knows nothing of the fuzzer.
#include "tests/fuzz/ini_property.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "ember/settings/settings_file.h"
#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"

namespace ember::fuzz {
namespace {

// Turns a string of bytes into a key, a new text and a settings file, runs the real writer on them
// in a temporary drive, and compares the outcome with one worked out separately. Check splits the
// input and writes the file, the writer changes it, and Predict models the same change on plain
// strings. The return value, the bytes, leftovers and a read back are then compared in that order,
// and the first mismatch is returned as text. Folder and machine are kept between calls, so Check
// has to set up the drive's files anew each time.
constexpr size_t kPieceChars = 49;
constexpr size_t kMaxLine = 59;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

struct Expected {
    bool written = false;
    std::string bytes;
    std::optional<std::string> readBack;  // what a lookup must then return
};

Expected Predict(std::string_view in, std::string_view key, std::string_view text) {
    Expected e{false, std::string(in), std::nullopt};
    size_t pos = 0;
    while (pos < in.size()) {
        size_t start = pos;
        std::string piece;
        while (piece.size() < kPieceChars && pos < in.size()) {
            // The pair counts as one character of the piece: 48 characters and CR LF make a full
            // piece of 49. After 49 characters the piece is already full, and the CR LF becomes a
            // piece of its own.
            if (in.compare(pos, 2, "\r\n") == 0) {
                piece += '\n';
                pos += 2;
                break;
            }
            piece += in[pos++];
            if (piece.back() == '\n') break;
        }
        std::string_view view(piece);
        view = view.substr(0, view.find('\0'));
        size_t eq = view.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = view.substr(0, eq);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (!SameIgnoringCase(name, key)) continue;

        // The name with its blanks, the "=", the text and one line feed. With the "=" at offset 4,
        // a text of 53 characters gives 59 and fits; 54 gives 60, and the file must stay
        // unchanged.
        size_t lineChars = eq + 1 + text.size() + 1;
        if (lineChars > kMaxLine) return e;
        // A shortened CR LF can only end a piece, so up to the "=" an offset in the piece is also
        // an offset in the file.
        std::string out(in.substr(0, start + eq + 1));
        for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        out += "\r\n";
        // Copying resumes after the piece, not after the line: of a 60-character line the first 49
        // are replaced, and the other 11 become a line of their own.
        out += in.substr(pos);
        e = {true, out, std::nullopt};
        // A rewritten line of 50 to 59 characters is allowed but no longer fits one piece, and a
        // line feed in the text splits it, so neither case predicts a lookup.
        if (text.find('\n') == std::string_view::npos && lineChars <= kPieceChars) {
            e.readBack = std::string(Trim(text));
        }
        return e;
    }
    return e;
}

std::string Printable(std::string_view s) {
    std::string out;
    // Unsigned, so that byte 0xFF prints as \xff and is not sign-extended to more digits than the
    // buffer holds.
    for (unsigned char c : s.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

IniWriteProperty::IniWriteProperty() {
    platform::MachineConfig config;
    config.driveC = platform::OpenHostFolderDrive(folder_.dir().string());
    machine_ = std::make_unique<platform::Machine>(config);
}

// Defined here because deleting the machine needs its full type, which the header only declares.
IniWriteProperty::~IniWriteProperty() = default;

std::string IniWriteProperty::Check(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    Key key = Key::kZoom;
    size_t textLen = 0;
    if (input.size() >= 2) {
        key = static_cast<Key>(static_cast<uint8_t>(input[0]) % kKeyNames.size());
        // The length is capped by what is left: in an input of 5 bytes, a second byte of 70 asks
        // for 70 % 64 = 6, gets 3, and the file is empty.
        textLen = std::min<size_t>(static_cast<uint8_t>(input[1]) % 64, input.size() - 2);
        input.remove_prefix(2);
    }
    std::string_view textArg = input.substr(0, textLen);
    std::string_view file = input.substr(textLen);
    std::string_view text = textArg.substr(0, textArg.find('\0'));  // a C string's end

    const std::filesystem::path ini = folder_.path("EMBER.INI"), tmp = folder_.path("EMBER.TMP");
    // A copy left by an earlier failing call would otherwise be blamed on this one.
    std::filesystem::remove(tmp);
    {
        std::ofstream out(ini, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
    }

    platform::Runtime& rt = machine_->runtime;
    SaverSettings live, asLoaded;
    SettingsFile settingsFile(rt, "C:\\EMBER.EXE", live, asLoaded);
    std::string before;
    settingsFile.findValue(key, before);
    const bool written = settingsFile.writeValue(key, textArg);
    const Expected e = Predict(file, KeyName(key), text);

    std::string what = std::string("key ") + std::string(KeyName(key)) + ", text \"" +
                       Printable(text) + "\", file \"" + Printable(file) + "\": ";
    // Tested before reading, since a missing file would read as empty and could match an empty
    // prediction.
    if (!std::filesystem::is_regular_file(ini)) return what + "the settings file is gone";
    std::ifstream in(ini, std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(in)), {});
    if (written != e.written) return what + (written ? "written" : "not written");
    if (after != e.bytes) return what + "file became \"" + Printable(after) + "\"";
    if (std::filesystem::exists(tmp)) return what + "the temporary file was left behind";
    if (rt.OpenStreams() != 0) return what + "a stream was left open";
    if (e.readBack) {
        std::string value = "(not found)";
        settingsFile.findValue(key, value);
        if (value != *e.readBack) return what + "read back \"" + Printable(value) + "\"";
    }
    return {};
}

}  // namespace ember::fuzz
