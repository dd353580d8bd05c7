// The activator's resident decisions and the launch: the idle check, the
// activation attempt with its refusals (serial traffic, DOS busy, Windows, a
// debugger or moved hardware interrupts, a program of the `[disturb_not]`
// list), the foreground program's name, and the launch that swaps the top of
// the foreground out, saves the screen and the hardware state, executes the
// saver and puts everything back. Runs inside the tasks of trap.h.
#pragma once

#include <cstdint>

#include "embertsr/trap.h"

namespace embertsr {

// The timer task: the idle check. Returns 1.
int dotimer(const Kernel& k);
// The hotkey task and the activation attempt: bit 15 a new delay, 1 the idle
// check's request, anything else the hotkey.
void isr(const Kernel& k, uint16_t code);
bool is_windows(const Kernel& k);
// The base name (upper case, at most 8 characters) of the program whose PSP
// is psp, into buf (9 bytes); its length, 0 when there is none.
int get_app_name(platform::Pc& m, uint16_t psp, char* buf);
// Whether name is listed in `app` of `[disturb_not]` in the INI file at
// iniName; reads the file through DOS with the bounded buffers of the state.
int skip_prog(platform::Pc& m, TsrState& st, const char* name);

// The serial ports' status words (BIOS int 14h function 3), for the baselines.
uint16_t com_status_word(platform::Pc& m, int port);

// The launch (runs when every test let the attempt through).
void launch(const Kernel& k);

// Swap area, reserved at installation: 0 when a kind was reserved, else the
// DOS error of the swap file that could not be created.
int reserve_swap_area(const Kernel& k);
// Frees the swap area of a copy (unload): handles, the file by its name.
void free_swap_area(platform::Pc& m, TsrState& st);

}  // namespace embertsr
