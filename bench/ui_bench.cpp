// Speed of the widget toolkit's per-frame work on the virtual PC: an idle poll
// of a control-panel-sized button group, and a read-out redrawing its number.
#include <benchmark/benchmark.h>

#include "platform/machine.h"
#include "vertexa/display/display_context.h"
#include "vertexa/ui/button_group.h"
#include "vertexa/ui/image_bytes.h"

namespace {

using namespace vertexa;

struct Sink : UiFatalSink {
    void Fatal(const char*) override {}
    void FatalByCode(int16_t) override {}
};

class Panel : public ButtonGroup {
  public:
    using ButtonGroup::ButtonGroup;
    void build() override {}
    void show() override { drawAll(); }
    // Looks at the keyboard as a screen does, and finds nothing to do.
    int32_t keyCommand() override {
        pendingKey();
        return -1;
    }
};

constexpr auto kFace = MakeImage<40, 21>([](int x, int y) { return x == 0 || y == 0 ? 8 : 7; });

struct Screen {
    Screen() {
        m.bgi.registerbgidriver(platform::bgi::LinkedDriver::kEgaVga);
        m.bgi.registerbgifont(platform::bgi::LinkedFont::kSmall);
        ctx.OpenGraphics(9, 2, "");
        ctx.SetupSplitScreen();
        ctx.SetPagingSchemes(0, 1);
        ctx.SetWindow(0, 0, 0, 639, 335, 1, 1);
        ctx.SelectWindow(0);
        mouse.reset();
        for (int i = 0; i < 8; ++i) {
            panel.addLed(kFace.bytes.data(), static_cast<int16_t>(10 + 70 * i), 27, 15, 5, 2, 4,
                         ledarrows::kSideBySide, nullptr);
        }
        panel.drawAll();
    }
    platform::Machine m;
    Sink fatal;
    DisplayContext ctx{m, fatal};
    Mouse mouse{m, ctx};
    Keyboard keyboard{m};
    Panel panel{m, fatal, ctx, mouse, keyboard, nullptr, 20, 8, 1, 0, 0, 1};
};

void BM_IdlePoll(benchmark::State& state) {
    Screen s;
    for (auto _ : state) benchmark::DoNotOptimize(s.panel.poll());
}
BENCHMARK(BM_IdlePoll);

void BM_LedNumberRedraw(benchmark::State& state) {
    Screen s;
    int32_t v = 0;
    for (auto _ : state) {
        s.panel.leds[0]->setValue(++v);
        s.panel.leds[0]->redraw(drawmode::kPart);
    }
}
BENCHMARK(BM_LedNumberRedraw);

}  // namespace

BENCHMARK_MAIN();
