// A virtual PC whose drive C: is a fresh host folder, for the tests that run
// programs: a program a test registers gets its program file on C:, since exec
// runs a program only from its file.
#pragma once

#include <string>
#include <utility>

#include "platform/dos/dos.h"
#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"
#include "tests/support/temp_folder.h"

namespace emberfall::testsupport {

struct ProgramPc {
    explicit ProgramPc(platform::MachineConfig config = {}) : m(WithDrive(folder, config)) {}

    // Registers the program and puts its program file in the root of C:.
    void Register(platform::DosProgram p) {
        folder.Put(p.name, platform::ProgramFileText(p.name));
        m.dos.RegisterProgram(std::move(p));
    }

    DriveFolder folder;
    platform::Machine m;

  private:
    static platform::MachineConfig WithDrive(const DriveFolder& f, platform::MachineConfig c) {
        c.driveC = platform::OpenHostFolderDrive(f.Drive().string());
        return c;
    }
};

}  // namespace emberfall::testsupport

namespace emberfall::testsupport {

// Writes the program file for a registered name through DOS, on a machine
// whose drive C: a test set up itself.
inline void PutProgramFile(platform::Machine& m, const std::string& name) {
    const std::string text = platform::ProgramFileText(name);
    auto h = m.dos.Create("C:\\" + name);
    if (!h.ok()) return;
    m.dos.Write(h.value, text.data(), static_cast<uint16_t>(text.size()));
    m.dos.Close(h.value);
}

}  // namespace emberfall::testsupport
