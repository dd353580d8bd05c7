// Settings given for one run (--set KEY=VALUE): which keys and values are
// taken, how they replace the file's values at the load, and that the save
// leaves an overridden key alone unless the run changed it.
#include "ember/settings/setting_overrides.h"

#include <string>
#include <vector>

#include "settings_fixture.h"

namespace ember::testing {
namespace {

TEST(SettingOverrideCheck, TakesTheRecordsKeysWithValuesInRange) {
    const struct {
        const char* key;
        const char* value;
        std::string error;  // empty: taken
    } cases[] = {
        {"trees", "0", ""},
        {"trees", "30", ""},
        {"trees", "+7", ""},
        {"pitch", "-100", ""},
        {"viewer_x", "-2147483648", ""},
        {"sparks", "2500", ""},  // above max_sparks is clamped by the load, as a file value is
        {"panel", "n", ""},
        {"auto_orbit", "YES", ""},
        {"title", "No", ""},
        {"trees", "31", "trees takes a whole number from 0 to 30, not \"31\""},
        {"trees", "5x", "trees takes a whole number from 0 to 30, not \"5x\""},
        {"trees", "", "trees takes a whole number from 0 to 30, not \"\""},
        {"sparks", "199", "sparks takes a whole number from 200 to 2500, not \"199\""},
        {"viewer_y", "2147483648",
         "viewer_y takes a whole number from -2147483648 to 2147483647, not \"2147483648\""},
        {"panel", "1", "panel takes y or n, not \"1\""},
        {"Trees", "5", "unknown setting \"Trees\""},
        {"running", "y", "unknown setting \"running\""},
        {"errors", "", "unknown setting \"errors\""},
        {"command_line", "-S0", "unknown setting \"command_line\""},
    };
    for (const auto& c : cases) {
        const std::string error = CheckSettingOverride(c.key, c.value);
        if (c.error.empty()) {
            EXPECT_EQ(error, "") << c.key << "=" << c.value;
        } else {
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.key << "=" << c.value;
        }
    }
    // The message for an unknown key lists the keys there are.
    EXPECT_NE(CheckSettingOverride("nope", "1").find("viewer_x, viewer_y"), std::string::npos);
    EXPECT_NE(CheckSettingOverride("nope", "1").find("password_beep)"), std::string::npos);
}

TEST(SettingOverrideCheck, ApplyPutsTheValueInItsFieldOrNothing) {
    SaverSettings s;
    EXPECT_TRUE(ApplySettingOverride(s, "viewer_z", "-40"));
    EXPECT_TRUE(ApplySettingOverride(s, "zoom", "55"));
    EXPECT_TRUE(ApplySettingOverride(s, "auto_orbit", "n"));
    EXPECT_FALSE(ApplySettingOverride(s, "zoom", "151"));
    EXPECT_FALSE(ApplySettingOverride(s, "running", "n"));
    SaverSettings expected;
    expected.viewer_z = -40;
    expected.zoom = 55;
    expected.auto_orbit = 0;
    EXPECT_EQ(s, expected);
}

class SettingOverrideLoad : public SettingsTest {
  protected:
    void Load(std::vector<platform::SettingOverride> overrides) {
        overrides_ = std::move(overrides);
        ini.setOverrides(overrides_);
        ASSERT_EQ(ini.loadAll(), 1);
    }
    std::vector<platform::SettingOverride> overrides_;  // the machine's list, in a run
};

TEST_F(SettingOverrideLoad, OverriddenValuesAreUsedAndNotSaved) {
    const std::string file = Crlf(Edited(kDefaultText, {{"trees=5", "trees=12"}}));
    drive.Put(kIni, file);
    Load({{"trees", "20"}, {"panel", "n"}, {"trees", "3"}});  // the last of a key wins
    SaverSettings expected;
    expected.trees = 3;
    expected.panel = 0;
    EXPECT_EQ(settings, expected);
    SaveWithViewerWhereLoaded();
    EXPECT_EQ(drive.Get(kIni), file);
}

TEST_F(SettingOverrideLoad, AValueTheRunChangesIsSavedOverriddenOrNot) {
    drive.Put(kIni, Crlf(kDefaultText));
    Load({{"trees", "20"}, {"brightness", "3"}});
    settings.trees = 21;      // overridden, then changed in the run
    settings.brightness = 6;  // changed back to the file's value: written, a no-op
    settings.ground = 40;     // not overridden
    SaveWithViewerWhereLoaded();
    EXPECT_EQ(drive.Get(kIni),
              Crlf(Edited(kDefaultText, {{"trees=5", "trees=21"}, {"ground=25", "ground=40"}})));
}

TEST_F(SettingOverrideLoad, ClampsFollowTheOverridesWithoutWritingThem) {
    // The file's sparks sits under its max_sparks; the override lowers
    // max_sparks, so sparks follows it down for the run but is not saved.
    // An out-of-range value of the file that no override touches is still
    // corrected by the save; one that an override replaces is left as it was.
    const std::string file = Crlf(Edited(
        kDefaultText,
        {{"sparks=500", "sparks=1500"}, {"zoom=100", "zoom=900"}, {"pitch=375", "pitch=9000"}}));
    drive.Put(kIni, file);
    Load({{"max_sparks", "1000"}, {"pitch", "200"}});
    EXPECT_EQ(settings.max_sparks, 1000);
    EXPECT_EQ(settings.sparks, 1000);
    EXPECT_EQ(settings.zoom, 150);
    EXPECT_EQ(settings.pitch, 200);
    SaveWithViewerWhereLoaded();
    EXPECT_EQ(drive.Get(kIni), Crlf(Edited(kDefaultText, {{"sparks=500", "sparks=1500"},
                                                          {"zoom=100", "zoom=150"},
                                                          {"pitch=375", "pitch=9000"}})));
}

TEST_F(SettingOverrideLoad, AppliesWhenTheFileCannotBeRead) {
    // A folder by the file's name: the file can neither be created nor read.
    std::filesystem::create_directory(drive.path(kIni));
    Load({{"ground", "0"}});
    SaverSettings expected;
    expected.ground = 0;
    EXPECT_EQ(settings, expected);
}

}  // namespace
}  // namespace ember::testing
