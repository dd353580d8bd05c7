// The run-time library: text and binary streams checked byte for byte on the
// host, fgets chunks, seeking, modes, exit, the heap, random numbers, time and
// delay, console output and the keyboard.
#include "platform/dos/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using emberfall::testsupport::DriveFolder;

// Each test gets its own empty host folder mapped to C: and a Machine running on it. A test goes
// through rt, the C-style calls under test, and looks at the same files from the host side with
// folder.Get and folder.Put, so what a stream delivers and what lies on disk are checked apart.
class RuntimeTest : public ::testing::Test {
  protected:
    static MachineConfig Config(const DriveFolder& f) {
        MachineConfig c;
        c.driveC = platform::OpenHostFolderDrive(f.Drive().string());
        return c;
    }
    // Every character fgetc returns until the end of the file.
    std::string ReadAll(const char* path, const char* mode) {
        DosFile* f = rt.fopen(path, mode);
        // A file that won't open gives a marker text, so the caller's comparison fails with a
        // readable message and no null stream is used.
        if (f == nullptr) return "<cannot open>";
        std::string out;
        // The result stays an int until it has been compared with kEof; narrowing to char first
        // could confuse a data byte with the end mark.
        for (int c; (c = rt.fgetc(f)) != Runtime::kEof;) out += static_cast<char>(c);
        EXPECT_EQ(rt.feof(f), 1);
        rt.fclose(f);
        return out;
    }

    // The order of these members matters. Config reads the folder's path, so the folder must exist
    // before the Machine, and since members go in reverse order the Machine can still write out
    // open streams before the folder is removed. rt refers into m and must follow it.
    DriveFolder folder;
    Machine m{Config(folder)};
    Runtime& rt = m.runtime;
};

TEST_F(RuntimeTest, TextModeWritesCrLfBinaryWritesBytes) {
    const std::string text = "[section]\nkey=1\n\nlone\rcr\n";
    struct Case {
        const char* mode;
        std::string onDisk;
    };
    // Only a line feed gains a CR, and the CR inside "lone\rcr" passes unchanged. The 25
    // characters hold four line feeds, so text mode puts 29 bytes on disk and binary mode 25.
    const Case cases[] = {
        {"w", "[section]\r\nkey=1\r\n\r\nlone\rcr\r\n"},
        {"wt", "[section]\r\nkey=1\r\n\r\nlone\rcr\r\n"},
        {"wb", text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Opening with w empties the file left by the case before, so each case sees its own bytes
        // alone.
        DosFile* f = rt.fopen("C:\\OUT.TXT", c.mode);
        ASSERT_NE(f, nullptr);
        EXPECT_GE(rt.fputs(text.c_str(), f), 0);
        EXPECT_EQ(rt.fclose(f), 0);
        EXPECT_EQ(folder.Get("OUT.TXT"), c.onDisk);
    }
}

TEST_F(RuntimeTest, TextModeReadsCrLfAsLineFeedAndStopsAtCtrlZ) {
    // The x's take offsets 0 to 510, the CR falls on 511, the last byte of the first block, and
    // the LF on 512, the first of the next.
    const std::string longLine(511, 'x');  // puts a CR LF across the 512-byte buffer edge
    struct Case {
        std::string onDisk;
        std::string text;  // what text mode reads
    };
    // In "\r\r\n\n" the first CR is followed by another CR and stays, while the second is followed
    // by LF and is dropped, which leaves "\r\n\n". The literal with Ctrl-Z is split before "cd"
    // because c and d are hex digits and would be taken into the \x escape.
    const Case cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb", "a\rb"},  // a lone CR stays
        {"end\r", "end\r"},
        {"\r\r\n\n", "\r\n\n"},
        {"ab\x1a", "ab"},  // Ctrl-Z at the end is the end
        {"ab\x1a"
         "cd\r\n",
         "ab"},  // and so is the first one anywhere
        {"\x1a", ""},
        {longLine + "\r\ny", longLine + "\ny"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Twelve characters are enough to tell the cases apart and keep the 511 x's out of the
        // failure message.
        SCOPED_TRACE(::testing::PrintToString(c.onDisk.substr(0, 12)));
        folder.Put("IN.TXT", c.onDisk);
        EXPECT_EQ(ReadAll("C:\\IN.TXT", "r"), c.text);
        // Binary mode must hand back the Ctrl-Z, what follows it and every CR, which also shows
        // that the shorter text result comes from the mode and not from the file.
        EXPECT_EQ(ReadAll("C:\\IN.TXT", "rb"), c.onDisk);
    }
}

TEST_F(RuntimeTest, CtrlZStaysTheEndOnEveryLaterRead) {
    folder.Put("IN.TXT",
               "ab\x1a"
               "cd");
    DosFile* f = rt.fopen("C:\\IN.TXT", "r");
    char buf[16];
    ASSERT_NE(rt.fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "ab");
    // The first fgets stopped at the Ctrl-Z with two characters in hand and so succeeded; this one
    // meets the end before any character and returns null.
    EXPECT_EQ(rt.fgets(buf, sizeof buf, f), nullptr);
    EXPECT_EQ(rt.fgetc(f), Runtime::kEof);
    EXPECT_EQ(rt.feof(f), 1);
    EXPECT_EQ(rt.ftell(f), 2);  // the Ctrl-Z is not consumed
    rt.fclose(f);
}

TEST_F(RuntimeTest, FgetsSplitsLongLinesIntoBufferSizedChunks) {
    // The settings reader's 50-byte buffer: at most 49 characters a read.
    const std::string line60(60, 'k');
    folder.Put("EMBER.INI", "short=1\r\n" + line60 + "\r\nlast");
    DosFile* f = rt.fopen("C:\\EMBER.INI", "r");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> chunks;
    char buf[50];
    while (rt.fgets(buf, sizeof buf, f) != nullptr) chunks.push_back(buf);
    // The lengths are 8, 49, 12 and 4: the 60 k's split into 49 and 11 plus the line feed, and the
    // last line is delivered although no line feed ends it.
    EXPECT_EQ(chunks, (std::vector<std::string>{"short=1\n", line60.substr(0, 49),
                                                line60.substr(49) + "\n", "last"}));
    // fgets returns null for an error as well as for the end, so both flags are needed to show why
    // the loop stopped.
    EXPECT_EQ(rt.feof(f), 1);
    EXPECT_EQ(rt.ferror(f), 0);
    rt.fclose(f);

    // A line that fills the buffer exactly leaves its line feed for the next read.
    folder.Put("EXACT.TXT", "abc\r\n");
    f = rt.fopen("C:\\EXACT.TXT", "r");
    // Room for three characters and the terminating zero, so "abc" fills it and the line feed has
    // no place.
    char small[4];
    ASSERT_NE(rt.fgets(small, sizeof small, f), nullptr);
    EXPECT_STREQ(small, "abc");
    ASSERT_NE(rt.fgets(small, sizeof small, f), nullptr);
    EXPECT_STREQ(small, "\n");
    EXPECT_EQ(rt.fgets(small, sizeof small, f), nullptr);
    rt.fclose(f);
}

TEST_F(RuntimeTest, SeekAndTellInBinaryStreams) {
    DosFile* f = rt.fopen("C:\\DATA.BIN", "w+b");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(1000);
    // The values wrap at 256, and as 7 is odd, any 256 bytes in a row all differ. A read that is
    // off by a few positions therefore gives a wrong value; offset 600, for example, holds 4200
    // mod 256 = 104.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    // The count returned is in items, here 100 of 10 bytes each, not in bytes.
    EXPECT_EQ(rt.fwrite(bytes.data(), 10, 100, f), 100u);
    EXPECT_EQ(rt.ftell(f), 1000);  // part of it still in the buffer

    struct Case {
        long off;
        int whence;
        long at;  // position after the seek, -1: the seek fails and the position stays
    };
    // The cases run in order on one stream and build on each other. Reading the byte at 600 leaves
    // the position at 601, so -100 from there gives 501. A target before the start and the unknown
    // whence 7 are refused, while 1200, past the end of the 1000 bytes, is accepted.
    const Case cases[] = {
        {600, Runtime::kSeekSet, 600},   {-100, Runtime::kSeekCur, 501},
        {-1, Runtime::kSeekEnd, 999},    {0, Runtime::kSeekSet, 0},
        {-1, Runtime::kSeekSet, -1},     {1, 7, -1},
        {1200, Runtime::kSeekSet, 1200},
    };
    long expected = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.off);
        if (c.at < 0) {
            EXPECT_EQ(rt.fseek(f, c.off, c.whence), -1);
            EXPECT_EQ(rt.ftell(f), expected);
            continue;
        }
        ASSERT_EQ(rt.fseek(f, c.off, c.whence), 0);
        EXPECT_EQ(rt.ftell(f), c.at);
        int got = rt.fgetc(f);
        // A byte read moves the position on by one; at or past the end nothing is read and it
        // stays. The next case, and the check after a failed seek, rely on this value.
        expected = c.at < 1000 ? c.at + 1 : c.at;
        if (c.at < 1000) {
            EXPECT_EQ(got, bytes[static_cast<size_t>(c.at)]);
        } else {
            EXPECT_EQ(got, Runtime::kEof);
            EXPECT_EQ(rt.feof(f), 1);
        }
        EXPECT_EQ(rt.ftell(f), expected);
    }
    // Still set from the last case, which read at 1200, so the seek below has something to clear.
    EXPECT_EQ(rt.feof(f), 1);
    ASSERT_EQ(rt.fseek(f, 4, Runtime::kSeekSet), 0);
    EXPECT_EQ(rt.feof(f), 0);  // a seek clears the end-of-file state

    // Overwrite in place after reading, then read what follows.
    uint8_t four[4];
    EXPECT_EQ(rt.fread(four, 1, 4, f), 4u);
    EXPECT_EQ(four[0], bytes[4]);
    // C asks for a seek between reading and writing on an update stream, even one that moves
    // nowhere. The position is 8 here, after four bytes read from offset 4, so the 0xEE lands on
    // offset 8.
    ASSERT_EQ(rt.fseek(f, 0, Runtime::kSeekCur), 0);
    EXPECT_EQ(rt.fputc(0xEE, f), 0xEE);
    ASSERT_EQ(rt.fseek(f, 8, Runtime::kSeekSet), 0);
    EXPECT_EQ(rt.fgetc(f), 0xEE);
    EXPECT_EQ(rt.fgetc(f), bytes[9]);
    EXPECT_EQ(rt.fclose(f), 0);
    auto disk = folder.Get("DATA.BIN");
    ASSERT_TRUE(disk);
    // The size is unchanged: seeking to 1200 and reading there did not lengthen the file, and the
    // write replaced a byte.
    EXPECT_EQ(disk->size(), 1000u);
    EXPECT_EQ(static_cast<uint8_t>((*disk)[8]), 0xEE);
}

TEST_F(RuntimeTest, TellInTextModeCountsTheBytesOnDisk) {
    folder.Put("IN.TXT", "ab\r\ncd\r\n");
    DosFile* f = rt.fopen("C:\\IN.TXT", "r");
    char buf[8];
    rt.fgets(buf, sizeof buf, f);
    // fgets delivered three characters, "ab" and the line feed, but the position counts the CR
    // too. That makes it a value fseek can take back, as the second read of "cd" shows.
    EXPECT_EQ(rt.ftell(f), 4);
    long mark = rt.ftell(f);
    rt.fgets(buf, sizeof buf, f);
    EXPECT_STREQ(buf, "cd\n");
    ASSERT_EQ(rt.fseek(f, mark, Runtime::kSeekSet), 0);
    rt.fgets(buf, sizeof buf, f);
    EXPECT_STREQ(buf, "cd\n");
    rt.fclose(f);
}

TEST_F(RuntimeTest, OpenModes) {
    EXPECT_EQ(rt.fopen("C:\\NONE.TXT", "r"), nullptr);
    EXPECT_EQ(rt.fopen("C:\\NONE.TXT", "r+"), nullptr);
    EXPECT_EQ(rt.fopen("C:\\NONE.TXT", "x"), nullptr);
    EXPECT_EQ(rt.fopen("C:\\NONE.TXT", "wq"), nullptr);
    EXPECT_EQ(rt.fopen("C:\\*.TXT", "w"), nullptr);
    // None of the refused opens may leave a file behind, not even those with a w in the mode or a
    // wildcard in the name.
    EXPECT_EQ(DriveFolder::Names(folder.Drive()), std::vector<std::string>{});

    // Append goes to the end, past a Ctrl-Z left by an old editor.
    folder.Put("LOG.TXT", "one\r\n\x1a");
    DosFile* f = rt.fopen("C:\\LOG.TXT", "a");
    ASSERT_NE(f, nullptr);
    rt.fputs("two\n", f);
    EXPECT_EQ(rt.fgetc(f), Runtime::kEof);  // not open for reading
    EXPECT_EQ(rt.ferror(f), 1);
    rt.fclose(f);
    // The Ctrl-Z at offset 5 is gone and "two" starts in its place; had it stayed, a text reader
    // would stop there and never see the appended line.
    EXPECT_EQ(folder.Get("LOG.TXT"), "one\r\ntwo\r\n");
    f = rt.fopen("C:\\LOG.TXT", "a+");
    rt.fseek(f, 0, Runtime::kSeekSet);
    EXPECT_EQ(rt.fgetc(f), 'o');
    rt.fputs("three\n", f);  // appending ignores the read position
    rt.fclose(f);
    EXPECT_EQ(folder.Get("LOG.TXT"), "one\r\ntwo\r\nthree\r\n");
    f = rt.fopen("C:\\NEW.LOG", "ab");
    rt.fputs("x\n", f);
    rt.fclose(f);
    EXPECT_EQ(folder.Get("NEW.LOG"), "x\n");

    // r+ updates in place; w truncates; r cannot write.
    f = rt.fopen("C:\\LOG.TXT", "r+b");
    // No seek comes first, so r+ starts at offset 0 and the three letters replace "one" while the
    // rest of the file stays.
    rt.fputs("ONE", f);
    rt.fclose(f);
    EXPECT_EQ(folder.Get("LOG.TXT"), "ONE\r\ntwo\r\nthree\r\n");
    f = rt.fopen("C:\\LOG.TXT", "r");
    EXPECT_EQ(rt.fputc('x', f), Runtime::kEof);
    EXPECT_EQ(rt.ferror(f), 1);
    rt.fclose(f);
    f = rt.fopen("C:\\LOG.TXT", "w");
    rt.fclose(f);
    EXPECT_EQ(folder.Get("LOG.TXT"), "");
    // Both levels are counted, the streams and the DOS files under them, so an fclose that forgot
    // its file would show here.
    EXPECT_EQ(rt.OpenStreams(), 0);
    EXPECT_EQ(m.dos.OpenFileCount(), 0);
}

TEST_F(RuntimeTest, FormattedOutputAndBlocks) {
    DosFile* f = rt.fopen("C:\\EMBER.INI", "w");
    // The result counts characters before translation: 11 for the name, 1 for the equals sign, 3
    // for -12 and 1 for the line feed make 16, though 17 bytes reach the disk. The fwrite below
    // likewise reports 5 for 6 bytes.
    EXPECT_EQ(rt.fprintf(f, "%s=%d\n", "frame_delay", -12), 16);
    rt.fputs("errors=Out of memory\n", f);
    EXPECT_EQ(rt.fwrite("ab\ncd", 1, 5, f), 5u);
    rt.fclose(f);
    EXPECT_EQ(folder.Get("EMBER.INI"), "frame_delay=-12\r\nerrors=Out of memory\r\nab\r\ncd");

    f = rt.fopen("C:\\EMBER.INI", "r");
    // Two items of three bytes fill six places; the seventh stays zero and ends the string for the
    // comparison.
    char rec[7] = {};
    EXPECT_EQ(rt.fread(rec, 3, 2, f), 2u);  // "frame_" through text mode
    EXPECT_STREQ(rec, "frame_");
    rt.fclose(f);
}

TEST_F(RuntimeTest, RemoveRenameAndReplace) {
    folder.Put("EMBER.INI", "old");
    folder.Put("EMBER.TMP", "new");
    EXPECT_EQ(rt.rename("C:\\EMBER.TMP", "C:\\EMBER.INI"), -1);  // DOS never replaces
    EXPECT_EQ(folder.Get("EMBER.INI"), "old");
    // Unlike rename, replace takes over an existing target, and the source name is gone
    // afterwards. That is why the same call fails further down.
    EXPECT_EQ(rt.replace("C:\\EMBER.TMP", "C:\\EMBER.INI"), 0);
    EXPECT_EQ(folder.Get("EMBER.INI"), "new");
    EXPECT_FALSE(folder.Get("EMBER.TMP"));
    EXPECT_EQ(rt.remove("C:\\EMBER.INI"), 0);
    EXPECT_EQ(rt.remove("C:\\EMBER.INI"), -1);
    EXPECT_EQ(rt.replace("C:\\EMBER.TMP", "C:\\EMBER.INI"), -1);
    EXPECT_EQ(DriveFolder::Names(folder.Drive()), std::vector<std::string>{});
}

// Both reach DOS as function 56h, so a resident program's hook sees them: a
// rename as 5600h, a replace as this PC's 5601h.
TEST_F(RuntimeTest, RenameAndReplaceGoThroughTheDosVector) {
    folder.Put("A.TMP", "a");
    folder.Put("B.TMP", "b");
    folder.Put("C.INI", "old");
    std::vector<uint16_t> seen;
    const FarPtr dos = m.GetVector(0x21);
    m.SetVector(0x21, m.RegisterHandler([&](Regs& r) {
        seen.push_back(r.ax);
        m.CallFar(dos, r);
    }));
    EXPECT_EQ(rt.rename("C:\\A.TMP", "C:\\A.NEW"), 0);
    EXPECT_EQ(rt.replace("C:\\B.TMP", "C:\\C.INI"), 0);
    EXPECT_EQ(seen, (std::vector<uint16_t>{0x5600, 0x5601}));
    EXPECT_EQ(folder.Get("C.INI"), "b");
}

TEST_F(RuntimeTest, ExitFlushesClosesAndCarriesTheCode) {
    DosFile* f = rt.fopen("C:\\EMBER.INI", "w");
    rt.fputs("running=n\n", f);  // still in the stream's buffer
    // The file already exists but is empty, which proves that the later content was written by
    // exit.
    EXPECT_EQ(folder.Get("EMBER.INI"), "");
    struct Case {
        int code;
        int exitCode;
    };
    // Only the low eight bits of the code survive, as in a DOS return code: 256 becomes 0 and -1
    // becomes 255.
    const Case cases[] = {{0, 0}, {1, 1}, {255, 255}, {256, 0}, {-1, 255}};
    // exit leaves by throwing ProgramExit, so it can be called again on the same Machine. The
    // first round closes the stream; the later ones must cope with none open, and f may not be
    // used any more.
    for (const Case& c : cases) {
        try {
            rt.exit(c.code);
            FAIL() << "exit returned";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.code, c.exitCode);
        }
    }
    EXPECT_EQ(folder.Get("EMBER.INI"), "running=n\r\n");
    EXPECT_EQ(rt.OpenStreams(), 0);
    EXPECT_EQ(m.dos.OpenFileCount(), 0);
}

TEST_F(RuntimeTest, StreamsLeftOpenAreWrittenWhenTheMachineGoes) {
    {
        // A second Machine in an inner block, so that its destruction happens before the file is
        // checked.
        Machine other{Config(folder)};
        DosFile* f = other.runtime.fopen("C:\\LEFT.TXT", "w");
        other.runtime.fputs("kept\n", f);
    }
    EXPECT_EQ(folder.Get("LEFT.TXT"), "kept\r\n");
}

TEST_F(RuntimeTest, AllocationsFailWhenTold) {
    void* a = rt.malloc(100);
    ASSERT_NE(a, nullptr);
    rt.FailAllocationsAfter(2);
    void* b = rt.malloc(10);
    void* c = rt.calloc(4, 8);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(c)[31], 0);
    EXPECT_EQ(rt.malloc(1), nullptr);
    EXPECT_EQ(rt.malloc(0), nullptr);
    EXPECT_EQ(rt.BlocksInUse(), 3u);
    // 100 from a, 10 from b and 4 * 8 = 32 from c; the refused requests add nothing.
    EXPECT_EQ(rt.BytesInUse(), 142u);
    rt.free(b);
    EXPECT_EQ(rt.malloc(1), nullptr);  // freeing does not lift the failure
    rt.FailAllocationsAfter(-1);
    void* d = rt.malloc(1);
    EXPECT_NE(d, nullptr);
    rt.free(a);
    rt.free(c);
    rt.free(d);
    rt.free(nullptr);
    EXPECT_EQ(rt.BlocksInUse(), 0u);
    EXPECT_EQ(rt.BytesInUse(), 0u);

    // The product does not fit in size_t, so calloc must refuse it rather than allocate a wrapped
    // size.
    EXPECT_EQ(rt.calloc(SIZE_MAX / 2, 4), nullptr);
    rt.SetHeapLimit(1000);
    void* big = rt.malloc(900);
    EXPECT_NE(big, nullptr);
    // 900 + 101 is one byte over the limit of 1000, while the 100 asked for next fits exactly.
    EXPECT_EQ(rt.malloc(101), nullptr);
    void* rest = rt.malloc(100);
    EXPECT_NE(rest, nullptr);
    rt.free(big);
    rt.free(rest);
}

// Counts its live instances in a counter the test owns.
struct Tracked {
    Tracked(int& alive, int v) : alive_(alive), value(v) { ++alive_; }
    virtual ~Tracked() { --alive_; }
    int& alive_;
    int value;
};
// The extra bytes make this larger than its base, so a Delete through Tracked that gave back only
// the base's size would show in BytesInUse.
struct Derived : Tracked {
    explicit Derived(int& alive) : Tracked(alive, 7) {}
    char extra[40] = {};
};

struct Dies {
    explicit Dies(Runtime& rt) { rt.exit(0); }
};

TEST_F(RuntimeTest, NewReturnsNullWhenTheHeapRefuses) {
    int alive = 0;
    Tracked* t = rt.New<Tracked>(alive, 5);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->value, 5);
    Tracked* d = rt.New<Derived>(alive);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->value, 7);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(rt.BytesInUse(), sizeof(Tracked) + sizeof(Derived));
    rt.FailAllocationsAfter(0);
    // With no memory the constructor must not run, which the unchanged alive count proves.
    EXPECT_EQ(rt.New<Tracked>(alive, 1), nullptr);
    EXPECT_EQ(alive, 2);
    rt.Delete(t);
    rt.Delete(d);  // through the base: the whole block goes back
    rt.Delete<Tracked>(nullptr);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(rt.BlocksInUse(), 0u);

    // A constructor that ends the program (a fatal error) leaves no block behind.
    rt.FailAllocationsAfter(-1);
    // The exception comes out of the constructor after the block was allocated, so New has to free
    // it before passing the exception on.
    EXPECT_THROW(rt.New<Dies>(rt), ProgramExit);
    EXPECT_EQ(rt.BlocksInUse(), 0u);
}

TEST_F(RuntimeTest, RandFollowsTheClassicGenerator) {
    // seed = seed * 22695477 + 1; value = (seed >> 16) & 0x7FFF; first seed 1.
    // By hand: 1 * 22695477 + 1 = 0x015A4E36, so the first value is 0x015A = 346.
    const int fromOne[] = {346, 130, 10982, 1090, 11656, 7117};
    // No srand comes before this loop, so it checks the starting seed; the next one checks that
    // srand(1) restarts the same sequence.
    for (int v : fromOne) EXPECT_EQ(rt.rand(), v);
    rt.srand(1);
    for (int v : fromOne) EXPECT_EQ(rt.rand(), v);
    rt.srand(42);
    // For seed 42 the first step gives 42 * 22695477 + 1 = 953210035, and shifted right by 16 that
    // is 14544.
    for (int v : {14544, 24056, 29925}) EXPECT_EQ(rt.rand(), v);
    rt.srand(0xFFFFFFFF);
    for (int i = 0; i < 1000; ++i) {
        int v = rt.rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, Runtime::kRandMax);
    }
}

TEST_F(RuntimeTest, DelayAndTimeFollowTheVirtualClock) {
    uint64_t start = m.clock.NowUs();
    int32_t t0 = 0;
    EXPECT_EQ(rt.time(&t0), 739'195'200);  // 1993-06-04 12:00:00
    EXPECT_EQ(t0, 739'195'200);
    rt.delay(1200);
    EXPECT_EQ(m.clock.NowUs() - start, 1'200'000u);
    rt.delay(0);
    EXPECT_EQ(m.clock.NowUs() - start, 1'200'000u);
    rt.delay(1800);
    // The delays add up to 1200 + 0 + 1800 = 3000 ms, so the time is three seconds later. A null
    // pointer is allowed and only the result is returned.
    EXPECT_EQ(rt.time(nullptr), 739'195'203);
}

TEST_F(RuntimeTest, PrintfGoesToTheConsole) {
    for (unsigned port : {0x3F8u, 0x2F8u, 0u, 0u}) rt.printf("%x\n", port);
    rt.puts("done");
    EXPECT_EQ(m.dos.ConsoleOutput(), "3f8\r\n2f8\r\n0\r\n0\r\ndone\r\n");
}

// Presses and releases one key, as a host would deliver it.
void Tap(Machine& m, uint8_t scan, bool extended = false) {
    m.KeyEvent(scan, extended, false);
    m.KeyEvent(scan, extended, true);
}

TEST_F(RuntimeTest, KeyboardGivesCharactersAndExtendedKeysInTwoReads) {
    EXPECT_EQ(rt.kbhit(), 0);
    Tap(m, 0x1E);        // a
    Tap(m, 0x48, true);  // the separate cursor-up key
    Tap(m, 0x3B);        // F1
    Tap(m, 0x01);        // Esc
    // Four keys give six reads: a and Esc take one each, while cursor-up and F1 give 0 and then
    // their scan code. kbhit must stay 1 between the two halves, and the releases add no reads.
    const int expected[] = {'a', 0, 0x48, 0, 0x3B, 27};
    for (int v : expected) {
        EXPECT_EQ(rt.kbhit(), 1);
        EXPECT_EQ(rt.getch(), v);
    }
    EXPECT_EQ(rt.kbhit(), 0);
    EXPECT_EQ(m.dos.ConsoleOutput(), "");  // no echo
}

// A host that types one key after a while, as a person at the keyboard would.
class LateTypist : public Host {
  public:
    explicit LateTypist(uint64_t atUs) : atUs_(atUs) {}
    void Service(Machine& m) override {
        ++turns;
        // typed_ limits each typist to one key, however many turns it gets after its time has
        // come.
        if (!typed_ && m.clock.NowUs() >= atUs_) {
            typed_ = true;
            Tap(m, 0x39);  // space
        }
    }
    int turns = 0;

  private:
    uint64_t atUs_;
    bool typed_ = false;
};

TEST_F(RuntimeTest, WaitingForAKeyGivesTheHostItsTurns) {
    LateTypist typist(50'000);
    m.SetHost(&typist);
    int polls = 0;
    while (rt.kbhit() == 0) ++polls;  // ends: kbhit lets time pass and the host act
    EXPECT_GT(polls, 0);
    EXPECT_GE(m.clock.NowUs(), 50'000u);
    EXPECT_EQ(rt.getch(), ' ');

    LateTypist second(m.clock.NowUs() + 20'000);
    m.SetHost(&second);
    EXPECT_EQ(rt.getch(), ' ');  // getch itself waits
    EXPECT_GT(second.turns, 0);
    // Both typists are locals and go before the Machine does, so it must not keep a pointer to
    // one.
    m.SetHost(nullptr);
}

TEST_F(RuntimeTest, SoundAndNoSoundDriveTheSpeaker) {
    uint64_t before = m.clock.NowUs();
    rt.sound(440);
    rt.delay(100);
    rt.nosound();
    const auto& log = m.speaker.Log();
    // Sound and nosound together make one entry, whose length is the 100 ms delay between them.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].hz, 440u);
    EXPECT_GE(log[0].startUs, before);  // the port accesses themselves take a little time
    EXPECT_EQ(log[0].durationUs, 100'000u);
}

}  // namespace
}  // namespace platform
