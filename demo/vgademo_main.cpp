// The vgademo executable: the demonstration program run by the program runner,
// in an SDL window or --headless.
#include "demo/vgademo.h"
#include "platform/host/runner.h"

int main(int argc, char** argv) {
    return platform::host::RunProgram(argc, argv, {"VGADEMO", &vgademo::VgaDemoMain});
}
