// The heronmsg executable: the message editor run by the program runner, in an
// SDL window or --headless.
#include "heronmsg/heronmsg.h"
#include "platform/host/runner.h"

int main(int argc, char** argv) {
    return platform::host::RunProgram(argc, argv, {"HERONMSG", &heronmsg::HeronMsgMain});
}
