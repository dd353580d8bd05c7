// The DOS tests' machine on a temporary drive folder, with helpers that read
// and write whole files through DOS handles and place strings in memory for
// the register interface.
#pragma once

#include <optional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"
#include "tests/support/temp_folder.h"

namespace platform {

using emberfall::testsupport::DriveFolder;

class DosTest : public ::testing::Test {
  protected:
    static MachineConfig Config(const DriveFolder& f) {
        MachineConfig c;
        c.driveC = platform::OpenHostFolderDrive(f.Drive().string());
        return c;
    }

    // Reads a whole file through DOS handles; nullopt with the error when it cannot be opened.
    std::optional<std::string> ReadDos(const std::string& path, DosError* error = nullptr) {
        auto h = m.dos.Open(path, Dos::Access::kRead);
        if (error != nullptr) *error = h.error;
        if (!h.ok()) return std::nullopt;
        std::string out;
        char buf[64];
        for (;;) {
            auto n = m.dos.Read(h.value, buf, sizeof buf);
            if (!n.ok() || n.value == 0) break;
            out.append(buf, n.value);
        }
        m.dos.Close(h.value);
        return out;
    }

    DosError CreateDos(const std::string& path, const std::string& bytes) {
        auto h = m.dos.Create(path);
        if (!h.ok()) return h.error;
        m.dos.Write(h.value, bytes.data(), static_cast<uint16_t>(bytes.size()));
        return m.dos.Close(h.value);
    }

    // Places an ASCIIZ string in conventional memory for the register interface.
    FarPtr PutString(const std::string& s, uint16_t seg = 0x2000) {
        for (size_t i = 0; i <= s.size(); ++i) {
            m.memory.Write8(seg, static_cast<uint16_t>(i),
                            i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        }
        return {seg, 0};
    }

    DriveFolder folder;
    Machine m{Config(folder)};
};

}  // namespace platform
