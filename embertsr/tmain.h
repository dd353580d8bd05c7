// EMBERTSR's command line and installation: the start-up that lays out the
// program's block, the option parser, the banner and hotkey table, the
// messages, the saver-program check, the search for a resident copy, passing
// it a new delay, unloading it with every refusal, and installation with the
// step of going resident. The transient half: none of it stays resident.
#pragma once

#include <cstdint>

#include "embertsr/tid.h"

namespace platform {
class Machine;
class Pc;
}  // namespace platform

namespace embertsr {

// The program's entry point.
int EmbertsrMain(platform::Machine& machine, int argc, char** argv);

// What the program needs of DOS memory: its image and what it takes beyond.
inline constexpr uint16_t kImageParagraphs = 0x100;
inline constexpr uint16_t kNeedParagraphs = 0x100;

// The message texts, written at the cursor in attribute 07h.
void Say(platform::Pc& m, TsrState& st, const char* format, const char* s);
void SayNumber(platform::Pc& m, TsrState& st, const char* format, int n);

// The directory of the program file, expanded to a full path, with its
// trailing backslash, into run_dir.
void BuildRunDir(platform::Pc& m, TsrState& st);
// Parses the copied command line into the state. Returns 0, 'u' for /U, or
// -1 when a number was out of range (reported, exit code 1).
int parse_cmd_ln(platform::Pc& m, TsrState& st, const char* line);
// The position of the marker in the saver program from the expected position
// on, or -1.
int32_t look_for(platform::Pc& m, TsrState& st, const char* tag, uint32_t position);
// A resident copy with the signature: its version, and its code and data
// segments in *cs and *ds; 0 when there is none.
uint16_t second_load(platform::Pc& m, const TsrState& st, uint16_t* cs, uint16_t* ds);
// Removes the copy; 1 on success, 0 when refused.
int remove_tsr(platform::Pc& m, TsrState& st, uint16_t cs);
void send_hkey(platform::Pc& m, uint16_t code, uint16_t cs);

// The texts of the full-screen displays.
extern const char kBanner[];
extern const char kHotkeyText[];

}  // namespace embertsr
