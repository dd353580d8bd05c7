// The saver run by a benchmark: a fresh drive C: with the default settings
// file (written by the program itself), optionally edited, and the saver
// started on a machine that uses it. Shared by the benchmarks that time the
// running saver or what a host does with its pictures.
#pragma once

#include <memory>
#include <string>

#include "ember/app/saver.h"
#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"
#include "tests/support/temp_folder.h"

namespace emberfall::bench {

// Sets key to value in the settings file's text.
inline void SetKey(std::string& ini, const std::string& key, const std::string& value) {
    const size_t at = ini.find("\n" + key + "=");
    if (at == std::string::npos) return;
    const size_t from = at + key.size() + 2;
    ini.replace(from, ini.find('\r', from) - from, value);
}

struct SaverRun {
    // Writes EMBER.INI with the default settings (the program's -P1 -TEST
    // run, which ends at once), lets edit change its text, and starts the
    // saver with the program options in args (after the program's name).
    template <typename Edit>
    SaverRun(std::initializer_list<const char*> args, Edit edit) {
        {
            platform::MachineConfig config;
            config.driveC = platform::OpenHostFolderDrive(folder.dir().string());
            platform::Machine first(config);
            std::string test[] = {"C:\\EMBER.EXE", "-P1", "-TEST"};
            char* argv[] = {test[0].data(), test[1].data(), test[2].data(), nullptr};
            try {
                ember::EmberMain(first, 3, argv);
            } catch (const platform::ProgramExit&) {
            }
        }
        std::string ini = folder.Get("EMBER.INI").value_or("");
        edit(ini);
        folder.Put("EMBER.INI", ini);
        platform::MachineConfig config;
        config.driveC = platform::OpenHostFolderDrive(folder.dir().string());
        m = std::make_unique<platform::Machine>(config);
        saver = std::make_unique<ember::Saver>(*m);
        words.emplace_back("C:\\EMBER.EXE");
        for (const char* a : args) words.emplace_back(a);
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        saver->Start(static_cast<int>(words.size()), argv.data());
    }
    ~SaverRun() {
        saver.reset();
        m.reset();
    }

    emberfall::testsupport::TempFolder folder;
    std::vector<std::string> words;
    std::unique_ptr<platform::Machine> m;
    std::unique_ptr<ember::Saver> saver;
};

}  // namespace emberfall::bench
