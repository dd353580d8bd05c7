// The message editor's screen: the dialog with its title, grooves and
// instructions, the message number read-out with its previous and next arrow
// buttons, OK and Cancel, and three prompts in sunken fields, one a line of
// the message being edited. As a button group it turns keys and clicks into
// commands; its step carries one command out: moving to another message (only
// when the current one passes the points check), OK, Cancel and ENTER to the
// next line. Knows the widgets, the display context and the message set; knows
// nothing of files.
#pragma once

#include <array>
#include <cstdint>

#include "heronmsg/message_store.h"
#include "vertexa/ui/button_group.h"

namespace heronmsg {

// Commands of the editor besides key code + 1000 for the focused prompt.
namespace editorcommand {
constexpr int32_t kPrevious = 0;  // also the index of the previous button
constexpr int32_t kNext = 1;
constexpr int32_t kOk = 2;
constexpr int32_t kCancel = 3;
constexpr int32_t kNextLine = -19;
}  // namespace editorcommand

class MessageEditor : public vertexa::ButtonGroup {
  public:
    // The dialog's rectangle on the 640 x 480 screen; the layout below is
    // relative to its top-left corner.
    static constexpr int16_t kDialogLeft = 150;
    static constexpr int16_t kDialogTop = 100;
    static constexpr int16_t kDialogWidth = 335;
    static constexpr int16_t kDialogHeight = 290;

    MessageEditor(platform::Pc& m, vertexa::UiFatalSink& fatal,
                  vertexa::DisplayContext& displayContext, vertexa::Mouse& pointer,
                  vertexa::Keyboard& keys, MessageSet& messages);

    void build() override;
    void show() override;
    int32_t keyCommand() override;

    // One poll and its command: 0 when the editor is done (OK with a message
    // that passes the check, or Cancel), 1 to go on.
    int16_t step();

    int32_t currentMessage() const { return current_; }
    int16_t cancelled() const { return cancel_; }

  private:
    // A sunken field of odd width and height; any other size draws nothing.
    void BevelField(int16_t x, int16_t y, int16_t w, int16_t h, int16_t outer, int16_t inner,
                    int16_t dark, int16_t light);
    void BevelAroundPrompt(int16_t i);
    void StorePrompts(int32_t message);
    void LoadPrompts(int32_t message);
    // Shows the two lines and beeps when the message needs too many points.
    bool CheckMessage(int32_t message);
    void ClearMessageArea();
    // Loads the current message into the prompts, draws them in their
    // inactive look and gives the first one the focus.
    void ShowCurrentMessage();
    void MoveTo(int32_t message);
    void NextLine();
    // Screen position of a point of the dialog.
    static int16_t X(int x) { return static_cast<int16_t>(kDialogLeft + x); }
    static int16_t Y(int y) { return static_cast<int16_t>(kDialogTop + y); }

    platform::Pc& pc_;
    MessageSet& messages_;
    std::array<LineBuffer, kLinesPerMessage> promptText_{};
    int32_t current_ = 0;
    int32_t count_ = kMessageCount;
    int16_t cancel_ = 0;
};

}  // namespace heronmsg
