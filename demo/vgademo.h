// vgademo: a small program on the virtual PC that shows what its VGA and
// graphics library do: the 16 colours with both fonts in 640 x 480, two pages
// flipped in 640 x 350, and the 640 x 480 split screen with a strip under a
// scene flipped by the CRT start address. A key (or a few seconds) moves on to
// the next screen; ESC ends it with exit code 0. It reaches the machine only
// through Pc&: it knows nothing of hosts, SDL or Linux.
#pragma once

namespace platform {
class Machine;
class Pc;
}  // namespace platform

namespace vgademo {
int VgaDemoMain(platform::Machine& machine, int argc, char** argv);
}
