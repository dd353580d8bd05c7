// Profile strings over INI text: what a read finds (case, blanks, quotes,
// comments, the first match, the default), how the buffer cuts and counts, and
// how a write changes only the one line or adds it in its place.
#include "platform/win16/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace platform::win16 {
namespace {

// Drives the INI reader and writer from tables, each row becoming one named test through a
// parameterised fixture. The reading side hands over the text by pointer, so a null pointer can
// stand for a file that does not exist, and then checks the buffer, the returned count and the
// byte just past the permitted size. The writing side compares the whole returned text, so a
// change in an unrelated line shows up too. Each test builds its own text and buffer, so the order
// they run in does not matter.
struct GetCase {
    const char* name;
    const char* ini;  // nullptr: no file
    const char* app;
    const char* key;
    const char* def;
    int size;
    const char* want;
};

class ProfileGetTest : public ::testing::TestWithParam<GetCase> {};

TEST_P(ProfileGetTest, ReadsTheValueOrTheDefault) {
    const GetCase& c = GetParam();
    std::string ini = c.ini != nullptr ? c.ini : "";
    char buf[80];
    // The '#' filling is the guard for the overrun check below. A row's size must stay under 80,
    // or that check would itself read outside the array.
    std::memset(buf, '#', sizeof buf);
    int n = ProfileGet(c.ini != nullptr ? &ini : nullptr, c.app, c.key, c.def, buf, c.size);
    EXPECT_STREQ(buf, c.want);
    // The count leaves out the NUL and is the length after cutting: size 8 turns "notepad,calc"
    // into "notepad" and returns 7.
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.want)));
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer";
}

// Rows depend on the repeats in this text: running occurs twice in one section with different
// values and once more in [other], and a commented command_line follows the real one.
const char kIni[] =
    "; a comment=line\r\n"
    "[Disturb_Not]\r\n"
    "  APP = notepad,calc  \r\n"
    "win=\r\n"
    "\r\n"
    "[win_settings]\r\n"
    "running=y\r\n"
    "command_line=\"-S1 -t0 \"\r\n"
    "running=n\r\n"
    ";command_line=hidden\r\n"
    "[other]\r\n"
    "running=other\r\n";

// The last argument turns the name field into the test's name, so names must be unique and hold
// nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileGetTest,
    ::testing::Values(GetCase{"SectionAndKeyIgnoreCaseAndBlanks", kIni, "disturb_not", "app", "",
                              64, "notepad,calc"},
                      GetCase{"EmptyValueIsNoDefault", kIni, "disturb_not", "win", "x", 64, ""},
                      GetCase{"FirstKeyWins", kIni, "win_settings", "running", "n", 64, "y"},
                      GetCase{"QuotesGoBlanksInsideStay", kIni, "win_settings", "command_line", "",
                              64, "-S1 -t0 "},
                      GetCase{"ACommentIsNoKey", kIni, "win_settings", ";command_line", "d", 64,
                              "d"},
                      GetCase{"KeyOfAnotherSection", kIni, "disturb_not", "running", "n", 64, "n"},
                      GetCase{"MissingSection", kIni, "nowhere", "app", "dflt", 64, "dflt"},
                      GetCase{"MissingFileDefaultLosesTrailingBlanks", nullptr, "a", "b",
                              "-S0 -t0 -m1  ", 64, "-S0 -t0 -m1"},
                      GetCase{"ValueCutToBuffer", kIni, "disturb_not", "app", "", 8, "notepad"},
                      GetCase{"DefaultCutToBuffer", nullptr, "a", "b", "abcdef", 4, "abc"},
                      GetCase{"OneByteBufferHoldsTheNul", kIni, "disturb_not", "app", "", 1, ""},
                      GetCase{"LineFeedOnlyFile", "[s]\nk=v\n", "S", "K", "", 64, "v"},
                      GetCase{"LastLineWithoutLineEnd", "[s]\nk=v", "s", "k", "", 64, "v"}),
    [](const auto& p) { return std::string(p.param.name); });

// With size 0 there is no room even for the NUL, so the old text must survive. Size 1, in the
// table above, does yield an empty string.
TEST(ProfileGet, AZeroSizeBufferGetsNothing) {
    char buf[4] = "xyz";
    std::string ini = "[a]\r\nb=c\r\n";
    EXPECT_EQ(ProfileGet(&ini, "a", "b", "", buf, 0), 0);
    EXPECT_STREQ(buf, "xyz");
}

struct SetCase {
    const char* name;
    const char* before;
    const char* app;
    const char* key;
    const char* value;
    const char* after;
};

class ProfileSetTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(ProfileSetTest, ChangesOnlyWhatItMust) {
    const SetCase& c = GetParam();
    EXPECT_EQ(ProfileSet(c.before, c.app, c.key, c.value), c.after);
}

// A replaced line is written anew with the caller's spelling and no blanks: " Running = y "
// becomes "running=n". An added line goes before the blank line that ends a section and copies the
// text's line ends, with CR LF when there are none to copy. A last line without an end gets one
// first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileSetTest,
    ::testing::Values(
        SetCase{"ReplacesTheFirstKeyLine", "[W]\r\n Running = y \r\nrunning=y\r\n[x]\r\n", "w",
                "running", "n", "[W]\r\nrunning=n\r\nrunning=y\r\n[x]\r\n"},
        SetCase{"AddsAfterTheSectionsLastLine", "[a]\r\nk=1\r\n\r\n[b]\r\nk=2\r\n", "a", "new", "v",
                "[a]\r\nk=1\r\nnew=v\r\n\r\n[b]\r\nk=2\r\n"},
        SetCase{"AddsToAnEmptySection", "[a]\r\n[b]\r\n", "A", "k", "v", "[a]\r\nk=v\r\n[b]\r\n"},
        SetCase{"AddsTheSectionAtTheEnd", "[a]\r\nk=1", "b", "k", "2",
                "[a]\r\nk=1\r\n[b]\r\nk=2\r\n"},
        SetCase{"MakesTheFile", "", "win_settings", "running", "n",
                "[win_settings]\r\nrunning=n\r\n"},
        SetCase{"KeepsLineFeedEnds", "[a]\nk=1\n", "a", "j", "2", "[a]\nk=1\nj=2\n"},
        SetCase{"SectionOnTheLastLineWithoutEnd", "[a]", "a", "k", "v", "[a]\r\nk=v\r\n"},
        SetCase{"ACommentedKeyIsNotReplaced", "[a]\r\n;k=1\r\n", "a", "k", "2",
                "[a]\r\n;k=1\r\nk=2\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace platform::win16
