// The ember executable: the saver run by the program runner, in an SDL window,
// in a screen locker's window or --headless.
#include "ember/app/saver.h"
#include "ember/settings/setting_overrides.h"
#include "platform/host/runner.h"

int main(int argc, char** argv) {
    platform::host::ProgramInfo info{"EMBER", &ember::EmberMain, "Emberfall"};
    info.checkSetting = &ember::CheckSettingOverride;
    return platform::host::RunProgram(argc, argv, info);
}
