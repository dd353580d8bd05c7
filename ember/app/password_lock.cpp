// The lock's prompts, the masked entry, the sounds and the program-file
// patch.
#include "ember/app/password_lock.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ember/app/password_digest.h"
#include "ember/app/saver.h"
#include "platform/pc.h"

namespace ember {

namespace {

struct Message {
    const char* text;
    int16_t colour;
};
// Each value is the index of its text in kMessages, so both lists must keep the same order:
// kAlarmOff is 10, the last of the eleven entries.
enum : int16_t {
    kEnterCurrent,
    kIncorrect,
    kEnterNew,
    kEnterNewAgain,
    kNoMatch,
    kNotChanged,
    kNotEntered,
    kUpdated,
    kDisabled,
    kAlarmOn,
    kAlarmOff,
};
constexpr Message kMessages[] = {
    {"ENTER CURRENT PASSWORD", 4},   {"PASSWORD INCORRECT", 2},      {"ENTER NEW PASSWORD", 4},
    {"ENTER NEW PASSWORD AGAIN", 4}, {"ENTRIES DON'T MATCH", 2},     {"PASSWORD NOT CHANGED", 2},
    {"PASSWORD NOT ENTERED", 2},     {"PASSWORD UPDATED", 15},       {"PASSWORD DISABLED", 15},
    {"PASSWORD ALARM ENABLED", 15},  {"PASSWORD ALARM DISABLED", 2},
};

constexpr int16_t kMessageY = 10;
constexpr int16_t kEchoY = 20;
constexpr int16_t kEchoColour = 15;
// One more than kMaxPasswordLength (25), so the echo of a full entry still ends in a blank.
constexpr int kEchoWidth = 26;
constexpr int16_t kSmallFont = 2, kFontSize = 4;
constexpr int kEsc = 27, kEnter = 13, kBackspace = 8, kCursorLeftScan = 75;
constexpr unsigned kBeepHz = 1800, kBeepMs = 10;
constexpr unsigned kAlarmHz = 300, kAlarmMs = 20, kAlarmPauseMs = 1200;
constexpr unsigned kUpdatedPauseMs = 1000, kAlarmSwitchPauseMs = 1200;
constexpr const char* kProgramFormat = "%sember.exe";

// One masked entry, wiped when it goes.
struct Entry {
    char text[kMaxPasswordLength + 1] = {};
    int16_t length = 0;
    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() { WipeSecret(this, sizeof *this); }
};

// Draws on the other page first and, after the second flip, on the page that was active, so the
// active page is the same afterwards. The row offset is fetched again after each flip, not carried
// over from the other page.
void showMessage(Saver& s, const char* text, int16_t y, int16_t colour) {
    vertexa::DisplayContext& d = *s.display;
    const int16_t x = text[0] == '.' ? 12 : 10;
    s.m.bgi.settextstyle(kSmallFont, 0, kFontSize);
    d.FlipActivePage();
    d.DrawTextBox(x, static_cast<int16_t>(y + d.PageRowOffset(d.currentWindow())), colour, "%s",
                  text);
    d.FlipActivePage();
    d.DrawTextBox(x, static_cast<int16_t>(y + d.PageRowOffset(d.currentWindow())), colour, "%s",
                  text);
}

void eraseMessage(Saver& s, const char* text, int16_t y) {
    showMessage(s, text, y, 0);
}

void showMessage(Saver& s, int16_t n) {
    showMessage(s, kMessages[n].text, kMessageY, kMessages[n].colour);
}

void eraseMessage(Saver& s, int16_t n) {
    eraseMessage(s, kMessages[n].text, kMessageY);
}

void beep(Saver& s) {
    if (s.settings->password_beep != 1) return;
    s.rt.sound(kBeepHz);
    s.rt.delay(kBeepMs);
    s.rt.nosound();
}

// The pause stays without the tone, so a guesser waits either way.
void alarm(Saver& s) {
    if (s.settings->password_beep == 1) {
        s.rt.sound(kAlarmHz);
        s.rt.delay(kAlarmMs);
        s.rt.nosound();
    }
    s.rt.delay(kAlarmPauseMs);
}

// The BIOS keeps every key it took in its ring buffer until the slot is used
// again: the slots outside the waiting keys are cleared, so the characters of
// an entry do not stay in the machine's memory.
void wipeTakenKeys(platform::Pc& m) {
    using namespace platform;
    const uint16_t start = m.memory.Bda16(bda::kKbdBufStart);
    const uint16_t end = m.memory.Bda16(bda::kKbdBufEnd);
    const uint16_t head = m.memory.Bda16(bda::kKbdHead);
    const uint16_t tail = m.memory.Bda16(bda::kKbdTail);
    for (uint16_t at = start; at + 1 < end; at = static_cast<uint16_t>(at + 2)) {
        const bool waiting = head <= tail ? (at >= head && at < tail) : (at >= head || at < tail);
        if (!waiting) m.Write16(bda::kSegment, at, 0);
    }
}

// The masked entry: 1 when confirmed with ENTER, 0 when cancelled with ESC.
// Letters are kept in lower case; keys without a character other than cursor
// left are passed over.
int16_t readPassword(Saver& s, Entry& entry) {
    char echo[kEchoWidth + 1];
    std::memset(echo, ' ', kEchoWidth);
    echo[kEchoWidth] = '\0';
    entry.text[0] = '\0';
    entry.length = 0;
    int16_t confirmed = 0;
    for (;;) {
        int c = s.rt.getch();
        int scan = -1;
        if (c == 0) scan = s.rt.getch();
        if (c == kEsc || s.m.EndRequested()) break;
        if (c == kEnter) {
            confirmed = 1;
            break;
        }
        if (c == kBackspace || scan == kCursorLeftScan) {
            if (entry.length == 0) {
                beep(s);
                continue;
            }
            --entry.length;
            entry.text[entry.length] = '\0';
            echo[entry.length] = ' ';
            showMessage(s, echo, kEchoY, kEchoColour);
            continue;
        }
        if (c == 0) continue;
        if (entry.length == kMaxPasswordLength) {
            beep(s);
            continue;
        }
        char ch = static_cast<char>(c);
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        entry.text[entry.length] = ch;
        echo[entry.length] = '.';
        ++entry.length;
        entry.text[entry.length] = '\0';
        showMessage(s, echo, kEchoY, kEchoColour);
    }
    wipeTakenKeys(s.m);
    eraseMessage(s, echo, kEchoY);
    return confirmed;
}

}  // namespace

// Gives 1 on a match and 0 both on a cancel and on a wrong entry. Only the wrong entry sets
// incorrectEntered_, which askToLeave clears beforehand and reads afterwards to tell the two
// apart.
int16_t PasswordLock::checkPassword(Saver& s) {
    showMessage(s, kEnterCurrent);
    Entry entry;
    const int16_t confirmed = readPassword(s, entry);
    eraseMessage(s, kEnterCurrent);
    if (!confirmed) return 0;
    const bool same =
        PasswordMatches(area_.passwordBlock, entry.text, static_cast<size_t>(entry.length));
    // Wiped now and not at the end of the scope, since the typed text would otherwise stay in
    // memory through the alarm's pause of 1200 ms.
    WipeSecret(&entry, sizeof entry);
    if (same) return 1;
    showMessage(s, kIncorrect);
    alarm(s);
    eraseMessage(s, kIncorrect);
    incorrectEntered_ = 1;
    return 0;
}

int16_t PasswordLock::askToLeave(Saver& s) {
    incorrectEntered_ = 0;
    // In a screen locker's window the locker locks; an end the host asks for
    // is not questioned.
    if (storedLength() == 0 || s.m.InLockerWindow() || s.m.EndRequested()) return 1;
    beep(s);
    const int16_t result = checkPassword(s);
    if (s.m.EndRequested()) return 1;
    if (result == 1 || incorrectEntered_) return result;
    showMessage(s, kNotEntered);
    alarm(s);
    eraseMessage(s, kNotEntered);
    return 0;
}

void PasswordLock::changePassword(Saver& s) {
    beep(s);
    incorrectEntered_ = 0;
    bool changed = false;
    if (storedLength() == 0 || checkPassword(s) == 1) {
        Entry first, second;
        showMessage(s, kEnterNew);
        const int16_t gotFirst = readPassword(s, first);
        eraseMessage(s, kEnterNew);
        int16_t gotSecond = 0;
        if (gotFirst) {
            showMessage(s, kEnterNewAgain);
            gotSecond = readPassword(s, second);
            eraseMessage(s, kEnterNewAgain);
        }
        if (gotFirst && gotSecond) {
            const bool same =
                first.length == second.length &&
                std::memcmp(first.text, second.text, static_cast<size_t>(first.length)) == 0;
            PasswordBlock block;
            if (!same) {
                showMessage(s, kNoMatch);
                alarm(s);
                eraseMessage(s, kNoMatch);
            } else if (MakePasswordBlock(first.text, static_cast<size_t>(first.length), block)) {
                const auto length = static_cast<uint16_t>(first.length);
                WipeSecret(&first, sizeof first);
                WipeSecret(&second, sizeof second);
                changed = true;
                char path[160];
                std::snprintf(path, sizeof path, kProgramFormat,
                              s.settingsFile->programDir().c_str());
                const int32_t markerAt = findPatchArea(s, path);
                // The run's copy takes the new block before the file is
                // written, also when the write then fails.
                std::memcpy(area_.passwordBlock, block, sizeof block);
                if (markerAt >= 0 && writeBlock(s, path, markerAt, length)) {
                    const int16_t shown = length != 0 ? kUpdated : kDisabled;
                    showMessage(s, shown);
                    beep(s);
                    s.rt.delay(kUpdatedPauseMs);
                    eraseMessage(s, shown);
                    area_.storedLength = length;
                } else if (markerAt >= 0) {
                    // The file was there to take the block but the write
                    // failed (a full disk): the lock is as it was.
                    changed = false;
                }
            }
        }
    }
    if (changed) return;
    showMessage(s, kNotChanged);
    alarm(s);
    eraseMessage(s, kNotChanged);
}

void PasswordLock::toggleAlarm(Saver& s) {
    s.settings->password_beep = s.settings->password_beep == 0 ? 1 : 0;
    // The setting is already switched, so beep's own test lets the tone through when the alarm
    // goes on; switching it off stays silent.
    const int16_t shown = s.settings->password_beep == 1 ? kAlarmOn : kAlarmOff;
    if (shown == kAlarmOn) beep(s);
    showMessage(s, shown);
    s.rt.delay(kAlarmSwitchPauseMs);
    eraseMessage(s, shown);
}

int32_t PasswordLock::findPatchArea(Saver& s, const char* path) const {
    platform::Runtime& rt = s.rt;
    // Writable at all, checked first: the search itself only reads.
    if (rt.access(path, 2) != 0) return -2;
    platform::DosFile* f = rt.fopen(path, "rb");
    if (f == nullptr) return -2;
    const uint32_t anchor = area_.anchorOffset;
    int32_t found = -1;
    // Twice the search, zero-filled, so a text compared near the end of what
    // was read still ends in zeros.
    static constexpr size_t kBufferSize = 2 * kPatchSearchBytes;
    auto buffer = std::make_unique<uint8_t[]>(kBufferSize);
    // The seek takes a long, so an anchor above 0x7FFFFFFF is refused and the result stays -1.
    // Comparing ftell with the anchor confirms that the position was really reached.
    if (anchor <= 0x7FFFFFFF &&
        rt.fseek(f, static_cast<long>(anchor), platform::Runtime::kSeekSet) == 0 &&
        rt.ftell(f) == static_cast<long>(anchor)) {
        const size_t got = rt.fread(buffer.get(), 1, kPatchSearchBytes, f);
        for (size_t i = 0; got > 0 && i < kPatchSearchBytes; ++i) {
            if (std::memcmp(buffer.get() + i, kSecondMarker, kSecondMarkerSize) == 0) {
                // The result counts from the start of the file: PatchArea puts the markers 24
                // bytes apart, so an anchor of 5000 gives 5024.
                found = static_cast<int32_t>(anchor + i);
                break;
            }
        }
    }
    rt.fclose(f);
    return found;
}

// The block and the length behind the marker's terminator. The file layer
// writes a program file through a copy that replaces it only when every byte
// of it was written and flushed, so a failed write leaves the program whole.
bool PasswordLock::writeBlock(Saver& s, const char* path, int32_t markerAt, uint16_t length) {
    platform::Runtime& rt = s.rt;
    platform::DosFile* f = rt.fopen(path, "r+b");
    if (f == nullptr) return false;
    // Low byte first, as the record's length field lies in the file: 25 becomes 0x19, 0x00.
    const uint8_t lengthBytes[2] = {static_cast<uint8_t>(length & 0xFF),
                                    static_cast<uint8_t>(length >> 8)};
    // The order follows PatchArea: behind the 14-byte second marker come the 52 bytes of the
    // block, then the 2 of the length. The block is taken from area_, so the caller must have
    // stored the new one there first. The short circuit stops at the first step that fails.
    bool ok = rt.fseek(f, markerAt + static_cast<long>(kSecondMarkerSize),
                       platform::Runtime::kSeekSet) == 0 &&
              rt.fwrite(area_.passwordBlock, 1, kPasswordBlockSize, f) == kPasswordBlockSize &&
              rt.fwrite(lengthBytes, 1, sizeof lengthBytes, f) == sizeof lengthBytes;
    // Closing counts as part of the write: if it fails the result is false, and the caller does
    // not announce the change as made.
    if (rt.fclose(f) != 0) ok = false;
    return ok;
}

}  // namespace ember
