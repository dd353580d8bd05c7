// The control panel's command numbers: its buttons' indexes, the radio items
// of the sensitivity switch and the commands of its keys, shared by the frame
// step and the command table. Knows nothing of what the commands do.
#pragma once

#include <cstdint>

namespace ember {

namespace cmd {
constexpr int16_t kHeightDown = 0, kHeightUp = 1, kDistanceDown = 2, kDistanceUp = 3,
                  kPitchDown = 4, kPitchUp = 5, kReset = 6, kZoomDown = 7, kZoomUp = 8,
                  kSparksDown = 9, kSparksUp = 10, kTreesDown = 11, kTreesUp = 12, kGroundDown = 13,
                  kGroundUp = 14, kBrightnessDown = 15, kBrightnessUp = 16, kHelp = 17, kView = 18,
                  kExit = 19;
constexpr int16_t kSensitivity = 100;
constexpr int16_t kActivate = -17, kNextControl = -18, kPreviousControl = -19;
constexpr int16_t kChangePassword = -20, kToggleAlarm = -21;
constexpr int16_t kFrameDelayDown = -22, kFrameDelayUp = -23;
}  // namespace cmd

}  // namespace ember
