// HERONMSG, the message editor of the sibling saver: loads the six messages of
// three lines from "message.dat" (creating it when it is missing), lets the
// user edit them on one graphics screen, and on OK writes them back to
// "message.dat" and into the message block of HERON.EXE, reporting on the text
// screen. Exit code 255 when a core object cannot be allocated or graphics
// cannot be opened, else 0. It reaches the machine only through Pc&: it
// knows nothing of hosts, SDL or Linux.
#pragma once

namespace platform {
class Machine;
class Pc;
}  // namespace platform

namespace heronmsg {
int HeronMsgMain(platform::Machine& machine, int argc, char** argv);
}
