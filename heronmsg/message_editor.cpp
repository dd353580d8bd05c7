// The editor's widgets, screen, key table and step.
#include "heronmsg/message_editor.h"

#include <cstring>

#include "heronmsg/editor_images.h"
#include "platform/pc.h"

namespace heronmsg {

namespace {

using namespace platform::bgi;
namespace cmd = editorcommand;

constexpr const char* kTitle = "Dusk Heron 3.4 -- Message Editor";
constexpr int16_t kTextSize = 4;  // of the small font, everywhere but the title

// Colours of the dialog.
constexpr int16_t kDialogFill = 8;
constexpr int16_t kLight = 7;
constexpr int16_t kBlack = 0;

// Rows of the message area, where the points check reports.
constexpr int kMessageAreaTop = 145;
constexpr int kMessageAreaBottom = 169;
constexpr int kSecondReportRow = 157;

constexpr int16_t kReadoutX = 200, kReadoutY = 77;
constexpr int16_t kOkX = 204, kOkY = 118, kCancelX = 250, kCancelY = 118;
constexpr int16_t kPromptX = 20, kPromptY = 70, kPromptStep = 25;
// Positions in buttons, after the two arrows of the read-out; they hold as long as build() adds
// the read-out first, then OK, then Cancel.
constexpr int16_t kButtonOk = 2, kButtonCancel = 3;

constexpr unsigned kMoveWaitMs = 100;
constexpr unsigned kClearWaitMs = 300;
constexpr unsigned kBeepHz = 1800;
constexpr unsigned kBeepMs = 10;

struct KeyEntry {
    int32_t key;
    int32_t command;
};
// The codes are wider than 16 bits, hence int32_t. One command has several codes, as a key can
// report more than one: 0x4800 and 0x48e0 are both cursor up. Up and left go back, down and right
// go forward.
constexpr KeyEntry kKeyTable[] = {
    {0x011b, cmd::kCancel},   {0x103100, cmd::kCancel},  {0x101800, cmd::kOk},
    {0x4800, cmd::kPrevious}, {0x4b00, cmd::kPrevious},  {0x48e0, cmd::kPrevious},
    {0x4be0, cmd::kPrevious}, {0x44800, cmd::kPrevious}, {0x44b00, cmd::kPrevious},
    {0x5000, cmd::kNext},     {0x4d00, cmd::kNext},      {0x50e0, cmd::kNext},
    {0x4de0, cmd::kNext},     {0x45000, cmd::kNext},     {0x44d00, cmd::kNext},
    {0x1c0d, cmd::kNextLine}, {0xe00d, cmd::kNextLine},
};
constexpr int32_t kPlainCharacterLimit = 0xFF;

// The target needs kMaxLineChars + 1 bytes. strncpy writes no terminator when the source fills the
// limit, so the last byte is set by hand.
void CopyLine(char* to, const char* from) {
    std::strncpy(to, from, kMaxLineChars);
    to[kMaxLineChars] = '\0';
}

}  // namespace

MessageEditor::MessageEditor(platform::Pc& m, vertexa::UiFatalSink& fatal,
                             vertexa::DisplayContext& displayContext, vertexa::Mouse& pointer,
                             vertexa::Keyboard& keys, MessageSet& messages)
    : ButtonGroup(m, fatal, displayContext, pointer, keys, nullptr, 4, 1, 0, 3, 0, 0),
      pc_(m),
      messages_(messages) {}

// Creates the widgets, while show() draws them. Graphics must already be open, because the prompt
// size is measured from the font.
void MessageEditor::build() {
    addLed(kReadoutFace.bytes.data(), X(kReadoutX), Y(kReadoutY), 6, 5, SMALL_FONT, kTextSize,
           vertexa::ledarrows::kSideBySide, "");
    // At this point OK and Cancel do not exist yet, so the loop reaches the read-out's arrows; the
    // other two get their kind as an argument.
    for (int16_t i = 0; i < buttonCount; ++i) buttons[i]->kind = vertexa::buttonkind::kClick;
    // The read-out counts from 1, current_ from 0.
    if (ledCount > 0) leds[0]->setValue(1);
    addTextButton(X(kOkX), Y(kOkY), 22, 16, "OK", 5, 1, kBlack, kLight, kDialogFill, 15, SMALL_FONT,
                  kTextSize, vertexa::buttonkind::kClick);
    addTextButton(X(kCancelX), Y(kCancelY), 44, 16, "Cancel", 5, 1, kBlack, kLight, kDialogFill, 15,
                  SMALL_FONT, kTextSize, vertexa::buttonkind::kClick);
    // The font has to be selected before it is measured: the prompt width is kMaxLineChars times
    // the width of a "w".
    pc_.bgi.settextstyle(SMALL_FONT, HORIZ_DIR, kTextSize);
    const auto width = static_cast<int16_t>(kMaxLineChars * pc_.bgi.textwidth("w"));
    const auto height = static_cast<int16_t>(pc_.bgi.textheight("Hy") + 2);
    for (int16_t i = 0; i < kLinesPerMessage; ++i) {
        // The prompts get the promptText_ buffers themselves, which LoadPrompts fills and
        // StorePrompts reads back. Their rows are 70, 95 and 120.
        addPrompt(X(kPromptX), Y(kPromptY + kPromptStep * i), width, height,
                  promptText_[static_cast<size_t>(i)].data(), kMaxLineChars, height, 4, 1, 10, 2, 2,
                  0, SMALL_FONT, kTextSize);
    }
}

// Paints from back to front: the dialog, its lines and texts, the bevels, the widgets, then what
// lies on top of them. Needs the widgets from build().
void MessageEditor::show() {
    platform::Bgi& g = pc_.bgi;
    g.setfillstyle(SOLID_FILL, kDialogFill);
    g.bar(X(0), Y(0), X(kDialogWidth), Y(kDialogHeight));

    g.setlinestyle(SOLID_LINE, 0, 1);
    // A light line directly above a black one looks like a groove; the two grooves separate the
    // title, the editing area and the instructions.
    for (int top : {48, 177}) {
        g.setcolor(kLight);
        g.line(X(0), Y(top), X(kDialogWidth), Y(top));
        g.setcolor(kBlack);
        g.line(X(0), Y(top + 1), X(kDialogWidth), Y(top + 1));
    }
    g.setcolor(kLight);
    g.line(X(0), Y(0), X(kDialogWidth), Y(0));
    g.line(X(kDialogWidth), Y(0), X(kDialogWidth), Y(kDialogHeight));
    g.line(X(0), Y(kDialogHeight), X(kDialogWidth), Y(kDialogHeight));
    g.line(X(0), Y(0), X(0), Y(kDialogHeight));

    g.settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    context->DrawTextBox(X(12), Y(12), 15, "%s", kTitle);

    g.settextstyle(SMALL_FONT, HORIZ_DIR, kTextSize);
    context->DrawTextBox(X(12), Y(186), 10, "Instructions");
    context->DrawTextBox(X(12), Y(201), kBlack,
                         "\376 Enter up to %d messages in the prompt windows above.",
                         static_cast<int>(count_));
    context->DrawTextBox(X(12), Y(216), kBlack,
                         "\376 Click the LEFT or RIGHT buttons, or use the cursor");
    context->DrawTextBox(X(11), Y(228), kBlack, "  keys, to move to a different message.");
    context->DrawTextBox(X(12), Y(243), kBlack,
                         "\376 Click the OK button, or press ALT o, when finished.");
    context->DrawTextBox(X(12), Y(258), kBlack,
                         "\376 Click the Cancel button, or press ALT n, to exit");
    context->DrawTextBox(X(10), Y(270), kBlack, "  without saving the messages.");

    // The bevels come before drawAll() because BevelField fills the whole field and would wipe out
    // a prompt drawn earlier.
    for (int16_t i = 0; i < promptCount; ++i) BevelAroundPrompt(i);

    drawAll();

    // Underlines the O of "OK" and the first n of "Cancel", the letters of their ALT keys. This
    // follows drawAll(), as the button faces would cover the lines.
    if (buttonCount > kButtonCancel) {
        g.setcolor(kBlack);
        g.setlinestyle(SOLID_LINE, 0, 1);
        const vertexa::PushButton& ok = *buttons[kButtonOk];
        const vertexa::PushButton& cancel = *buttons[kButtonCancel];
        g.line(ok.x1 + 4, ok.y1 + 12, ok.x1 + 10, ok.y1 + 12);
        g.line(cancel.x1 + 16, cancel.y1 + 12, cancel.x1 + 22, cancel.y1 + 12);
    }

    ShowCurrentMessage();

    if (ledCount > 0) {
        g.settextstyle(SMALL_FONT, HORIZ_DIR, kTextSize);
        context->SetTextBackground(kDialogFill);
        context->DrawTextBox(static_cast<int16_t>(leds[0]->x1 - 1),
                             static_cast<int16_t>(leds[0]->y1 - 13), kBlack, "Message");
        context->SetTextBackground(0);
    }
}

void MessageEditor::BevelField(int16_t x, int16_t y, int16_t w, int16_t h, int16_t outer,
                               int16_t inner, int16_t dark, int16_t light) {
    // With an odd side, both ends of an edge fall on the same phase of the every-other-pixel
    // pattern. An even width or height draws nothing at all.
    if (w % 2 == 0 || h % 2 == 0) return;
    platform::Bgi& g = pc_.bgi;
    const int right = x + w - 1, bottom = y + h - 1;
    g.setfillstyle(SOLID_FILL, outer);
    g.bar(x, y, right, bottom);
    // The inner field starts two pixels in, which leaves room for the two dotted lines along each
    // side.
    g.setfillstyle(SOLID_FILL, inner);
    g.bar(x + 2, y + 2, right - 2, bottom - 2);
    // Every other pixel, so that the edges look etched.
    g.setlinestyle(USERBIT_LINE, 0x5555, 1);
    g.setcolor(dark);
    g.line(x, y, right, y);
    g.line(x, y, x, bottom);
    g.line(x + 1, y + 1, right - 1, y + 1);
    g.line(x + 1, y + 1, x + 1, bottom - 1);
    g.setcolor(light);
    g.line(right, y, right, bottom);
    g.line(right - 1, y + 1, right - 1, bottom - 1);
    g.line(x, bottom, right, bottom);
    g.line(x + 1, bottom - 1, right - 1, bottom - 1);
}

// The field reaches 7 pixels beyond the prompt on the left and right, 3 above and 4 below.
// BevelField draws it when x2 - x1 is even and y2 - y1 is odd, which makes both sides odd.
void MessageEditor::BevelAroundPrompt(int16_t i) {
    const vertexa::Prompt& p = *prompts[i];
    BevelField(static_cast<int16_t>(p.x1 - 7), static_cast<int16_t>(p.y1 - 3),
               static_cast<int16_t>(p.x2 - p.x1 + 15), static_cast<int16_t>(p.y2 - p.y1 + 8),
               kDialogFill, kBlack, kBlack, kLight);
}

// Turns the pending key into a command and clears it, so that it acts once. Codes below 0xFF skip
// the table; they and unlisted keys come back as the code plus kPromptKeyBase, which keeps them
// apart from the editor's own commands.
int32_t MessageEditor::keyCommand() {
    const int32_t key = pendingKey();
    if (key == 0) return vertexa::command::kNone;
    int32_t result = key + vertexa::command::kPromptKeyBase;
    if (key >= kPlainCharacterLimit) {
        for (const KeyEntry& e : kKeyTable) {
            if (e.key == key) result = e.command;
        }
    }
    clearPendingKey();
    return result;
}

void MessageEditor::StorePrompts(int32_t message) {
    for (int i = 0; i < kLinesPerMessage; ++i) {
        char* text = promptText_[static_cast<size_t>(i)].data();
        TrimText(text);
        CopyLine(messages_.lines[static_cast<size_t>(kLinesPerMessage * message + i)].data(), text);
    }
}

void MessageEditor::LoadPrompts(int32_t message) {
    for (int i = 0; i < kLinesPerMessage; ++i) {
        char* line = messages_.lines[static_cast<size_t>(kLinesPerMessage * message + i)].data();
        TrimText(line);
        CopyLine(promptText_[static_cast<size_t>(i)].data(), line);
    }
}

// Measures the stored lines, not the prompts, so StorePrompts has to run first. A sum equal to
// kMaxPoints passes; a larger one is reported with a short beep, and false keeps the user on this
// message.
bool MessageEditor::CheckMessage(int32_t message) {
    const int32_t sum = messages_.points(static_cast<int>(message));
    if (sum <= kMaxPoints) return true;
    pc_.bgi.settextstyle(SMALL_FONT, HORIZ_DIR, kTextSize);
    context->SetTextBackground(kDialogFill);
    context->DrawTextBox(X(12), Y(kMessageAreaTop), 12, "Message is too large, requiring %d points",
                         static_cast<int>(sum));
    context->DrawTextBox(X(12), Y(kSecondReportRow), kLight, "Maximum points available -- %d",
                         static_cast<int>(kMaxPoints));
    context->SetTextBackground(0);
    pc_.runtime.sound(kBeepHz);
    pc_.runtime.delay(kBeepMs);
    pc_.runtime.nosound();
    return false;
}

void MessageEditor::ClearMessageArea() {
    pc_.bgi.setfillstyle(SOLID_FILL, kDialogFill);
    // Starts and ends one pixel inside the dialog, so its light border stays.
    pc_.bgi.bar(X(1), Y(kMessageAreaTop), X(kDialogWidth - 1), Y(kMessageAreaBottom));
    // The area stays empty for this pause, so the same report drawn again is seen as a new one.
    pc_.runtime.delay(kClearWaitMs);
}

void MessageEditor::ShowCurrentMessage() {
    LoadPrompts(current_);
    for (int16_t i = 0; i < promptCount; ++i) {
        prompts[i]->focus();
        prompts[i]->redraw(vertexa::promptdraw::kText | vertexa::promptdraw::kUnfocusLook);
    }
    if (promptCount > 0) {
        activePrompt = 0;
        prompts[0]->focus();
    }
}

// Expects a message number in range and the old text already stored, because loading the new
// message overwrites the prompt buffers.
void MessageEditor::MoveTo(int32_t message) {
    for (int16_t i = 0; i < promptCount; ++i) {
        prompts[i]->unfocus();
        // Repainting the bevel fills the field with black and so removes the old text.
        BevelAroundPrompt(i);
    }
    // Must be set before ShowCurrentMessage, which loads the lines of current_.
    current_ = message;
    if (ledCount > 0) {
        leds[0]->setValue(current_ + 1);
        leds[0]->redraw(vertexa::drawmode::kPart);
    }
    pc_.runtime.delay(kMoveWaitMs);
    ShowCurrentMessage();
}

void MessageEditor::NextLine() {
    if (promptCount == 0) return;
    hidePointer();
    if (activePrompt >= 0 && activePrompt < promptCount) prompts[activePrompt]->unfocus();
    // Wraps around: with three prompts the focus goes 0, 1, 2, 0. If no prompt is active, it
    // starts at 0.
    activePrompt = static_cast<int16_t>(activePrompt < 0 ? 0 : (activePrompt + 1) % promptCount);
    prompts[activePrompt]->focus();
    showPointer();
}

// Handles one polled command. HeronMsgMain calls it until it returns 0, which happens on Cancel or
// on an OK whose message passes the check.
int16_t MessageEditor::step() {
    switch (poll()) {
        case cmd::kPrevious:
            // There is no wrap: at the first message this command does nothing, and kNext likewise
            // at the last.
            if (current_ > 0) {
                ClearMessageArea();
                // Storing comes before the check, which reads the stored lines, and before the
                // move, which replaces the prompts' text.
                StorePrompts(current_);
                if (CheckMessage(current_)) MoveTo(current_ - 1);
            }
            break;
        case cmd::kNext:
            if (current_ < count_ - 1) {
                ClearMessageArea();
                StorePrompts(current_);
                if (CheckMessage(current_)) MoveTo(current_ + 1);
            }
            break;
        case cmd::kOk:
            ClearMessageArea();
            StorePrompts(current_);
            for (int16_t i = 0; i < promptCount; ++i) prompts[i]->unfocus();
            // Checks the message on screen; one left by moving has already passed the same check.
            if (CheckMessage(current_)) return 0;
            break;
        case cmd::kCancel:
            // The prompts are not stored. Earlier moves may have changed the set in memory, but
            // HeronMsgMain returns before saving when this flag is set.
            cancel_ = 1;
            return 0;
        case cmd::kNextLine:
            NextLine();
            break;
        default:
            break;
    }
    // Clears the handled command and any key still pending, so that the next poll starts fresh.
    lastResult = vertexa::command::kNone;
    clearPendingKey();
    return 1;
}

}  // namespace heronmsg
