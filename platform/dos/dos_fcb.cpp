// Function 29h: parsing a file name into a file control block, as programs do
// with their command tails. The string at DS:SI gives an optional drive, a
// name of up to 8 and an extension of up to 3 characters, upper-cased, with
// '*' filling the rest of its field with '?'. AL's bits say what may be left
// out: bit 0 skips one leading separator (and blanks around it), bits 1-3 leave the FCB's drive,
// name and extension as they were when the string has none (else drive 0 and blanks). Returns AL
// 00h, 01h when the name or extension holds '?', FFh for a drive letter that does not exist; DS:SI
// moves past what was parsed. Only the FCB's drive, name and extension bytes are written.
#include <string_view>

#include "platform/core/bus.h"
#include "platform/dos/dos_internal.h"

namespace platform {

namespace {
constexpr uint8_t kSkipSeparators = 0x01;
constexpr uint8_t kKeepDrive = 0x02;
constexpr uint8_t kKeepName = 0x04;
constexpr uint8_t kKeepExtension = 0x08;

constexpr uint8_t kNoWildcards = 0x00;
constexpr uint8_t kWildcards = 0x01;
constexpr uint8_t kBadDrive = 0xFF;

constexpr uint16_t kFcbDrive = 0;
constexpr uint16_t kFcbName = 1;
constexpr uint16_t kFcbExtension = 9;
constexpr int kNameLength = 8;
constexpr int kExtensionLength = 3;
constexpr uint8_t kLastDrive = 5;  // A: to E:, as function 0Eh reports

bool Blank(uint8_t c) {
    return c == ' ' || c == '\t';
}
bool Separator(uint8_t c) {
    return std::string_view(":.;,=+").find(static_cast<char>(c)) != std::string_view::npos ||
           Blank(c);
}
// Characters that end a name or extension.
bool Terminator(uint8_t c) {
    return c <= ' ' || std::string_view(".\"/\\[]:|<>+=;,").find(static_cast<char>(c)) !=
                           std::string_view::npos;
}
uint8_t Upper(uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}
}  // namespace

void Dos::ParseFileName(Regs& r) {
    const uint8_t options = r.al();
    uint16_t si = r.si;
    auto peek = [&](uint16_t ahead = 0) {
        return bus_.Read8(r.ds, static_cast<uint16_t>(si + ahead));
    };
    auto put = [&](uint16_t at, uint8_t v) {
        bus_.Write8(r.es, static_cast<uint16_t>(r.di + at), v);
    };
    // Blanks, then with bit 0 one separator and the blanks after it.
    while (Blank(peek())) ++si;
    if ((options & kSkipSeparators) != 0 && Separator(peek())) {
        ++si;
        while (Blank(peek())) ++si;
    }

    uint8_t result = kNoWildcards;
    const uint8_t letter = Upper(peek());
    if (letter >= 'A' && letter <= 'Z' && peek(1) == ':') {
        const auto drive = static_cast<uint8_t>(letter - 'A' + 1);
        put(kFcbDrive, drive);
        if (drive > kLastDrive) result = kBadDrive;
        si = static_cast<uint16_t>(si + 2);
    } else if ((options & kKeepDrive) == 0) {
        put(kFcbDrive, 0);
    }

    bool wildcards = false;
    // One field: characters up to its length ('*' fills the rest with '?'),
    // the rest of an over-long field skipped. Returns whether any was given.
    auto field = [&](uint16_t at, int length, bool keep) {
        int n = 0;
        bool given = false;
        while (!Terminator(peek())) {
            const uint8_t c = Upper(peek());
            ++si;
            given = true;
            if (n >= length) continue;
            if (c == '*') {
                while (n < length) put(static_cast<uint16_t>(at + n++), '?');
                wildcards = true;
            } else {
                wildcards = wildcards || c == '?';
                put(static_cast<uint16_t>(at + n++), c);
            }
        }
        if (given || !keep) {
            while (n < length) put(static_cast<uint16_t>(at + n++), ' ');
        }
    };
    field(kFcbName, kNameLength, (options & kKeepName) != 0);
    if (peek() == '.') {
        ++si;
        field(kFcbExtension, kExtensionLength, false);
    } else if ((options & kKeepExtension) == 0) {
        for (int i = 0; i < kExtensionLength; ++i)
            put(static_cast<uint16_t>(kFcbExtension + i), ' ');
    }
    if (result != kBadDrive && wildcards) result = kWildcards;
    r.set_al(result);
    r.si = si;
}

}  // namespace platform
