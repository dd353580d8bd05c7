// The title's palette, fades, waits and text.
#include "ember/app/title_screen.h"

#include <cstdio>

#include "ember/app/saver.h"
#include "platform/pc.h"

namespace ember {

namespace {
// Palette registers of colours 0 to 15 while the title is up, and after it.
constexpr signed char kTitlePalette[16] = {0x00, 0x38, 0x07, 0x10, 0x02, 0x12, 0x01, 0x09,
                                           0x0B, 0x14, 0x04, 0x18, 0x03, 0x3B, 0x3E, 0x3F};
constexpr int16_t kSmallFont = 2, kFontSize = 4;
constexpr int16_t kProductY = 170, kNoticeY = 183, kSecondNoticeY = 195;
constexpr double kStepWait = 0.0005;  // ends at the first tick after the start
constexpr int kEsc = 27;
}  // namespace

// The buffer has one character for each encoded word, and the closing zero word leaves room for
// the terminator. snprintf cuts the line to size; the present text makes 30 characters, inside the
// 48 of the Saver's noticeLine.
void FormNoticeLine(char* line, size_t size) {
    char maker[kMakerWords.size()];
    decodeText(kMakerWords.data(), kMakerWords.size(), maker, sizeof maker);
    std::snprintf(line, size, kNoticeFormat, kNoticeYear, maker);
}

int32_t TickTimer::Ticks(platform::Pc& m) {
    platform::Regs r;  // AH 00h: read the tick count
    m.Int(0x1A, r);
    return static_cast<int32_t>((static_cast<uint32_t>(r.cx) << 16) | r.dx);
}

void TitleScreen::StartWait(platform::Pc& m, double seconds) {
    timer.clear();
    timer.start(m);
    waitSeconds = seconds;
}

// A wait the host's request to end now (a locker ending its hack) cuts short.
void TitleScreen::AwaitWait(platform::Pc& m) {
    do {
        timer.read(m);
    } while (!(timer.elapsed() > waitSeconds) && !m.EndRequested());
}

void TitleScreen::Fade(Saver& s, int16_t steps, bool in) {
    if (skipped) return;
    platform::bgi::palettetype mapping{};
    s.m.bgi.getpalette(&mapping);
    struct Channel {
        int16_t colour;
        std::array<double, 3> value, step;
    };
    // Ascending colour order.
    Channel channels[2] = {{noticeColour, {}, {}}, {titleColour, {}, {}}};
    // Targets stand in the order of the channels, notice first. Over 12 steps white moves 63 / 12
    // = 5.25 a step, which the casts show as 5, 10, 15, 21 and so on to 63.
    const std::array<double, 3>* targets[2] = {&kNoticeTarget, &kTitleTarget};
    for (int c = 0; c < 2; ++c) {
        for (size_t k = 0; k < 3; ++k) {
            channels[c].step[k] = (*targets[c])[k] / steps;
            channels[c].value[k] = in ? 0.0 : (*targets[c])[k];
        }
    }
    for (int16_t i = 0; i < steps; ++i) {
        StartWait(s.m, kStepWait);
        for (Channel& ch : channels) {
            for (size_t k = 0; k < 3; ++k) ch.value[k] += in ? ch.step[k] : -ch.step[k];
            // setrgbpalette takes a DAC register, not a colour, so the colour goes through the
            // palette in force: under the title's palette colour 15 is register 3Fh and colour 4
            // register 02h.
            s.m.bgi.setrgbpalette(mapping.colors[ch.colour], static_cast<int>(ch.value[0]),
                                  static_cast<int>(ch.value[1]), static_cast<int>(ch.value[2]));
        }
        if (s.rt.kbhit()) {
            const int key = s.rt.getch();
            if (key == 0) s.rt.getch();  // the scan code of a key without a character
            if (key == kEsc) s.ShutDown("");
            // The colours stay where the fade had got to; the callers clear the pages, and later
            // fades return at once.
            skipped = 1;
            return;
        }
        AwaitWait(s.m);
    }
}

void TitleScreen::DrawText(Saver& s) {
    platform::Bgi& bgi = s.m.bgi;
    bgi.settextstyle(kSmallFont, 0, kFontSize);
    const struct {
        const char* text;
        int16_t y, colour;
    } lines[] = {{kTitleProductLine, kProductY, titleColour},
                 {s.noticeLine, kNoticeY, noticeColour},
                 {kSecondNoticeLine, kSecondNoticeY, noticeColour}};
    for (const auto& line : lines) {
        const int x = bgi.getmaxx() / 2 - bgi.textwidth(line.text) / 2;
        s.display->DrawTextBox(static_cast<int16_t>(x), line.y, line.colour, "%s", line.text);
    }
}

void TitleScreen::ShowTitle(Saver& s) {
    platform::bgi::palettetype palette{};
    palette.size = 16;
    for (int i = 0; i < 16; ++i) palette.colors[i] = kTitlePalette[i];
    s.m.bgi.setallpalette(&palette);
    skipped = 0;
    // One step takes both text colours straight to black, so the text is drawn unseen before it
    // fades in. A key already waiting sets skipped here, and the fade-in then returns at once.
    FadeTitleOut(s, 1);
    s.display->ClearBothPages();
    DrawText(s);
    FadeTitleIn(s, kFadeSteps);
    if (skipped) {
        s.display->ClearBothPages();
        return;
    }
    // The hold does not look at the keyboard; a key pressed during it is found by the fade-out in
    // FinishTitle.
    StartWait(s.m, 0.5);
    AwaitWait(s.m);
    StartWait(s.m, 2.0);
    AwaitWait(s.m);
}

void TitleScreen::FinishTitle(Saver& s) {
    if (skipped) return;
    FadeTitleOut(s, kFadeSteps);
    // A key during the fade-out drops the pause but not the clear.
    if (!skipped) {
        StartWait(s.m, 0.3);
        AwaitWait(s.m);
    }
    s.display->ClearBothPages();
}

}  // namespace ember
