// What the control panel and the help window work with: the PC, the display
// context, the pointer and the keys, the font, the viewer, the live settings
// and the settings file's panel lock, the scene palette and the ground field,
// the run state, each other, the notice line and the few things they ask of
// the program (PanelActions). The program builds one set once its display and
// scene objects exist; the referenced objects outlive the panel. Knows nothing
// of the program's other objects.
#pragma once

#include <cstdint>

namespace platform {
class Pc;
}
namespace vertexa {
class BitmapFont;
class DisplayContext;
class Keyboard;
class Mouse;
class UiFatalSink;
class Viewer;
}  // namespace vertexa

namespace ember {

class ControlPanel;
class HelpWindow;
class SettingsFile;
struct GroundField;
struct SaverSettings;
struct SaverState;
struct ScenePalette;

// What the panel has the program do.
class PanelActions {
  public:
    // Carries out what the selected control (or help button, from 1000) stands for.
    virtual void ActivateSelectedControl() = 0;
    // Erases the fireworks, the ground points and the trees from both pages.
    virtual void EraseSceneBothPages() = 0;

  protected:
    ~PanelActions() = default;
};

struct PanelLinks {
    platform::Pc& m;
    vertexa::UiFatalSink& fatal;
    vertexa::DisplayContext& display;
    vertexa::Mouse& mouse;
    vertexa::Keyboard& keyboard;
    vertexa::BitmapFont* font;
    vertexa::Viewer& viewer;
    SaverSettings& settings;
    const SettingsFile& settingsFile;
    ScenePalette& palette;
    GroundField* const& ground;  // made again when the ground changes
    SaverState& state;
    ControlPanel* const& panel;
    HelpWindow* const& help;
    const char* noticeLine;
    PanelActions& actions;
};

}  // namespace ember
