// heronmsg run whole and headless from scripts, in a fresh drive folder with
// fixture files: creating "message.dat", editing, trimming and storing lines,
// the points check, Cancel, every way HERON.EXE can be unfit, a "message.dat"
// that cannot be written or is damaged, the editor screen against its
// reference picture, and the exit code 255 paths.
#include "heronmsg/heronmsg.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ember/settings/text_codec.h"
#include "heronmsg/message_store.h"
#include "platform/host/headless_host.h"
#include "platform/host/host_folder_drive.h"
#include "platform/host/png_writer.h"
#include "platform/host/script.h"
#include "platform/machine.h"
#include "tests/support/temp_folder.h"

namespace heronmsg {
namespace {

using platform::Machine;
using platform::host::Picture;

// Plays timed key and mouse scripts against the whole editor on a simulated machine, then compares
// the drive's files, the console text, the tones and the exit code with expected values. Each test
// puts fixture files on a fresh drive, calls Run, and builds the expected bytes with the same
// helpers that made the fixtures. Block, PutLine and PutWord lay out the message block, while
// ProgramFile and WithBlock do so for the program file around it. Run gathers its results into an
// Outcome while the machine still exists, so tests need only the Outcome and the drive afterwards.
constexpr char kDat[] = "MESSAGE.DAT";
constexpr char kExe[] = "HERON.EXE";
constexpr uint8_t kTextMode = 3;
constexpr uint32_t kRed = 0xFF5555;  // colour 12, the "too large" line

const std::string kUpdated =
    "Updating file: HERON.EXE\r\nMessage update successfully completed.\r\n";
const std::string kNotUpdated =
    "Updating file: HERON.EXE\r\nMessage update was NOT successful!\r\n"
    "Cannot find valid: HERON.EXE\r\n";

// Script lines that click the left button at a dialog widget: the pointer
// starts at (320, 253); 1 mickey across and 2 down move it a pixel.
std::string Click(int ms, int dx, int dy) {
    auto at = [&](int t) { return "at " + std::to_string(t) + " "; };
    // ClickOk(500) moves by (45, -50) mickeys at 500, presses at 600, releases at 620 and moves
    // back at 630. The way back matters: offsets are counted from the start position, so a later
    // click would miss its widget without it.
    return at(ms) + "mouse move " + std::to_string(dx) + " " + std::to_string(2 * dy) + "\n" +
           at(ms + 100) + "mouse down left\n" + at(ms + 120) + "mouse up left\n" + at(ms + 130) +
           "mouse move " + std::to_string(-dx) + " " + std::to_string(-2 * dy) + "\n";
}
std::string ClickOk(int ms) {
    return Click(ms, 45, -25);  // (365, 228)
}
std::string ClickCancel(int ms) {
    return Click(ms, 100, -25);  // (420, 228)
}
std::string ClickNext(int ms) {
    return Click(ms, 100, -70);  // (420, 183)
}

// Empty when the files are equal, else where they first differ.
std::string Differs(const std::optional<std::string>& got, const std::optional<std::string>& want) {
    if (got == want) return "";
    // Two absent files were equal above, so here exactly one side may be missing, and the text
    // tells what was found on the drive.
    if (!got || !want) return got ? "the file exists" : "no file";
    size_t i = 0;
    while (i < got->size() && i < want->size() && (*got)[i] == (*want)[i]) ++i;
    // If one file is the beginning of the other, the difference is at the shorter one's end: sizes
    // 3 and 5 give byte 3.
    return "sizes " + std::to_string(got->size()) + " and " + std::to_string(want->size()) +
           ", first difference at byte " + std::to_string(i);
}

// A message block with every slot holding `text` and its terminator, the
// words after it left as `rest`.
std::string Block(const std::string& text = std::string(25, ' '), uint16_t rest = 0) {
    std::string block(kBlockBytes, '\0');
    for (int k = 0; k < kLineCount; ++k) {
        for (int i = 0; i < kSlotWords; ++i) {
            // Block("abcdefgh", 0x7531) gives words 0 to 7 the letters, word 8 zero and the words
            // from 9 on 0x7531. Words are stored low byte first, here 0x31 and then 0x75.
            uint16_t w = i < static_cast<int>(text.size())    ? ember::encodeChar(text[i])
                         : i == static_cast<int>(text.size()) ? uint16_t{0}
                                                              : rest;
            block[static_cast<size_t>(k) * kSlotBytes + 2 * i] = static_cast<char>(w & 0xFF);
            block[static_cast<size_t>(k) * kSlotBytes + 2 * i + 1] = static_cast<char>(w >> 8);
        }
    }
    return block;
}

// The words of text and its terminator into slot `line`; the rest of the
// slot stays.
void PutLine(std::string& block, int line, const std::string& text) {
    // Runs one step past the text to write the terminator, with no check against the slot's end:
    // 26 characters write 27 words, the last of them into the next slot.
    for (size_t i = 0; i <= text.size(); ++i) {
        uint16_t w = i < text.size() ? ember::encodeChar(text[i]) : uint16_t{0};
        size_t at = static_cast<size_t>(line) * kSlotBytes + 2 * i;
        block[at] = static_cast<char>(w & 0xFF);
        block[at + 1] = static_cast<char>(w >> 8);
    }
}

// Changes a single word and adds no terminator, which makes it the way to build damaged lines or
// to end a line early.
void PutWord(std::string& block, int line, int i, uint16_t w) {
    size_t at = static_cast<size_t>(line) * kSlotBytes + 2 * static_cast<size_t>(i);
    block[at] = static_cast<char>(w & 0xFF);
    block[at + 1] = static_cast<char>(w >> 8);
}

// A program file of `size` filler bytes with the marker and (if terminated)
// its zero byte at `markerAt` (-1: none).
std::string ProgramFile(size_t size, long markerAt = kMarkerSearchOffset + 40,
                        bool terminated = true) {
    std::string file(size, '\0');
    // The fixed seed gives the same filler on every call, so a test can compare the drive's file
    // with a second ProgramFile of the same arguments instead of keeping a copy.
    uint32_t seed = 12345;
    for (char& c : file) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>(seed >> 23);
    }
    if (markerAt >= 0) {
        // The explicit length takes in the zero byte at the array's end; one less leaves a filler
        // byte in that place.
        std::string marker(kHeronMarker,
                           terminated ? sizeof kHeronMarker : sizeof kHeronMarker - 1);
        if (file.size() < markerAt + marker.size()) file.resize(markerAt + marker.size());
        file.replace(static_cast<size_t>(markerAt), marker.size(), marker);
    }
    return file;
}

// The program file with the block written after the marker at markerAt.
std::string WithBlock(std::string file, long markerAt, const std::string& block) {
    size_t at = static_cast<size_t>(markerAt) + sizeof kHeronMarker;
    // A marker close to the end of the file leaves too little room for the block, and the expected
    // file then grows.
    if (file.size() < at + block.size()) file.resize(at + block.size(), '\0');
    file.replace(at, block.size(), block);
    return file;
}

// Each console write with the BIOS video mode it was made in.
struct ConsoleModes final : platform::ConsoleSink {
    explicit ConsoleModes(Machine& machine) : m(machine) {}
    // The text is ignored here, as Run takes it from the machine; only the moment of the write
    // counts, to show whether graphics mode was still on.
    void Write(std::string_view) override {
        modes.push_back(m.memory.Bda8(platform::bda::kVideoMode));
    }
    Machine& m;
    std::vector<uint8_t> modes;
};

struct Outcome {
    int code = -1;
    std::string console;
    // Stays true when nothing was printed, so it says something only next to a check of the
    // console text.
    bool textModeOnly = true;
    std::vector<platform::ToneRecord> tones;
    size_t heapBlocks = 0;  // still allocated when the program ended
    int openStreams = 0;
};

class HeronMsgRun : public ::testing::Test {
  protected:
    // A fresh drive folder for the next run of a table of cases.
    void FreshDrive() { drive_ = std::make_unique<emberfall::testsupport::DriveFolder>(); }
    emberfall::testsupport::DriveFolder& drive() const { return *drive_; }

    std::string OutsidePath(const std::string& name) const {
        return (drive().Outside() / name).string();
    }

    // Runs the editor on the drive folder with `script`, where "@" stands for
    // the folder beside the drive (snapshots go there). `before` may arrange
    // the machine first.
    Outcome Run(std::string script, const std::function<void(Machine&)>& before = {}) {
        const std::string outside = drive().Outside().string() + "/";
        for (size_t at; (at = script.find('@')) != std::string::npos;) {
            script.replace(at, 1, outside);
        }
        platform::host::Script parsed = platform::host::ParseScript(script, "script");
        EXPECT_TRUE(parsed.ok()) << parsed.error;
        platform::MachineConfig config;
        config.driveC = platform::OpenHostFolderDrive(drive().Drive().string());
        Machine m(config);
        platform::host::ScriptPlayer player(std::move(parsed.events), "heronmsg");
        platform::host::HeadlessHost host(player, 60000);
        m.SetHost(&host);
        ConsoleModes modes(m);
        m.dos.SetConsoleSink(&modes);
        if (before) before(m);
        char argv0[] = "C:\\HERONMSG.EXE";
        char* argv[] = {argv0, nullptr};
        Outcome out;
        try {
            out.code = heronmsg::HeronMsgMain(m, 1, argv);
        } catch (const platform::ProgramExit& e) {
            out.code = e.code;
        } catch (const platform::host::RunTimedOut&) {
            ADD_FAILURE() << "the run did not end";
        }
        m.SetHost(nullptr);
        m.dos.SetConsoleSink(nullptr);
        out.console = m.dos.ConsoleOutput();
        for (uint8_t mode : modes.modes) out.textModeOnly = out.textModeOnly && mode == kTextMode;
        out.tones = m.speaker.Log().Items();
        out.heapBlocks = m.runtime.BlocksInUse();
        out.openStreams = m.runtime.OpenStreams();
        return out;
    }

    std::optional<Picture> Shot(const std::string& name) const {
        std::string error;
        std::optional<Picture> p = platform::host::ReadPng(OutsidePath(name), &error);
        // A check that returns a value cannot use ASSERT, so the test goes on after a failure here
        // and callers must test the picture before using it.
        EXPECT_TRUE(p.has_value()) << name << ": " << error;
        return p;
    }

    std::vector<std::string> Names() const { return drive().Names(drive().Drive()); }

  private:
    std::unique_ptr<emberfall::testsupport::DriveFolder> drive_ =
        std::make_unique<emberfall::testsupport::DriveFolder>();
};

// Pixels of colour `rgb` in the message area of the dialog.
int CountInMessageArea(const Picture& p, uint32_t rgb) {
    int n = 0;
    // Both bounds are included: 25 rows of 334 pixels, 8350 in all.
    for (int y = 245; y <= 269; ++y) {
        for (int x = 151; x <= 484; ++x) n += p.At(x, y) == rgb ? 1 : 0;
    }
    return n;
}

// The typed "abc" is dropped by ESC, so the file must hold the block as first created: 25 blanks
// and a terminator in each slot, not empty lines.
TEST_F(HeronMsgRun, WithoutMessageFileItIsCreatedAtOnceWithSixEmptyMessages) {
    drive().Put(kExe, ProgramFile(140000));
    Outcome out = Run("at 500 type abc\nat 700 key ESC\n");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.console, "");  // Cancel writes nothing, so the file is from the start
    EXPECT_EQ(Differs(drive().Get(kDat), Block()), "");
    EXPECT_EQ(Differs(drive().Get(kExe), ProgramFile(140000)), "");
    EXPECT_EQ(Names(), (std::vector<std::string>{kExe, kDat}));
}

// Lines lose blanks at both ends, and the TAB leaves no trace in the third line. Slot 0 expects
// "Z", a terminator and then the old blanks from word 2 on, not "rst": "First" was replaced in the
// editor before anything was stored.
TEST_F(HeronMsgRun, OkStoresTheTypedLinesTrimmedAndEnterOnTheLastLineGoesToTheFirst) {
    drive().Put(kExe, ProgramFile(140000));
    Outcome out =
        Run("at 500 type First\n"
            "at 600 key ENTER\n"
            "at 700 type   New Year  \n"
            "at 900 key ENTER\n"
            "at 1000 key TAB\n"
            "at 1010 type to all \n"
            "at 1200 key ENTER\n"
            // The focus is back on the first line: its first key replaces it.
            "at 1300 type Z\n" +
            ClickOk(1400));
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.console, kUpdated);
    EXPECT_TRUE(out.textModeOnly);
    EXPECT_EQ(out.heapBlocks, 0u);
    EXPECT_EQ(out.openStreams, 0);
    std::string block = Block();
    PutLine(block, 0, "Z");
    PutLine(block, 1, "New Year");
    PutLine(block, 2, "to all");
    EXPECT_EQ(Differs(drive().Get(kDat), block), "");
    EXPECT_EQ(
        Differs(drive().Get(kExe), WithBlock(ProgramFile(140000), kMarkerSearchOffset + 40, block)),
        "");
    EXPECT_EQ(Names(), (std::vector<std::string>{kExe, kDat}));
}

TEST_F(HeronMsgRun, A25CharacterLineFillsAll26WordsOfItsSlotAndAFurtherKeyIsIgnored) {
    const std::string line(25, 'W');
    Outcome out = Run("at 500 type " + line + "X\n" + ClickOk(1000));
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.console, kNotUpdated);  // no HERON.EXE here
    std::string block = Block();
    PutLine(block, 0, line);
    // Untouched lines of the current message are stored too, and their 25 blanks trim to nothing:
    // word 0 becomes the terminator while the blanks after it stay.
    PutLine(block, 1, "");
    PutLine(block, 2, "");
    // Stops the test on a mismatch, which also covers a missing file, because the lines below use
    // the file's contents unchecked.
    ASSERT_EQ(Differs(drive().Get(kDat), block), "");
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(static_cast<uint8_t>((*drive().Get(kDat))[2 * i]), ember::encodeChar('W') & 0xFF);
    }
    // Word 25 starts at byte 2 * 25 = 50: the terminator is in the slot's last word and the "X"
    // did not get there.
    EXPECT_EQ(drive().Get(kDat)->substr(50, 2), std::string(2, '\0'));
}

TEST_F(HeronMsgRun, StoringALineKeepsTheWordsAfterItsTerminatorAndEveryOtherSlot) {
    std::string before = Block("abcdefgh", 0x7531);
    PutLine(before, 0, "abc");  // words 4 on still "efgh" and 0x7531
    // Slot 7 belongs to the third message, which is never visited, so it has to come through
    // unchanged.
    PutLine(before, 7, "Second message");
    drive().Put(kDat, before);
    drive().Put(kExe, ProgramFile(140000));
    Outcome out = Run("at 500 type xy\n" + ClickOk(700));
    EXPECT_EQ(out.console, kUpdated);
    std::string after = before;
    // Slot 0 was "abc", zero, "efgh", zero, then 0x7531. Storing "xy" writes words 0 to 2 only:
    // the "c" turns into the terminator, and "efgh" and the filler stay.
    PutLine(after, 0, "xy");
    PutLine(after, 1, "abcdefgh");  // message 0 was loaded and stored: unchanged
    PutLine(after, 2, "abcdefgh");
    EXPECT_EQ(Differs(drive().Get(kDat), after), "");
}

// DOWN, the Next button and OK are each tried at 1501 points and must each show the red line and
// beep. The backspace then takes away one "@" of 58 points, and at 1443 both RIGHT and OK go
// through.
TEST_F(HeronMsgRun, AMessageOf1501PointsCannotBeLeftAndBlocksOkUntilShortened) {
    // 25 x "@" (58 points) and "k/" (33 + 18): 1501 points.
    std::string before = Block();
    PutLine(before, 0, std::string(25, '@'));
    PutLine(before, 1, "k/");
    PutLine(before, 2, "");
    drive().Put(kDat, before);
    drive().Put(kExe, ProgramFile(140000));
    Outcome out =
        Run("at 500 key DOWN\n"
            "at 1000 snapshot @refused-key.png\n" +
            ClickNext(1100) + "at 1700 snapshot @refused-click.png\n" + ClickOk(1800) +
            "at 2400 snapshot @refused-ok.png\n"
            // One "@" less: 1443 points, and the editor moves on.
            "at 2500 key BACKSPACE\n"
            "at 2600 key RIGHT\n"
            "at 3100 snapshot @moved.png\n" +
            ClickOk(3200));
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.console, kUpdated);
    for (const char* shot : {"refused-key.png", "refused-click.png", "refused-ok.png"}) {
        std::optional<Picture> p = Shot(shot);
        ASSERT_TRUE(p);
        // A threshold instead of an exact count: it tells the red text from none without fixing
        // its shape.
        EXPECT_GT(CountInMessageArea(*p, kRed), 100) << shot;
    }
    std::optional<Picture> moved = Shot("moved.png");
    ASSERT_TRUE(moved);
    EXPECT_EQ(CountInMessageArea(*moved, kRed), 0);
    int beeps = 0;
    for (const platform::ToneRecord& t : out.tones) {
        // 1800 Hz as near as the timer's divisor comes.
        if (t.hz >= 1795 && t.hz <= 1805 && t.durationUs == 10000) ++beeps;
    }
    // One beep for each refusal; the accepted move and the accepted OK must add none.
    EXPECT_EQ(beeps, 3);
    // Every refusal left message 0 current: the backspace shortened its line.
    std::string after = before;
    PutLine(after, 0, std::string(24, '@'));
    // RIGHT made message 1 current, so its three blank lines are trimmed and stored as well;
    // messages after it keep their blanks.
    for (int line = 3; line < 6; ++line) PutLine(after, line, "");
    EXPECT_EQ(Differs(drive().Get(kDat), after), "");
}

// DOWN leaves the edited message before the cancel, so the new text has been taken over by the
// editor and must still not reach either file. The empty console shows that no update was even
// tried.
TEST_F(HeronMsgRun, CancelWritesNothing) {
    const std::string cancels[] = {
        "at 1500 key ESC\n",
        ClickCancel(1500),
    };
    for (const std::string& cancel : cancels) {
        FreshDrive();
        std::string before = Block("Old line");
        drive().Put(kDat, before);
        drive().Put(kExe, ProgramFile(140000));
        Outcome out = Run("at 500 type new text\nat 700 key DOWN\n" + cancel);
        EXPECT_EQ(out.code, 0) << cancel;
        EXPECT_EQ(out.console, "") << cancel;
        EXPECT_EQ(Differs(drive().Get(kDat), before), "") << cancel;
        EXPECT_EQ(Differs(drive().Get(kExe), ProgramFile(140000)), "") << cancel;
        EXPECT_EQ(Names(), (std::vector<std::string>{kExe, kDat})) << cancel;
    }
}

TEST_F(HeronMsgRun, TheProgramFileIsChangedOnlyWithTheMarkerInsideTheWindow) {
    const long start = kMarkerSearchOffset;
    struct Case {
        const char* what;
        std::optional<std::string> file;  // nothing: absent
        unsigned mode;
        long blockMarker;  // -1: not updated
    } cases[] = {
        {"absent", std::nullopt, 0644, -1},
        {"read-only", ProgramFile(140000), 0444, -1},
        {"shorter than the offset", ProgramFile(136000, 1000), 0644, -1},
        {"ending at the offset", ProgramFile(start, start - 100), 0644, -1},
        {"marker after the window", ProgramFile(140000, start + 256), 0644, -1},
        {"marker before the window", ProgramFile(140000, start - 1), 0644, -1},
        {"marker without its terminator", ProgramFile(140000, start + 8, false), 0644, -1},
        {"marker at the window's start", ProgramFile(140000, start), 0644, start},
        {"a host program (its execute bits)", ProgramFile(140000, start), 0755, start},
        {"marker ending at the window's end", ProgramFile(140000, start + 236), 0644, start + 236},
        {"marker running past the window", ProgramFile(140000, start + 240), 0644, -1},
        {"file ending after the marker", ProgramFile(start + 70, start + 50), 0644, start + 50},
    };
    for (const Case& c : cases) {
        FreshDrive();
        if (c.file) drive().Put(kExe, *c.file, c.mode);
        Outcome out = Run(ClickOk(500));
        EXPECT_EQ(out.code, 0) << c.what;
        std::string block = Block();
        for (int line = 0; line < 3; ++line) PutLine(block, line, "");
        EXPECT_EQ(Differs(drive().Get(kDat), block), "") << c.what;
        if (c.blockMarker < 0) {
            EXPECT_EQ(out.console, kNotUpdated) << c.what;
            EXPECT_EQ(Differs(drive().Get(kExe), c.file), "") << c.what;
        } else {
            EXPECT_EQ(out.console, kUpdated) << c.what;
            EXPECT_EQ(Differs(drive().Get(kExe), WithBlock(*c.file, c.blockMarker, block)), "")
                << c.what;
        }
        std::vector<std::string> names{kDat};
        if (c.file) names.insert(names.begin(), kExe);
        EXPECT_EQ(Names(), names) << c.what;
        if (c.file) {
            struct stat st {};
            ::stat((drive().Drive() / kExe).c_str(), &st);
            EXPECT_EQ(st.st_mode & 07777, c.mode) << c.what;
        }
    }
}

TEST_F(HeronMsgRun, AMessageFileThatCannotBeWrittenIsReportedAndTheProgramFileStillUpdated) {
    std::string before = Block("Kept");
    drive().Put(kDat, before, 0444);
    drive().Put(kExe, ProgramFile(140000));
    Outcome out = Run("at 500 type New\n" + ClickOk(700));
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.console, "Cannot write: message.dat\r\n" + kUpdated);
    EXPECT_EQ(Differs(drive().Get(kDat), before), "");
    // The program file must get the edited block although the message file still holds the old
    // one, so the update cannot depend on reading that file again.
    std::string block = before;
    PutLine(block, 0, "New");
    EXPECT_EQ(
        Differs(drive().Get(kExe), WithBlock(ProgramFile(140000), kMarkerSearchOffset + 40, block)),
        "");
    EXPECT_EQ(Names(), (std::vector<std::string>{kExe, kDat}));
}

TEST_F(HeronMsgRun, AFailedWriteLeavesTheOldFileWholeAndSaysSo) {
    // A folder where the message file's new copy would go makes its creation
    // fail; a file size limit below the program's makes the copy a program
    // file is written through fail part way, as a full disk does (the limit's
    // signal ignored, so the write only comes back short).
    struct Case {
        const char* what;
        const char* blockedCopy;  // or nullptr
        unsigned programMode;
        std::string console;
        bool messageFileWritten;
        bool programFileWritten;
    } cases[] = {
        {"message copy blocked", "MESSAGE.TMP", 0644, "Cannot write: message.dat\r\n" + kUpdated,
         false, true},
        {"full disk for the program's copy", nullptr, 0755,
         "Updating file: HERON.EXE\r\nMessage update was NOT successful!\r\n"
         "Cannot write: HERON.EXE\r\n",
         true, false},
    };
    for (const Case& c : cases) {
        FreshDrive();
        std::string before = Block("Kept");
        drive().Put(kDat, before);
        drive().Put(kExe, ProgramFile(140000), c.programMode);
        if (c.blockedCopy != nullptr) {
            std::filesystem::create_directory(drive().Drive() / c.blockedCopy);
        }
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const struct rlimit limited { 100000, old.rlim_max };
        auto* previous = std::signal(SIGXFSZ, SIG_IGN);
        if (c.blockedCopy == nullptr) ::setrlimit(RLIMIT_FSIZE, &limited);
        Outcome out = Run("at 500 type New\n" + ClickOk(700));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(out.code, 0) << c.what;
        EXPECT_EQ(out.console, c.console) << c.what;
        std::string block = before;
        PutLine(block, 0, "New");
        EXPECT_EQ(Differs(drive().Get(kDat), c.messageFileWritten ? block : before), "") << c.what;
        EXPECT_EQ(Differs(drive().Get(kExe),
                          c.programFileWritten
                              ? WithBlock(ProgramFile(140000), kMarkerSearchOffset + 40, block)
                              : ProgramFile(140000)),
                  "")
            << c.what;
        std::vector<std::string> names{kExe, kDat};
        if (c.blockedCopy != nullptr) names.emplace_back(c.blockedCopy);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Names(), names) << c.what;
        EXPECT_EQ(out.openStreams, 0);
    }
}

TEST_F(HeronMsgRun, ADamagedMessageFileStartsWithWhatCanBeDecoded) {
    std::string full = Block();
    PutLine(full, 0, std::string(26, 'x'));       // writes a terminator as a 27th word...
    PutWord(full, 1, 0, ember::encodeChar('x'));  // ...into slot 1, which is restored here
    PutLine(full, 1, "Line two");
    PutLine(full, 3, "Hello");
    // Turns "Hello" into "He", a control character and "lo"; decoding has to stop at the control
    // character.
    PutWord(full, 3, 2, ember::encodeChar('\x07'));
    PutLine(full, 4, "Ok");
    PutWord(full, 4, 1, 0x0001);  // not a word the codec writes
    // Writes 25 characters and a terminator in word 25; the next line then replaces that
    // terminator, which leaves 26 characters and no end within the slot.
    PutLine(full, 0, std::string(26, 'x').substr(0, 25));
    PutWord(full, 0, 25, ember::encodeChar('x'));  // slot 0: 26 characters, no terminator

    // Slot 1 is cut off after "Line", with no terminator of its own.
    std::string shortFile = full.substr(0, kSlotBytes + 8);  // slot 0 and 4 words of slot 1
    struct Case {
        const char* what;
        std::string file;
        std::string expected;
    } cases[] = {
        {"short", shortFile,
         [&] {
             // The missing part counts as zeros, so the first zero after "Line" ends that line,
             // and the later slots are empty lines that storing does not change.
             std::string e = shortFile + std::string(kBlockBytes - shortFile.size(), '\0');
             PutWord(e, 0, 25, 0);  // the 25 characters now end with a terminator
             return e;
         }()},
        {"overlong", full + std::string(100, '\xAA'),
         [&] {
             // The 100 extra bytes are gone from the expected file, which is exactly one block
             // long.
             std::string e = full;
             PutWord(e, 0, 25, 0);
             // Only the terminator is written: the "lo" in words 3 and 4 stays behind it.
             PutWord(e, 3, 2, 0);  // "He": the control character ended the line
             PutWord(e, 4, 1, 0);  // "O"
             PutWord(e, 2, 0, 0);  // the blank lines of the two visited messages, trimmed
             PutWord(e, 5, 0, 0);
             return e;
         }()},
    };
    for (const Case& c : cases) {
        FreshDrive();
        drive().Put(kDat, c.file);
        // Message 1 is visited, so its lines are stored as decoded.
        Outcome out = Run("at 500 key DOWN\n" + ClickOk(1200));
        EXPECT_EQ(out.code, 0) << c.what;
        EXPECT_EQ(Differs(drive().Get(kDat), c.expected), "") << c.what;
    }
}

// The third line begins with two blanks, so the picture also fixes how a loaded line is shown
// before any trimming. ESC ends the run without storing.
TEST_F(HeronMsgRun, TheEditorScreenMatchesItsReferencePicture) {
    std::string block = Block();
    PutLine(block, 0, "Happy New Year");
    PutLine(block, 1, "from all of us");
    PutLine(block, 2, "  at Dusk Heron!");
    drive().Put(kDat, block);
    Outcome out = Run("at 1000 snapshot @editor.png\nat 1100 key ESC\n");
    EXPECT_EQ(out.code, 0);
    std::optional<Picture> p = Shot("editor.png");
    ASSERT_TRUE(p);
    EXPECT_EQ(platform::host::CompareWithReference(
                  *p, std::string(EMBERFALL_TEST_DATA) + "/heronmsg-editor.png"),
              "");
}

// The number is how many allocations succeed before one fails, so 0 fails the first. The cases
// depend on the order in which the program allocates: one more allocation early in it shifts the
// later numbers to other texts.
TEST_F(HeronMsgRun, AllocationAndGraphicsFailuresPrintTheirTextAndExitWith255) {
    struct Case {
        long allocationsBefore;  // -1: the graphics library fails instead
        const char* text;
    } cases[] = {
        {0, "mem:gr"},
        {1, "mem:mouse"},
        {2, "mem:kbd"},
        {3, "Mem:Panel"},
        {4, "Mem:btns"},
        {7, "Mem:led"},  // inside build, with graphics open
        {-1, "Could not start BGI graphics mode.\r\n"},
    };
    for (const Case& c : cases) {
        FreshDrive();
        drive().Put(kExe, ProgramFile(140000));
        Outcome out = Run(ClickOk(500), [&](Machine& m) {
            if (c.allocationsBefore >= 0) {
                m.runtime.FailAllocationsAfter(c.allocationsBefore);
            } else {
                m.bgi.FailNextInit(platform::bgi::grNotDetected);
            }
        });
        EXPECT_EQ(out.code, 255) << c.text;
        EXPECT_EQ(out.console, c.text);
        // With 7 the failure comes while graphics are open, so the program must return to text
        // mode before it prints.
        EXPECT_TRUE(out.textModeOnly) << c.text;
        EXPECT_EQ(Differs(drive().Get(kExe), ProgramFile(140000)), "") << c.text;
        // The message file exists with its blanks untrimmed even when the first allocation fails:
        // it is created before that point, and the scripted OK click never stores anything.
        EXPECT_EQ(Differs(drive().Get(kDat), Block()), "") << c.text;
        EXPECT_EQ(Names(), (std::vector<std::string>{kExe, kDat})) << c.text;
    }
}

}  // namespace
}  // namespace heronmsg
