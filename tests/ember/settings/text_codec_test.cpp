// The stored-text codec: the words of known texts, the terminator, the bounds
// of both directions, and the round trip of every character.
#include "ember/settings/text_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ember {
namespace {

TEST(TextCodec, KnownTextsGiveTheirWords) {
    struct Case {
        const char* text;
        std::vector<uint16_t> words;
    } cases[] = {
        {"", {0}},
        {"A", {(65 + 451) << 4, 0}},
        {" z~", {(32 + 451) << 4, (122 + 451) << 4, (126 + 451) << 4, 0}},
        // A character above 127 is taken as a signed byte.
        {"\xFE", {(451 - 2) << 4, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> words(8, 0xFFFF);
        size_t n = encodeText(c.text, words.data(), words.size());
        words.resize(n);
        EXPECT_EQ(words, c.words) << c.text;
        char back[8];
        EXPECT_EQ(decodeText(words.data(), words.size(), back, sizeof back), n - 1);
        EXPECT_STREQ(back, c.text);
    }
}

TEST(TextCodec, EveryCharacterRoundTripsAndNoneEncodesToZero) {
    for (int c = 1; c < 256; ++c) {
        uint16_t w = encodeChar(static_cast<char>(c));
        EXPECT_NE(w, 0) << c;
        EXPECT_EQ(static_cast<uint8_t>(decodeChar(w)), c);
    }
}

TEST(TextCodec, BothDirectionsStayInsideTheirBuffers) {
    uint16_t words[4] = {1, 2, 3, 0x7777};
    EXPECT_EQ(encodeText("abcdef", words, 3), 3u);
    EXPECT_EQ(words[0], encodeChar('a'));
    EXPECT_EQ(words[1], encodeChar('b'));
    EXPECT_EQ(words[2], 0);
    EXPECT_EQ(words[3], 0x7777);
    EXPECT_EQ(encodeText("abc", words, 0), 0u);

    // Words without a terminator: the word count bounds the text, and so does
    // the text buffer.
    const uint16_t unterminated[3] = {encodeChar('x'), encodeChar('y'), encodeChar('z')};
    char text[8] = "-------";
    EXPECT_EQ(decodeText(unterminated, 3, text, sizeof text), 3u);
    EXPECT_STREQ(text, "xyz");
    char small[3] = {'-', '-', '-'};
    EXPECT_EQ(decodeText(unterminated, 3, small, sizeof small), 2u);
    EXPECT_EQ(std::string(small, 3), std::string("xy\0", 3));
    EXPECT_EQ(decodeText(unterminated, 3, small, 0), 0u);
}

}  // namespace
}  // namespace ember
