// A virtual PC with the virtual Windows on it, for the tests of the Windows
// calls and of the launcher: drive C: in a fresh host folder with C:\WINDOWS,
// DOS programs that record each run's arguments, and the DOS environment set
// from a test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"
#include "platform/win16/virtual_windows.h"
#include "tests/support/temp_folder.h"

namespace emberfall::testsupport {

struct WindowsPc {
    WindowsPc() {
        folder.Put("WINDOWS/WIN.INI", "[windows]\r\n");
        platform::MachineConfig config;
        config.driveC = platform::OpenHostFolderDrive(folder.Drive().string());
        m = std::make_unique<platform::Machine>(config);
        win = std::make_unique<platform::win16::VirtualWindows>(m->memory, m->dos);
    }

    // A DOS program that records its arguments (argv[0] included) and ends
    // with exit code 7.
    void Register(const std::string& name) {
        m->dos.RegisterProgram({name, [this](platform::Machine&, int argc, char** argv) {
                                    runs.emplace_back(argv, argv + argc);
                                    return 7;
                                }});
    }

    // The current process's environment becomes these strings.
    void SetEnvironment(const std::vector<std::string>& strings) {
        auto env = m->dos.BuildEnvironment(strings, "C:\\COMMAND.COM", m->dos.CurrentPsp());
        m->memory.Write16(m->dos.CurrentPsp(), platform::psp::kEnvironment, env.value);
    }

    DriveFolder folder;
    std::unique_ptr<platform::Machine> m;
    std::unique_ptr<platform::win16::VirtualWindows> win;
    std::vector<std::vector<std::string>> runs;
};

}  // namespace emberfall::testsupport
