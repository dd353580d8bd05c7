// Replay of a VGA port and memory trace, the engine of the vgatrace tool: a
// text trace is parsed whole (a malformed line stops everything before any of
// it runs), then replayed against one Vga, printing what each read returns.
// It knows the Vga's CPU side and the trace format; nothing of a Machine.
//
// Trace format, one command a line; numbers are hexadecimal, with or without
// a 0x prefix; blank lines and text from a # that starts a word are skipped:
//   mode N          BIOS mode set (03, 10, 12; bit 7 keeps memory)
//   out PORT V      byte V to PORT
//   outw PORT V     low byte of V to PORT, high byte to PORT+1
//   in PORT         read PORT; prints "0x%04X = 0x%02X" (port, value)
//   wr SEG:OFF V    byte V to the video window at SEG:OFF
//   rd SEG:OFF      read SEG:OFF; prints "%04X:%04X = 0x%02X" (seg, off, value)
//   dump FILE       the four planes, 65536 bytes each, plane 0 first
// Ports must lie in 3B0h-3DFh and addresses in A0000h-BFFFFh.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/vga/vga.h"

namespace platform::host {

struct TraceOp {
    enum class Kind { kMode, kOut, kOutW, kIn, kWrite, kRead, kDump };
    Kind kind = Kind::kMode;
    int line = 0;         // line number in the trace, from 1
    uint16_t port = 0;    // port, or segment for kWrite / kRead
    uint16_t offset = 0;  // offset for kWrite / kRead
    uint16_t value = 0;   // mode number or value written
    std::string file;     // kDump
};

struct TraceError {
    int line = 0;  // 0: not tied to a line
    std::string message;
};

// Parses a whole trace. On the first malformed line returns false with its
// number and what is wrong in error; ops then holds nothing usable.
bool ParseVgaTrace(std::istream& in, std::vector<TraceOp>& ops, TraceError& error);

// Carries the commands out on vga, writing one line to out for each in and rd.
// Returns false when a dump file cannot be written (error says which).
bool ReplayVgaTrace(const std::vector<TraceOp>& ops, Vga& vga, std::ostream& out,
                    TraceError& error);

// The tool's whole run on a fresh Vga with a virtual clock. Exit code: 0 done,
// 1 a dump could not be written, 2 a malformed line (message with its number on
// err, nothing replayed).
int RunVgaTrace(std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace platform::host
