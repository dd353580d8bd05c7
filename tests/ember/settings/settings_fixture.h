// A virtual PC whose drive C: is a fresh temporary host folder, with the
// settings file of a program started as C:\EMBER.EXE, and helpers that put bytes into that folder
// and read them back. Shared by the settings tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ember/settings/settings_file.h"
#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"
#include "tests/support/temp_folder.h"

namespace ember::testing {

// Text as a text-mode stream writes it: every line feed as CR LF.
inline std::string Crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The settings file as a first run creates it, in program view (line feeds).
inline const std::string kDefaultText = R"(; Most recent error encountered
errors=

; Viewer position
viewer_x=1000
viewer_y=34
viewer_z=0

; Viewing magnification -- (Min:50  Max:150)
zoom=100

; Vertical viewing pitch -- (Min:-100  Max:800)
pitch=375

; Maximum available firework sparks -- (Min:200  Max:2500)
max_sparks=2000

; Active firework sparks -- (Min:200  Max:[Max Avail Sparks])
sparks=500

; Active trees -- (Min:0  Max:30)
trees=5

; Ground points under each tree -- (Min:0  Max:50)
ground=25

; System color brightness -- (Min:1  Max:10)
brightness=6

; Control panel sensitivity -- (0=Slow  1=Norm  2=Med  3=Fast  4=High)
controls=2

; Display the Control Panel -- (y or n)
panel=y

; Automatic orbiting -- (y or n)
auto_orbit=y

; Frame delay value -- (Min:0  Max:80)
frame_delay=12

; Show opening title screen -- (y or n)
title=y


; Password alarm -- (y or n)
password_beep=y

;--------------------------------------------------------------------
; Both the DOS and Windows screen savers will avoid activation if
; any of the programs listed after the "app" keyword are currently
; running.  The programs may be listed with or without an extension.
;
; The Windows screen saver will not start if any window is active
; whose title is listed after the: "win" keyword.
;--------------------------------------------------------------------
[disturb_not]
app=example1.exe,example2
win=Example Window Title1,Example Title2

;--------------------------------------------------------------------
; The settings shown below after the "command_line" keyword are
; appended to the default options used by the Windows Control Panel
; version of Emberfall, and are ignored when using the program in DOS.
;
; When running in DOS, indicate options on the command line, or by
; setting the INI variables listed above.
;--------------------------------------------------------------------
[win_settings]
command_line=
running=n

)";

// `text` with the first occurrence of each `from` replaced by its `to`.
inline std::string Edited(
    std::string text, std::initializer_list<std::pair<std::string_view, std::string_view>> edits) {
    for (const auto& [from, to] : edits) {
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

using HostDrive = emberfall::testsupport::TempFolder;

class RecordingFatal : public vertexa::FatalSink {
  public:
    void Fatal(const char* message) override { messages.emplace_back(message); }
    std::vector<std::string> messages;
};

class SettingsTest : public ::testing::Test {
  protected:
    static constexpr const char* kIni = "EMBER.INI";
    static constexpr const char* kTmp = "EMBER.TMP";

    platform::MachineConfig Config() const {
        platform::MachineConfig c;
        c.driveC = platform::OpenHostFolderDrive(drive.dir().string());
        return c;
    }

    // The settings file with `text` in program view, on disk with CR LF.
    void PutIni(std::string_view text) const { drive.Put(kIni, Crlf(text)); }

    // The end of a run with the viewer standing at (x, y, z).
    void SaveWithViewerAt(int32_t x, int32_t y, int32_t z) {
        ini.saveChanged(ember::ViewerPosition{x, y, z});
    }
    void SaveWithViewerWhereLoaded() {
        SaveWithViewerAt(settings.viewer_x, settings.viewer_y, settings.viewer_z);
    }

    HostDrive drive;
    platform::Machine m{Config()};
    SaverSettings settings;
    SaverSettings asLoaded;
    SettingsFile ini{m.runtime, "C:\\EMBER.EXE", settings, asLoaded};
};

}  // namespace ember::testing
