// Line-oriented access to the settings file: creation on first access, key
// matching over chunked line reads, value parsing, the forward-only batch, and
// the one-line rewrite, checked as bytes on the host disk.
#include "ember/settings/ini_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "settings_fixture.h"

namespace ember::testing {
namespace {

using IniFileTest = SettingsTest;

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

TEST_F(IniFileTest, MissingFileIsCreatedWithTheDefaultsOnFirstAccess) {
    // A lookup creates the file and then reads it.
    std::string value;
    EXPECT_EQ(ini.findValue(Key::kZoom, value), 1);
    EXPECT_EQ(value, "100");
    EXPECT_EQ(drive.Get(kIni), Crlf(kDefaultText));
    EXPECT_FALSE(drive.Has(kTmp));

    // A write on a missing file creates it and then changes its one line.
    std::filesystem::remove(drive.path(kIni));
    EXPECT_TRUE(ini.writeYesNo(Key::kRunning, 1));
    EXPECT_EQ(drive.Get(kIni), Crlf(Edited(kDefaultText, {{"running=n", "running=y"}})));
    EXPECT_FALSE(drive.Has(kTmp));
    EXPECT_EQ(m.runtime.OpenStreams(), 0);
}

TEST_F(IniFileTest, KeyMatchesItsFirstLineOnly) {
    const std::string longComment = std::string(1, ';').append(48, 'x');  // exactly one 49-character read
    struct Case {
        std::string bytes;  // on disk, exactly
        int16_t found;
        std::string value;
    } cases[] = {
        {Crlf("Zoom = 120\n"), 1, "120"},
        {Crlf(" zoom=120\n"), 0, ""},   // a leading blank never matches
        {Crlf("zoom\t=120\n"), 0, ""},  // only the blank is trimmed before "="
        {Crlf("ZOOM=  7  \n"), 1, "7"},
        {Crlf("zoomx=1\nzoo=2\nzoom=3\n"), 1, "3"},
        {Crlf("[zoom]\n; zoom=5\nzoom=6\n"), 1, "6"},  // headers and comments play no part
        {Crlf("zoom=1\nzoom=2\n"), 1, "1"},
        {Crlf("panel=\nzoom=4\n"), 1, "4"},
        {Crlf("zoom=\nzoom=4\n"), 1, ""},               // found, empty
        {"zoom=   ", 0, ""},                            // last line, nothing but blanks
        {"errors=x\r\nzoom=3", 1, "3"},                 // last line without a line end
        {"a=1\nzoom=5\n", 1, "5"},                      // bare line feeds
        {std::string("zoom=1\0junk\r\n", 13), 1, "1"},  // the value ends at a NUL
        {std::string("zo\0om=1\r\n", 9), 0, ""},
        // A long line arrives in 49-character pieces, each matched on its own.
        {Crlf(longComment + "zoom=8\n"), 1, "8"},
        // A piece that ends in blanks right after "=" stops the search.
        {Crlf("zoom" + Repeat(' ', 44) + "=5\nzoom=9\n"), 0, ""},
        {Crlf(Repeat('x', 1 << 20) + "\nzoom=2\n"), 1, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 60));
        drive.Put(kIni, c.bytes);
        std::string value = "untouched";
        EXPECT_EQ(ini.findValue(Key::kZoom, value), c.found);
        EXPECT_EQ(value, c.found ? c.value : "untouched");
        EXPECT_EQ(drive.Get(kIni), c.bytes);
    }
    EXPECT_EQ(m.runtime.OpenStreams(), 0);
}

TEST_F(IniFileTest, ValuesParseAsTheLookupsDefine) {
    enum Kind { kYesNo, kShort, kLong };
    struct Case {
        Kind kind;
        const char* line;  // nullptr: the key is absent
        int16_t found;
        int32_t expect;  // the target starts at 77
    } cases[] = {
        {kYesNo, "y", 1, 1},
        {kYesNo, "Yes", 1, 1},
        {kYesNo, "N", 1, 0},
        {kYesNo, "", 1, 0},
        {kYesNo, "x", 1, 77},
        {kYesNo, "   y  ", 1, 1},
        {kYesNo, nullptr, 0, 77},
        {kShort, "120", 1, 120},
        {kShort, "-100", 1, -100},
        {kShort, "+5", 1, 5},
        {kShort, "12abc", 1, 12},
        {kShort, "abc", 1, 0},
        {kShort, "", 1, 0},
        {kShort, "- 5", 1, 0},
        {kShort, "70000", 1, 4464},
        {kShort, "-70000", 1, -4464},
        {kShort, nullptr, 0, 77},
        {kLong, "-2147483648", 1, INT32_MIN},
        {kLong, "2147483648", 1, INT32_MIN},
        {kLong, "4294967297", 1, 1},
        {kLong, "1000", 1, 1000},
        {kLong, nullptr, 0, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line ? c.line : "(absent)") + " kind " + std::to_string(c.kind));
        PutIni(c.line ? std::string("panel=") + c.line + "\n" : "other=1\n");
        int32_t got = 77;
        if (c.kind == kLong) {
            EXPECT_EQ(ini.readLong(Key::kPanel, got), c.found);
        } else {
            int16_t v = 77;
            EXPECT_EQ(
                c.kind == kYesNo ? ini.readYesNo(Key::kPanel, v) : ini.readShort(Key::kPanel, v),
                c.found);
            got = v;
        }
        EXPECT_EQ(got, c.expect);
    }
}

TEST_F(IniFileTest, BatchReadsForwardOnly) {
    PutIni("viewer_x=1\nviewer_z=3\nviewer_y=2\n");
    int32_t x = 0, y = 0, z = -5;
    ASSERT_EQ(ini.beginBatch(), 1);
    EXPECT_EQ(ini.readLong(Key::kViewerX, x), 1);
    EXPECT_EQ(ini.readLong(Key::kViewerY, y), 1);
    EXPECT_EQ(ini.readLong(Key::kViewerZ, z), 0);  // its line lies behind
    EXPECT_EQ(ini.readLong(Key::kViewerX, x), 0);  // a miss left the batch at the end
    EXPECT_EQ(ini.endBatch(), 0);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(z, -5);
    // Outside a batch every lookup starts from the top.
    EXPECT_EQ(ini.readLong(Key::kViewerZ, z), 1);
    EXPECT_EQ(z, 3);
    EXPECT_EQ(m.runtime.OpenStreams(), 0);
}

TEST_F(IniFileTest, WriteEndsABatchAndCopiesFromTheTop) {
    PutIni("viewer_x=1\nviewer_y=2\nviewer_z=3\n");
    int32_t v = 0;
    ASSERT_EQ(ini.beginBatch(), 1);
    ASSERT_EQ(ini.readLong(Key::kViewerY, v), 1);
    EXPECT_TRUE(ini.writeValue(Key::kViewerZ, "9"));
    EXPECT_EQ(drive.Get(kIni), Crlf("viewer_x=1\nviewer_y=2\nviewer_z=9\n"));
    // The batch is over: a lookup starts from the top again.
    EXPECT_EQ(ini.readLong(Key::kViewerX, v), 1);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(m.runtime.OpenStreams(), 0);
}

TEST_F(IniFileTest, RewriteChangesOnlyTheFirstMatchingLine) {
    const std::string sixty = "; " + Repeat('-', 56) + "==";  // a 60-character line
    const std::string pieceful = std::string(1, ';').append(48, 'x');
    const std::string digits = Repeat('7', 60);
    struct Case {
        std::string before, text, after;  // on disk
        bool written;
    } cases[] = {
        {Crlf("a=1\nZoom = 120\nb=2\n"), "150", Crlf("a=1\nZoom =150\nb=2\n"), true},
        {Crlf("zoom=1\nzoom=2\n"), "9", Crlf("zoom=9\nzoom=2\n"), true},
        {Crlf(sixty + "\nzoom=1\n" + sixty + "\n"), "9", Crlf(sixty + "\nzoom=9\n" + sixty + "\n"),
         true},
        {Crlf("a=1\nb=2\n"), "9", Crlf("a=1\nb=2\n"), false},   // no such key
        {"a=1\nzoom=1\nb=2", "9", "a=1\nzoom=9\r\nb=2", true},  // bare line feeds stay bare
        {"zoom=1", "9", "zoom=9\r\n", true},                    // the new line has an end
        // Binary bytes, NULs and a Ctrl-Z are copied as they are; a lone CR before
        // a key makes it no match.
        {std::string("\xff\x00\x1a\r\n\rzoom=1\x00z\r\nzoom=2\x1a\x00", 24), "3",
         std::string("\xff\x00\x1a\r\n\rzoom=1\x00z\r\nzoom=3\r\n", 24), true},
        // A key found in the second piece of a long line: the first piece stays.
        {Crlf(pieceful + "zoom=8\n"), "9", Crlf(pieceful + "zoom=9\n"), true},
        // A key in the first piece: the rest of the line follows as a line of its own.
        {Crlf("zoom=" + digits + "\n"), "9", Crlf("zoom=9\n" + digits.substr(44) + "\n"), true},
        // The rewritten line must fit 59 characters with its line feed.
        {Crlf("zoom=1\n"), Repeat('5', 53), Crlf("zoom=" + Repeat('5', 53) + "\n"), true},
        {Crlf("zoom=1\n"), Repeat('5', 54), Crlf("zoom=1\n"), false},
        {Crlf("zoom=1\n"), "4\n", Crlf("zoom=4\n\n"), true},
        {Crlf("zoom=1\n"),
         std::string("4\0"
                     "5",
                     3),
         Crlf("zoom=4\n"), true},
        {Crlf("zoom=1\n"), "", Crlf("zoom=\n"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.substr(0, 60) + " <- " + c.text);
        drive.Put(kIni, c.before);
        EXPECT_EQ(ini.writeValue(Key::kZoom, c.text), c.written);
        EXPECT_EQ(drive.Get(kIni), c.after);
        EXPECT_FALSE(drive.Has(kTmp));
    }
    EXPECT_EQ(m.runtime.OpenStreams(), 0);
}

TEST_F(IniFileTest, WritersFormatTheirValues) {
    struct Case {
        bool (*write)(IniFile&);
        const char* line;
    } cases[] = {
        {[](IniFile& f) { return f.writeYesNo(Key::kPanel, 1); }, "panel=y"},
        {[](IniFile& f) { return f.writeYesNo(Key::kPanel, 0); }, "panel=n"},
        {[](IniFile& f) { return f.writeYesNo(Key::kPanel, 2); }, "panel=n"},
        {[](IniFile& f) { return f.writeYesNo(Key::kPanel, -1); }, "panel=n"},
        {[](IniFile& f) { return f.writeShort(Key::kPanel, -100); }, "panel=-100"},
        {[](IniFile& f) { return f.writeShort(Key::kPanel, INT16_MIN); }, "panel=-32768"},
        {[](IniFile& f) { return f.writeLong(Key::kPanel, INT32_MIN); }, "panel=-2147483648"},
        {[](IniFile& f) { return f.writeLong(Key::kPanel, 1000); }, "panel=1000"},
    };
    for (const Case& c : cases) {
        PutIni("panel=x\n");
        EXPECT_TRUE(c.write(ini));
        EXPECT_EQ(drive.Get(kIni), Crlf(std::string(c.line) + "\n"));
    }
}

TEST_F(IniFileTest, ErrorMessageIsCutToFitTheLine) {
    const std::string message = Repeat('m', 70);
    struct Case {
        std::string before, message, after;
    } cases[] = {
        {"errors=\n", "Out of memory\n", "errors=Out of memory\n\n"},
        {"errors=old\n", message, "errors=" + message.substr(0, 51) + "\n"},
        {"errors   =\n", message, "errors   =" + message.substr(0, 48) + "\n"},
    };
    for (const Case& c : cases) {
        PutIni(c.before);
        EXPECT_TRUE(ini.writeError(c.message));
        EXPECT_EQ(drive.Get(kIni), Crlf(c.after));
    }
}

TEST_F(IniFileTest, StaleTemporaryFileIsReplaced) {
    drive.Put(kTmp, "left over from a run that stopped\r\n");
    PutIni("zoom=1\n");
    EXPECT_TRUE(ini.writeValue(Key::kZoom, "2"));
    EXPECT_EQ(drive.Get(kIni), Crlf("zoom=2\n"));
    EXPECT_FALSE(drive.Has(kTmp));
}

// Something that cannot be written at the temporary file's name (a folder, a
// read-only file) neither stops the settings file from being created nor a
// value from being written: another free name is used, nothing standing at
// either name is touched, and no temporary file is left behind.
TEST_F(IniFileTest, BlockedTemporaryNameTakesAnotherName) {
    const char* kOther = "EMBER.T01";
    const char* kNext = "EMBER.T02";
    struct Case {
        const char* what;
        bool folder;
    } cases[] = {{"folder", true}, {"read-only file", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folder) {
            std::filesystem::create_directory(drive.path(kTmp));
        } else {
            drive.Put(kTmp, "kept\r\n", 0444);
        }
        drive.Put(kOther, "a file of the user's\r\n");

        // First access: the default file appears whole.
        EXPECT_TRUE(ini.writeYesNo(Key::kRunning, 1));
        EXPECT_EQ(drive.Get(kIni), Crlf(Edited(kDefaultText, {{"running=n", "running=y"}})));
        std::string value;
        EXPECT_EQ(ini.findValue(Key::kZoom, value), 1);
        EXPECT_EQ(value, "100");

        EXPECT_EQ(std::filesystem::is_directory(drive.path(kTmp)), c.folder);
        if (!c.folder) {
            EXPECT_EQ(drive.Get(kTmp), "kept\r\n");
        }
        EXPECT_EQ(drive.Get(kOther), "a file of the user's\r\n");
        EXPECT_FALSE(drive.Has(kNext));
        EXPECT_EQ(m.runtime.OpenStreams(), 0);

        std::filesystem::permissions(drive.path(kTmp), std::filesystem::perms::owner_all);
        std::filesystem::remove(drive.path(kTmp));
        std::filesystem::remove(drive.path(kOther));
        std::filesystem::remove(drive.path(kIni));
    }
}

// Places the program cannot use: lookups find nothing, writes change nothing,
// and nothing on disk is lost.
TEST_F(IniFileTest, UnusablePlacesChangeNothing) {
    std::string value = "untouched";
    int16_t zoom = 0;

    // The settings file's name is taken by a folder.
    std::filesystem::create_directory(drive.path(kIni));
    EXPECT_EQ(ini.findValue(Key::kZoom, value), 0);
    EXPECT_FALSE(ini.writeValue(Key::kZoom, "1"));
    EXPECT_EQ(ini.beginBatch(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(drive.path(kIni)));
    std::filesystem::remove(drive.path(kIni));

    // A read-only settings file is read but never replaced.
    PutIni("zoom=1\n");
    std::filesystem::permissions(drive.path(kIni), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
    EXPECT_FALSE(ini.writeValue(Key::kZoom, "2"));
    EXPECT_EQ(drive.Get(kIni), Crlf("zoom=1\n"));
    EXPECT_FALSE(drive.Has(kTmp));
    EXPECT_EQ(ini.readShort(Key::kZoom, zoom), 1);
    EXPECT_EQ(zoom, 1);
    EXPECT_EQ(m.runtime.OpenStreams(), 0);
}

TEST_F(IniFileTest, ProgramPathPlacesTheFiles) {
    struct Case {
        const char* program;
        const char* dir;
        const char* ini;
        const char* tmp;
    } cases[] = {
        {"C:\\EMBER.EXE", "C:\\", "C:\\ember.INI", "C:\\ember.TMP"},
        {"D:\\SAVERS\\EMBER.EXE", "D:\\SAVERS\\", "D:\\SAVERS\\ember.INI", "D:\\SAVERS\\ember.TMP"},
        {"C:EMBER.EXE", "C:", "C:ember.INI", "C:ember.TMP"},
        {"EMBER.EXE", "", "ember.INI", "ember.TMP"},
    };
    for (const Case& c : cases) {
        SaverSettings a, b;
        SettingsFile f(m.runtime, c.program, a, b);
        EXPECT_EQ(f.programDir(), c.dir);
        EXPECT_EQ(f.iniPath(), c.ini);
        EXPECT_EQ(f.tmpPath(), c.tmp);
    }
}

TEST(IniClamp, LowBoundIsTestedFirst) {
    struct Case {
        int32_t v, lo, hi, expect;
    } cases[] = {
        {5, 0, 10, 5},   {-1, 0, 10, 0}, {11, 0, 10, 10}, {0, 0, 10, 0},
        {10, 0, 10, 10}, {3, 8, 2, 8},   {9, 8, 2, 2},  // lo above hi
    };
    for (const Case& c : cases) {
        int32_t l = c.v;
        IniFile::clampLong(l, c.lo, c.hi);
        EXPECT_EQ(l, c.expect);
        int16_t s = static_cast<int16_t>(c.v);
        IniFile::clampShort(s, static_cast<int16_t>(c.lo), static_cast<int16_t>(c.hi));
        EXPECT_EQ(s, c.expect);
    }
    int16_t flag = 2;
    IniFile::clampFlag(flag);
    EXPECT_EQ(flag, 1);
}

}  // namespace
}  // namespace ember::testing
