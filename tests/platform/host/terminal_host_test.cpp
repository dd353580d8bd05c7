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

// The part of the 80 x 25 screen a terminal shows: all of it at the top left
// when the terminal is as large or larger, else the rows around the cursor
// with the last terminal line kept for the note.
TEST(TerminalView, SmallTerminalsFollowTheCursorRow) {
    const struct {
        int columns, rows, cursorRow, previousTop;
        TerminalView want;
    } cases[] = {
        {80, 25, 24, 0, {0, 25, 80, false}},
        {132, 50, 10, 0, {0, 25, 80, false}},  // larger: unscaled, top left
        {80, 25, 3, 7, {0, 25, 80, false}},    // a top left from before goes
        {60, 20, 0, 0, {0, 19, 60, true}},     // the last line says so
        {60, 20, 24, 0, {6, 19, 60, true}},    // the cursor's row at the bottom
        {60, 20, 10, 6, {6, 19, 60, true}},    // no jump while the cursor shows
        {60, 20, 2, 6, {2, 19, 60, true}},     // up with the cursor
        {80, 24, 24, 0, {2, 23, 80, true}},    // one row short
        {40, 25, 12, 0, {0, 24, 40, true}},    // too narrow: a row for the note
        {80, 1, 7, 0, {7, 1, 80, true}},       // no room for a note
    };
    for (const auto& c : cases) {
        TerminalView v = PlanTerminalView(c.columns, c.rows, 80, 25, c.cursorRow, c.previousTop);
        EXPECT_EQ(v.top, c.want.top) << c.columns << "x" << c.rows << " row " << c.cursorRow;
        EXPECT_EQ(v.rows, c.want.rows) << c.columns << "x" << c.rows;
        EXPECT_EQ(v.columns, c.want.columns) << c.columns << "x" << c.rows;
        EXPECT_EQ(v.tooSmall, c.want.tooSmall) << c.columns << "x" << c.rows;
    }
}

}  // namespace
}  // namespace platform::host
