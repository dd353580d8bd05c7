// Parser and player of vgatrace's text traces (format in vgatrace_replay.h).
#include "platform/host/vgatrace_replay.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/core/clock.h"
#include "platform/core/memory.h"

namespace platform::host {

namespace {

// Turns a text trace into a list of operations and carries them out on a Vga. The first word of a
// line picks the operation, and its arguments are checked against the port, address and value
// ranges before it joins the list. Replay makes no range checks of its own, so operations built
// any other way must already keep those ranges. The first failure in either stage ends the run,
// and its line number travels with the message to the caller.
constexpr uint16_t kFirstPort = 0x3B0;
constexpr uint16_t kLastPort = 0x3DF;
constexpr uint32_t kWindowBegin = 0xA0000;
// One past the window's last byte, unlike kLastPort, which is itself a valid port.
constexpr uint32_t kWindowEnd = 0xC0000;

// A hexadecimal number, optional 0x prefix, at most max.
bool ParseHex(const std::string& text, uint32_t max, uint32_t& value) {
    size_t i = 0;
    // The prefix counts only when something follows it: a bare "0x" is read from its first
    // character and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
    if (i == text.size()) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) return false;
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        v = v * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        // Checked after every digit, so a long string of digits is refused before v can wrap,
        // while extra leading zeros do no harm.
        if (v > max) return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// The words of a line, up to a # that starts a word.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream s(line);
    std::string w;
    while (s >> w) {
        // Only a leading # starts a comment; in "dump a#b" the file name stays whole. Since >>
        // skips all white space, a carriage return at the end of a line disappears too.
        if (w[0] == '#') break;
        words.push_back(w);
    }
    return words;
}

// Parses one non-empty line into op; returns an error message or "".
std::string ParseLine(const std::vector<std::string>& w, TraceOp& op) {
    using Kind = TraceOp::Kind;
    const std::string& cmd = w[0];
    // Like the lambdas after it, returns "" for success. It must run before w[1] or w[2] is
    // touched, which the || chains below ensure by stopping at the first message.
    auto arity = [&](size_t n) -> std::string {
        if (w.size() == n + 1) return "";
        return "'" + cmd + "' takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s");
    };
    auto port = [&](const std::string& text, uint16_t& p, bool pair) -> std::string {
        uint32_t v = 0;
        if (!ParseHex(text, 0xFFFF, v)) return "bad port '" + text + "'";
        // For a word write the port above must be in range as well: outw to 3DF would reach 3E0
        // and is refused, while out to 3DF passes.
        if (v < kFirstPort || v + (pair ? 1u : 0u) > kLastPort) {
            return "port '" + text + "' is outside the vga's ports 3B0-3DF";
        }
        p = static_cast<uint16_t>(v);
        return "";
    };
    auto value = [&](const std::string& text, uint32_t max, uint16_t& out) -> std::string {
        uint32_t v = 0;
        if (!ParseHex(text, max, v)) return "bad value '" + text + "'";
        out = static_cast<uint16_t>(v);
        return "";
    };
    auto address = [&](const std::string& text) -> std::string {
        const size_t colon = text.find(':');
        uint32_t seg = 0;
        uint32_t off = 0;
        // The split is at the first colon; a second one lands in the offset and fails as a
        // non-digit.
        if (colon == std::string::npos || !ParseHex(text.substr(0, colon), 0xFFFF, seg) ||
            !ParseHex(text.substr(colon + 1), 0xFFFF, off)) {
            return "bad address '" + text + "' (want SEG:OFF)";
        }
        // In 32 bits nothing wraps at 1 MB: FFFF:FFFF gives 10FFEF and is refused instead of
        // folding back to a low address.
        const uint32_t linear = seg * 16 + off;
        if (linear < kWindowBegin || linear >= kWindowEnd) {
            return "address '" + text + "' is outside the video window A000:0000-BFFF:FFFF";
        }
        // Segment and offset are kept as written, not as a linear address, so rd can print them
        // the way the trace gave them.
        op.port = static_cast<uint16_t>(seg);
        op.offset = static_cast<uint16_t>(off);
        return "";
    };

    std::string e;
    if (cmd == "mode") {
        op.kind = Kind::kMode;
        if (!(e = arity(1)).empty() || !(e = value(w[1], 0xFF, op.value)).empty()) return e;
        if (!Vga::SupportsMode(static_cast<uint8_t>(op.value)))
            return "mode " + w[1] + " is not supported";
    } else if (cmd == "out" || cmd == "outw") {
        const bool word = cmd == "outw";
        op.kind = word ? Kind::kOutW : Kind::kOut;
        if (!(e = arity(2)).empty() || !(e = port(w[1], op.port, word)).empty() ||
            !(e = value(w[2], word ? 0xFFFF : 0xFF, op.value)).empty()) {
            return e;
        }
    } else if (cmd == "in") {
        op.kind = Kind::kIn;
        if (!(e = arity(1)).empty() || !(e = port(w[1], op.port, false)).empty()) return e;
    } else if (cmd == "wr") {
        op.kind = Kind::kWrite;
        if (!(e = arity(2)).empty() || !(e = address(w[1])).empty() ||
            !(e = value(w[2], 0xFF, op.value)).empty()) {
            return e;
        }
    } else if (cmd == "rd") {
        op.kind = Kind::kRead;
        if (!(e = arity(1)).empty() || !(e = address(w[1])).empty()) return e;
    } else if (cmd == "dump") {
        op.kind = Kind::kDump;
        if (!(e = arity(1)).empty()) return e;
        op.file = w[1];
    } else {
        return "unknown command '" + cmd + "'";
    }
    return "";
}

}  // namespace

bool ParseVgaTrace(std::istream& in, std::vector<TraceOp>& ops, TraceError& error) {
    ops.clear();
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++number;
        const std::vector<std::string> words = Words(text);
        if (words.empty()) continue;
        TraceOp op;
        op.line = number;
        std::string message = ParseLine(words, op);
        if (!message.empty()) {
            error = {number, message};
            return false;
        }
        ops.push_back(std::move(op));
    }
    return true;
}

bool ReplayVgaTrace(const std::vector<TraceOp>& ops, Vga& vga, std::ostream& out,
                    TraceError& error) {
    using Kind = TraceOp::Kind;
    char buf[64];
    for (const TraceOp& op : ops) {
        const uint8_t low = static_cast<uint8_t>(op.value);
        // Offset into the video window: B800:0000 is B8000 - A0000 = 18000h. It has meaning for
        // kWrite and kRead alone; for other kinds the subtraction may wrap, and the result goes
        // unused.
        const uint32_t window = Linear(op.port, op.offset) - kWindowBegin;
        switch (op.kind) {
            case Kind::kMode:
                vga.SetMode(low);
                break;
            case Kind::kOut:
                vga.Out(op.port, low);
                break;
            case Kind::kOutW:
                // Low byte first: on an index and data pair the index must be selected before its
                // data arrives. "outw 3C4 0F02" sends 02 to 3C4, then 0F to 3C5.
                vga.Out(op.port, low);
                vga.Out(static_cast<uint16_t>(op.port + 1), static_cast<uint8_t>(op.value >> 8));
                break;
            case Kind::kIn:
                std::snprintf(buf, sizeof buf, "0x%04X = 0x%02X\n", op.port, vga.In(op.port));
                out << buf;
                break;
            case Kind::kWrite:
                vga.WriteMem(window, low);
                break;
            case Kind::kRead:
                std::snprintf(buf, sizeof buf, "%04X:%04X = 0x%02X\n", op.port, op.offset,
                              vga.ReadMem(window));
                out << buf;
                break;
            case Kind::kDump: {
                // Captures the planes as they stand at this point of the trace, replacing a file
                // of that name. Binary mode keeps line feed bytes from being translated on
                // Windows.
                std::ofstream f(op.file, std::ios::binary);
                // A failed open leaves f false, so the loop is skipped and the check below reports
                // it together with failed writes.
                for (int p = 0; p < 4 && f; ++p) {
                    f.write(reinterpret_cast<const char*>(vga.Plane(p)), Vga::kPlaneSize);
                }
                if (!f) {
                    error = {op.line, "cannot write dump file '" + op.file + "'"};
                    // Lines already printed and dumps already written stay; the remaining
                    // operations are dropped.
                    return false;
                }
                break;
            }
        }
    }
    return true;
}

int RunVgaTrace(std::istream& in, std::ostream& out, std::ostream& err) {
    std::vector<TraceOp> ops;
    TraceError error;
    if (!ParseVgaTrace(in, ops, error)) {
        err << "vgatrace: line " << error.line << ": " << error.message << "\n";
        return 2;
    }
    // Built before the Vga that takes it, and therefore destroyed after it. Being virtual, it does
    // not follow real time.
    Clock clock(Clock::Mode::kVirtual);
    Vga vga(clock);
    if (!ReplayVgaTrace(ops, vga, out, error)) {
        err << "vgatrace: line " << error.line << ": " << error.message << "\n";
        return 1;
    }
    return 0;
}

}  // namespace platform::host
