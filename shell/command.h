// COMMAND.COM of the virtual PC: the command interpreter of a DOS session. It
// shows a prompt with the current directory, reads lines with DOS's buffered
// input and runs the internal commands (DIR, TYPE, COPY, DEL/ERASE, REN, MD,
// RD, CD, CLS, MEM, SET, PATH, ECHO, VER, DATE, TIME, PAUSE, REM, EXIT), programs
// by exec (by name, with or without .COM/.EXE, with their arguments), and batch
// files (.BAT, in the current directory and then along PATH; %NAME% and %0-%9
// replaced, a line starting with @ not echoed; IF, GOTO, SHIFT and CALL).
// C:\AUTOEXEC.BAT runs at start when it exists. "/C command" runs one command
// and ends with the exit code of the program it ran last. Everything goes
// through DOS (int 21h) and the BIOS (int 10h) of the PC; it knows no host.
#pragma once

#include <cstdint>

namespace platform {
class Machine;
}

namespace shell {

// The memory the shell keeps beyond its image, so that the programs it runs
// have the rest (a shell that took all of it could start nothing).
constexpr uint16_t kCommandParagraphs = 0x0100;

int CommandMain(platform::Machine& machine, int argc, char** argv);

}  // namespace shell
