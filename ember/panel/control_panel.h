// The control panel: the 144-row strip under the scene in the panel view with
// eight read-outs and their arrow buttons, the Reset, Help, View and Exit
// buttons, the sensitivity switch, the tip line and the frame; the keys that
// drive it; the sensitivity steps; and the two screen layouts the View
// command switches between. It turns input into command numbers; the frame
// step carries them out. Knows the objects its links name (panel_links.h);
// knows nothing of the rest of the program or of what the commands do to the
// scene.
#pragma once

#include <cstdint>

#include "ember/panel/panel_images.h"
#include "vertexa/ui/button_group.h"

namespace ember {

struct PanelLinks;

// Indexes of the read-outs and the key controls.
namespace readout {
constexpr int16_t kHeight = 0, kDistance = 1, kPitch = 2, kZoom = 3, kSparks = 4, kTrees = 5,
                  kGround = 6, kBrightness = 7;
}
namespace panelcontrol {
constexpr int16_t kHeight = 0, kDistance = 1, kPitch = 2, kReset = 3, kZoom = 4, kSparks = 5,
                  kTrees = 6, kGround = 7, kBrightness = 8, kControls = 9, kHelp = 10, kView = 11,
                  kExit = 12, kCount = 13;
}

// Key codes the panel and the help window compare by their BIOS word.
namespace keyword {
uint16_t Of(int32_t keyCode);
bool IsCursor(int32_t keyCode, uint8_t scan);  // the keypad or the separate key
bool IsAlt(int32_t keyCode, uint8_t letterScan);
}  // namespace keyword

class ControlPanel : public vertexa::ButtonGroup {
  public:
    static constexpr int16_t kFrameRows[3] = {0, 2, 140};

    explicit ControlPanel(PanelLinks& links);

    void build() override;
    void show() override;
    int32_t keyCommand() override;

    // 100 + n for sensitivity n (0 Slow to 4 High): the steps in force.
    void applySensitivity(int16_t command);
    void drawPanelFrame(int16_t active);
    void confinePointerToPanel(int16_t px, int16_t py);
    void showPanelView();
    void showFullScreenView();

    // Empties the BIOS keyboard buffer.
    void discardWaitingKeys();

    PanelImages images;

  private:
    int32_t CursorCommand(bool increase);

    PanelLinks& links_;
};

}  // namespace ember
