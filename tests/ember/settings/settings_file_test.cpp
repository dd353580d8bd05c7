// The saver's settings file as a run uses it: the first run's default file,
// the load with its clamps and forward-only reads, the save of changed values
// only, and the allocation of the settings objects from the virtual PC's heap.
#include "ember/settings/settings_file.h"

#include <filesystem>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace ember::testing {
namespace {

using SettingsFileTest = SettingsTest;

// The running flag has its own write before the load and after the save. The load still gives
// plain defaults while the file says running=y, and putting the flag back to n must restore the
// default text byte for byte, which shows that the save between them altered nothing else.
TEST_F(SettingsFileTest, FirstRunLeavesTheDefaultFileAsItFoundIt) {
    ASSERT_TRUE(ini.writeYesNo(Key::kRunning, 1));
    EXPECT_EQ(drive.Get(kIni), Crlf(Edited(kDefaultText, {{"running=n", "running=y"}})));
    settings.zoom = -1;  // the load must replace what the record held
    EXPECT_EQ(ini.loadAll(), 1);
    EXPECT_EQ(settings, SaverSettings{});
    EXPECT_EQ(asLoaded, SaverSettings{});
    SaveWithViewerWhereLoaded();
    ASSERT_TRUE(ini.writeYesNo(Key::kRunning, 0));
    EXPECT_EQ(drive.Get(kIni), Crlf(kDefaultText));
    EXPECT_FALSE(drive.Has(kTmp));
    EXPECT_EQ(m.runtime.OpenStreams(), 0);
}

// The snapshot keeps what was read and the record keeps the clamped value, so a correction looks
// like a change made in the run and gets saved. With zoom=500 the snapshot holds 500 and the
// record 150, and the save writes 150. Were the snapshot taken after the clamps, both would hold
// 150 and the file would keep 500.
TEST_F(SettingsFileTest, LoadClampsAfterTheSnapshotAndTheSaveCorrectsTheFile) {
    struct Case {
        // Pairs of old and new text, applied to the default file before the load.
        std::vector<std::pair<std::string_view, std::string_view>> inFile;
        void (*expect)(SaverSettings&);  // applied to the defaults
        std::vector<std::pair<std::string_view, std::string_view>> afterSave;  // of the edited file
    } cases[] = {
        {{{"zoom=100", "zoom=500"}},
         [](SaverSettings& s) { s.zoom = 150; },
         {{"zoom=500", "zoom=150"}}},
        {{{"max_sparks=2000", "max_sparks=1000"}, {"sparks=500", "sparks=2400"}},
         [](SaverSettings& s) { s.max_sparks = s.sparks = 1000; },
         {{"sparks=2400", "sparks=1000"}}},
        {{{"max_sparks=2000", "max_sparks=100"}},
         [](SaverSettings& s) { s.max_sparks = s.sparks = 200; },
         {{"max_sparks=100", "max_sparks=200"}, {"\nsparks=500", "\nsparks=200"}}},
        {{{"pitch=375", "pitch=-5000"}},
         [](SaverSettings& s) { s.pitch = -100; },
         {{"pitch=-5000", "pitch=-100"}}},
        // Read as 32 bits: 65636 is above the range, not 100 as its low 16 bits.
        {{{"pitch=375", "pitch=65636"}},
         [](SaverSettings& s) { s.pitch = 800; },
         {{"pitch=65636", "pitch=800"}}},
        // max_sparks is limited before it limits sparks.
        {{{"max_sparks=2000", "max_sparks=3000"}, {"sparks=500", "sparks=2800"}},
         [](SaverSettings& s) { s.max_sparks = s.sparks = 2500; },
         {{"max_sparks=3000", "max_sparks=2500"}, {"sparks=2800", "sparks=2500"}}},
        {{{"panel=y", "panel="}}, [](SaverSettings& s) { s.panel = 0; }, {}},
        {{{"panel=y", "panel=q"}, {"title=y", "title=n"}},
         [](SaverSettings& s) { s.title = 0; },
         {}},
        {{{"trees=5", "trees=31"},
          {"ground=25", "ground=-3"},
          {"brightness=6", "brightness=0"},
          {"controls=2", "controls=9"},
          {"frame_delay=12", "frame_delay=81"}},
         [](SaverSettings& s) {
             // Each value lies outside its range and lands on the nearer bound: trees 31 gives 30,
             // brightness 0 gives 1, frame_delay 81 gives 80.
             s.trees = 30;
             s.ground = 0;
             s.brightness = 1;
             s.controls = 4;
             s.frame_delay = 80;
         },
         {{"trees=31", "trees=30"},
          {"ground=-3", "ground=0"},
          {"brightness=0", "brightness=1"},
          {"controls=9", "controls=4"},
          {"frame_delay=81", "frame_delay=80"}}},
        {{{"viewer_x=1000", "viewer_x=-99999"}, {"zoom=100", "zoom=070000"}},
         [](SaverSettings& s) {
             s.viewer_x = -99999;  // not limited
             s.zoom = 150;         // 70000 reads as 4464, then meets the upper bound
         },
         {{"zoom=070000", "zoom=150"}}},
    };
    for (const Case& c : cases) {
        std::string text = kDefaultText;
        for (const auto& [from, to] : c.inFile) text = Edited(text, {{from, to}});
        SCOPED_TRACE(c.inFile.front().second);
        PutIni(text);
        // A value that is neither yes nor no leaves its field as it was, so the record must start
        // from the defaults in each case. Otherwise the panel=q case would inherit the 0 that the
        // panel= case before it loaded, and not the expected 1.
        settings = SaverSettings{};
        EXPECT_EQ(ini.loadAll(), 1);
        SaverSettings expect;
        c.expect(expect);
        EXPECT_EQ(settings, expect);
        SaveWithViewerWhereLoaded();
        // These edits go on top of the inFile ones, so their old text is the file's value and not
        // the default: zoom=500 becomes zoom=150. An empty list means the save must leave the odd
        // text, such as panel=q, in place.
        for (const auto& [from, to] : c.afterSave) text = Edited(text, {{from, to}});
        EXPECT_EQ(drive.Get(kIni), Crlf(text));
    }
}

// Every file value differs from its default and lies within its range, so no clamp hides a key
// that is read into or written from the wrong field.
TEST_F(SettingsFileTest, EveryKeyLoadsAndSavesUnderItsOwnName) {
    // Each value line: its default, what the file holds, what the run saves.
    struct Line {
        std::string_view key, byDefault, inFile, saved;
    } lines[] = {
        {"viewer_x", "1000", "-7", "11"}, {"viewer_y", "34", "8", "-12"},
        {"viewer_z", "0", "9", "13"},     {"zoom", "100", "51", "149"},
        {"pitch", "375", "-99", "799"},   {"max_sparks", "2000", "2499", "201"},
        {"sparks", "500", "201", "200"},  {"trees", "5", "29", "1"},
        {"ground", "25", "49", "1"},      {"brightness", "6", "9", "2"},
        {"controls", "2", "3", "1"},      {"panel", "y", "n", "y"},
        {"auto_orbit", "y", "n", "y"},    {"frame_delay", "12", "79", "1"},
        {"title", "y", "n", "y"},         {"password_beep", "y", "n", "y"},
    };
    std::string inFile = kDefaultText, saved = kDefaultText;
    for (const Line& l : lines) {
        // The line feeds on both sides pin the edit to one whole line. Without the leading one,
        // "sparks=" would also be found inside "max_sparks=".
        const std::string line = "\n" + std::string(l.key) + "=";
        inFile =
            Edited(inFile,
                   {{line + std::string(l.byDefault) + "\n", line + std::string(l.inFile) + "\n"}});
        saved = Edited(
            saved, {{line + std::string(l.byDefault) + "\n", line + std::string(l.saved) + "\n"}});
    }
    PutIni(inFile);
    ASSERT_EQ(ini.loadAll(), 1);
    // The braces fill the record in field order, which is also the order of the table above; a
    // field added or moved in SaverSettings must be matched here and in the other brace lists.
    const SaverSettings loaded{-7, 8, 9, 51, -99, 2499, 201, 29, 49, 9, 3, 0, 0, 79, 0, 0};
    EXPECT_EQ(settings, loaded);
    // No value needed a clamp, so the snapshot and the record agree.
    EXPECT_EQ(asLoaded, loaded);
    // The three leading zeros are placeholders: the saved position comes from the viewer, so the
    // file must end up with 11, -12 and 13.
    settings = SaverSettings{0, 0, 0, 149, 799, 201, 200, 1, 1, 2, 1, 1, 1, 1, 1, 1};
    SaveWithViewerAt(11, -12, 13);
    EXPECT_EQ(drive.Get(kIni), Crlf(saved));
    EXPECT_FALSE(drive.Has(kTmp));
}

// The load reads forward only, so looking for the absent zoom line uses up the rest of the file.
// The three viewer values ahead of it are loaded, while pitch and the later fields keep what the
// record held, though their lines exist. The load still returns 1.
TEST_F(SettingsFileTest, MissingKeyStopsTheLoadThere) {
    PutIni(Edited(kDefaultText, {{"zoom=100\n", ""}, {"viewer_x=1000", "viewer_x=7"}}));
    // None of the values from zoom on is the default, so a field that was loaded after all would
    // show. They also lie within their limits, with sparks 250 under max_sparks 300, so the clamps
    // leave them alone.
    const SaverSettings before{1, 2, 3, 60, 10, 300, 250, 3, 4, 2, 1, 0, 0, 7, 0, 0};
    settings = before;
    EXPECT_EQ(ini.loadAll(), 1);
    SaverSettings expect = before;
    expect.viewer_x = 7;
    expect.viewer_y = 34;
    expect.viewer_z = 0;
    EXPECT_EQ(settings, expect);
    EXPECT_EQ(asLoaded, expect);
    // Nothing differs from the snapshot, so nothing is written, and the file
    // is not repaired.
    std::string bytes = *drive.Get(kIni);
    SaveWithViewerWhereLoaded();
    EXPECT_EQ(drive.Get(kIni), bytes);
}

// A key is matched whatever its case and with blanks before the "=", and the rewrite keeps that
// spelling: "Trees = 5" becomes "Trees =12", losing only the blank after the sign. The user's
// comments, the added blank line and the app line must come through unchanged.
TEST_F(SettingsFileTest, SaveRewritesChangedKeysOnlyAndKeepsHandEdits) {
    const std::string handEdited =
        Edited(kDefaultText, {
                                 {"; Viewer position", "; where I stand"},
                                 {"trees=5", "Trees = 5"},
                                 {"zoom=100", "zoom=120"},
                                 {"app=example1.exe,example2", "app=edit"},
                                 {"[win_settings]", "\n; mine\n[win_settings]"},
                             });
    PutIni(handEdited);
    ASSERT_EQ(ini.loadAll(), 1);
    EXPECT_EQ(settings.trees, 5);
    EXPECT_EQ(settings.zoom, 120);
    settings.trees = 12;
    settings.pitch = -100;
    settings.title = 0;  // as option -T0 would
    settings.panel = 2;  // any value but 1 is written as "n"
    // Only x and z move; y stays at the loaded 34, so viewer_y is not among the expected edits.
    SaveWithViewerAt(1500, 34, -3);
    // The viewer's position is also in the record after the save, not just in the file.
    EXPECT_EQ(settings.viewer_x, 1500);
    EXPECT_EQ(settings.viewer_z, -3);
    EXPECT_EQ(drive.Get(kIni), Crlf(Edited(handEdited, {
                                                           {"viewer_x=1000", "viewer_x=1500"},
                                                           {"viewer_z=0", "viewer_z=-3"},
                                                           {"pitch=375", "pitch=-100"},
                                                           {"Trees = 5", "Trees =12"},
                                                           {"panel=y", "panel=n"},
                                                           {"title=y", "title=n"},
                                                       })));
    EXPECT_FALSE(drive.Has(kTmp));
}

// The reset must change the record but not the snapshot. The snapshot still holds sparks 900 and
// auto_orbit 0, so the defaults count as changes and are written; resetting both would leave the
// old lines in the file.
TEST_F(SettingsFileTest, ResetToDefaultsIsSavedAsChanges) {
    PutIni(Edited(kDefaultText, {{"sparks=500", "sparks=900"}, {"auto_orbit=y", "auto_orbit=n"}}));
    ASSERT_EQ(ini.loadAll(), 1);
    settings.zoom = 77;
    ini.setDefaults();
    EXPECT_EQ(settings, SaverSettings{});
    SaveWithViewerWhereLoaded();
    EXPECT_EQ(drive.Get(kIni), Crlf(kDefaultText));
}

// A direct write creates a missing file, but the save must not bring one back, even with the zoom
// and the viewer position changed.
TEST_F(SettingsFileTest, SaveWritesNothingWhenTheFileIsGone) {
    ASSERT_EQ(ini.loadAll(), 1);  // creates the file
    std::filesystem::remove(drive.path(kIni));
    settings.zoom = 60;
    SaveWithViewerAt(1, 2, 3);
    EXPECT_FALSE(drive.Has(kIni));
    EXPECT_FALSE(drive.Has(kTmp));
}

TEST_F(SettingsFileTest, ObjectsComeFromTheHeapOrTheRunEnds) {
    const size_t blocksBefore = m.runtime.BlocksInUse();  // the viewer's own
    // Three objects are allocated, so letting 0, 1 or 2 allocations succeed makes each of them in
    // turn the one that fails.
    for (long succeed : {0L, 1L, 2L}) {
        RecordingFatal failed;
        m.runtime.FailAllocationsAfter(succeed);
        SettingsObjects made = CreateSettingsObjects(m.runtime, "C:\\EMBER.EXE", failed);
        // Lifts the limit again, so that later allocations succeed.
        m.runtime.FailAllocationsAfter(-1);
        EXPECT_EQ(failed.messages, std::vector<std::string>{"Out of memory"}) << succeed;
        // The recording sink returns, so creation carries on past the fatal call. It must then
        // hand back nothing at all and free the blocks it had already obtained.
        EXPECT_FALSE(made.settings || made.settingsAsLoaded || made.file);
        EXPECT_EQ(m.runtime.BlocksInUse(), blocksBefore);
    }
    RecordingFatal unused;
    SettingsObjects made = CreateSettingsObjects(m.runtime, "C:\\EMBER.EXE", unused);
    ASSERT_TRUE(made.settings && made.settingsAsLoaded && made.file);
    EXPECT_TRUE(unused.messages.empty());
    EXPECT_EQ(*made.settings, SaverSettings{});
    ASSERT_TRUE(made.file->writeYesNo(Key::kRunning, 1));
    EXPECT_EQ(made.file->loadAll(), 1);
    EXPECT_EQ(*made.settingsAsLoaded, SaverSettings{});
    // Assigning an empty set releases the three objects now; without it they would still be alive
    // when the blocks are counted.
    made = SettingsObjects{};
    EXPECT_EQ(m.runtime.BlocksInUse(), blocksBefore);
}

}  // namespace
}  // namespace ember::testing
