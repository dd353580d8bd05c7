// The two fonts as data: the 8 x 8 set's coverage and line spacing, and the
// stroked font's stroke lists and their reader.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/bgi/font_small.h"
#include "platform/bios/font8x8.h"

namespace platform {
namespace {

// Every character of code page 437 but NUL, the blank and FFh (a blank too).
bool HasGlyph(int code) {
    return code != 0x00 && code != 0x20 && code != 0xFF;
}

TEST(Font8x8, PrintableCodesHaveInkAndRowSevenIsForDescenders) {
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        int ink = 0;
        for (uint8_t row : kFont8x8[code]) ink |= row;
        EXPECT_EQ(ink != 0, HasGlyph(code));
    }
    // Capitals and digits leave the bottom row and the right column empty, so
    // neighbouring characters and stacked lines never touch.
    for (int code : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
        SCOPED_TRACE(static_cast<char>(code));
        EXPECT_EQ(kFont8x8[code][7], 0);
        for (uint8_t row : kFont8x8[code]) EXPECT_EQ(row & 0x01, 0);
    }
    EXPECT_NE(kFont8x8[static_cast<int>('g')][7], 0);
}

TEST(FontSmall, EveryGlyphIsAWellFormedStrokeList) {
    const std::regex format("^(|(\\d\\d|\\|)( (\\d\\d|\\|))*)$");
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const font_small::Glyph* g = font_small::Find(static_cast<uint8_t>(code));
        ASSERT_EQ(g != nullptr, (code >= 0x20 && code < 0x7F) || code == 0xFE);
        if (g == nullptr) continue;
        EXPECT_TRUE(std::regex_match(g->strokes, format)) << g->strokes;
        EXPECT_GT(g->advance, 0);
        EXPECT_EQ(std::string(g->strokes).empty(), code == ' ');
    }
}

TEST(FontSmall, ReaderTurnsStrokeListsIntoPenCommands) {
    struct Case {
        const char* strokes;
        const char* commands;  // M move, D draw, with the point
    };
    const Case cases[] = {
        {"", ""},
        {"00 04", "M00 D04"},
        {"10 30 41", "M10 D30 D41"},
        {"00 04 | 06", "M00 D04 M06 D06"},  // a lone point is a dot
        {"06 | 12 34 | 56", "M06 D06 M12 D34 M56 D56"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strokes);
        font_small::StrokeReader reader(c.strokes);
        font_small::Step step;
        std::string got;
        while (reader.Next(step)) {
            if (!got.empty()) got += ' ';
            got += (step.draw ? 'D' : 'M') + std::to_string(step.x) + std::to_string(step.y);
        }
        EXPECT_EQ(got, c.commands);
    }
}

}  // namespace
}  // namespace platform
