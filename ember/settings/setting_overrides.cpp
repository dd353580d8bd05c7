// The keys a run may override, their values, and how overrides count as loaded.
#include "ember/settings/setting_overrides.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>

#include "ember/settings/key_table.h"
#include "platform/pc.h"

namespace ember {
namespace {

// Checks and applies key/value text that replaces individual settings for a run. One table
// describes each overridable field, and both entry points look the key up there and parse the text
// by the same rules, so a pair that passes the check is also one that applies. A separate step
// then copies overridden or otherwise altered fields into a second record, so that comparing it
// with the current settings shows no difference there.
constexpr SettingRange kAnyPosition{std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max()};
constexpr SettingRange kFlag{0, 1};

// One field of the record: its key, whether it is a yes/no value, its range,
// and where it lives (16 or 32 bits wide).
struct Field {
    // Exactly one of the two member pointers is set in each table entry; Get and Set pick the
    // width by testing narrow, so wide must be valid whenever narrow is null.
    Key key;
    bool yesNo;
    SettingRange range;
    int16_t SaverSettings::*narrow;
    int32_t SaverSettings::*wide;
};

// The bounds are fixed and each key is judged alone: sparks is held to 200 to 2500 here, whatever
// max_sparks the record has.
constexpr Field kFields[] = {
    {Key::kViewerX, false, kAnyPosition, nullptr, &SaverSettings::viewer_x},
    {Key::kViewerY, false, kAnyPosition, nullptr, &SaverSettings::viewer_y},
    {Key::kViewerZ, false, kAnyPosition, nullptr, &SaverSettings::viewer_z},
    {Key::kZoom, false, kZoomRange, &SaverSettings::zoom, nullptr},
    {Key::kPitch, false, kPitchRange, nullptr, &SaverSettings::pitch},
    {Key::kMaxSparks, false, kMaxSparksRange, &SaverSettings::max_sparks, nullptr},
    {Key::kSparks, false, {kMinSparks, kMaxSparksRange.hi}, &SaverSettings::sparks, nullptr},
    {Key::kTrees, false, kTreesRange, &SaverSettings::trees, nullptr},
    {Key::kGround, false, kGroundRange, &SaverSettings::ground, nullptr},
    {Key::kBrightness, false, kBrightnessRange, &SaverSettings::brightness, nullptr},
    {Key::kControls, false, kControlsRange, &SaverSettings::controls, nullptr},
    {Key::kPanel, true, kFlag, &SaverSettings::panel, nullptr},
    {Key::kAutoOrbit, true, kFlag, &SaverSettings::auto_orbit, nullptr},
    {Key::kFrameDelay, false, kFrameDelayRange, &SaverSettings::frame_delay, nullptr},
    {Key::kTitle, true, kFlag, &SaverSettings::title, nullptr},
    {Key::kPasswordBeep, true, kFlag, &SaverSettings::password_beep, nullptr},
};

// The match is exact, case included, unlike MatchKey. Keys outside the table, such as "errors" or
// "running", give null.
const Field* FindField(std::string_view key) {
    for (const Field& f : kFields) {
        if (KeyName(f.key) == key) return &f;
    }
    return nullptr;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The value as the field stores it, when it is one the field takes.
bool Parse(const Field& f, std::string_view text, int32_t* out) {
    if (f.yesNo) {
        const std::string v = Lower(text);
        if (v == "y" || v == "yes") {
            *out = 1;
        } else if (v == "n" || v == "no") {
            *out = 0;
        } else {
            return false;
        }
        return true;
    }
    // from_chars accepts a minus sign but no plus, so one leading plus is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t n = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be a number: "12x" stops early and fails, where IniFile::ParseLong would
    // return 12.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return false;
    // Compared in 64 bits before narrowing, so 3000000000 for viewer_x is refused rather than
    // wrapped.
    if (n < f.range.lo || n > f.range.hi) return false;
    *out = static_cast<int32_t>(n);
    return true;
}

int32_t Get(const SaverSettings& s, const Field& f) {
    return f.narrow != nullptr ? s.*f.narrow : s.*f.wide;
}

void Set(SaverSettings& s, const Field& f, int32_t v) {
    if (f.narrow != nullptr) {
        s.*f.narrow = static_cast<int16_t>(v);
    } else {
        s.*f.wide = v;
    }
}

}  // namespace

// Returns an empty string when the pair is acceptable, otherwise a message for the user; no
// setting is changed.
std::string CheckSettingOverride(std::string_view key, std::string_view value) {
    const Field* f = FindField(key);
    if (f == nullptr) {
        std::string known;
        for (const Field& k : kFields)
            known += (known.empty() ? "" : ", ") + std::string(KeyName(k.key));
        return "unknown setting \"" + std::string(key) + "\" (the settings are " + known + ")";
    }
    int32_t v = 0;
    if (Parse(*f, value, &v)) return {};
    const std::string name(key);
    if (f->yesNo) return name + " takes y or n, not \"" + std::string(value) + "\"";
    return name + " takes a whole number from " + std::to_string(f->range.lo) + " to " +
           std::to_string(f->range.hi) + ", not \"" + std::string(value) + "\"";
}

// On false the record is left untouched.
bool ApplySettingOverride(SaverSettings& s, std::string_view key, std::string_view value) {
    const Field* f = FindField(key);
    int32_t v = 0;
    if (f == nullptr || !Parse(*f, value, &v)) return false;
    Set(s, *f, v);
    return true;
}

void KeepOverridesAsLoaded(const std::vector<platform::SettingOverride>& overrides,
                           const SaverSettings& loaded, const SaverSettings& now,
                           SaverSettings& asLoaded) {
    for (const Field& f : kFields) {
        bool overridden = false;
        for (const platform::SettingOverride& o : overrides) overridden |= o.key == KeyName(f.key);
        // With trees loaded as 5 and now 8, asLoaded gets 8 even if no override names trees.
        // Fields neither named nor changed keep what asLoaded already held.
        if (overridden || Get(now, f) != Get(loaded, f)) Set(asLoaded, f, Get(now, f));
    }
}

}  // namespace ember
