// The saver program: the run object that holds every object of one run, the
// start-up in its fixed order (settings file, options, graphics and scene),
// the main loop of frame step and activity test, and the one exit path that
// every end of the run takes, orderly or fatal. The frame step and the
// activity test live in frame_step.cpp, the panel's command table in
// panel_commands.cpp, the control panel and the help window in ember/panel.
// Knows the machine only through Pc&.
#pragma once

#include <cstdint>
#include <optional>

// The settings' key names come before the scene palette's colour names: gcc
// takes a later enumerator of the same name as shadowing the palette's.
#include "ember/settings/settings_file.h"

#include "ember/app/password_lock.h"
#include "ember/app/saver_state.h"
#include "ember/app/system_key_guard.h"
#include "ember/app/title_screen.h"
#include "ember/panel/panel_links.h"
#include "ember/scene/orbit_state.h"
#include "ember/scene/palette.h"
#include "ember/scene/scene_links.h"
#include "ember/scene/scene_view.h"
#include "vertexa/display/bitmap_font.h"
#include "vertexa/display/display_context.h"
#include "vertexa/ui/fatal.h"
#include "vertexa/ui/keyboard.h"
#include "vertexa/ui/mouse.h"
#include "vertexa/view/viewer.h"

namespace platform {
class Machine;
class Pc;
class Runtime;
}  // namespace platform

namespace ember {

struct Forest;
struct FireworksShow;
struct GroundField;
class ControlPanel;
class HelpButtons;
class HelpWindow;

// The program's entry point: runs the whole saver; every end passes through
// ShutDown, which ends the program with exit code 0.
int EmberMain(platform::Machine& machine, int argc, char** argv);

inline constexpr int kMessageBufferSize = 80;

class Saver final : public vertexa::UiFatalSink, public PanelActions {
  public:
    explicit Saver(platform::Pc& pc);
    ~Saver();
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;

    // Start, main loop and close; ends through ShutDown.
    [[noreturn]] void Run(int argc, char** argv);
    // Everything before the main loop: the run's objects, the options, the
    // graphics and the first picture of the scene on both pages.
    void Start(int argc, char** argv);

    // The common exit path: graphics closed, running = "n" and the message (if
    // any) in the settings file, exit code 0. Never returns.
    [[noreturn]] void ShutDown(const char* text);
    void Fatal(const char* text) override;
    void FatalByCode(int16_t code) override;

    // One pass of the frame loop: 1 while the run goes on, 0 on Exit.
    int16_t FrameStep();
    // 0 none, 1 serial-port activity (password set), 2 mouse movement, 3 click.
    int16_t ActivityTest();
    void PollSerialPorts();
    void ShowLimitMessage(int16_t maximum, const char* title);
    void ShowTip(int16_t index);
    void ActivateSelectedControl() override;
    void Reset();
    void DrawFrame();

    // Erases the fireworks, the ground points and the trees from both pages.
    void EraseSceneBothPages() override;
    // The pointer's driver position less the hot spot.
    int16_t PointerX() const { return static_cast<int16_t>(mouse->x - mouse->hotX); }
    int16_t PointerY() const { return static_cast<int16_t>(mouse->y - mouse->hotY); }
    bool MousePresent() const { return mouse != nullptr && mouse->present != 0; }

    platform::Pc& m;
    platform::Runtime& rt;
    SystemKeyGuard guard;

    // Every object of the run, in the order of creation; freed in reverse.
    SaverState* state = nullptr;
    SaverSettings* settings = nullptr;
    SaverSettings* settingsAsLoaded = nullptr;
    SettingsFile* settingsFile = nullptr;
    OrbitState* orbit = nullptr;
    char* messageBuffer = nullptr;  // kMessageBufferSize characters
    vertexa::DisplayContext* display = nullptr;
    vertexa::Viewer* viewer = nullptr;
    vertexa::Mouse* mouse = nullptr;
    SceneView* sceneView = nullptr;
    vertexa::Keyboard* keyboard = nullptr;
    TitleScreen* titleScreen = nullptr;
    Forest* forest = nullptr;
    FireworksShow* fireworks = nullptr;
    GroundField* ground = nullptr;
    vertexa::BitmapFont* font = nullptr;
    ControlPanel* panel = nullptr;
    HelpButtons* helpButtons = nullptr;
    HelpWindow* help = nullptr;

    // Program data the objects above refer to.
    ScenePalette palette;
    SceneColours colours;
    vertexa::LetterGlyphTable glyphs = vertexa::kLetterGlyphs;
    PasswordLock lock;
    // Formed at start; the title box and the help window's header show it.
    char noticeLine[48] = {};

  private:
    friend class PanelCommands;  // the panel's command table (panel_commands.cpp)

    template <class T, class... A>
    T* Create(A&&... args);
    void CreateRunRecords(int argc, char** argv);
    void ApplyOptions(int argc, char** argv, bool& test);
    void WatchSerialPorts(bool test);
    void CreateDisplayObjects();
    void SetUpGraphicsAndScene();
    void DrawSceneOnBothPages();
    void MainLoop();
    void FreeObjects();

    void CarryOutPanelCommand(int16_t command, bool& matrixOnly);
    void CarryOutHelpCommand(int16_t command);
    void UpdateReadout(int16_t index, int32_t value);
    void UpdateDistance();
    void SelectControlUnderPointer();
    void ApplyPointerCrossing();
    void ChangeTrees(int16_t trees);
    void ChangeGround();
    void ChangeBrightness(int16_t delta, const char* title);
    void ChangeSelection(int16_t delta);

    SceneLinks* links_ = nullptr;
    std::optional<PanelLinks> panelLinks_;
};

}  // namespace ember
