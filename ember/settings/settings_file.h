// The saver's settings file: creates it with its full default contents when it
// is missing, loads the live settings record from it (clamped, with a snapshot
// of the values as they stood in the file), and writes back only what changed.
// It works on two records owned by the program: the live one and the copy
// taken at load. Of the viewer it knows only its integer position.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "ember/settings/ini_file.h"
#include "ember/settings/saver_settings.h"
#include "platform/dos/runtime.h"
#include "platform/pc.h"
#include "vertexa/fatal.h"

namespace ember {

class SettingsFile : public IniFile {
  public:
    SettingsFile(platform::Runtime& rt, std::string_view programPath, SaverSettings& settings,
                 SaverSettings& settingsAsLoaded);

    int16_t open() override;
    // Reads every key in file order within one batch; a key not found leaves
    // its field and every later one as they were. Then the run's overrides
    // apply, counted as loaded (see KeepOverridesAsLoaded). Always 1.
    int16_t loadAll() override;
    // Takes the viewer's position into the record, then rewrites each key whose
    // field differs from the snapshot. Nothing when the file is missing.
    void saveChanged(const ViewerPosition& viewer) override;
    void setDefaults() override;
    void takeSnapshot() override;

    // Values the next loadAll puts in place of the file's (checked with
    // CheckSettingOverride; others are ignored). The list is the machine's and
    // outlives this object, which holds no memory of the host's heap: a run
    // stopped from outside never destroys it.
    void setOverrides(const std::vector<platform::SettingOverride>& overrides) {
        overrides_ = &overrides;
    }

    // Writes the default contents to an open text stream.
    static void WriteDefaults(platform::Runtime& rt, platform::DosFile* f);

  private:
    bool createWithDefaults();
    void clampAll();
    void applyOverrides();

    SaverSettings& settings_;
    SaverSettings& asLoaded_;
    const std::vector<platform::SettingOverride>* overrides_ = nullptr;
};

// Destroys an object placed on the virtual PC's heap and gives its memory back.
class RuntimeDelete {
  public:
    explicit RuntimeDelete(platform::Runtime* rt = nullptr) : rt_(rt) {}
    template <class T>
    void operator()(T* p) const {
        rt_->Delete(p);
    }

  private:
    platform::Runtime* rt_;
};
template <class T>
using RuntimeBox = std::unique_ptr<T, RuntimeDelete>;

// The settings objects of one run, allocated from the virtual PC's heap in the
// order the program creates them. A failed allocation reports "Out of memory"
// through `fatal`; should that return (it does not in the program), the
// objects made so far are released and all three boxes are empty.
struct SettingsObjects {
    RuntimeBox<SaverSettings> settings;
    RuntimeBox<SaverSettings> settingsAsLoaded;
    RuntimeBox<SettingsFile> file;
};
SettingsObjects CreateSettingsObjects(platform::Runtime& rt, std::string_view programPath,
                                      vertexa::FatalSink& fatal);

}  // namespace ember
