// The message store on its own: the points table, trimming, the decoding of
// sound and damaged slots, and the encoding that keeps the words after a
// terminator.
#include "heronmsg/message_store.h"

#include <gtest/gtest.h>

#include <string>

#include "ember/settings/text_codec.h"

namespace heronmsg {
namespace {

std::string Text(const LineBuffer& line) {
    return line.data();
}

TEST(MessagePoints, TheTableGivesEachCodeItsPointsAndNothingOutside) {
    struct Case {
        int code;
        int points;
    } cases[] = {
        {32, 0},   {33, 17}, {47, 18}, {48, 53},  {63, 31},  {64, 58},  {77, 54},
        {87, 52},  {95, 14}, {96, 6},  {107, 33}, {111, 32}, {112, 40}, {126, 6},
        {127, 24}, {31, 0},  {0, 0},   {128, 0},  {200, 0},  {255, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PointsOf(static_cast<char>(c.code)), c.points) << c.code;
    int total = 0;
    for (int code = 32; code < 128; ++code) total += PointsOf(static_cast<char>(code));
    EXPECT_EQ(total, 3094);  // the sum of the whole table
}

TEST(MessagePoints, AMessageCountsItsLinesUpToTheFirstEmptyOne) {
    MessageSet set;
    auto put = [&](int line, const char* text) {
        std::snprintf(set.lines[static_cast<size_t>(line)].data(), kLineBufferSize, "%s", text);
    };
    put(3, "@@");  // message 1
    put(4, "");
    put(5, "k");  // after an empty line: not counted
    EXPECT_EQ(set.points(1), 116);
    put(4, "k/");
    EXPECT_EQ(set.points(1), 116 + 51 + 33);
    // The built-in lines are blanks, worth nothing.
    EXPECT_EQ(set.points(0), 0);
}

TEST(MessageText, TrimmingTakesBlanksTabsAndVerticalTabsOffBothEnds) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},         {"   ", ""},        {"  Hi  ", "Hi"}, {"\t\vA B\v\t ", "A B"},
        {"a\tb", "a\tb"}, {"\nx\n", "\nx\n"}, {"x", "x"},
    };
    for (const Case& c : cases) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s", c.in);
        TrimText(buf);
        EXPECT_STREQ(buf, c.out) << '"' << c.in << '"';
    }
}

TEST(MessageSlots, DecodingStopsAtTheTerminatorAt25CharactersAndAtWordsThatAreNoText) {
    MessageSet set;
    auto fill = [&](int line, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            set.setWord(line, static_cast<int>(i), ember::encodeChar(text[i]));
        }
    };
    fill(0, "abc");                 // then a terminator, then more words
    fill(1, std::string(26, 'x'));  // no terminator in the slot
    fill(2, "Hello");
    set.setWord(2, 2, ember::encodeChar('\x07'));  // a control character
    fill(3, "Hi");
    set.setWord(3, 1, static_cast<uint16_t>(ember::encodeChar('i') + 1));  // not a codec word
    fill(4, "~ ~");
    set.setWord(4, 3, ember::encodeChar('\x7F'));
    set.setWord(0, 4, ember::encodeChar('Z'));
    set.decodeBlock();
    EXPECT_EQ(Text(set.lines[0]), "abc");
    EXPECT_EQ(Text(set.lines[1]), std::string(25, 'x'));
    EXPECT_EQ(Text(set.lines[2]), "He");
    EXPECT_EQ(Text(set.lines[3]), "H");
    EXPECT_EQ(Text(set.lines[4]), "~ ~");
    EXPECT_EQ(Text(set.lines[5]), "");  // an all-zero slot
    for (const LineBuffer& line : set.lines) EXPECT_EQ(line[kMaxLineChars], '\0');
}

TEST(MessageSlots, EncodingWritesTheLineAndItsTerminatorAndKeepsTheWordsAfterIt) {
    MessageSet set;
    for (int k = 0; k < kLineCount; ++k) {
        for (int i = 0; i < kSlotWords; ++i) set.setWord(k, i, static_cast<uint16_t>(0x1000 + i));
    }
    const auto before = set.block;
    set.lines.fill({});
    std::snprintf(set.lines[0].data(), kLineBufferSize, "%s", "xy");
    std::snprintf(set.lines[17].data(), kLineBufferSize, "%s", std::string(25, 'q').c_str());
    set.encodeLines();
    EXPECT_EQ(set.word(0, 0), ember::encodeChar('x'));
    EXPECT_EQ(set.word(0, 1), ember::encodeChar('y'));
    EXPECT_EQ(set.word(0, 2), 0);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(set.word(17, i), ember::encodeChar('q'));
    EXPECT_EQ(set.word(17, 25), 0);
    for (int k = 1; k < 17; ++k) EXPECT_EQ(set.word(k, 0), 0) << k;
    // Everything else is as it was: line 0 from word 3, the empty lines from word 1.
    for (int k = 0; k < 17; ++k) {
        for (int i = k == 0 ? 3 : 1; i < kSlotWords; ++i) {
            EXPECT_EQ(set.word(k, i), static_cast<uint16_t>(0x1000 + i)) << k << ' ' << i;
        }
    }
    // Words are little-endian, 52 bytes a slot.
    EXPECT_EQ(set.block[52 * 17], ember::encodeChar('q') & 0xFF);
    EXPECT_EQ(set.block[52 * 17 + 1], ember::encodeChar('q') >> 8);
    EXPECT_NE(set.block, before);
}

TEST(MessageSlots, TheBuiltInLinesAre25BlanksInEverySlot) {
    MessageSet set;
    set.encodeLines();
    for (int k = 0; k < kLineCount; ++k) {
        EXPECT_EQ(Text(set.lines[static_cast<size_t>(k)]), std::string(25, ' '));
        for (int i = 0; i < 25; ++i) EXPECT_EQ(set.word(k, i), ember::encodeChar(' '));
        EXPECT_EQ(set.word(k, 25), 0);
    }
}

}  // namespace
}  // namespace heronmsg
