// One whole saver run for the program tests, headless on the virtual clock as
// the runner does it, but on a machine the test keeps: a temporary drive C:
// holding EMBER.INI, a script of timed input whose snapshots land in that
// folder, optional serial ports and a heap that may be told to fail. After the
// run the test reads the settings file, the pictures, the speaker's tones and
// the state of the machine. Knows nothing of what a test checks.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ember/app/saver.h"
#include "platform/host/headless_host.h"
#include "platform/host/host_folder_drive.h"
#include "platform/host/png_writer.h"
#include "platform/host/script.h"
#include "platform/machine.h"
#include "tests/support/temp_folder.h"

namespace ember::apptest {

using platform::host::Picture;

struct RunSetup {
    std::vector<std::string> args;  // the program's arguments
    std::string script;             // script text; "@" stands for the drive folder
    std::vector<int> serialPorts;   // COM numbers
    bool mouse = true;
    std::vector<platform::SettingOverride> overrides;  // the host's --set
    bool lockerWindow = false;                         // drawn in a screen locker's window
    long failAllocationsAfter = -1;                    // -1: the heap never fails
    uint64_t timeoutMs = 60000;
    // Without a settings file of the test's, a run starts from DefaultIni(),
    // the title box off; freshDrive leaves drive C: without one instead, and
    // the program makes its own (the title box on).
    bool freshDrive = false;
    // Runs on the machine before the program starts (a driver to install).
    std::function<void(platform::Machine&)> prepare;
};

inline std::string DefaultIni();

inline RunSetup WithArgs(std::vector<std::string> args, std::string script) {
    RunSetup s;
    s.args = std::move(args);
    s.script = std::move(script);
    return s;
}

class EmberRun {
  public:
    static constexpr int kTimedOut = 3;

    // Writes EMBER.INI before the run when given.
    int Run(const RunSetup& setup, std::optional<std::string> ini = std::nullopt) {
        if (ini) {
            drive.Put("EMBER.INI", *ini);
        } else if (!setup.freshDrive) {
            drive.Put("EMBER.INI", DefaultIni());
        }
        platform::MachineConfig config;
        config.driveC = platform::OpenHostFolderDrive(drive.Drive().string());
        config.mouse = setup.mouse;
        config.settingOverrides = setup.overrides;
        config.lockerWindow = setup.lockerWindow;
        machine = std::make_unique<platform::Machine>(config);
        for (int port : setup.serialPorts) machine->uart.AddPort(port - 1);
        if (setup.prepare) setup.prepare(*machine);

        std::string text = setup.script;
        const std::string folder = drive.Drive().string() + "/";
        for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, folder);
        platform::host::Script script = platform::host::ParseScript(text, "script");
        EXPECT_TRUE(script.ok()) << script.error;
        platform::host::ScriptPlayer player(std::move(script.events), "ember");
        platform::host::HeadlessHost host(player, setup.timeoutMs);
        machine->SetHost(&host);
        machine->runtime.FailAllocationsAfter(setup.failAllocationsAfter);

        std::vector<std::string> args{"C:\\EMBER.EXE"};
        args.insert(args.end(), setup.args.begin(), setup.args.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int code = -1;
        try {
            code = EmberMain(*machine, static_cast<int>(args.size()), argv.data());
        } catch (const platform::ProgramExit& e) {
            code = e.code;
        } catch (const platform::host::RunTimedOut&) {
            code = kTimedOut;
        }
        machine->runtime.FailAllocationsAfter(-1);
        machine->SetHost(nullptr);
        return code;
    }

    std::string Ini() const { return drive.Get("EMBER.INI").value_or(""); }
    // The value of key in EMBER.INI; nothing when the line is missing.
    std::optional<std::string> IniValue(const std::string& key) const {
        const std::string text = "\n" + Ini();
        const size_t at = text.find("\n" + key + "=");
        if (at == std::string::npos) return std::nullopt;
        const size_t from = at + key.size() + 2;
        const size_t end = text.find_first_of("\r\n", from);
        return text.substr(from, end - from);
    }
    // A snapshot the script wrote into the drive folder.
    std::optional<Picture> Shot(const std::string& name) const {
        std::string error;
        const std::string path = drive.Drive().string() + "/" + name;
        if (!drive.Get(name)) return std::nullopt;
        return platform::host::ReadPng(path, &error);
    }
    // Tones of that pitch the speaker sounded.
    int Tones(uint32_t hz) const {
        int n = 0;
        const auto& log = machine->speaker.Log();
        for (size_t i = 0; i < log.size(); ++i) n += log[i].hz == hz ? 1 : 0;
        return n;
    }
    // The BIOS video mode when the run ended.
    int VideoMode() const {
        return machine->Read8(platform::bda::kSegment, platform::bda::kVideoMode);
    }

    emberfall::testsupport::DriveFolder drive;
    std::unique_ptr<platform::Machine> machine;
};

inline std::string WithValue(std::string ini, const std::string& key, const std::string& value) {
    const size_t at = ini.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    const size_t from = at + key.size() + 2;
    ini.replace(from, ini.find('\r', from) - from, value);
    return ini;
}

// The settings file as a fresh run creates it, with running = "n", but with
// the title box off, so that a script meets the scene from the start.
inline std::string DefaultIni() {
    EmberRun first;
    RunSetup setup = WithArgs({"-P1", "-TEST"}, "");
    setup.freshDrive = true;
    EXPECT_EQ(first.Run(setup), 0);
    return WithValue(first.Ini(), "title", "n");
}

// Compares a picture with tests/ember/app/data/NAME.png; on a mismatch writes
// NAME-ACTUAL.png beside it.
inline void ExpectReference(const std::optional<Picture>& shot, const std::string& name) {
    ASSERT_TRUE(shot.has_value()) << name << ": no snapshot";
    EXPECT_EQ(platform::host::CompareWithReference(
                  *shot, std::string(EMBERFALL_TEST_DATA) + "/" + name + ".png"),
              "")
        << name;
}

}  // namespace ember::apptest
