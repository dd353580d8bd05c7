// Start-up, options, graphics and scene set-up, the main loop and the exit path.
#include "ember/app/saver.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ember/panel/control_panel.h"
#include "ember/panel/help_window.h"
#include "ember/scene/fireworks.h"
#include "ember/scene/forest.h"
#include "ember/scene/random.h"
#include "ember/settings/setting_overrides.h"
#include "platform/pc.h"

namespace ember {

namespace {
// The graphics library's VGA driver and the two modes of the saver.
constexpr int16_t kVgaDriver = 9;
constexpr int16_t kPanelMode = 2;  // 640 x 480
constexpr int16_t kTreeRoom = 30;
constexpr int32_t kSpreadZ = 500;

// The first two characters of an option, after upper-casing.
bool IsOption(const char* arg, char letter) {
    return arg[0] == '-' && arg[1] == letter;
}
// The option's switch: 0 when its third character is '0', else 1.
int16_t OptionFlag(const char* arg) {
    return std::strlen(arg) > 2 && arg[2] == '0' ? 0 : 1;
}

// A locker's window takes no keys or clicks, so nobody could use the panel
// there: unless the command line sets `panel` itself, the run shows the
// full-screen view. Like a --set value it holds for this run only, and the
// save leaves the file's value alone.
void ChooseLockerView(const platform::Pc& m, SaverSettings& settings, SaverSettings& asLoaded) {
    if (!m.InLockerWindow()) return;
    for (const platform::SettingOverride& o : m.SettingOverrides()) {
        if (o.key == "panel") return;
    }
    const std::vector<platform::SettingOverride> view{{"panel", "n"}};
    const SaverSettings loaded = settings;
    ApplySettingOverride(settings, view[0].key, view[0].value);
    KeepOverridesAsLoaded(view, loaded, settings, asLoaded);
}

// The patch area exec loaded from the program file at the start of the
// image, the paragraph after the PSP; nothing when the host started the saver
// with no file (its own data is then the file's).
bool LoadedFromFile(platform::Pc& m, PatchArea* area) {
    platform::Regs who;
    who.ax = 0x6200;
    m.Int(0x21, who);
    auto* bytes = reinterpret_cast<uint8_t*>(area);
    for (uint16_t i = 0; i < sizeof(PatchArea); ++i) {
        bytes[i] = m.memory.Read8(static_cast<uint16_t>(who.bx + platform::psp::kParagraphs), i);
    }
    // Compared with the program's own record: the marker text may stand only
    // once in the program file, where the build stamps it.
    return std::memcmp(area->firstMarker, LoadedPatchArea().firstMarker, kFirstMarkerSize) == 0;
}
}  // namespace

int EmberMain(platform::Machine& machine, int argc, char** argv) {
    Saver saver(platform::PcOf(machine));
    saver.Run(argc, argv);
}

Saver::Saver(platform::Pc& pc) : m(pc), rt(pc.runtime), guard(pc) {}

Saver::~Saver() {
    FreeObjects();
}

template <class T, class... A>
T* Saver::Create(A&&... args) {
    T* p = rt.New<T>(std::forward<A>(args)...);
    // Fatal ends the run through ShutDown, so callers use the result without a null test of their
    // own.
    if (p == nullptr) Fatal(kOutOfMemory);
    return p;
}

void Saver::Run(int argc, char** argv) {
    Start(argc, argv);
    MainLoop();

    // An end the host asks for (a logout) saves nothing.
    if (!m.EndRequested()) {
        const vertexa::WorldPoint& eye = viewer->position();
        settingsFile->saveChanged(ViewerPosition{eye.x, eye.y, eye.z});
    }
    display->CloseGraphics();
    FreeObjects();
    ShutDown("");
}

void Saver::Start(int argc, char** argv) {
    if (PatchArea fromFile{}; LoadedFromFile(m, &fromFile)) lock.useArea(fromFile);
    guard.install();
    CreateRunRecords(argc, argv);
    bool test = false;
    ApplyOptions(argc, argv, test);
    WatchSerialPorts(test);
    ComputeBrightness(palette, settings->brightness, settings->sparks);
    CreateDisplayObjects();
    SetUpGraphicsAndScene();
    DrawSceneOnBothPages();
}

// Start steps 2 to 5.
void Saver::CreateRunRecords(int argc, char** argv) {
    state = Create<SaverState>();
    *state = SaverState{};
    SettingsObjects made = CreateSettingsObjects(rt, argc > 0 ? argv[0] : "", *this);
    settings = made.settings.release();
    settingsAsLoaded = made.settingsAsLoaded.release();
    settingsFile = made.file.release();
    settingsFile->writeYesNo(Key::kRunning, 1);
    settingsFile->setOverrides(m.SettingOverrides());
    settingsFile->loadAll();
    ChooseLockerView(m, *settings, *settingsAsLoaded);
    settingsFile->panelLocked = 0;

    orbit = Create<OrbitState>();
    messageBuffer = static_cast<char*>(rt.calloc(kMessageBufferSize, 1));
    if (messageBuffer == nullptr) Fatal(kOutOfMemory);
    state->exitOnCom = 0;
    state->exitOnMouse = 0;
    state->graceFrames = 50;
}

// Each argument from the second on, upper-cased in place; later ones win.
void Saver::ApplyOptions(int argc, char** argv, bool& test) {
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        for (char* c = arg; *c; ++c) {
            if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
        }
        if (std::strcmp(arg, "-TEST") == 0) test = true;
        // IsOption looks at the letter alone, so -TEST also counts as -T: its third character is
        // E, not 0, and the title is switched on. -T0 switches it off.
        if (IsOption(arg, 'T')) settings->title = OptionFlag(arg);
        if (IsOption(arg, 'M')) state->exitOnMouse = OptionFlag(arg);
        if (IsOption(arg, 'P')) state->exitOnCom = OptionFlag(arg);
        // A bare -S names no view to lock to and is ignored.
        if (IsOption(arg, 'S') && std::strlen(arg) > 2) {
            settingsFile->panelLocked = 1;
            settingsFile->panelLockValue = arg[2] == '0' ? 0 : 1;
        }
        if (IsOption(arg, 'R')) settingsFile->writeYesNo(Key::kRunning, 0);
    }
}

void Saver::WatchSerialPorts(bool test) {
    // With exitOnCom at 0 nothing more happens, so -TEST lists the ports only together with -P. A
    // run with both prints the four addresses in hexadecimal and ends before a display exists.
    if (!state->exitOnCom) return;
    for (uint16_t i = 0; i < 4; ++i) {
        // The BIOS data area holds the port addresses as consecutive words, hence offsets 0, 2, 4
        // and 6 from kSerialBase.
        state->comPorts[i] = m.Read16(platform::bda::kSegment,
                                      static_cast<uint16_t>(platform::bda::kSerialBase + 2 * i));
    }
    state->lineStatus = 0;
    if (!test) return;
    for (uint16_t port : state->comPorts) rt.printf("%x\n", port);
    ShutDown("");
}

void Saver::CreateDisplayObjects() {
    display = Create<vertexa::DisplayContext>(m, *this);
    viewer = Create<vertexa::Viewer>(display->drawState(), rt, *this);
    mouse = Create<vertexa::Mouse>(m, *display);
    sceneView = Create<SceneView>(SceneView{*viewer, *display});
    keyboard = Create<vertexa::Keyboard>(m);
    titleScreen = Create<TitleScreen>();
    links_ = Create<SceneLinks>(
        SceneLinks{*sceneView, m, *state, *orbit, *settings, palette, colours, *this});
}

void Saver::SetUpGraphicsAndScene() {
    SaverState& s = *state;
    s.pointerHome = {380, 125};
    *orbit = OrbitState{};
    s.baseSteps = StepSizes{};
    s.steps = StepSizes{};
    s.focusGroup = 0;
    SetPhysicsConstants(s);
    s.panelNeedsBuild = 1;
    s.pointerShown = 0;
    s.inputPause = 0;
    s.fireworksRunning = 1;
    s.pendingCommand = -1;
    reseed(rt);
    FormNoticeLine(noticeLine, sizeof noticeLine);

    m.bgi.registerbgidriver(platform::bgi::LinkedDriver::kEgaVga);
    m.bgi.registerbgifont(platform::bgi::LinkedFont::kSmall);
    display->OpenGraphics(kVgaDriver, kPanelMode, "");
    display->SetWindow(0, 0, 0, 639, 335, 1, 1);
    display->SetWindow(1, 0, 0, 639, 349, 1, 0);
    display->SetWindow(2, 4, 10, 320, 325, 1, 1);
    display->SetWindow(3, 267, 4, 635, 110, 1, 0);
    s.currentWindow = 0;
    display->SelectWindow(0);
    viewer->SetZoom(settings->zoom);
    display->SetWidgetColours(6, 5);
    if (settings->title == 1) titleScreen->ShowTitle(*this);

    forest = CreateForest(*links_, kTreeRoom, kSpreadZ);
    if (forest == nullptr) Fatal(kOutOfMemory);
    fireworks = CreateFireworksShow(*links_);
    if (fireworks == nullptr) Fatal(kOutOfMemory);
    ground = CreateGroundField(*links_);
    if (ground == nullptr) Fatal(kOutOfMemory);
    font = Create<vertexa::BitmapFont>(*display, glyphs.data(), vertexa::kLetterGlyphCount);
    panelLinks_.emplace(PanelLinks{m, *this, *display, *mouse, *keyboard, font, *viewer, *settings,
                                   *settingsFile, palette, ground, *state, panel, help, noticeLine,
                                   *this});
    panel = Create<ControlPanel>(*panelLinks_);
    helpButtons = Create<HelpButtons>(*panelLinks_);
    help = Create<HelpWindow>(*panelLinks_, *helpButtons);
    helpButtons->window = help;
    helpButtons->build();
    vertexa::SetBitmapFontColours(*font, 3, 5);

    ScatterGround(*ground, *forest);
    viewer->SetPosition(settings->viewer_x, settings->viewer_y, settings->viewer_z);
    viewer->SetTarget(0, settings->pitch, 0);
    viewer->LookAtTarget();

    mouse->reset();
    if (MousePresent()) {
        mouse->setWindow(s.currentWindow);
        mouse->setDrawnMode(1);
        mouse->setHotSpot(vertexa::kCrossHotX, vertexa::kCrossHotY);
        mouse->setImage(vertexa::kCrossPointer.bytes.data());
        s.pointerShown = 0;
        mouse->readState();
        mouse->lastX = PointerX();
        mouse->lastY = PointerY();
    }

    if (settings->title == 1) titleScreen->FinishTitle(*this);
    NewShow(*fireworks);

    const bool locked = settingsFile->panelLocked != 0;
    const int16_t panelShown = locked ? settingsFile->panelLockValue : settings->panel;
    if (panelShown == 1) {
        panel->showPanelView();
    } else {
        panel->build();
        s.panelNeedsBuild = 0;
        panel->showFullScreenView();
    }
    panel->applySensitivity(static_cast<int16_t>(100 + settings->controls));
    if (MousePresent() && s.pointerShown) mouse->track();
}

// Start step 11: the other page gets the forest and the ground points too.
void Saver::DrawSceneOnBothPages() {
    // Draws with the other page active and then flips back, so the active page is the same
    // afterwards. The serial ports are polled after each step, so that they are not left unwatched
    // until the whole scene is drawn.
    display->FlipActivePage();
    ProjectGround(*ground);
    PollSerialPorts();
    DrawGround(*ground);
    PollSerialPorts();
    ProjectForest(*forest);
    PollSerialPorts();
    DrawForest(*forest);
    PollSerialPorts();
    display->FlipActivePage();
}

void Saver::MainLoop() {
    for (;;) {
        if (m.EndRequested()) return;
        if (FrameStep() && ActivityTest() == 0) continue;
        if (lock.askToLeave(*this)) return;
    }
}

void Saver::EraseSceneBothPages() {
    for (Firework* fw : fireworks->fireworks) {
        if (fw) EraseFireworkBothPages(*fireworks, *fw);
    }
    EraseGroundBothPages(*ground);
    EraseForestBothPages(*forest);
    // The trees are erased with lines, which leave the graphics controller in
    // set/reset mode; an image drawn next (the help window's first lamp) would
    // come out in the erase colour.
    display->ResetVgaRegisters();
}

// Start step 13's order: the reverse of creation. The settings file and the
// display context are ShutDown's.
void Saver::FreeObjects() {
    // Each pointer is set to null once freed, because this runs more than once: Run calls it, then
    // ShutDown, and the destructor does too. Later calls pass null throughout, so the release
    // functions must accept it. The help window goes before the buttons it was given by reference.
    rt.Delete(help);
    help = nullptr;
    rt.Delete(helpButtons);
    helpButtons = nullptr;
    rt.Delete(panel);
    panel = nullptr;
    rt.Delete(font);
    font = nullptr;
    DestroyGroundField(ground);
    ground = nullptr;
    DestroyFireworksShow(fireworks);
    fireworks = nullptr;
    DestroyForest(forest);
    forest = nullptr;
    rt.Delete(titleScreen);
    titleScreen = nullptr;
    // The forest, fireworks and ground were made from these links, so the links outlive them; the
    // objects that the links refer to are freed later still.
    rt.Delete(links_);
    links_ = nullptr;
    rt.Delete(keyboard);
    keyboard = nullptr;
    rt.Delete(sceneView);
    sceneView = nullptr;
    rt.Delete(mouse);
    mouse = nullptr;
    rt.Delete(viewer);
    viewer = nullptr;
    rt.free(messageBuffer);
    messageBuffer = nullptr;
    rt.Delete(orbit);
    orbit = nullptr;
    rt.Delete(settingsAsLoaded);
    settingsAsLoaded = nullptr;
    rt.Delete(settings);
    settings = nullptr;
    rt.Delete(state);
    state = nullptr;
}

// The objects still alive on a fatal path are freed here, before the display
// context they draw through, as the end of the process would release them.
void Saver::ShutDown(const char* text) {
    // A fatal end can come before the display or even the settings file exists, for example when
    // the first Create fails, hence the null tests.
    if (display) display->CloseGraphics();
    if (settingsFile) {
        settingsFile->writeYesNo(Key::kRunning, 0);
        // An empty text marks an ordinary end, which leaves no error entry.
        if (text[0] != '\0') settingsFile->writeError(text);
        rt.Delete(settingsFile);
        settingsFile = nullptr;
    }
    FreeObjects();
    rt.Delete(display);
    display = nullptr;
    guard.remove();
    rt.exit(0);
}

void Saver::Fatal(const char* text) {
    ShutDown(text);
}

// Acts on 0 and 2 only; with another code control returns to the caller.
void Saver::FatalByCode(int16_t code) {
    if (code == 0) ShutDown("Not enough memory to run.\n");
    if (code == 2) ShutDown("Could not start BGI graphics mode.\n");
}

}  // namespace ember
