// The internal commands that are not about files: CD, CLS, MEM, ECHO, VER,
// DATE, TIME and PAUSE.
#include <cstdio>

#include "platform/pc.h"
#include "shell/shell.h"

namespace shell {

using platform::Memory;
using platform::Regs;

namespace {

// Up to `count` numbers separated by any of `separators`; nothing when the
// text is anything else.
std::optional<std::vector<int>> Numbers(std::string_view text, std::string_view separators,
                                        size_t count) {
    std::vector<int> out;
    size_t i = 0;
    // Each turn takes one number and the separator behind it, so "12-31-99" with "-/." gives 12,
    // 31 and 99.
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        int n = 0;
        size_t digits = 0;
        // Four digits at most keep n at 9999 or less; a fifth digit is left in place and then
        // fails the separator test below.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            n = n * 10 + (text[i++] - '0');
            ++digits;
        }
        out.push_back(n);
        if (i == text.size()) break;
        // Text left over after the last allowed number fails here too, so "1-2-3-4" with a count
        // of 3 gives nothing.
        if (separators.find(text[i]) == std::string_view::npos || out.size() == count) {
            return std::nullopt;
        }
        // A separator must have a number behind it: "12-" is refused rather than read as one
        // number.
        if (++i == text.size()) return std::nullopt;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

void Shell::Cd(std::string_view args) {
    std::string dir(args);
    if (dir.empty() || Upper(dir) == "C:") {
        PrintLine(CurrentDirectory());
        return;
    }
    // Only a foreign drive letter is stopped here; "C:\GAMES" goes on to DOS with its drive.
    if (dir.size() >= 2 && dir[1] == ':' && Upper(dir.substr(0, 1)) != "C") {
        PrintLine("Invalid drive");
        return;
    }
    Regs r;
    r.set_ah(0x3B);
    // Function 3Bh changes the directory and sets carry when it can't, which is the only sign of
    // failure used.
    if (DosOnPath(r, dir).carry()) PrintLine("Invalid directory");
}

void Shell::Cls() {
    Regs mode;
    mode.set_ah(0x0F);
    // Function 0Fh returns the column count in AH and the active page in BH; both are needed
    // further down.
    m_.Int(0x10, mode);
    const uint8_t columns = mode.ah();
    // The BIOS data area keeps the number of the last row, so 24 stands for 25 rows.
    const uint8_t rows = static_cast<uint8_t>(m_.memory.Bda8(platform::bda::kRows) + 1);
    Regs scroll;
    // AL = 0 makes the scroll function blank the whole window instead of moving it. CX is its top
    // left corner and DX its bottom right, both counted from 0, hence the "- 1" on rows and
    // columns.
    scroll.ax = 0x0600;
    scroll.set_bh(0x07);
    scroll.cx = 0;
    scroll.set_dh(static_cast<uint8_t>(rows - 1));
    scroll.set_dl(static_cast<uint8_t>(columns - 1));
    m_.Int(0x10, scroll);
    Regs home;
    // Scrolling leaves the cursor where it was, so it is moved to row 0, column 0 of the active
    // page separately.
    home.set_ah(0x02);
    home.set_bh(mode.bh());
    home.dx = 0;
    m_.Int(0x10, home);
    // Tells Run to leave out the blank line it prints after a command, so that the next prompt
    // stands on the top row.
    cleared_ = true;
}

// The chain of memory control blocks from the list of lists, each block with
// its owner and what it holds. The largest block is asked for first: that
// walk joins free neighbours, as loading a program to show the chain would.
void Shell::Mem() {
    Regs largest;
    largest.set_ah(0x48);
    // A request for FFFFh paragraphs can't be met; DOS fails it and returns the size of the
    // largest free block in BX.
    largest.bx = 0xFFFF;
    largest = Dos(largest);
    Regs lol;
    lol.set_ah(0x52);
    lol = Dos(lol);
    // The word just below the list of lists holds the segment of the first memory control block.
    uint16_t mcb = m_.memory.Read16(lol.es, static_cast<uint16_t>(lol.bx - 2));
    PrintLine("");
    PrintLine("Segment   Size      Owner     Type");
    PrintLine("-------   -------   --------  -----------");
    uint32_t free = 0;
    // The bound ends the walk even if damaged sizes make the chain run in a circle.
    for (int guard = 0; guard < 4096; ++guard) {
        Memory& mem = m_.memory;
        char type = static_cast<char>(mem.Read8(mcb, 0));
        if (type != 'M' && type != 'Z') {
            PrintLine("Memory control blocks damaged");
            return;
        }
        uint16_t owner = mem.Read16(mcb, 1);
        uint16_t size = mem.Read16(mcb, 3);
        // The memory itself starts one paragraph after its control block. This is the segment that
        // owners and the environment pointer refer to, so the comparisons below use it and not
        // mcb.
        uint16_t block = static_cast<uint16_t>(mcb + 1);
        std::string who;
        std::string what;
        if (owner == 0) {
            what = "free";
            free += uint32_t{size} * 16;
        } else if (owner == 8) {
            who = "DOS";
            what = "system";
        } else {
            // An owner is the segment of a PSP; the control block one paragraph below it carries
            // the program's name in the 8 bytes at offset 8.
            who = GetString(static_cast<uint16_t>(owner - 1), 8, 8);
            if (who.empty()) who = owner == psp_ ? "COMMAND" : "?";
            // A block that is its own owner holds the PSP and so the program; one that the owner's
            // PSP names as its environment is that; the rest is data.
            what = block == owner                                            ? "program"
                   : block == mem.Read16(owner, platform::psp::kEnvironment) ? "environment"
                                                                             : "data";
        }
        char seg[8];
        std::snprintf(seg, sizeof seg, "%04Xh", block);
        PrintLine(Padded(seg, 10) + Padded(Grouped(uint32_t{size} * 16), 7, true) + "   " +
                  Padded(who, 10) + what);
        if (type == 'Z') break;
        // Sizes are in paragraphs and leave out the control block: one at 1000h with size 20h is
        // followed by the next at 1021h.
        mcb = static_cast<uint16_t>(mcb + 1 + size);
    }
    PrintLine("");
    PrintLine(Padded(Grouped(free), 10, true) + " bytes free");
    PrintLine(Padded(Grouped(uint32_t{largest.bx} * 16), 10, true) +
              " bytes in the largest free block");
}

void Shell::Echo(std::string_view args, bool dotted) {
    // The dotted form skips the tests below, so "ECHO." prints an empty line and "ECHO.ON" prints
    // ON without switching anything.
    if (dotted) {
        PrintLine(args);
        return;
    }
    if (args.empty()) {
        PrintLine(echo_ ? "ECHO is on" : "ECHO is off");
        return;
    }
    std::string up = Upper(args);
    // Only the whole text counts as a switch; "ECHO ON AIR" is printed.
    if (up == "ON" || up == "OFF") {
        echo_ = up == "ON";
        return;
    }
    PrintLine(args);
}

void Shell::Ver() {
    Regs r;
    r.set_ah(0x30);
    r = Dos(r);
    char line[48];
    std::snprintf(line, sizeof line, "Emberfall DOS Version %u.%02u", r.al(), r.ah());
    PrintLine("");
    PrintLine(line);
}

// DATE shows the date and asks for a new one (ENTER keeps it); DATE mm-dd-yy
// sets it at once. A date that is none is asked for again; a good one that
// DOS refuses (it keeps the host's clock) is reported.
void Shell::Date(std::string_view args) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    if (args.empty()) {
        Regs r;
        r.set_ah(0x2A);
        r = Dos(r);
        char line[48];
        std::snprintf(line, sizeof line, "Current date is %s %02u-%02u-%04u", kDays[r.al() % 7],
                      r.dh(), r.dl(), r.cx);
        PrintLine(line);
    }
    std::string text(args);
    for (;;) {
        // An empty text means "ask". Text from the command line skips the question on the first
        // turn, and clearing it below brings the question up on the next.
        if (text.empty()) {
            Print("Enter new date (mm-dd-yy): ");
            text = std::string(Trim(ReadLine()));
            if (text.empty() || broken_) return;
        }
        std::optional<std::vector<int>> n = Numbers(text, "-/.", 3);
        text.clear();
        int year = n && n->size() == 3 ? (*n)[2] : 0;
        // Two-digit years run from 1980 to 2079: 26 becomes 2026 and 95 becomes 1995. A year
        // raised to 2000 or more no longer meets the second test, and a full year such as 1995
        // meets neither.
        if (year < 80) year += 2000;
        if (year < 100) year += 1900;
        if (n && n->size() == 3 && (*n)[0] >= 1 && (*n)[0] <= 12 && (*n)[1] >= 1 && (*n)[1] <= 31 &&
            year >= 1980 && year <= 2099) {
            Regs set;
            set.set_ah(0x2B);
            set.cx = static_cast<uint16_t>(year);
            set.set_dh(static_cast<uint8_t>((*n)[0]));
            set.set_dl(static_cast<uint8_t>((*n)[1]));
            if (Dos(set).al() != 0) PrintLine("The date cannot be set on this PC");
            return;
        }
        PrintLine("Invalid date");
        // A date given on the command line gets one try; only typed ones are asked for again.
        if (!args.empty()) return;
    }
}

// TIME shows the time and asks for a new one; TIME hh:mm[:ss[.cc]][a|p] sets it.
void Shell::Time(std::string_view args) {
    if (args.empty()) {
        Regs r;
        r.set_ah(0x2C);
        r = Dos(r);
        const unsigned hour = r.ch();
        char line[48];
        std::snprintf(line, sizeof line, "Current time is %2u:%02u:%02u.%02u%c",
                      hour % 12 == 0 ? 12 : hour % 12, r.cl(), r.dh(), r.dl(),
                      hour < 12 ? 'a' : 'p');
        PrintLine(line);
    }
    std::string text(args);
    for (;;) {
        if (text.empty()) {
            Print("Enter new time: ");
            text = std::string(Trim(ReadLine()));
            if (text.empty() || broken_) return;
        }
        std::string up = Upper(text);
        text.clear();
        // back() needs a character to look at: text is never empty here, since an empty answer has
        // already returned.
        const char half = up.back() == 'A' || up.back() == 'P' ? up.back() : '\0';
        if (half != '\0') up.pop_back();
        std::optional<std::vector<int>> n = Numbers(up, ":.", 4);
        if (n && n->size() >= 2) {
            // Seconds and hundredths that were not given become 0, so all four elements can be
            // read below.
            n->resize(4, 0);
            int hour = (*n)[0];
            // "2:30p" becomes 14:30 and "12:05a" becomes 0:05, while "12:30p" stays at 12.
            if (half == 'P' && hour < 12) hour += 12;
            if (half == 'A' && hour == 12) hour = 0;
            if (hour <= 23 && (*n)[1] <= 59 && (*n)[2] <= 59 && (*n)[3] <= 99) {
                Regs set;
                set.set_ah(0x2D);
                set.set_ch(static_cast<uint8_t>(hour));
                set.set_cl(static_cast<uint8_t>((*n)[1]));
                set.set_dh(static_cast<uint8_t>((*n)[2]));
                set.set_dl(static_cast<uint8_t>((*n)[3]));
                if (Dos(set).al() != 0) PrintLine("The time cannot be set on this PC");
                return;
            }
        }
        PrintLine("Invalid time");
        if (!args.empty()) return;
    }
}

void Shell::Pause() {
    Print("Press any key to continue . . .");
    // Which key it was doesn't matter. Ctrl-C here reaches OnBreak, which sets broken_ and so
    // stops running batch files.
    ReadKey();
    PrintLine("");
}

}  // namespace shell
