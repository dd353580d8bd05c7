// NOTE.EXE: a small full-screen text editor of the DOS session. The document,
// its length and the editor's cursor and first shown line live in a DOS memory
// block of its own, so that a program that swaps the editor's memory out and
// back (the resident activator) is seen to bring back all of its work. Keys
// come from the BIOS (int 16h), the screen is written straight into text video
// memory, files go through DOS. Knows no host.
#pragma once

#include <cstdint>

namespace platform {
class Machine;
}

namespace shell {

// What exec gives the editor beyond its image: little, so that its document
// block can be had from DOS (a program given all of memory could get none).
inline constexpr uint16_t kNoteMaxParagraphs = 0x0100;
// The document block: three header words and the text.
inline constexpr uint16_t kNoteBlockParagraphs = 0x0800;

int NoteMain(platform::Machine& machine, int argc, char** argv);

}  // namespace shell
