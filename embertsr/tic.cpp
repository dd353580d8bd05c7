// The idle check, the activation attempt and its refusals, the foreground's
// name and the `[disturb_not]` lookup; the launch itself is in tic_launch.cpp.
#include <cstring>

#include "embertsr/calls.h"
#include "embertsr/tic.h"
#include "platform/pc.h"

namespace embertsr {

namespace {
using platform::FarPtr;
using platform::Pc;
using platform::Regs;

// MousePresent takes an int 33h vector that points at this opcode as a mere stub with no mouse
// driver behind it.
constexpr uint8_t kIret = 0xCF;
constexpr uint16_t kDataReady = 0x0100;  // line status bit 0, in the high byte

// The timer ticks about 18.2 times a second. Multiplying first keeps the fraction: 60 seconds give
// 10920 / 10 = 1092 ticks.
uint32_t DelayTicks(int32_t seconds) {
    return static_cast<uint32_t>(seconds) * 182u / 10u;
}

bool MousePresent(Pc& m) {
    const FarPtr v = m.GetVector(0x33);
    return !(v.seg == 0 && v.off == 0) && m.memory.Read8(v.Linear()) != kIret;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\v';
}
}  // namespace

// The BIOS returns the line status in AH and the modem status in AL, which is why kDataReady sits
// in the high byte.
uint16_t com_status_word(Pc& m, int port) {
    Regs r;
    r.ax = 0x0300;
    r.dx = static_cast<uint16_t>(port);
    m.Int(0x14, r);
    return r.ax;
}

// Compares mouse and keyboard with the values kept from the previous check, stores the new ones,
// and attempts an activation only when nothing differs and no activity flag is set. Each run
// schedules the next one itself.
int dotimer(const Kernel& k) {
    Pc& m = k.m;
    bool active = k.Code8(idb::kActivityFlag) != 0;
    TsrState& st = k.st();
    if (st.check_com != 0) upd_2watch(k);
    if (st.check_com != 0 && k.Code8(idb::kSerialFlag) != 0) active = true;
    if (MousePresent(m)) {
        Regs r;
        r.ax = 0x0003;
        m.Int(0x33, r);
        if (r.cx != st.old_mx || r.dx != st.old_my) active = true;
        st.old_mx = r.cx;
        st.old_my = r.dx;
    }
    // Port 60h still holds the last scan code, so a value other than the stored one means a key
    // was pressed or released since.
    const uint8_t key = m.In(0x60);
    if (key != st.old_key) active = true;
    st.old_key = key;
    if (!active) isr(k, 1);
    // Both flags are cleared after the attempt, so activity noted while the saver ran is dropped
    // and the next delay counts from its end.
    k.SetCode8(idb::kSerialFlag, 0);
    k.SetCode8(idb::kActivityFlag, 0);
    add_tsc_event(k, DelayTicks(k.st().seconds));
    return 1;
}

bool is_windows(const Kernel& k) {
    return (k.Code16(idb::kWindows) & 0xFF) == 0x05;
}

namespace {
// Serial traffic: a port's status changed since installation, and data-ready
// was seen clear in one of ten samples.
bool PortsActive(const Kernel& k) {
    TsrState& st = k.st();
    bool changed = false;
    for (int p = 0; p < kSerialPorts; ++p) {
        if (st.com_lines[p] != 0 && com_status_word(k.m, p) != st.com_status[p]) changed = true;
    }
    if (!changed) return false;
    for (int sample = 0; sample < 10; ++sample) {
        // The samples of the watched ports are ORed, so data-ready must be clear on all of them at
        // once to count. One port that holds it set through ten samples makes the answer false.
        uint16_t all = 0;
        for (int p = 0; p < kSerialPorts; ++p) {
            if (st.com_lines[p] != 0) all = static_cast<uint16_t>(all | com_status_word(k.m, p));
        }
        if ((all & kDataReady) == 0) return true;
    }
    return false;
}
}  // namespace

void isr(const Kernel& k, uint16_t code) {
    Pc& m = k.m;
    if ((code & 0x8000) != 0) {
        // The low 15 bits are the delay in seconds: 0x803C sets 60. The first check then comes
        // after 36 ticks, about two seconds.
        k.st().seconds = code & 0x7FFF;
        add_tsc_event(k, 36);
        return;
    }
    // Clears bits 0 and 1 of port 61h, the timer gate and the speaker data, and leaves the other
    // bits as they are.
    m.Out(0x61, static_cast<uint8_t>(m.In(0x61) & 0xFC));  // speaker off
    if (k.st().check_com != 0 && PortsActive(k)) {
        upd_2watch(k);
        if (k.Code8(idb::kSerialFlag) != 0) {
            add_tsc_event(k, DelayTicks(k.st().seconds));
            k.SetCode8(idb::kSerialFlag, 0);
            return;
        }
    }
    // Has to precede the int 21h calls below, here and in skip_prog, because DOS is not reentrant.
    if (dos_busy(k, 20) != 0) return;
    if (is_windows(k)) return;
    TsrState& st = k.st();
    if (!(m.GetVector(0x03) == st.vec03) || !(m.GetVector(0x50) == st.vec50)) return;
    Regs current;
    current.ax = 0x5100;
    const uint16_t fg = Dos(m, current).bx;
    char name[9];
    // A foreground without a usable name is not looked up in the list, and the launch goes ahead.
    if (get_app_name(m, fg, name) > 0 && skip_prog(m, k.st(), name) != 0) return;
    launch(k);
}

// Cuts directory and extension from the program path in the environment: C:\TOOLS\EDIT.EXE has 17
// characters, the name starts at 9 and ends before 13, so buf gets EDIT and the result is 4.
int get_app_name(Pc& m, uint16_t psp, char* buf) {
    buf[0] = '\0';
    char path[65];
    EnvProgramPath(m, m.memory.Read16(psp, platform::psp::kEnvironment), path, 64);
    const int n = static_cast<int>(std::strlen(path));
    if (n < 4 || path[n - 4] != '.') return 0;
    int start = 0;
    for (int i = 0; i < n - 4; ++i) {
        if (path[i] == '\\' || path[i] == ':') start = i + 1;
    }
    // Keeps the last 8 characters of a longer name, so that it fits the 9 bytes of buf with its
    // terminator.
    if (n - 4 - start > 8) start = n - 4 - 8;
    int len = 0;
    for (int i = start; i < n - 4; ++i) {
        const char c = path[i];
        buf[len++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    buf[len] = '\0';
    return len;
}

namespace {
// One line of the INI file: lower case, trimmed. Over-long lines keep their
// first 127 characters.
bool InSectionHeader(const char* line) {
    return std::strcmp(line, "[disturb_not]") == 0;
}

// "app", blanks, "=": the key as the settings file writes it, in any case.
const char* AppValue(const char* line) {
    if (std::strncmp(line, "app", 3) != 0) return nullptr;
    const char* p = line + 3;
    while (Blank(*p)) ++p;
    // Anything but blanks before the equals sign rejects the line, so a key such as "apple" is not
    // taken for "app".
    return *p == '=' ? p + 1 : nullptr;
}

// Splits the value at blanks and commas and cuts each entry at its first dot, so "edit.exe, word"
// matches the name "edit". The name must already be lower case.
bool Listed(const char* value, const char* name) {
    constexpr int kEntryMax = 29;
    char entry[kEntryMax + 1];
    int n = 0;
    bool tooLong = false;
    for (const char* p = value;; ++p) {
        const char c = *p;
        // The terminator counts as a separator too, so the last entry is compared before the
        // search gives up.
        if (c == '\0' || Blank(c) || c == ',') {
            if (n > 0 && !tooLong) {
                entry[n] = '\0';
                char* dot = std::strchr(entry, '.');
                if (dot != nullptr) *dot = '\0';
                if (std::strcmp(entry, name) == 0) return true;
            }
            n = 0;
            tooLong = false;
            if (c == '\0') return false;
            continue;
        }
        if (n < kEntryMax) {
            entry[n++] = c;
        } else {
            tooLong = true;  // longer than any program name: never a match
        }
    }
}
}  // namespace

int skip_prog(Pc& m, TsrState& st, const char* name) {
    // The path and the read buffer go through DOS in the resident data.
    std::memcpy(st.io, st.ini_name, sizeof st.ini_name);
    // DOS needs a real segment and offset for the buffer, so the segment comes from the resident
    // code and the offset from the layout of TsrState.
    const auto seg = static_cast<uint16_t>(m.memory.Read16(st.code_seg, idb::kDataSegment));
    const auto ioOff = static_cast<uint16_t>(offsetof(TsrState, io));
    Regs open;
    open.ax = 0x3D00;
    open.ds = seg;
    open.dx = ioOff;
    open = Dos(m, open);
    // Without a readable INI file no program is listed, and the launch is not held back.
    if (open.carry()) return 0;
    const uint16_t handle = open.ax;
    char lowered[9];
    int i = 0;
    for (; name[i] != '\0' && i < 8; ++i) lowered[i] = Lower(name[i]);
    lowered[i] = '\0';

    constexpr int kLineMax = 127;
    char line[kLineMax + 1];
    int len = 0;
    bool inSection = false, appSeen = false;
    int answer = 0;
    bool done = false;
    auto endLine = [&] {
        line[len] = '\0';
        len = 0;
        if (line[0] == ';' || line[0] == '#') return;
        char* s = line;
        for (char* p = s; *p != '\0'; ++p) *p = Lower(*p);
        size_t n = std::strlen(s);
        while (n > 0 && Blank(s[n - 1])) s[--n] = '\0';
        while (Blank(*s)) ++s;
        if (s[0] == '[') {
            if (std::strstr(s, "disturb_not") != nullptr && InSectionHeader(s)) {
                inSection = true;
            } else if (appSeen) {
                done = true;
            }
            return;
        }
        if (!inSection) return;
        if (const char* value = AppValue(s)) {
            // A line without a match does not end the search, so the list may be spread over
            // several app lines.
            appSeen = true;
            if (Listed(value, lowered)) {
                answer = 1;
                done = true;
            }
        }
    };
    while (!done) {
        Regs rd;
        rd.ax = 0x3F00;
        rd.bx = handle;
        rd.cx = sizeof st.io;
        rd.ds = seg;
        rd.dx = ioOff;
        rd = Dos(m, rd);
        if (rd.carry() || rd.ax == 0) break;
        for (uint16_t j = 0; j < rd.ax && !done; ++j) {
            const auto c = static_cast<char>(st.io[j]);
            // A CR LF pair ends a line twice; the second, empty line matches nothing. An
            // unfinished line carries over to the next read, since line and len live outside the
            // loop.
            if (c == '\r' || c == '\n') {
                endLine();
            } else if (len < kLineMax) {
                line[len++] = c;
            }
        }
    }
    if (!done && len > 0) endLine();  // the last line, without its line end
    Regs close;
    // Reached after a match, the end of the file or a read error alike, so the handle does not
    // stay open in the foreground's table.
    close.ax = 0x3E00;
    close.bx = handle;
    Dos(m, close);
    return answer;
}

}  // namespace embertsr
