// The settings file of the saver: its default contents, the load with its
// clamps, the save of changed values, and the heap allocation of the settings
// objects of a run. Knows nothing of how the program uses the values.
#include "ember/settings/settings_file.h"

#include <utility>

#include "ember/settings/setting_overrides.h"

namespace ember {
namespace {

// Two records drive everything here: the live settings and a snapshot of them as loaded. A load
// makes sure the file exists, reads the keys in one forward pass, takes the snapshot, clamps the
// live record and then lays the run's overrides over it. A save compares the two records field by
// field and rewrites only the lines whose values differ. The default file is written with the same
// keys in the same order as the load reads them, and CreateSettingsObjects allocates both records
// before the object that works on them.
const char* Name(Key key) {
    return KeyName(key).data();
}  // the names are literals

// Exactly 1 gives "y" and any other value "n", the same rule writeYesNo follows.
char YesNo(int16_t flag) {
    return flag == 1 ? 'y' : 'n';
}

constexpr const char* kSeparator =
    ";--------------------------------------------------------------------\n";

}  // namespace

SettingsFile::SettingsFile(platform::Runtime& rt, std::string_view programPath,
                           SaverSettings& settings, SaverSettings& settingsAsLoaded)
    : IniFile(rt, programPath), settings_(settings), asLoaded_(settingsAsLoaded) {}

// Write errors are not reported from here; the caller finds them through the stream's error state.
// Keys that loadAll reads must stay in its order, since its batch only moves forward through the
// file.
void SettingsFile::WriteDefaults(platform::Runtime& rt, platform::DosFile* f) {
    const SaverSettings d{};
    rt.fputs("; Most recent error encountered\n", f);
    // The line is written even though it has no value, because a later writeError can only replace
    // a line that is already there.
    rt.fprintf(f, "%s=\n\n", Name(Key::kErrors));
    rt.fputs("; Viewer position\n", f);
    rt.fprintf(f, "%s=%ld\n", Name(Key::kViewerX), static_cast<long>(d.viewer_x));
    rt.fprintf(f, "%s=%ld\n", Name(Key::kViewerY), static_cast<long>(d.viewer_y));
    rt.fprintf(f, "%s=%ld\n", Name(Key::kViewerZ), static_cast<long>(d.viewer_z));
    rt.fprintf(f, "\n; Viewing magnification -- (Min:%ld  Max:%ld)\n",
               static_cast<long>(kZoomRange.lo), static_cast<long>(kZoomRange.hi));
    rt.fprintf(f, "%s=%ld\n", Name(Key::kZoom), static_cast<long>(d.zoom));
    rt.fprintf(f, "\n; Vertical viewing pitch -- (Min:%ld  Max:%ld)\n",
               static_cast<long>(kPitchRange.lo), static_cast<long>(kPitchRange.hi));
    rt.fprintf(f, "%s=%ld\n", Name(Key::kPitch), static_cast<long>(d.pitch));
    rt.fprintf(f, "\n; Maximum available firework sparks -- (Min:%d  Max:%d)\n",
               static_cast<int>(kMaxSparksRange.lo), static_cast<int>(kMaxSparksRange.hi));
    rt.fprintf(f, "%s=%d\n", Name(Key::kMaxSparks), d.max_sparks);
    // The upper limit is given in words because it is the value of max_sparks, not a constant.
    rt.fprintf(f, "\n; Active firework sparks -- (Min:%d  Max:[Max Avail Sparks])\n", kMinSparks);
    rt.fprintf(f, "%s=%d\n", Name(Key::kSparks), d.sparks);
    rt.fprintf(f, "\n; Active trees -- (Min:%d  Max:%d)\n", static_cast<int>(kTreesRange.lo),
               static_cast<int>(kTreesRange.hi));
    rt.fprintf(f, "%s=%d\n", Name(Key::kTrees), d.trees);
    rt.fprintf(f, "\n; Ground points under each tree -- (Min:%d  Max:%d)\n",
               static_cast<int>(kGroundRange.lo), static_cast<int>(kGroundRange.hi));
    rt.fprintf(f, "%s=%d\n", Name(Key::kGround), d.ground);
    rt.fprintf(f, "\n; System color brightness -- (Min:%d  Max:%d)\n",
               static_cast<int>(kBrightnessRange.lo), static_cast<int>(kBrightnessRange.hi));
    rt.fprintf(f, "%s=%d\n", Name(Key::kBrightness), d.brightness);
    rt.fputs("\n; Control panel sensitivity -- (0=Slow  1=Norm  2=Med  3=Fast  4=High)\n", f);
    rt.fprintf(f, "%s=%d\n", Name(Key::kControls), d.controls);
    rt.fputs("\n; Display the Control Panel -- (y or n)\n", f);
    rt.fprintf(f, "%s=%c\n", Name(Key::kPanel), YesNo(d.panel));
    rt.fputs("\n; Automatic orbiting -- (y or n)\n", f);
    rt.fprintf(f, "%s=%c\n", Name(Key::kAutoOrbit), YesNo(d.auto_orbit));
    rt.fprintf(f, "\n; Frame delay value -- (Min:%d  Max:%d)\n",
               static_cast<int>(kFrameDelayRange.lo), static_cast<int>(kFrameDelayRange.hi));
    rt.fprintf(f, "%s=%d\n", Name(Key::kFrameDelay), d.frame_delay);
    rt.fputs("\n; Show opening title screen -- (y or n)\n", f);
    rt.fprintf(f, "%s=%c\n\n", Name(Key::kTitle), YesNo(d.title));
    rt.fputs("\n; Password alarm -- (y or n)\n", f);
    rt.fprintf(f, "%s=%c\n\n", Name(Key::kPasswordBeep), YesNo(d.password_beep));
    rt.fputs(kSeparator, f);
    rt.fputs("; Both the DOS and Windows screen savers will avoid activation if\n", f);
    rt.fputs("; any of the programs listed after the \"app\" keyword are currently\n", f);
    rt.fputs("; running.  The programs may be listed with or without an extension.\n", f);
    rt.fputs(";\n", f);
    rt.fputs("; The Windows screen saver will not start if any window is active\n", f);
    rt.fputs("; whose title is listed after the: \"win\" keyword.\n", f);
    rt.fputs(kSeparator, f);
    rt.fputs("[disturb_not]\n", f);
    rt.fprintf(f, "%s=example1.exe,example2\n", Name(Key::kApp));
    rt.fprintf(f, "%s=Example Window Title1,Example Title2\n\n", Name(Key::kWin));
    rt.fputs(kSeparator, f);
    rt.fputs("; The settings shown below after the \"command_line\" keyword are\n", f);
    rt.fputs("; appended to the default options used by the Windows Control Panel\n", f);
    rt.fputs("; version of Emberfall, and are ignored when using the program in DOS.\n", f);
    rt.fputs(";\n", f);
    rt.fputs("; When running in DOS, indicate options on the command line, or by\n", f);
    rt.fputs("; setting the INI variables listed above.\n", f);
    rt.fputs(kSeparator, f);
    rt.fputs("[win_settings]\n", f);
    rt.fprintf(f, "%s=\n", Name(Key::kCommandLine));
    // A starting value is needed for the same reason as the empty errors line: a rewrite changes
    // an existing line and adds none.
    rt.fprintf(f, "%s=n\n\n", Name(Key::kRunning));
}

// The defaults go to a temporary file first and become the settings file by a
// rename, which fails when a file of that name exists: a half-written default
// file is never left behind, a file that exists but could not be opened is
// never overwritten, and whatever stands at the usual temporary name is left
// alone.
bool SettingsFile::createWithDefaults() {
    platform::Runtime& rt = runtime();
    platform::DosFile* f = createTemporary("wt");
    if (f == nullptr) return false;
    WriteDefaults(rt, f);
    // Flushing first pushes buffered text out, so that a full disk shows up here and not after the
    // file has taken its final name.
    bool ok = rt.fflush(f) == 0 && rt.ferror(f) == 0;
    // The close stands on the left of && so that it runs even when writing has already failed.
    ok = (rt.fclose(f) == 0) && ok;
    if (ok && rt.rename(temporaryInUse().c_str(), iniPath().c_str()) == 0) return true;
    // Reached when the writing, the close or the rename failed; the temporary file must not stay
    // behind.
    rt.remove(temporaryInUse().c_str());
    return false;
}

int16_t SettingsFile::open() {
    if (inBatch()) return 1;
    // The result is not needed: if creation failed, openForReading fails too unless the file has
    // appeared meanwhile, and its answer is the one returned.
    if (!exists()) createWithDefaults();
    return openForReading() ? 1 : 0;
}

int16_t SettingsFile::loadAll() {
    // Without a readable file the record keeps the values it already held, no snapshot is taken,
    // and the overrides still apply. The result is 1 on this path as well.
    if (beginBatch() == 0) {
        applyOverrides();
        return 1;
    }
    // A key that is not found leaves its field alone, so the value from before the load stands.
    // The reads must follow the order of the lines in the file, because each continues where the
    // last one stopped.
    SaverSettings& s = settings_;
    readLong(Key::kViewerX, s.viewer_x);
    readLong(Key::kViewerY, s.viewer_y);
    readLong(Key::kViewerZ, s.viewer_z);
    readShort(Key::kZoom, s.zoom);
    readLong(Key::kPitch, s.pitch);
    readShort(Key::kMaxSparks, s.max_sparks);
    readShort(Key::kSparks, s.sparks);
    readShort(Key::kTrees, s.trees);
    readShort(Key::kGround, s.ground);
    readShort(Key::kBrightness, s.brightness);
    readShort(Key::kControls, s.controls);
    readYesNo(Key::kPanel, s.panel);
    readYesNo(Key::kAutoOrbit, s.auto_orbit);
    readShort(Key::kFrameDelay, s.frame_delay);
    readYesNo(Key::kTitle, s.title);
    readYesNo(Key::kPasswordBeep, s.password_beep);

    // The snapshot holds the values as they stood in the file, so a value that
    // was out of range differs from it and is written back clamped.
    takeSnapshot();
    // With zoom=200 in the file, the snapshot keeps 200 while the live value becomes 150, so the
    // next save writes 150.
    clampAll();
    endBatch();
    applyOverrides();
    return 1;
}

// Runs after the snapshot and the first clamp, so that the record copied below differs from the
// final one only by what the overrides caused.
void SettingsFile::applyOverrides() {
    if (overrides_ == nullptr || overrides_->empty()) return;
    const SaverSettings loaded = settings_;
    // Pairs are applied in list order, so the last one for a key wins. A refused pair leaves its
    // field as loaded.
    for (const platform::SettingOverride& o : *overrides_) {
        ApplySettingOverride(settings_, o.key, o.value);
    }
    // A second clamp is needed because an override of max_sparks can leave the loaded sparks above
    // the new limit.
    clampAll();
    KeepOverridesAsLoaded(*overrides_, loaded, settings_, asLoaded_);
}

void SettingsFile::clampAll() {
    SaverSettings& s = settings_;
    auto clamp16 = [](int16_t& v, SettingRange r) {
        clampShort(v, static_cast<int16_t>(r.lo), static_cast<int16_t>(r.hi));
    };
    clamp16(s.zoom, kZoomRange);
    clampLong(s.pitch, kPitchRange.lo, kPitchRange.hi);
    clamp16(s.max_sparks, kMaxSparksRange);
    // max_sparks must be clamped before this line, as it is the upper bound here. Values of 3000
    // and 2800 for max_sparks and sparks both end as 2500. Since max_sparks is at least 200 by
    // now, the bounds cannot cross.
    clampShort(s.sparks, kMinSparks, s.max_sparks);
    clamp16(s.trees, kTreesRange);
    clamp16(s.ground, kGroundRange);
    clamp16(s.brightness, kBrightnessRange);
    clamp16(s.controls, kControlsRange);
    clampFlag(s.panel);
    clampFlag(s.auto_orbit);
    clamp16(s.frame_delay, kFrameDelayRange);
    clampFlag(s.title);
    clampFlag(s.password_beep);
}

// Must be called outside a batch, as it writes. Each changed value is a separate rewrite of the
// file, so a failed one leaves the others in effect. The snapshot is not updated, and a second
// call compares with the same loaded values again.
void SettingsFile::saveChanged(const ViewerPosition& viewer) {
    if (!exists()) return;
    SaverSettings& s = settings_;
    const SaverSettings& was = asLoaded_;
    // The viewer's position is kept outside the record during a run, so it is copied in before the
    // comparison.
    s.viewer_x = viewer.x;
    s.viewer_y = viewer.y;
    s.viewer_z = viewer.z;
    if (s.viewer_x != was.viewer_x) writeLong(Key::kViewerX, s.viewer_x);
    if (s.viewer_y != was.viewer_y) writeLong(Key::kViewerY, s.viewer_y);
    if (s.viewer_z != was.viewer_z) writeLong(Key::kViewerZ, s.viewer_z);
    if (s.zoom != was.zoom) writeShort(Key::kZoom, s.zoom);
    // Compared as 32 bits, written as the low 16, which hold its whole range.
    if (s.pitch != was.pitch) {
        // The clamp limits pitch to -100 to 800, which 16 bits hold; -100 passes through the
        // unsigned step as 65436 and comes back as -100.
        writeShort(Key::kPitch, static_cast<int16_t>(static_cast<uint16_t>(s.pitch)));
    }
    if (s.max_sparks != was.max_sparks) writeShort(Key::kMaxSparks, s.max_sparks);
    if (s.sparks != was.sparks) writeShort(Key::kSparks, s.sparks);
    if (s.trees != was.trees) writeShort(Key::kTrees, s.trees);
    if (s.ground != was.ground) writeShort(Key::kGround, s.ground);
    if (s.brightness != was.brightness) writeShort(Key::kBrightness, s.brightness);
    if (s.controls != was.controls) writeShort(Key::kControls, s.controls);
    if (s.panel != was.panel) writeYesNo(Key::kPanel, s.panel);
    if (s.auto_orbit != was.auto_orbit) writeYesNo(Key::kAutoOrbit, s.auto_orbit);
    if (s.frame_delay != was.frame_delay) writeShort(Key::kFrameDelay, s.frame_delay);
    if (s.title != was.title) writeYesNo(Key::kTitle, s.title);
    if (s.password_beep != was.password_beep) writeYesNo(Key::kPasswordBeep, s.password_beep);
}

// The snapshot stays as it was, so a following save writes each default that differs from the
// loaded value: a loaded zoom of 120 goes back to the file as 100.
void SettingsFile::setDefaults() {
    settings_ = SaverSettings{};
}

void SettingsFile::takeSnapshot() {
    asLoaded_ = settings_;
}

namespace {

template <class T, class... Args>
RuntimeBox<T> NewOnHeap(platform::Runtime& rt, Args&&... args) {
    // The deleter is bound to the runtime that made the object, so the object goes back to the
    // heap it came from.
    return RuntimeBox<T>(rt.New<T>(std::forward<Args>(args)...), RuntimeDelete(&rt));
}

}  // namespace

SettingsObjects CreateSettingsObjects(platform::Runtime& rt, std::string_view programPath,
                                      vertexa::FatalSink& fatal) {
    SettingsObjects out;
    out.settings = NewOnHeap<SaverSettings>(rt);
    // Each allocation is tried only if the one before it succeeded, because the file object is
    // built from references to both records.
    if (out.settings) out.settingsAsLoaded = NewOnHeap<SaverSettings>(rt);
    if (out.settingsAsLoaded) {
        out.file =
            NewOnHeap<SettingsFile>(rt, rt, programPath, *out.settings, *out.settingsAsLoaded);
    }
    // Testing the last object is enough, since an earlier failure leaves it empty too.
    if (!out.file) {
        // Whatever was allocated is released before the error is reported; if Fatal returns, the
        // caller receives an empty set.
        out = SettingsObjects{};
        fatal.Fatal("Out of memory");
    }
    return out;
}

}  // namespace ember
