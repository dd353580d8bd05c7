// The title box of the saver's start: the product line and two notice lines,
// centred on a black screen, faded in through the DAC, held, and faded out
// once the scene has been built behind it. Any key shortens it; ESC ends the
// run. Also forms the program's notice line, which the help window shows too,
// from the maker's name held in the codec's encoded words. The waits are busy
// loops on the BIOS tick count. Knows nothing of the scene.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ember/settings/text_codec.h"

namespace platform {
class Pc;
}

namespace ember {

class Saver;

inline constexpr const char* kTitleProductLine = "Emberfall 1.2";
inline constexpr const char* kNoticeFormat = "(c) %d %s";
inline constexpr int kNoticeYear = 2025;
inline constexpr const char* kSecondNoticeLine = "Fireworks over a winter forest";

// The codec's words of a text, and the zero word, made at compile time, so
// that the text itself is not kept in the program.
template <size_t N>
constexpr std::array<uint16_t, N> EncodedText(const char (&text)[N]) {
    std::array<uint16_t, N> words{};
    for (size_t i = 0; i + 1 < N; ++i) words[i] = encodeChar(text[i]);
    return words;
}
inline constexpr auto kMakerWords = EncodedText("the Emberfall project");

// The notice line: the year and the maker's name, decoded just before.
void FormNoticeLine(char* line, size_t size);

// BIOS ticks since midnight, 18.2 a second.
struct TickTimer {
    static constexpr int32_t kTicksPerDay = 0x1800B0;
    static constexpr double kTicksPerSecond = 18.2;
    int32_t startTicks = 0;
    int32_t nowTicks = 0;

    void clear() { startTicks = nowTicks = 0; }
    void start(platform::Pc& m) { startTicks = Ticks(m); }
    void read(platform::Pc& m) { nowTicks = Ticks(m); }
    // Seconds from start to the last read; a count that began again at
    // midnight is taken as having gone on past the day's last tick.
    double elapsed() const {
        int32_t ticks = nowTicks - startTicks;
        if (ticks < 0) ticks += kTicksPerDay;
        return ticks / kTicksPerSecond;
    }
    static int32_t Ticks(platform::Pc& m);
};

class TitleScreen {
  public:
    // The DAC targets of the two faded colours (red, green, blue, 0 to 63).
    static constexpr std::array<double, 3> kTitleTarget{63, 63, 63};
    static constexpr std::array<double, 3> kNoticeTarget{0, 42, 0};
    static constexpr int16_t kFadeSteps = 12;

    int16_t titleColour = 15;
    int16_t noticeColour = 4;
    TickTimer timer;
    double waitSeconds = 0.0;
    int16_t skipped = 0;  // a key ended the title early

    // Opens the box: black, the text, the fade-in and the hold.
    void ShowTitle(Saver& s);
    // Closes it once the scene stands behind it: the fade-out and the clear.
    void FinishTitle(Saver& s);

    void StartWait(platform::Pc& m, double seconds);
    void AwaitWait(platform::Pc& m);
    void FadeTitleIn(Saver& s, int16_t steps) { Fade(s, steps, true); }
    void FadeTitleOut(Saver& s, int16_t steps) { Fade(s, steps, false); }

  private:
    void Fade(Saver& s, int16_t steps, bool in);
    void DrawText(Saver& s);
};

}  // namespace ember
