// Settings given for one run in place of those in the settings file (the
// host's --set KEY=VALUE): which keys may be given, what values each takes, and
// how a value lands in the settings record. Knows nothing of where the values
// come from or of the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ember/settings/saver_settings.h"

namespace platform {
struct SettingOverride;
}

namespace ember {

// Empty when `key` may be set to `value` for a run; otherwise what is wrong,
// as one line for the user. The keys are those of the settings record; numbers
// must lie in the range the load allows, yes/no keys take y or n.
std::string CheckSettingOverride(std::string_view key, std::string_view value);

// Puts the value into its field of `s`. False, with `s` untouched, for a pair
// that CheckSettingOverride refuses.
bool ApplySettingOverride(SaverSettings& s, std::string_view key, std::string_view value);

// After `overrides` were applied to a loaded record (`loaded` before, `now`
// after, both clamped): each overridden field, and each that moved only
// because an overridden one limits it (sparks under max_sparks), is copied from
// `now` into `asLoaded`, so that the save leaves its key alone unless the run
// changes it.
void KeepOverridesAsLoaded(const std::vector<platform::SettingOverride>& overrides,
                           const SaverSettings& loaded, const SaverSettings& now,
                           SaverSettings& asLoaded);

}  // namespace ember
