// The editor's key table: every key of the table, plain characters and other
// keys for the prompt, no key, and the pending key cleared by every result.
#include "heronmsg/message_editor.h"

#include <gtest/gtest.h>

#include "platform/machine.h"

namespace heronmsg {
namespace {

struct IgnoringFatal final : vertexa::UiFatalSink {
    void Fatal(const char*) override { ADD_FAILURE() << "fatal"; }
    void FatalByCode(int16_t) override { ADD_FAILURE() << "fatal"; }
};

TEST(MessageEditorKeys, KeysBecomeTheirCommandsAndThePendingKeyIsCleared) {
    platform::Machine m;
    IgnoringFatal fatal;
    vertexa::DisplayContext ctx(m, fatal);
    vertexa::Mouse mouse(m, ctx);
    vertexa::Keyboard keyboard(m);
    MessageSet messages;
    MessageEditor editor(m, fatal, ctx, mouse, keyboard, messages);
    struct Case {
        int32_t key;
        int32_t command;
    } cases[] = {
        {0x011b, 3},
        {0x103100, 3},
        {0x101800, 2},
        {0x4800, 0},
        {0x4b00, 0},
        {0x48e0, 0},
        {0x4be0, 0},
        {0x44800, 0},
        {0x44b00, 0},
        {0x5000, 1},
        {0x4d00, 1},
        {0x50e0, 1},
        {0x4de0, 1},
        {0x45000, 1},
        {0x44d00, 1},
        {0x1c0d, -19},
        {0xe00d, -19},
        {'a', 'a' + 1000},
        {'~', '~' + 1000},
        {0xFE, 0xFE + 1000},
        // Keys outside the table go to the prompt too.
        {0x0e08, 0x0e08 + 1000},
        {0x3920, 0x3920 + 1000},
        {0x1800, 0x1800 + 1000},
        {0x102d00, 0x102d00 + 1000},
    };
    for (const Case& c : cases) {
        keyboard.pending = c.key;
        EXPECT_EQ(editor.keyCommand(), c.command) << std::hex << c.key;
        EXPECT_EQ(keyboard.pending, 0) << std::hex << c.key;
    }
    keyboard.pending = 0;
    EXPECT_EQ(editor.keyCommand(), vertexa::command::kNone);
}

}  // namespace
}  // namespace heronmsg
