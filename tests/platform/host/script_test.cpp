// Parsing of headless input scripts: each event form, the order of events,
// malformed lines reported with their line number, and the files refused.
#include "platform/host/script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace platform::host {
namespace {

using Kind = ScriptEvent::Kind;

// Fields not set here keep their ScriptEvent defaults, so a comparison with a parsed event also
// catches a parser that fills a field foreign to the event's form. The line is 1 because the
// scripts compared with these events are one line long.
ScriptEvent Event(uint64_t at, Kind kind) {
    ScriptEvent ev;
    ev.atMs = at;
    ev.kind = kind;
    ev.line = 1;
    return ev;
}
// A chord is the key, as scan code and E0 flag, followed by the modifiers. Shift is the first flag
// after the key and Alt the third, so Alt+X is {{0x2D, false}, false, false, true}.
ScriptEvent Key(uint64_t at, KeyChord chord) {
    ScriptEvent ev = Event(at, Kind::kKey);
    ev.key = chord;
    return ev;
}
// Same payload as a key event; the kind alone is replaced afterwards.
ScriptEvent KeyDown(uint64_t at, KeyChord chord) {
    ScriptEvent ev = Key(at, chord);
    ev.kind = Kind::kKeyDown;
    return ev;
}
ScriptEvent Move(uint64_t at, int dx, int dy) {
    ScriptEvent ev = Event(at, Kind::kMouseMove);
    ev.dx = dx;
    ev.dy = dy;
    return ev;
}
// Buttons count 0 left, 1 right, 2 middle, as the cases below pair them with their names.
ScriptEvent Button(uint64_t at, int button, bool down) {
    ScriptEvent ev = Event(at, Kind::kMouseButton);
    ev.button = button;
    ev.down = down;
    return ev;
}
ScriptEvent Serial(uint64_t at, int port, uint8_t byte) {
    ScriptEvent ev = Event(at, Kind::kSerial);
    ev.port = port;
    ev.byte = byte;
    return ev;
}
ScriptEvent Snapshot(uint64_t at, std::string file) {
    ScriptEvent ev = Event(at, Kind::kSnapshot);
    ev.file = std::move(file);
    return ev;
}

// A modifier named alone is the key itself: "keydown Alt" gives scan code 0x38 with no Alt flag,
// while "keydown Shift+F1" gives F1 with the Shift flag. Extra blanks and tabs between words are
// skipped, but a blank inside a snapshot's file name belongs to the name.
TEST(Script, EachEventForm) {
    const struct {
        const char* line;
        ScriptEvent want;
    } cases[] = {
        {"at 0 key ESC", Key(0, {{0x01, false}})},
        {"at 1500 key Alt+X", Key(1500, {{0x2D, false}, false, false, true})},
        {"  at  20\tkey   UP.E0  ", Key(20, {{0x48, true}})},
        {"at 30 keydown Alt", KeyDown(30, {{0x38, false}})},
        {"at 30 keydown Shift+F1", KeyDown(30, {{0x3B, false}, true})},
        {"at 5 mouse move 12 -7", Move(5, 12, -7)},
        {"at 6 mouse down left", Button(6, 0, true)},
        {"at 7 mouse up right", Button(7, 1, false)},
        {"at 8 mouse down middle", Button(8, 2, true)},
        {"at 9 serial 2 65", Serial(9, 2, 65)},
        {"at 9 serial 4 0xFF", Serial(9, 4, 0xFF)},
        {"at 10 snapshot out/a b.png", Snapshot(10, "out/a b.png")},
    };
    for (const auto& c : cases) {
        Script s = ParseScript(c.line, "t");
        ASSERT_TRUE(s.ok()) << c.line << ": " << s.error;
        // Must be fatal, since the next line takes element 0. A failed ASSERT leaves the whole
        // test, so the cases after it do not run.
        ASSERT_EQ(s.events.size(), 1u) << c.line;
        const ScriptEvent& got = s.events[0];
        // The fields are compared one by one, so a failure names the field that differs as well as
        // the script line.
        EXPECT_EQ(got.atMs, c.want.atMs) << c.line;
        EXPECT_EQ(got.kind, c.want.kind) << c.line;
        EXPECT_EQ(got.line, c.want.line) << c.line;
        EXPECT_EQ(got.key, c.want.key) << c.line;
        EXPECT_EQ(got.dx, c.want.dx) << c.line;
        EXPECT_EQ(got.dy, c.want.dy) << c.line;
        EXPECT_EQ(got.button, c.want.button) << c.line;
        EXPECT_EQ(got.down, c.want.down) << c.line;
        EXPECT_EQ(got.port, c.want.port) << c.line;
        EXPECT_EQ(got.byte, c.want.byte) << c.line;
        EXPECT_EQ(got.file, c.want.file) << c.line;
    }
}

// One blank ends the word "type" and what follows is text, so the second blank is typed too: scan
// code 0x39 at 100. Then come H with Shift at 110, i at 120, and ! as Shift with the 1 key (0x02)
// at 130, which also shows the default spacing of 10 ms.
TEST(Script, TypeSendsEachCharacterInTurnWithShiftWhereNeeded) {
    Script s = ParseScript("at 100 type  Hi!", "t");
    ASSERT_TRUE(s.ok()) << s.error;
    const struct {
        uint64_t at;
        uint8_t scan;
        bool shift;
    } want[] = {{100, 0x39, false}, {110, 0x23, true}, {120, 0x17, false}, {130, 0x02, true}};
    ASSERT_EQ(s.events.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(s.events[i].atMs, want[i].at) << i;
        // The parentheses around the chord keep the commas inside its braces from splitting the
        // macro's arguments.
        EXPECT_EQ(s.events[i].key, (KeyChord{PcKey{want[i].scan, false}, want[i].shift})) << i;
    }
}

// The third character comes two intervals after the start: 100 + 2 * 10 = 120 by default, 100 + 2
// * 50 = 200 with @50. With @0 the three share one time.
TEST(Script, TypeTakesItsSpacingAfterTheAt) {
    const struct {
        const char* line;
        uint64_t last;  // time of the third character
    } cases[] = {{"at 100 type abc", 120}, {"at 100 type@50 abc", 200}, {"at 100 type@0 abc", 100}};
    for (const auto& c : cases) {
        Script s = ParseScript(c.line, "t");
        ASSERT_TRUE(s.ok()) << c.line << ": " << s.error;
        ASSERT_EQ(s.events.size(), 3u) << c.line;
        EXPECT_EQ(s.events[0].atMs, 100u) << c.line;
        EXPECT_EQ(s.events[2].atMs, c.last) << c.line;
        // 0x2E is the C key. With @0 this also shows that characters of equal time stay in text
        // order.
        EXPECT_EQ(s.events[2].key, (KeyChord{PcKey{0x2E, false}})) << c.line;
    }
}

TEST(Script, KeyupNeedsTheKeyHeldAtItsTime) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"at 10 keydown Alt\nat 20 keyup Alt\n", ""},
        {"at 10 keydown Shift+A\nat 20 keyup A\nat 30 keyup Shift\n", ""},
        {"at 10 keydown Shift+A\nat 20 keyup Shift+A\n", ""},
        {"at 50 keydown Alt\nat 20 keyup Alt\n", "t:2: keyup Alt without a keydown before it"},
        {"at 10 keydown Alt\nat 20 keyup Alt\nat 30 keyup Alt\n",
         "t:3: keyup Alt without a keydown before it"},
        {"at 10 keydown a\nat 20 key a\nat 30 keyup a\n",
         "t:3: keyup a without a keydown before it"},  // the key's break let go of it
        {"at 10 keydown ALT.E0\nat 20 keyup ALT\n", "t:2: keyup ALT without a keydown before it"},
    };
    for (const auto& c : cases) {
        Script s = ParseScript(c.script, "t");
        EXPECT_EQ(s.error, c.error) << c.script;
        // Holds both ways: a refused script keeps no events, and an accepted one here has some.
        EXPECT_EQ(s.events.empty(), !s.ok()) << c.script;
    }
}

TEST(Script, EventsAreSortedByTimeAndEqualTimesKeepFileOrder) {
    Script s = ParseScript(
        "# a comment\n"
        "\n"
        "at 300 key c\r\n"
        "   # indented comment\n"
        "at 100 key a\n"
        "at 300 key d\n"
        "at 100 key b\n"
        "at 0 type xy\n"
        "   \n",
        "t");
    ASSERT_TRUE(s.ok()) << s.error;
    const struct {
        uint64_t at;
        int line;
    } want[] = {{0, 8}, {10, 8}, {100, 5}, {100, 7}, {300, 3}, {300, 6}};
    ASSERT_EQ(s.events.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(s.events[i].atMs, want[i].at) << i;
        EXPECT_EQ(s.events[i].line, want[i].line) << i;
    }
}

// A word that is absent is quoted as '' in the message, as in "bad time ''" for a bare "at".
TEST(Script, MalformedLineIsReportedWithItsNumberAndNothingIsKept) {
    const struct {
        const char* bad;
        const char* error;
    } cases[] = {
        {"at 10 key ESCAPE", "unknown key ESCAPE"},
        {"at 10 key F1.E0", "key F1 has no E0 form"},
        {"at 10 key", "key needs a key name"},
        {"at 10 key ESC ESC", "unexpected 'ESC'"},
        {"key ESC", "expected 'at MS EVENT'"},
        {"At 10 key ESC", "expected 'at MS EVENT'"},
        {"at -5 key ESC", "bad time '-5'"},
        {"at 1.5 key ESC", "bad time '1.5'"},
        {"at", "bad time ''"},
        {"at 10", "event missing after the time"},
        {"at 10 press ESC", "unknown event 'press'"},
        {"at 10 type", "type needs text"},
        {"at 10 type@x abc", "bad typing interval 'x'"},
        {"at 10 type@ abc", "bad typing interval ''"},
        {"at 10 type@5", "type needs text"},
        {"at 10 keydown", "keydown needs a key name"},
        {"at 10 keyup ESCAPE", "unknown key ESCAPE"},
        {"at 10 keyup X", "keyup X without a keydown before it"},
        {"at 10 keydown X Y", "unexpected 'Y'"},
        {"at 10 type caf\xC3\xA9", "cannot type character 0xC3"},
        {"at 10 mouse move 5", "mouse move needs DX DY as whole numbers"},
        {"at 10 mouse move 5 x", "mouse move needs DX DY as whole numbers"},
        {"at 10 mouse move 1 2 3", "unexpected '3'"},
        {"at 10 mouse down", "unknown mouse button ''"},
        {"at 10 mouse up centre", "unknown mouse button 'centre'"},
        {"at 10 mouse click left", "mouse needs move, down or up"},
        {"at 10 serial 0 65", "serial port must be 1 to 4"},
        {"at 10 serial 5 65", "serial port must be 1 to 4"},
        {"at 10 serial 1 256", "bad byte '256'"},
        {"at 10 serial 1 0x1G", "bad byte '0x1G'"},
        {"at 10 serial 1", "bad byte ''"},
        {"at 10 snapshot", "snapshot needs a file name"},
    };
    for (const auto& c : cases) {
        std::string text = std::string("# header\nat 1 key ESC\n") + c.bad + "\nat 2 key ESC\n";
        Script s = ParseScript(text, "script.txt");
        EXPECT_EQ(s.error, std::string("script.txt:3: ") + c.error) << c.bad;
        EXPECT_TRUE(s.events.empty()) << c.bad;
    }
}

TEST(Script, LoadReadsAFileAndNamesItInErrors) {
    // TempDir() ends in a path separator, so the name is simply appended.
    std::string path = ::testing::TempDir() + "script_load_test.txt";
    {
        // The inner block closes the stream, which flushes the text before LoadScript reads the
        // file.
        std::ofstream out(path);
        out << "at 5 key ENTER\nat 6 key NOPE\n";
    }
    Script s = LoadScript(path);
    EXPECT_EQ(s.error, path + ":2: unknown key NOPE");
    std::remove(path.c_str());

    // The same path, now removed, gives the case of a file that cannot be read.
    Script missing = LoadScript(path);
    // rfind with position 0 finds a match at the start alone, so this is a "starts with" test. The
    // reason after the colon is left open and printed on failure.
    EXPECT_EQ(missing.error.rfind("cannot read script " + path + ": ", 0), 0u) << missing.error;
}

// The refusals cover the kind of file, its size, the length of a line and the number of events.
// The last case sits exactly on the line limit and must load.
TEST(Script, WhatIsNoRegularFileOrTooLargeIsRefusedNamingTheFile) {
    const emberfall::testsupport::TempFolder folder;
    const std::string dir = folder.dir().string();
    const std::string fifo = dir + "/fifo";
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // loader that simply opened and read it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir + "/big.txt";
    {
        std::ofstream out(big);
        out << "at 0 key ESC\n";
    }
    // Growing the file to one byte over the limit avoids writing 16 MiB. Its first line is a valid
    // event, so the size is what gets it refused.
    std::filesystem::resize_file(big, kMaxScriptBytes + 1);
    const std::string longLine = dir + "/long.txt";
    {
        std::ofstream out(longLine);
        out << "at 0 key ESC\nat 10 type " << std::string(kMaxScriptLine, 'a') << "\n";
    }
    const std::string manyEvents = dir + "/many.txt";
    {
        std::ofstream out(manyEvents);
        // "at 0 type " is 10 characters, so the line is exactly 4096 long and passes the length
        // check, giving 4086 events.
        const std::string line = "at 0 type " + std::string(kMaxScriptLine - 10, 'a') + "\n";
        // Writes lines until their events exceed the limit: 244 lines give 996,984 events and the
        // 245th brings 1,001,070, hence ":245:" in the error. The file is about 1 MB, well below
        // the size limit, so the event count is what stops it.
        for (size_t n = 0; n * (kMaxScriptLine - 10) <= kMaxScriptEvents; ++n) out << line;
    }
    const std::string atLimit = dir + "/limit.txt";
    {
        std::ofstream out(atLimit);
        out << "at 0 type " << std::string(kMaxScriptLine - 10, 'a') << "\n";
    }
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir, "script " + dir + " is not a regular file"},
        {"/dev/zero", "script /dev/zero is not a regular file"},
        {fifo, "script " + fifo + " is not a regular file"},
        {big, "script " + big + " is larger than 16 MiB"},
        {longLine, longLine + ":2: line longer than 4096 characters"},
        {manyEvents, manyEvents + ":245: more than 1000000 events"},
        {atLimit, ""},
    };
    for (const auto& c : cases) {
        Script s = LoadScript(c.path);
        EXPECT_EQ(s.error, c.error) << c.path;
        // The accepted file has one event for each of its 4086 letters; the refused ones must
        // leave none, even where valid lines came before the error.
        EXPECT_EQ(s.events.size(), c.error.empty() ? kMaxScriptLine - 10 : 0u) << c.path;
    }
}

}  // namespace
}  // namespace platform::host
