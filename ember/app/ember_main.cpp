// The ember executable: the saver run by the program runner, in an SDL window,
// in a screen locker's window or --headless.
#include "ember/app/saver.h"
#include "ember/settings/setting_overrides.h"
#include "platform/host/runner.h"

int main(int argc, char** argv) {
    platform::host::ProgramInfo info{"EMBER", &ember::EmberMain, "Emberfall"};
    info.checkSetting = &ember::CheckSettingOverride;
    info.optionsHelp =
        "  -T0, -T1            turn the title setting off / on\n"
        "  -M1, -M0            in the full-screen view, mouse movement (after 50 frames)\n"
        "                      or a click ends the run / does not\n"
        "  -P1, -P0            a character at a serial port ends the run (settings not\n"
        "                      saved) / does not; -P1 -TEST prints the port addresses\n"
        "  -S0, -S1            keep the full-screen / the panel view for the whole run\n"
        "  -R                  write running=n into EMBER.INI at once\n"
        "Program options may be written in lower case.\n";
    return platform::host::RunProgram(argc, argv, info);
}
