// A winsaver executable: the launcher with one build's parameters, run on the
// Linux desktop. The same source makes every build; WINSAVER_BUILD names the
// build record. On a Wayland session the saver it starts covers every output
// (--overlay); its settings run stays an ordinary window.
#include <string>
#include <vector>

#include "platform/host/wayland_toplevels.h"
#include "platform/host/windows_runner.h"
#include "winsaver/launcher.h"

int main(int argc, char** argv) {
    constexpr const winsaver::LauncherBuild& build = winsaver::WINSAVER_BUILD;
    return platform::host::RunWindowsProgram(
        argc, argv,
        {build.exeName, build.moduleName, build.description,
         [](platform::win16::Windows& win, const char* cmdLine) {
             return winsaver::WinSaverMain(win, build, cmdLine);
         },
         [](const char* cmdLine) {
             return winsaver::IsSaverSwitch(cmdLine) && platform::host::WaylandSession()
                        ? std::vector<std::string>{"--overlay"}
                        : std::vector<std::string>{};
         }});
}
