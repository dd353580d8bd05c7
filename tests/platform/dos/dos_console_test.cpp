// DOS console: buffered line input (int 21h 0Ah) with its editing keys, and
// console output reaching the text screen through the BIOS teletype.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/host/keynames.h"
#include "platform/machine.h"

namespace platform {
namespace {

// Types one key each time the machine waits with an empty keyboard buffer, as
// a person at the keyboard would.
class TypingHost : public Host {
  public:
    explicit TypingHost(const std::vector<std::string>& keys) {
        for (const std::string& k : keys) {
            std::string error;
            auto chord = host::ParseKeyName(k, &error);
            EXPECT_TRUE(chord.has_value()) << error;
            if (chord) keys_.push_back(*chord);
        }
    }
    void Service(Machine& m) override {
        if (keys_.empty() || m.memory.Bda16(bda::kKbdHead) != m.memory.Bda16(bda::kKbdTail)) {
            return;
        }
        host::PressChord(m, keys_.front());
        keys_.pop_front();
    }

  private:
    std::deque<host::KeyChord> keys_;
};

constexpr uint16_t kBufferSeg = 0x3000;

// Calls 0Ah with a buffer of the given capacity; returns what it holds after.
std::string ReadLineThroughInt21(Machine& m, uint8_t capacity, uint8_t* count) {
    m.memory.Write8(kBufferSeg, 0, capacity);
    Regs r;
    r.set_ah(0x0A);
    r.ds = kBufferSeg;
    r.dx = 0;
    m.Int(0x21, r);
    *count = m.memory.Read8(kBufferSeg, 1);
    std::string got;
    for (uint16_t i = 0; i <= *count; ++i) {
        got += static_cast<char>(m.memory.Read8(kBufferSeg, static_cast<uint16_t>(2 + i)));
    }
    return got;
}

TEST(DosConsole, BufferedInputEditsTheLineAsDosDoes) {
    const struct {
        const char* what;
        std::vector<std::string> keys;
        uint8_t capacity;
        std::string line;  // without the CR
        std::string echo;
    } cases[] = {
        {"plain", {"d", "i", "r", "ENTER"}, 20, "dir", "dir\r"},
        {"shifted", {"Shift+c", ":", "\\", "ENTER"}, 20, "C:\\", "C:\\\r"},
        {"backspace", {"a", "b", "x", "BACKSPACE", "c", "ENTER"}, 20, "abc", "abx\b \bc\r"},
        {"backspace on nothing", {"BACKSPACE", "a", "ENTER"}, 20, "a", "a\r"},
        {"escape cancels", {"x", "y", "ESC", "o", "k", "ENTER"}, 20, "ok", "xy\\\r\nok\r"},
        {"full line beeps", {"a", "b", "c", "d", "e", "ENTER"}, 4, "abc", "abc\a\a\r"},
        {"control character",
         {"Ctrl+a", "b", "ENTER"},
         20,
         "\x01"
         "b",
         "^Ab\r"},
        {"control character erased", {"Ctrl+a", "BACKSPACE", "ENTER"}, 20, "", "^A\b\b  \b\b\r"},
        {"keys without a character", {"F1", "UP.E0", "z", "ENTER"}, 20, "z", "z\r"},
        {"only enter", {"ENTER"}, 1, "", "\r"},
    };
    for (const auto& c : cases) {
        Machine m;
        TypingHost typing(c.keys);
        m.SetHost(&typing);
        uint8_t count = 0;
        std::string got = ReadLineThroughInt21(m, c.capacity, &count);
        EXPECT_EQ(count, c.line.size()) << c.what;
        EXPECT_EQ(got, c.line + "\r") << c.what;
        EXPECT_EQ(m.dos.ConsoleOutput(), c.echo) << c.what;
        m.SetHost(nullptr);
    }
}

// A break whose handler lets the program go on starts the line again, as DOS
// restarts the call; the default handler ends the program.
TEST(DosConsole, BreakDuringInputStartsTheLineAgainOrEndsTheProgram) {
    Machine m;
    m.SetVector(0x23, m.RegisterHandler([](Regs& r) { r.set_carry(false); }));
    TypingHost typing({"a", "b", "Ctrl+c", "c", "d", "ENTER"});
    m.SetHost(&typing);
    uint8_t count = 0;
    EXPECT_EQ(ReadLineThroughInt21(m, 20, &count), "cd\r");
    EXPECT_EQ(m.dos.ConsoleOutput(), "ab^C\r\ncd\r");
    m.SetHost(nullptr);

    Machine ends;
    TypingHost breaks({"a", "Ctrl+c", "b", "ENTER"});
    ends.SetHost(&breaks);
    try {
        ReadLineThroughInt21(ends, 20, &count);
        ADD_FAILURE() << "the default int 23h did not end the program";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    ends.SetHost(nullptr);
}

TEST(DosConsole, FunctionZeroCFlushesThenReadsALine) {
    Machine m;
    m.KeyEvent(0x2D, false, false);  // x typed before the call: flushed
    m.KeyEvent(0x2D, false, true);
    TypingHost typing({"o", "k", "ENTER"});
    m.SetHost(&typing);
    m.memory.Write8(kBufferSeg, 0, 10);
    Regs r;
    r.ax = 0x0C0A;
    r.ds = kBufferSeg;
    m.Int(0x21, r);
    EXPECT_EQ(m.memory.Read8(kBufferSeg, 1), 2);
    EXPECT_EQ(m.memory.Read8(kBufferSeg, 2), 'o');
    EXPECT_EQ(m.memory.Read8(kBufferSeg, 4), '\r');
    m.SetHost(nullptr);
}

// Console output lands in text video memory with the cursor after it; tabs
// reach the next column of 8. In a graphics mode the planes stay untouched.
TEST(DosConsole, OutputReachesTheTextScreen) {
    Machine m;
    m.dos.ConsoleWrite("A\tB\r\nC");
    auto cell = [&](int row, int col) {
        return static_cast<char>(m.Read8(0xB800, static_cast<uint16_t>(2 * (row * 80 + col))));
    };
    EXPECT_EQ(cell(0, 0), 'A');
    EXPECT_EQ(cell(0, 1), ' ');
    EXPECT_EQ(cell(0, 8), 'B');
    EXPECT_EQ(cell(1, 0), 'C');
    EXPECT_EQ(m.memory.Bda16(bda::kCursorPos), 0x0101);  // row 1, column 1

    Regs mode;
    mode.ax = 0x0012;
    m.Int(0x10, mode);
    ::testing::internal::CaptureStderr();
    m.dos.ConsoleWrite("in graphics");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    for (int p = 0; p < 4; ++p) {
        const uint8_t* plane = m.vga.Plane(p);
        EXPECT_EQ(std::count(plane, plane + 80 * 480, 0), 80 * 480) << p;
    }
    EXPECT_EQ(m.dos.ConsoleOutput(), "A\tB\r\nCin graphics");
}

}  // namespace
}  // namespace platform
