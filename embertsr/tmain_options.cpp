// EMBERTSR's command line: the folder of the program file, and the options
// parsed into the state with the message of a number out of range.
#include <cstring>
#include <string>

#include "embertsr/calls.h"
#include "embertsr/tmain.h"
#include "embertsr/trap.h"
#include "platform/pc.h"

namespace embertsr {

namespace {
using platform::Pc;
using platform::Regs;

constexpr uint16_t kEnvPathMax = 66;
constexpr uint16_t kFullPathMax = 68;

// A number after /D or /K: sign, digits; false when it does not fit 15 bits.
bool ReadNumber(const char*& p, int* out) {
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > 0x7FFF) return false;
    }
    *out = static_cast<int>(negative ? -v : v);
    return true;
}

void ReadToken(const char*& p, char* to) {
    std::memset(to, 0, kNameBytes);
    int n = 0;
    while (n < kNameBytes - 1) {
        const auto c = static_cast<uint8_t>(*p);
        if (c <= 0x20 || c >= 0x80) break;
        to[n++] = *p++;
    }
}
}  // namespace

// The directory of the program file, expanded to a full path, with its
// trailing backslash.
void BuildRunDir(Pc& m, TsrState& st) {
    char path[kNameBytes] = {};
    const uint16_t env = m.memory.Read16(st.psp, platform::psp::kEnvironment);
    EnvProgramPath(m, env, path, kEnvPathMax);
    // Drive, colon, the current directory when relative, ".." resolved.
    char full[kNameBytes] = {};
    const char* rest = path;
    char drive = 'C';
    if (path[0] != '\0' && path[1] == ':') {
        drive = path[0] >= 'a' && path[0] <= 'z' ? static_cast<char>(path[0] - 32) : path[0];
        rest = path + 2;
    } else {
        drive = static_cast<char>('A' + Dos(m, Ax(0x1900)).al());
    }
    std::string parts;
    if (*rest != '\\') {
        Regs cwd = Ax(0x4700);
        cwd.dx = 0;
        cwd.ds = m.memory.Read16(st.code_seg, idb::kDataSegment);
        cwd.si = static_cast<uint16_t>(offsetof(TsrState, io));
        if (!Dos(m, cwd).carry()) {
            parts = reinterpret_cast<const char*>(st.io);
            if (!parts.empty()) parts += '\\';
        }
    } else {
        ++rest;
    }
    parts += rest;
    if (path[0] == '\0') parts.clear();
    // Resolve the components; the last one is the file name and goes.
    std::string out;
    size_t from = 0;
    std::vector<std::string> comps;
    while (from <= parts.size()) {
        size_t to = parts.find('\\', from);
        if (to == std::string::npos) to = parts.size();
        std::string c = parts.substr(from, to - from);
        if (c == "..") {
            if (!comps.empty()) comps.pop_back();
        } else if (!c.empty() && c != ".") {
            comps.push_back(c);
        }
        from = to + 1;
    }
    if (env != 0 && path[0] != '\0' && !comps.empty()) comps.pop_back();
    out = std::string(1, drive) + ":\\";
    for (const std::string& c : comps) out += c + "\\";
    if (out.size() > kFullPathMax) out.resize(kFullPathMax);
    const size_t cut = out.find_last_of('\\');
    out.resize(cut + 1);
    std::strncpy(full, out.c_str(), sizeof full - 1);
    CopyText(st.run_dir, sizeof st.run_dir, full);
}

int parse_cmd_ln(Pc& m, TsrState& st, const char* line) {
    st.max_p = kMaxP;
    st.time_changed = 0;
    for (const char* p = line; *p != '\0';) {
        if (*p != '/' || p[1] == '\0') {
            ++p;
            continue;
        }
        const char letter = static_cast<char>(p[1] | 0x20);
        p += 2;
        int n = 0;
        switch (letter) {
            case 'b':
                st.skip_banner = 1;
                break;
            case 'c': {
                int i = 0;
                for (; p[i] != '\0' && i < kCmdTextMax; ++i)
                    st.cmd_ln[2 + i] = static_cast<uint8_t>(p[i]);
                st.cmd_ln[2 + i] = 0;
                return 0;
            }
            case 'd':
                if (!ReadNumber(p, &n)) {
                    SayNumber(m, st, " ** Option /D: %d is the largest number allowed.\n", 0x7FFF);
                    return -1;
                }
                st.keyed_seconds = static_cast<int16_t>(n);
                st.time_changed = 1;
                if (n < 60) {
                    Say(m, st, "%s", " ** Minimum /Time setting is 60 seconds.\n");
                    st.keyed_seconds = 60;
                }
                break;
            case 'e':
                st.skip_ems = 1;
                break;
            case 'h':
                st.search_high = 0;
                break;
            case 'k':
                if (!ReadNumber(p, &n)) {
                    SayNumber(m, st, " ** Option /K: %d is the largest number allowed.\n", 0x7FFF);
                    return -1;
                }
                if (*p == '?' || n < 1 || n > 11) {
                    st.which_hotkey = 0;
                    msg_screen(m, st.scr, kHotkeyText);
                    return 0;
                }
                st.which_hotkey = static_cast<uint16_t>(n);
                st.hk_list[0] = kHotkeys[n - 1].code;
                st.hk_list[1] = 0;
                CopyText(st.hk_str, sizeof st.hk_str, kHotkeys[n - 1].name);
                break;
            case 'n':
                ReadToken(p, st.temp_swap);
                st.s_name = 1;
                st.s_path = std::strpbrk(st.temp_swap, "\\:") != nullptr ? 1 : 0;
                break;
            case 'p':
                ReadToken(p, st.prog);
                break;
            case 'r':
                st.check_com = 1;
                break;
            case 'u':
                return 'u';
            case 'x':
                st.skip_xms = 1;
                break;
            default:
                break;
        }
    }
    return 0;
}

}  // namespace embertsr
