// The terminal host's key decoding: the bytes terminals send for keys, as PC
// key strokes.
#include "platform/host/terminal_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::host {
namespace {

// Feeds raw terminal bytes to a TerminalKeyDecoder and compares the chords it returns with key
// names put through ParseKeyName. Feed returns the keys that the bytes so far settle, and Flush,
// given a later time, releases an ESC that was held back. The first test passes each string in a
// single read, while the second splits the input and controls the clock.
KeyChord Key(const char* name) {
    std::string error;
    auto k = ParseKeyName(name, &error);
    EXPECT_TRUE(k.has_value()) << error;
    return k.value_or(KeyChord{});
}

// In sequences with a modifier, the number after the semicolon is one more than a bit mask of
// Shift 1, Alt 2 and Ctrl 4, so 5 means Ctrl and 2 means Shift.
TEST(TerminalKeys, SequencesBecomePcKeys) {
    const struct {
        std::string bytes;
        std::vector<const char*> keys;
    } cases[] = {
        {"dir\r", {"d", "i", "r", "ENTER"}},
        {"A!", {"Shift+a", "!"}},
        {"\x7f\x08\t\n", {"BACKSPACE", "BACKSPACE", "TAB", "ENTER"}},
        {"\x03\x1a", {"Ctrl+c", "Ctrl+z"}},
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {"UP.E0", "DOWN.E0", "RIGHT.E0", "LEFT.E0"}},
        {"\x1bOA\x1bOP\x1bOS", {"UP.E0", "F1", "F4"}},
        {"\x1b[H\x1b[F\x1b[1~\x1b[4~", {"HOME.E0", "END.E0", "HOME.E0", "END.E0"}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {"INS.E0", "DEL.E0", "PGUP.E0", "PGDN.E0"}},
        {"\x1b[15~\x1b[21~\x1b[24~", {"F5", "F10", "F12"}},
        {"\x1b[[A\x1b[[E", {"F1", "F5"}},
        {"\x1b[1;5A\x1b[1;2D\x1b[3;3~", {"Ctrl+UP.E0", "Shift+LEFT.E0", "Alt+DEL.E0"}},
        {"\x1bx\x1b\x1b", {"Alt+x", "ESC", "ESC"}},
        {"\xc3\xa9z\x1b[99~", {"z"}},  // UTF-8 and an unknown sequence have no key
    };
    for (const auto& c : cases) {
        TerminalKeyDecoder d;
        std::vector<KeyChord> got = d.Feed(c.bytes, 0);
        // Bytes arrived at time 0, so this is the moment a trailing ESC falls due.
        std::vector<KeyChord> more = d.Flush(TerminalKeyDecoder::kEscWaitUs);
        got.insert(got.end(), more.begin(), more.end());
        std::vector<KeyChord> want;
        for (const char* k : c.keys) want.push_back(Key(k));
        EXPECT_EQ(got, want) << c.bytes.substr(1);
    }
}

// A lone ESC waits for what may follow it; a sequence split over reads is
// put together.
TEST(TerminalKeys, EscapeWaitsAndSplitSequencesJoin) {
    TerminalKeyDecoder d;
    EXPECT_TRUE(d.Feed("\x1b", 1000).empty());
    // One microsecond short of the wait, ESC is still held; at exactly the full wait it is
    // released as a key.
    EXPECT_TRUE(d.Flush(1000 + TerminalKeyDecoder::kEscWaitUs - 1).empty());
    EXPECT_EQ(d.Flush(1000 + TerminalKeyDecoder::kEscWaitUs), std::vector<KeyChord>{Key("ESC")});

    EXPECT_TRUE(d.Feed("\x1b[", 0).empty());
    EXPECT_TRUE(d.Feed("1;5", 10).empty());
    // The final C completes ESC [ 1;5 from the two earlier reads, and q after it is decoded in the
    // same call.
    EXPECT_EQ(d.Feed("Cq", 20), (std::vector<KeyChord>{Key("Ctrl+RIGHT.E0"), Key("q")}));
    EXPECT_TRUE(d.Flush(1'000'000).empty());
}

}  // namespace
}  // namespace platform::host
