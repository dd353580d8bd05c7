// The editor's run: load, open the screen, edit until OK or Cancel, close the
// screen, then save and update HERON.EXE. Every failure that ends the program
// prints its text in text mode and exits with code 255.
#include "heronmsg/heronmsg.h"

#include "heronmsg/message_editor.h"
#include "heronmsg/message_store.h"
#include "platform/pc.h"

namespace {

using platform::Pc;

constexpr int kFailureExit = 255;
constexpr const char* kGraphicsFailure = "Could not start BGI graphics mode.\n";
constexpr int16_t kPointerX = 320, kPointerY = 253;
constexpr unsigned kCloseWaitMs = 800;
// The library palette entry the editor changes, and its EGA colour value.
constexpr int kChangedPaletteEntry = 14;
constexpr signed char kChangedPaletteColour = 0x20;

// The editor's end on a failure: back in text mode, the text printed, exit
// code 255. The library's calls come here too; while graphics is being
// opened, any of them means graphics could not be started.
class ProgramFatal final : public vertexa::UiFatalSink {
  public:
    explicit ProgramFatal(Pc& m) : m_(m) {}

    void Fatal(const char* message) override {
        Fail(openingGraphics_ ? kGraphicsFailure : message);
    }
    void FatalByCode(int16_t) override { Fail("Not enough memory to run.\n"); }

    [[noreturn]] void Fail(const char* text) {
        if (graphicsOpen_) m_.bgi.closegraph();
        m_.runtime.printf("%s", text);
        m_.runtime.exit(kFailureExit);
    }

    void OpenGraphics(vertexa::DisplayContext& ctx) {
        using namespace platform::bgi;
        if (m_.bgi.registerbgidriver(LinkedDriver::kEgaVga) < 0 ||
            m_.bgi.registerbgifont(LinkedFont::kSmall) < 0) {
            Fail(kGraphicsFailure);
        }
        openingGraphics_ = true;
        ctx.OpenGraphics(VGA, VGAHI, "");
        openingGraphics_ = false;
        graphicsOpen_ = true;
    }
    void GraphicsClosed() { graphicsOpen_ = false; }

  private:
    Pc& m_;
    bool openingGraphics_ = false;
    bool graphicsOpen_ = false;
};

template <class T>
T& Required(ProgramFatal& fatal, T* object, const char* failure) {
    if (object == nullptr) fatal.Fail(failure);
    return *object;
}

}  // namespace

namespace heronmsg {

int HeronMsgMain(platform::Machine& machine, int, char**) {
    Pc& m = platform::PcOf(machine);
    using namespace platform::bgi;
    platform::Runtime& rt = m.runtime;
    heronmsg::MessageSet messages;
    heronmsg::LoadMessages(m, messages);

    ProgramFatal fatal(m);
    auto& ctx = Required(fatal, rt.New<vertexa::DisplayContext>(m, fatal), "mem:gr");
    auto& mouse = Required(fatal, rt.New<vertexa::Mouse>(m, ctx), "mem:mouse");
    auto& keyboard = Required(fatal, rt.New<vertexa::Keyboard>(m), "mem:kbd");
    auto& editor =
        Required(fatal, rt.New<heronmsg::MessageEditor>(m, fatal, ctx, mouse, keyboard, messages),
                 "Mem:Panel");

    fatal.OpenGraphics(ctx);
    ctx.SetWindow(0, 0, 0, 639, 479, 0, 0);
    ctx.SelectWindow(0);
    m.bgi.settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    ctx.SetTextBackground(8);
    palettetype palette{};
    m.bgi.getpalette(&palette);
    palette.colors[kChangedPaletteEntry] = kChangedPaletteColour;
    m.bgi.setallpalette(&palette);

    editor.build();
    editor.show();

    mouse.reset();
    if (mouse.present) {
        mouse.setDrawnMode(0);
        mouse.setPosition(kPointerX, kPointerY);
        mouse.showDriverPointer();
    }

    while (editor.step() != 0) {
    }

    ctx.CloseGraphics();
    fatal.GraphicsClosed();
    rt.delay(kCloseWaitMs);
    const bool cancelled = editor.cancelled() != 0;
    rt.Delete(&editor);
    rt.Delete(&keyboard);
    mouse.reset();
    rt.Delete(&mouse);
    rt.Delete(&ctx);
    if (cancelled) return 0;

    messages.encodeLines();
    if (!heronmsg::SaveMessages(rt, messages)) rt.printf("Cannot write: message.dat\n");
    rt.printf("Updating file: HERON.EXE\n");
    switch (heronmsg::UpdateProgramFile(rt, messages)) {
        case heronmsg::ProgramUpdate::kUpdated:
            rt.printf("Message update successfully completed.\n");
            break;
        case heronmsg::ProgramUpdate::kNotFound:
            rt.printf("Message update was NOT successful!\nCannot find valid: HERON.EXE\n");
            break;
        case heronmsg::ProgramUpdate::kWriteFailed:
            rt.printf("Message update was NOT successful!\nCannot write: HERON.EXE\n");
            break;
    }
    return 0;
}

}  // namespace heronmsg
