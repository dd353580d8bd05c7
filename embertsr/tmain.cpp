// The transient run of EMBERTSR: start-up, options, banner, the checks, and
// one of install, new delay, unload or a refusal, each with its message and
// exit code. Everything reaches the machine through its interrupts, ports and
// memory; the resident half it sets up is in trap.cpp and tic.cpp.
#include "embertsr/tmain.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "embertsr/calls.h"
#include "embertsr/saver_marker.h"
#include "embertsr/tic.h"
#include "embertsr/trap.h"
#include "platform/pc.h"

namespace embertsr {

const char kBanner[] =
    "`2 `\xBC               `m"
    "`1  Emberfall `11.2`2 \xAF TSR Loader  (c) 2025 the Emberfall project `r`n"
    "`3\xC4`w"
    "  `2Command Line Options: `w"
    "  `1 /U `0     `1U`0nload EMBERTSR, if it was the most recently loaded TSR `r`n"
    "  `1 /B `0     Do not display this `1B`0anner when loading or unloading `r`n"
    "  `1 /D`2secs`0  Set the screen saver `1D`0elay, in `2seconds`0 (minimum: `260`0) `r`n"
    "  `1 /E `0     Don't use `1E`0MS (EMM, LIM) memory, even if available `r`n"
    "  `1 /X `0     Don't use `1X`0MS (HIMEM, EXTENDED) memory, even if available `r`n"
    "  `1 /H `0     Avoid checking `1H`0igh memory when searching for TSR `r`n"
    "  `1 /R `0     Don't start screen saver after recent COM po`1r`0t activity `r`n"
    "  `1 /K`2n`0     Set the Hot`1k`0ey that manually activates program (/K? for help) `r`n"
    "  `1 /P`2spec`0  Set the `1P`0ath\\Filename of EMBER (default: EMBER.EXE) `r`n"
    "  `1 /N`2spec`0  Set the Path\\File`1n`0ame of the swap file (default: EMBER.SWP) `r`n"
    "            \xAF\xAF If no path is specified, defaults to same dir as EMBER.EXE  `r`n"
    "  `1 /C`2text`0  Set the Emberfall `1C`0ommand line options to: `2text`0 `r`n"
    "            \xAF\xAF If used, this option must be specified last `r`n"
    "`2 `r`n";

const char kHotkeyText[] =
    "`2 `\x9A                                   `m"
    "`1  Hotkey Table for the /K option: `r`n"
    "`3\xC4`w"
    "  `21`0: F11               `25`0: F12                `29`0: <LEFT-ALT> M `r`n"
    "  `22`0: <LEFT-SHIFT> F11  `26`0: <LEFT-SHIFT> F12  `210`0: <LEFT-ALT> , `r`n"
    "  `23`0: <LEFT-CTRL> F11   `27`0: <LEFT-CTRL> F12   `211`0: <LEFT-ALT> . `r`n"
    "  `24`0: <LEFT-ALT> F11    `28`0: <LEFT-ALT> F12 `r`n"
    "  `2 `r`n";

namespace {
using platform::FarPtr;
using platform::Pc;
using platform::Regs;

constexpr uint16_t kSearchHighTop = 0xEFDF;
constexpr uint16_t kSearchHighBottom = 0xC001;
constexpr uint16_t kSearchLowBottom = 0x0101;
constexpr uint16_t kUpperMemory = 0xC011;
constexpr uint16_t kConventionalTop = 0x8001;
constexpr uint16_t kVideoSavePointer = 0x00A8;
constexpr uint8_t kLoadVectors[] = {
    0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x13, 0x14, 0x15, 0x16, 0x17, 0x1A, 0x1C,
    0x21, 0x22, 0x28, 0x29, 0x2A, 0x2F, 0x33, 0x5C, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77};
constexpr uint16_t kEnvPathMax = 66;
constexpr uint16_t kFullPathMax = 68;

Regs Ax(uint16_t ax) {
    Regs r;
    r.ax = ax;
    return r;
}

// The message texts, written at the cursor in attribute 07h.
void Say(Pc& m, TsrState& st, const char* format, const char* s) {
    st.scr.vid_atr = 0x07;
    _printf(m, st.scr, format, s);
}

void SayNumber(Pc& m, TsrState& st, const char* format, int n) {
    st.scr.vid_atr = 0x07;
    _printf(m, st.scr, format, n);
}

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

int32_t look_for(Pc& m, TsrState& st, const char* tag, uint32_t position) {
    const uint16_t ds = m.memory.Read16(st.code_seg, idb::kDataSegment);
    CopyText(reinterpret_cast<char*>(st.io), sizeof st.io, st.prog);
    Regs open = Ax(0x3D00);
    open.ds = ds;
    open.dx = static_cast<uint16_t>(offsetof(TsrState, io));
    open = Dos(m, open);
    if (open.carry()) return -1;
    const uint16_t h = open.ax;
    auto close = [&](int32_t result) {
        Regs c = Ax(0x3E00);
        c.bx = h;
        Dos(m, c);
        return result;
    };
    Regs seek = Ax(0x4200);
    seek.bx = h;
    seek.cx = static_cast<uint16_t>(position >> 16);
    seek.dx = static_cast<uint16_t>(position);
    seek = Dos(m, seek);
    if (seek.carry() || ((uint32_t{seek.dx} << 16) | seek.ax) != position) return close(-1);
    // The 4096-byte buffer with a guard after it: reads go into the DOS
    // transfer area, then here. The search reads one byte past a tag's end.
    const size_t tagLen = std::strlen(tag);
    std::vector<uint8_t> buf(4096 + tagLen + 1, 0);
    const uint16_t bufSeg = m.memory.Read16(st.psp, platform::psp::kMemoryTop);  // unused
    (void)bufSeg;
    auto read = [&](size_t at) -> uint16_t {
        uint16_t got = 0;
        while (got < 2048) {
            Regs r = Ax(0x3F00);
            r.bx = h;
            r.cx = static_cast<uint16_t>(std::min<int>(2048 - got, sizeof st.io));
            r.ds = ds;
            r.dx = static_cast<uint16_t>(offsetof(TsrState, io));
            r = Dos(m, r);
            if (r.carry() || r.ax == 0) break;
            std::memcpy(buf.data() + at + got, st.io, r.ax);
            got = static_cast<uint16_t>(got + r.ax);
        }
        return got;
    };
    auto find = [&](size_t limit) -> int32_t {
        for (size_t i = 0; i < limit; ++i) {
            if (std::memcmp(buf.data() + i, tag, tagLen) == 0 && buf[i + tagLen] == 0) {
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    };
    uint32_t blockPos = position;
    std::fill(buf.begin(), buf.end(), 0);
    uint16_t got = read(0);
    while (got > 0) {
        int32_t at = find(2048);
        if (at >= 0) return close(static_cast<int32_t>(blockPos) + at);
        if (got == 2048 && std::memchr(buf.data(), tag[0], 2048) != nullptr) {
            uint16_t more = read(2048);
            at = find(2048 + std::min<uint16_t>(more, 2048));
            if (at >= 0) return close(static_cast<int32_t>(blockPos) + at);
            Regs back = Ax(0x4200);
            back.bx = h;
            const uint32_t to = blockPos + 2048;
            back.cx = static_cast<uint16_t>(to >> 16);
            back.dx = static_cast<uint16_t>(to);
            Dos(m, back);
        }
        blockPos += got;
        std::fill(buf.begin(), buf.end(), 0);
        got = read(0);
    }
    return close(-1);
}

uint16_t second_load(Pc& m, const TsrState& st, uint16_t* cs, uint16_t* ds) {
    auto hit = [&](uint16_t p) {
        if (m.memory.Read16(p, idb::kTag) != idb::kTagWord) return false;
        for (int i = 0; i < 4; ++i) {
            if (m.memory.Read8(p, static_cast<uint16_t>(idb::kSignature + i)) !=
                static_cast<uint8_t>(kCfgRec.signature[i])) {
                return false;
            }
        }
        return static_cast<uint16_t>(m.memory.Read16(p, idb::kPspPlus8) + 8) == p;
    };
    auto range = [&](uint16_t top, uint16_t bottom) -> uint16_t {
        for (uint32_t p = top; p >= bottom; --p) {
            const auto seg = static_cast<uint16_t>(p);
            if (hit(seg)) {
                *cs = seg;
                *ds = m.memory.Read16(seg, idb::kDataSegment);
                return m.memory.Read16(seg, idb::kVersion);
            }
        }
        return 0;
    };
    uint16_t v = 0;
    if (st.code_seg >= kUpperMemory) {
        v = range(static_cast<uint16_t>(st.code_seg - 0x10), kSearchHighBottom);
        if (v == 0) v = range(kConventionalTop, kSearchLowBottom);
    } else {
        v = range(st.psp, kSearchLowBottom);
        if (v == 0 && st.search_high != 0) v = range(kSearchHighTop, kSearchHighBottom);
    }
    return v;
}

int remove_tsr(Pc& m, TsrState& st, uint16_t cs) {
    Regs idle;
    m.Int(0x28, idle);
    if (m.memory.Read8(cs, idb::kActivity) != 0) return 0;
    const uint16_t ds = m.memory.Read16(cs, idb::kDataSegment);
    TsrState& copy = StateAt(m, ds);
    const uint16_t emsCode = m.memory.Read16(cs, idb::kEmsCode);
    // Every hooked vector must still point into the copy.
    for (uint16_t off = m.memory.Read16(cs, idb::kVectorList); off != 0;) {
        const VectorNode& n = copy.nodes[(off - offsetof(TsrState, nodes)) / sizeof(VectorNode)];
        const uint16_t seg = m.GetVector(static_cast<uint8_t>(n.vector)).seg;
        if (seg != cs && seg != ds && (emsCode == 0 || seg != emsCode)) return 0;
        off = n.next;
    }
    // A serial driver installed over the watch passes its interrupts into the
    // copy's entry: the copy's memory has to stay.
    if (!can_clear_2watch(m, copy)) return 0;
    for (uint16_t off = m.memory.Read16(cs, idb::kVectorList); off != 0;) {
        const VectorNode& n = copy.nodes[(off - offsetof(TsrState, nodes)) / sizeof(VectorNode)];
        m.SetVector(static_cast<uint8_t>(n.vector), FarPtr{n.prev_seg, n.prev_off});
        off = n.next;
    }
    xclr_2watch(m, copy);
    const FarPtr save{m.memory.Bda16(kVideoSavePointer + 2), m.memory.Bda16(kVideoSavePointer)};
    if (save.seg >= copy.psp && save.seg < ds + kStateParagraphs) {
        m.memory.SetBda16(kVideoSavePointer, copy.load_video_save.off);
        m.memory.SetBda16(kVideoSavePointer + 2, copy.load_video_save.seg);
    }
    // Its swap area and every handle, then its memory; its identification goes
    // first, so that no later search finds a dead copy.
    free_swap_area(m, copy);
    const uint16_t caller = Dos(m, Ax(0x5100)).bx;
    Regs set = Ax(0x5000);
    set.bx = copy.psp;
    Dos(m, set);
    for (uint16_t h = 0; h < 20; ++h) {
        if (m.memory.Read8(copy.psp, static_cast<uint16_t>(platform::psp::kJft + h)) !=
            platform::psp::kClosed) {
            Regs c = Ax(0x3E00);
            c.bx = h;
            Dos(m, c);
        }
    }
    set.bx = caller;
    Dos(m, set);
    if (copy.lim_seg == 0 && copy.swap_name[0] != '\0') {
        CopyText(reinterpret_cast<char*>(st.io), sizeof st.io, copy.swap_name);
        Regs del = Ax(0x4100);
        del.ds = m.memory.Read16(st.code_seg, idb::kDataSegment);
        del.dx = static_cast<uint16_t>(offsetof(TsrState, io));
        Dos(m, del);
    }
    m.memory.Write16(cs, idb::kTag, 0);
    const uint16_t env = m.memory.Read16(copy.psp, platform::psp::kEnvironment);
    if (env != 0 && m.memory.Read8(static_cast<uint16_t>(env - 1), 0) == 'M' &&
        m.memory.Read16(static_cast<uint16_t>(env - 1), 1) == copy.psp) {
        Regs f = Ax(0x4900);
        f.es = env;
        Dos(m, f);
    }
    Regs f = Ax(0x4900);
    f.es = copy.psp;
    Dos(m, f);
    return 1;
}

void send_hkey(Pc& m, uint16_t code, uint16_t cs) {
    const uint16_t ds = m.memory.Read16(cs, idb::kDataSegment);
    const TsrState& copy = StateAt(m, ds);
    for (uint16_t off = m.memory.Read16(cs, idb::kVectorList); off != 0;) {
        const VectorNode& n = copy.nodes[(off - offsetof(TsrState, nodes)) / sizeof(VectorNode)];
        if (n.vector == 0x09 && n.entry != 0) {
            Regs r;
            r.ax = code;
            m.CallFar(FarPtr{cs, n.entry}, r);
            return;
        }
        off = n.next;
    }
}

namespace {
struct Layout {
    uint16_t psp, cs, ds, tail, top;
};

void Install(const Kernel& k, TsrState& st, int* code);
[[noreturn]] void GoResident(const Kernel& k, int code);
}  // namespace

int EmbertsrMain(platform::Machine& machine, int, char**) {
    Pc& m = platform::PcOf(machine);
    // Start-up: the block shrunk to code, data, stack and the tail copy.
    Layout l{};
    l.psp = Dos(m, Ax(0x6200)).bx;
    l.cs = static_cast<uint16_t>(l.psp + kPspParagraphs);
    l.ds = static_cast<uint16_t>(l.cs + kResidentCodeParagraphs + kTransientCodeParagraphs);
    l.tail = static_cast<uint16_t>(l.ds + kStateParagraphs + kStackParagraphs);
    l.top = static_cast<uint16_t>(l.tail + kTailCopyBytes / 16);
    const auto want = static_cast<uint16_t>(l.top - l.psp);
    Regs resize = Ax(0x4A00);
    resize.es = l.psp;
    resize.bx = want;
    if (Dos(m, resize).carry() && Dos(m, resize).carry()) return 1;
    TsrState& st = CreateState(m, l.ds);
    const uint8_t tailLen = m.memory.Read8(l.psp, platform::psp::kTail) & 0x7F;
    for (uint16_t i = 0; i < tailLen; ++i) {
        m.memory.Write8(l.tail, i,
                        m.memory.Read8(l.psp, static_cast<uint16_t>(platform::psp::kTail + 1 + i)));
    }
    m.memory.Write8(l.tail, tailLen, 0);
    st.psp = l.psp;
    st.code_seg = l.cs;
    m.memory.Write16(l.cs, idb::kTag, idb::kTagWord);
    for (int i = 0; i < 4; ++i) {
        m.memory.Write8(l.cs, static_cast<uint16_t>(idb::kSignature + i),
                        static_cast<uint8_t>(kCfgRec.signature[i]));
    }
    m.memory.Write16(l.cs, idb::kVersion, kCfgRec.version);
    m.memory.Write16(l.cs, idb::kDataSegment, l.ds);
    m.memory.Write16(l.cs, idb::kPspPlus8, static_cast<uint16_t>(l.psp + 8));
    m.memory.Write16(l.cs, idb::kVectorList, 0);
    m.memory.Write8(l.cs, idb::kActivity, act::kNotResident);
    uint8_t idText[psptab::kIdTextBytes] = {};
    std::memcpy(idText, kPspIdText, std::strlen(kPspIdText) + 1);
    std::memcpy(idText + 14, &kCfgRec, sizeof kCfgRec);
    std::memcpy(idText + 22, kHotkeyText, 10);
    for (uint16_t i = 0; i < psptab::kIdTextBytes; ++i) {
        m.memory.Write8(l.psp, static_cast<uint16_t>(psptab::kIdText + i), idText[i]);
    }
    for (size_t i = 0; i < sizeof kLoadVectors; ++i)
        st.load_vectors[i] = m.GetVector(kLoadVectors[i]);
    st.load_video_save =
        FarPtr{m.memory.Bda16(kVideoSavePointer + 2), m.memory.Bda16(kVideoSavePointer)};
    st.load_mask[0] = m.In(0x21);
    st.load_mask[1] = m.In(0xA1);
    Regs cursor = Ax(0x0300);
    m.Int(0x10, cursor);
    st.load_cursor_shape = cursor.cx;
    chk_video(m, st.scr);
    const Kernel k{m, l.cs, std::make_shared<TaskHost>()};

    // main
    st.vec03 = m.GetVector(0x03);
    st.vec50 = m.GetVector(0x50);
    BuildRunDir(m, st);
    FormatPath(st.prog, sizeof st.prog, st.run_dir, "ember.exe");
    FormatPath(st.ini_name, sizeof st.ini_name, st.run_dir, "ember.ini");
    st.which_hotkey = 1;
    st.hk_list[0] = kHotkeys[0].code;
    CopyText(st.hk_str, sizeof st.hk_str, kHotkeys[0].name);
    st.search_high = 1;
    st.min_p = kMinP;
    st.cmd_ln[1] = ' ';
    st.cmd_ln[2] = '\r';
    char line[kTailCopyBytes];
    for (uint16_t i = 0; i < kTailCopyBytes; ++i) {
        line[i] = static_cast<char>(m.memory.Read8(l.tail, i));
    }
    line[kTailCopyBytes - 1] = '\0';
    const int parsed = parse_cmd_ln(m, st, line);
    if (parsed < 0 || st.which_hotkey == 0) return 1;
    const bool unload = parsed == 'u';
    if (st.s_name == 0) {
        FormatPath(st.swap_name, sizeof st.swap_name, st.run_dir, "ember.swp");
    } else if (st.s_path == 0) {
        FormatPath(st.swap_name, sizeof st.swap_name, st.run_dir, st.temp_swap);
    } else {
        CopyText(st.swap_name, sizeof st.swap_name, st.temp_swap);
    }
    if (st.skip_banner == 0) msg_screen(m, st.scr, kBanner);
    if (!unload && look_for(m, st, kSaverMarker, kSaverMarkerOffset) < 0) {
        Say(m, st, " ** %s not found, or not Emberfall 1.2\n", st.prog);
        return 1;
    }
    uint16_t copyCs = 0, copyDs = 0;
    const bool found = second_load(m, st, &copyCs, &copyDs) != 0;
    if (found && unload) {
        if (remove_tsr(m, st, copyCs) == 0) {
            Say(m, st, "%s", " ** Cannot unload TSR\n");
            return 1;
        }
        Say(m, st, " ** %s successfully removed.\n", kProductName);
        return 1;
    }
    if (found && st.time_changed != 0) {
        send_hkey(m, static_cast<uint16_t>(0x8000 | st.keyed_seconds), copyCs);
        SayNumber(m, st, " ** Delay changed to %d seconds.\n", st.keyed_seconds);
        return 0;
    }
    if (found) {
        Say(m, st, " ** %s is already resident.\n", kProductName);
        return 1;
    }
    if (unload) {
        Say(m, st, " ** %s is not currently resident.\n", kProductName);
        return 1;
    }
    int code = 1;
    Install(k, st, &code);
    if (code != 0) {
        // Not going resident: no later search may find this copy; hooks undone.
        m.memory.Write16(l.cs, idb::kTag, 0);
        unhook_all(k);
        return code;
    }
    GoResident(k, code);
}

namespace {
void Install(const Kernel& k, TsrState& st, int* code) {
    Pc& m = k.m;
    // A network shell's end-of-job flag: present when it reads back as written.
    Regs eoj = Ax(0xBB00);
    const uint8_t first = Dos(m, eoj).al();
    Regs again = Ax(0xBB01);
    const Regs second = Dos(m, again);
    st.netware = !second.carry() && second.al() == 0 ? 1 : 0;
    if (st.netware != 0) Dos(m, Ax(static_cast<uint16_t>(0xBB00 | first)));
    st.stack_bottom = 0;
    st.stack_free = kResStackBytes;
    trap_user(k);
    install_hk(k);
    save_task_vectors(k);
    st.seconds = st.time_changed != 0 ? st.keyed_seconds : 60;
    add_tsc_event(k, 36);
    k.SetCode8(idb::kActivityFlag, 1);
    // The mouse driver's state buffer.
    Regs size = Ax(0x0015);
    const platform::FarPtr mv = m.GetVector(0x33);
    const bool mouse = !(mv.seg == 0 && mv.off == 0) && m.memory.Read8(mv.Linear()) != 0xCF;
    if (mouse) m.Int(0x33, size);
    st.mouse_present = mouse ? 1 : 0;
    st.mouse_size = mouse ? static_cast<uint16_t>((size.bx + 15) & ~15) : 0;
    // The environment for the saver: the primary interpreter's.
    const uint16_t shell = m.GetVector(0x2E).seg;
    st.cmd_env = 0;
    if (shell != 0 && m.memory.Read16(shell, 0) == 0x20CD) {
        st.cmd_env = m.memory.Read16(shell, platform::psp::kEnvironment);
        if (st.cmd_env == 0) {
            const auto next =
                static_cast<uint16_t>(shell + m.memory.Read16(static_cast<uint16_t>(shell - 1), 3));
            if (m.memory.Read16(next, 1) == shell) st.cmd_env = static_cast<uint16_t>(next + 1);
        }
    }
    if (st.cmd_env == 0) {
        st.cmd_env = m.memory.Read16(st.psp, platform::psp::kEnvironment);
        st.keep_env = 1;
    }
    const int swap = reserve_swap_area(k);
    if (swap != 0) {
        Say(m, st, " ** Cannot create the swap file %s\n", st.swap_name);
        *code = 1;
        return;
    }
    Say(m, st, " ** %s successfully loaded.\n", kProductName);
    Say(m, st, " ** To activate manually, press: %s\n", st.hk_str);
    if (st.check_com != 0) install_2watch(k);
    // Baselines.
    if (mouse) {
        Regs pos = Ax(0x0003);
        m.Int(0x33, pos);
        st.old_mx = pos.cx;
        st.old_my = pos.dx;
    }
    st.old_key = m.In(0x60);
    if (st.check_com != 0) {
        for (int p = 0; p < kSerialPorts; ++p) {
            if (m.memory.Bda16(static_cast<uint16_t>(2 * p)) != 0) {
                st.com_lines[p] = 1;
                st.com_status[p] = com_status_word(m, p);
            }
        }
    }
    Regs indos = Ax(0x3400);
    indos = Dos(m, indos);
    st.indos = FarPtr{indos.es, indos.bx};
    Regs sda = Ax(0x5D06);
    sda = Dos(m, sda);
    st.sda = sda.carry() ? FarPtr{indos.es, static_cast<uint16_t>(indos.bx - 1)}
                         : FarPtr{sda.ds, sda.si};
    st.sda_size = sda.carry() ? 0 : sda.cx;
    *code = 0;
}

[[noreturn]] void GoResident(const Kernel& k, int code) {
    Pc& m = k.m;
    TsrState& st = k.st();
    if (st.keep_env == 0) {
        Regs f = Ax(0x4900);
        f.es = m.memory.Read16(st.psp, platform::psp::kEnvironment);
        if (!Dos(m, f).carry()) m.memory.Write16(st.psp, platform::psp::kEnvironment, 0);
    }
    // The resident data moves down to follow the resident code.
    const uint16_t from = m.memory.Read16(k.cs, idb::kDataSegment);
    const auto to = static_cast<uint16_t>(k.cs + kResidentCodeParagraphs);
    std::memmove(m.memory.Data() + platform::Linear(to, 0),
                 m.memory.Data() + platform::Linear(from, 0), sizeof(TsrState));
    m.memory.Write16(k.cs, idb::kDataSegment, to);
    hook_resident(k);
    m.memory.Write8(k.cs, idb::kActivity, 0);
    Regs keep = Ax(static_cast<uint16_t>(0x3100 | code));
    keep.dx = static_cast<uint16_t>(to + kStateParagraphs - StateAt(m, to).psp);
    m.Int(0x21, keep);
    // Function 31h does not return; were it refused, the program ends.
    Regs end = Ax(static_cast<uint16_t>(0x4C00 | code));
    m.Int(0x21, end);
    std::abort();
}
}  // namespace

}  // namespace embertsr
