// The keys of the settings file, addressed by number as the settings code and
// its callers do, with their names as they stand in the file. Knows nothing of
// the file's layout or of the values the keys carry.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ember {

enum class Key : uint8_t {
    kErrors,
    kViewerX,
    kViewerY,
    kViewerZ,
    kZoom,
    kPitch,
    kMaxSparks,
    kSparks,
    kTrees,
    kGround,
    kBrightness,
    kControls,
    kPanel,
    kAutoOrbit,
    kFrameDelay,
    kTitle,
    kPasswordBeep,
    kApp,          // [disturb_not], read by the activator and the launcher
    kWin,          // [disturb_not], read by the launcher
    kCommandLine,  // [win_settings], read by the launcher
    kRunning,      // [win_settings], "y" while a run lasts
};

inline constexpr std::array<std::string_view, 21> kKeyNames = {
    "errors",     "viewer_x",     "viewer_y",    "viewer_z", "zoom",          "pitch",
    "max_sparks", "sparks",       "trees",       "ground",   "brightness",    "controls",
    "panel",      "auto_orbit",   "frame_delay", "title",    "password_beep", "app",
    "win",        "command_line", "running",
};

constexpr std::string_view KeyName(Key key) {
    return kKeyNames[static_cast<size_t>(key)];
}

}  // namespace ember
