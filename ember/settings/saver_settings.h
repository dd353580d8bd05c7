// The record of everything a user can set in the saver, one field per key of
// the settings file, with the defaults and the ranges the load enforces. A plain
// record: the settings file code fills, clamps and saves it; it knows nothing
// of files.
#pragma once

#include <cstdint>

namespace ember {

// Where the viewer stands, in whole world units, as the settings file keeps it.
struct ViewerPosition {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

struct SaverSettings {
    int32_t viewer_x = 1000;
    int32_t viewer_y = 34;
    int32_t viewer_z = 0;
    int16_t zoom = 100;
    int32_t pitch = 375;
    int16_t max_sparks = 2000;
    int16_t sparks = 500;
    int16_t trees = 5;
    int16_t ground = 25;
    int16_t brightness = 6;
    int16_t controls = 2;  // 0 Slow, 1 Norm, 2 Med, 3 Fast, 4 High
    int16_t panel = 1;
    int16_t auto_orbit = 1;
    int16_t frame_delay = 12;
    int16_t title = 1;
    int16_t password_beep = 1;

    friend constexpr bool operator==(const SaverSettings&, const SaverSettings&) = default;
};

// Ranges applied after a load; sparks is limited from below by kMinSparks and
// from above by the loaded max_sparks.
struct SettingRange {
    int32_t lo, hi;
};
inline constexpr SettingRange kZoomRange{50, 150};
inline constexpr SettingRange kPitchRange{-100, 800};
inline constexpr SettingRange kMaxSparksRange{200, 2500};
inline constexpr int16_t kMinSparks = 200;
inline constexpr SettingRange kTreesRange{0, 30};
inline constexpr SettingRange kGroundRange{0, 50};
inline constexpr SettingRange kBrightnessRange{1, 10};
inline constexpr SettingRange kControlsRange{0, 4};
inline constexpr SettingRange kFrameDelayRange{0, 80};

}  // namespace ember
