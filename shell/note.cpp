// The editor: the document block's header (length, cursor, first shown line)
// and text, the screen drawn from them after every key, and the keys: printable
// characters, Enter, Backspace, Delete, the arrows, Home and End, F2 to save
// and ESC to leave. Lines end with LF in the block and with CR LF in the file.
#include "shell/note.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pc.h"

namespace shell {

namespace {
using platform::Pc;
using platform::Regs;

constexpr uint16_t kLength = 0, kCursor = 2, kTop = 4, kText = 6;
// The block is 0800h paragraphs, 32768 bytes, so 32762 are left for text and each offset fits a
// 16-bit word.
constexpr uint16_t kCapacity = kNoteBlockParagraphs * 16 - kText;
// The first and last rows are bars, which leaves 23 for text.
constexpr int kRows = 25, kColumns = 80, kTextRows = kRows - 2;
constexpr uint8_t kTextAttr = 0x1E, kBarAttr = 0x70;
constexpr uint8_t kEsc = 0x1B, kEnter = 0x0D, kBackspace = 0x08;
constexpr uint8_t kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D, kHome = 0x47, kEnd = 0x4F,
                  kDelete = 0x53, kF2 = 0x3C;

// A view of the document block. Length, cursor and top line are read from DOS memory at each use
// and must not be cached here across keys. The cursor stays between 0 and the length, the length
// itself being the place after the last character.
struct Note {
    Pc& m;
    uint16_t seg;
    std::string name;  // the file, empty when none was named
    std::string status;

    uint16_t Word(uint16_t at) const { return m.memory.Read16(seg, at); }
    void SetWord(uint16_t at, uint16_t v) { m.memory.Write16(seg, at, v); }
    uint8_t Char(uint16_t i) const { return m.memory.Read8(seg, static_cast<uint16_t>(kText + i)); }
    void SetChar(uint16_t i, uint8_t c) {
        m.memory.Write8(seg, static_cast<uint16_t>(kText + i), c);
    }

    // The start of the line holding offset at, and the line's number.
    uint16_t LineStart(uint16_t at) const {
        while (at > 0 && Char(static_cast<uint16_t>(at - 1)) != '\n') --at;
        return at;
    }
    // Gives the offset of the line's LF, or the length on the last line, which has none.
    uint16_t LineEnd(uint16_t at) const {
        while (at < Word(kLength) && Char(at) != '\n') ++at;
        return at;
    }
    // Lines count from 0: the number is that of the LFs before the offset.
    int LineOf(uint16_t at) const {
        int line = 0;
        for (uint16_t i = 0; i < at; ++i) line += Char(i) == '\n' ? 1 : 0;
        return line;
    }
    // Stops just after the LF that ends the line before. A number past the last line gives the
    // length.
    uint16_t StartOfLine(int line) const {
        uint16_t i = 0;
        for (int l = 0; l < line && i < Word(kLength); ++i) l += Char(i) == '\n' ? 1 : 0;
        return i;
    }

    void Insert(uint8_t c) {
        const uint16_t len = Word(kLength), at = Word(kCursor);
        if (len >= kCapacity) {
            status = "The document is full";
            return;
        }
        // Shifts from the end downwards, because the ranges overlap: going upwards would copy the
        // first moved character over all the rest.
        for (uint16_t i = len; i > at; --i) SetChar(i, Char(static_cast<uint16_t>(i - 1)));
        SetChar(at, c);
        SetWord(kLength, static_cast<uint16_t>(len + 1));
        SetWord(kCursor, static_cast<uint16_t>(at + 1));
    }
    // Closes the gap from the front and leaves the cursor alone, so Backspace must move it itself.
    // At the end of the text there is nothing to erase and the call does nothing.
    void Erase(uint16_t at) {
        const uint16_t len = Word(kLength);
        if (at >= len) return;
        for (uint16_t i = at; i + 1 < len; ++i) SetChar(i, Char(static_cast<uint16_t>(i + 1)));
        SetWord(kLength, static_cast<uint16_t>(len - 1));
    }
    void Vertical(int step) {
        const uint16_t at = Word(kCursor);
        const uint16_t start = LineStart(at);
        const int line = LineOf(at) + step;
        if (line < 0 || line > LineOf(Word(kLength))) return;
        const uint16_t to = StartOfLine(line);
        const uint16_t end = LineEnd(to);
        // Keeps the column as far as the new line reaches: from column 10, a line of 4 characters
        // puts the cursor at its end, column 4. The old column is not remembered for the next
        // move.
        SetWord(kCursor, static_cast<uint16_t>(std::min<int>(to + (at - start), end)));
    }

    void Draw() {
        const uint16_t at = Word(kCursor);
        const int line = LineOf(at);
        int top = Word(kTop);
        if (line < top) top = line;
        if (line >= top + kTextRows) top = line - kTextRows + 1;
        SetWord(kTop, static_cast<uint16_t>(top));
        // A text cell is one word, the character in the low byte and its colours in the high one.
        auto put = [&](int row, int col, uint8_t c, uint8_t attr) {
            m.Write16(0xB800, static_cast<uint16_t>((row * kColumns + col) * 2),
                      static_cast<uint16_t>(c | (attr << 8)));
        };
        auto bar = [&](int row, const std::string& text) {
            for (int c = 0; c < kColumns; ++c) {
                put(row, c, c < static_cast<int>(text.size()) ? text[c] : ' ', kBarAttr);
            }
        };
        bar(0,
            " NOTE  " + (name.empty() ? std::string("(no file)") : name) + "   F2 save  ESC leave");
        uint16_t i = StartOfLine(top);
        for (int row = 1; row <= kTextRows; ++row) {
            int col = 0;
            // Characters beyond the 80th are passed over but not drawn, since i has to reach the
            // line's end for the next row to start right.
            while (i < Word(kLength) && Char(i) != '\n') {
                if (col < kColumns) put(row, col, Char(i), kTextAttr);
                ++col;
                ++i;
            }
            for (; col < kColumns; ++col) put(row, col, ' ', kTextAttr);
            // After the last line i stays past the length, so the rows left over are filled with
            // blanks and nothing of the previous picture remains.
            if (i < Word(kLength))
                ++i;  // the line end
            else
                i = static_cast<uint16_t>(Word(kLength) + 1);
        }
        const int column = at - LineStart(at);
        char where[64];
        // The size the saved file will have: each line end is CR LF there.
        unsigned bytes = Word(kLength);
        for (uint16_t k = 0; k < Word(kLength); ++k) bytes += Char(k) == '\n' ? 1 : 0;
        std::snprintf(where, sizeof where, " Ln %d  Col %d  %u bytes", line + 1, column + 1, bytes);
        bar(kRows - 1, std::string(where) + (status.empty() ? "" : "  " + status));
        // A message shows in one drawing only and is gone after the next key.
        status.clear();
        Regs r;
        r.ax = 0x0200;
        r.bx = 0;
        // DH is the row, one lower because of the top bar, and DL the column, held at 79 when the
        // cursor stands further right in a long line.
        r.dx = static_cast<uint16_t>(((line - top + 1) << 8) | std::min(column, kColumns - 1));
        m.Int(0x10, r);
    }

    // The file's bytes into the block, CR LF as LF; false when it is too big.
    bool Load() {
        // DOS needs the name in its own memory, so it is lent the last 128 bytes of the text area.
        // The read below stops at kCapacity - 128 bytes, just where the name begins.
        std::string path = name + '\0';
        for (size_t i = 0; i < path.size(); ++i) {
            m.memory.Write8(seg, static_cast<uint16_t>(kText + kCapacity - 128 + i),
                            static_cast<uint8_t>(path[i]));
        }
        Regs open;
        open.ax = 0x3D00;
        open.ds = seg;
        open.dx = static_cast<uint16_t>(kText + kCapacity - 128);
        m.Int(0x21, open);
        // The length is still the 0 that NoteMain stored, so editing starts with an empty
        // document.
        if (open.carry()) return true;  // a new file
        Regs read;
        read.ax = 0x3F00;
        read.bx = open.ax;
        read.cx = static_cast<uint16_t>(kCapacity - 128);
        read.ds = seg;
        read.dx = kText;
        m.Int(0x21, read);
        Regs close;
        close.ax = 0x3E00;
        close.bx = open.ax;
        m.Int(0x21, close);
        if (read.carry()) return false;
        uint16_t len = 0;
        // Works in place: len never runs ahead of i, so no byte is overwritten before it is read.
        // The bytes A, CR, LF, B shrink from 4 to 3.
        for (uint16_t i = 0; i < read.ax; ++i) {
            const uint8_t c = Char(i);
            if (c != '\r') SetChar(len++, c);
        }
        SetWord(kLength, len);
        // A read that fills the whole count may have left more in the file, so it is refused:
        // 32633 bytes load, 32634 do not.
        return read.ax < kCapacity - 128;
    }

    void Save() {
        if (name.empty()) {
            status = "No file name: start NOTE with one";
            return;
        }
        // The file goes out through a DOS buffer: the text with CR LF line ends.
        std::string bytes;
        for (uint16_t i = 0; i < Word(kLength); ++i) {
            if (Char(i) == '\n') bytes += '\r';
            bytes += static_cast<char>(Char(i));
        }
        Regs alloc;
        alloc.ax = 0x4800;
        // Text, name and closing zero rounded up to paragraphs of 16 bytes: 100 + 8 + 1 bytes need
        // 7.
        alloc.bx = static_cast<uint16_t>((bytes.size() + name.size() + 1 + 15) / 16);
        m.Int(0x21, alloc);
        if (alloc.carry()) {
            status = "Not saved: not enough memory";
            return;
        }
        const uint16_t buf = alloc.ax;
        for (size_t i = 0; i < bytes.size(); ++i)
            m.memory.Write8(buf, static_cast<uint16_t>(i), static_cast<uint8_t>(bytes[i]));
        // The name follows the text in the same block, so one allocation serves both calls.
        const auto nameAt = static_cast<uint16_t>(bytes.size());
        for (size_t i = 0; i <= name.size(); ++i)
            m.memory.Write8(buf, static_cast<uint16_t>(nameAt + i),
                            i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
        Regs create;
        create.ax = 0x3C00;
        create.cx = 0;
        create.ds = buf;
        create.dx = nameAt;
        m.Int(0x21, create);
        bool ok = !create.carry();
        if (ok) {
            Regs write;
            write.ax = 0x4000;
            write.bx = create.ax;
            write.cx = static_cast<uint16_t>(bytes.size());
            write.ds = buf;
            write.dx = 0;
            m.Int(0x21, write);
            // A full disk shows as a short count without carry.
            ok = !write.carry() && write.ax == bytes.size();
            Regs close;
            close.ax = 0x3E00;
            close.bx = create.ax;
            m.Int(0x21, close);
            // DOS may still have data and the directory entry to write when closing, so a failed
            // close also means the file was not saved.
            ok = ok && !close.carry();
        }
        // Reached whether or not the file was written; a return added between the allocation and
        // here would leak the block.
        Regs free;
        free.ax = 0x4900;
        free.es = buf;
        m.Int(0x21, free);
        status = ok ? "Saved" : "Not saved: the file could not be written";
    }
};

// BIOS teletype output (0Eh) moves the cursor by itself and obeys CR and LF.
void Say(Pc& m, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        Regs r;
        r.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(*p));
        r.bx = 0x0007;
        m.Int(0x10, r);
    }
}
}  // namespace

// Takes the block, loads the file, then alternates drawing and one key until ESC. It returns 1
// when it fails before the first drawing, otherwise 0.
int NoteMain(platform::Machine& machine, int argc, char** argv) {
    Pc& m = platform::PcOf(machine);
    Regs alloc;
    alloc.ax = 0x4800;
    alloc.bx = kNoteBlockParagraphs;
    m.Int(0x21, alloc);
    if (alloc.carry()) {
        Say(m, "NOTE: not enough memory for a document\r\n");
        return 1;
    }
    Note note{m, alloc.ax, argc > 1 ? argv[1] : "", {}};
    // DOS does not clear the memory it hands out, so the three header words must be set before
    // Load or Draw uses them.
    note.SetWord(kLength, 0);
    note.SetWord(kCursor, 0);
    note.SetWord(kTop, 0);
    if (!note.name.empty() && !note.Load()) {
        Regs free;
        free.ax = 0x4900;
        free.es = note.seg;
        m.Int(0x21, free);
        Say(m, "NOTE: the file is too big or cannot be read\r\n");
        return 1;
    }
    for (;;) {
        note.Draw();
        Regs key;
        key.ax = 0x0000;
        m.Int(0x16, key);
        // AL holds the character and AH the scan code; keys without a character, such as the
        // arrows, give 0 or E0h in AL.
        const uint8_t c = key.al(), scan = key.ah();
        const uint16_t at = note.Word(kCursor);
        // Leaves at once, without saving or asking.
        if (c == kEsc) break;
        if (c == kEnter) {
            note.Insert('\n');
        } else if (c == kBackspace) {
            // The cursor steps back first, then the character now under it goes. At the start of a
            // line that is the LF, which joins the line to the one above.
            if (at > 0) {
                note.SetWord(kCursor, static_cast<uint16_t>(at - 1));
                note.Erase(static_cast<uint16_t>(at - 1));
            }
        } else if (c >= 0x20 && c < 0x7F) {
            note.Insert(c);
        } else if (c == 0 || c == 0xE0) {
            switch (scan) {
                case kLeft:
                    if (at > 0) note.SetWord(kCursor, static_cast<uint16_t>(at - 1));
                    break;
                case kRight:
                    if (at < note.Word(kLength))
                        note.SetWord(kCursor, static_cast<uint16_t>(at + 1));
                    break;
                case kUp:
                    note.Vertical(-1);
                    break;
                case kDown:
                    note.Vertical(1);
                    break;
                case kHome:
                    note.SetWord(kCursor, note.LineStart(at));
                    break;
                case kEnd:
                    note.SetWord(kCursor, note.LineEnd(at));
                    break;
                case kDelete:
                    note.Erase(at);
                    break;
                case kF2:
                    note.Save();
                    break;
                default:
                    break;
            }
        }
    }
    Regs free;
    free.ax = 0x4900;
    free.es = note.seg;
    m.Int(0x21, free);
    // Setting text mode 3 again clears the screen and puts the cursor at the top left for the
    // shell.
    Regs cls;
    cls.ax = 0x0003;
    m.Int(0x10, cls);
    return 0;
}

}  // namespace shell
