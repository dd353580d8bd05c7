// The password lock: whether the run may end (the password typed, when one is
// set), the F2 dialogue that changes the password and the F3 switch of the
// alarm sound. The lock holds the run's copy of the patch area, taken from the
// program as it was loaded (from its program file on drive C: when DOS started
// it from one); a change rewrites the area's block in the program
// file (through the file layer, which replaces a program file in one step) and
// in this copy, so the new password applies at once. Entries live only in
// buffers that are wiped as soon as they have been hashed or compared; nothing
// of a password is written, logged or shown. The prompts stand at the top left
// of the current scene window on both pages.
#pragma once

#include <cstdint>

#include "ember/app/patch_area.h"

namespace ember {

class Saver;

class PasswordLock {
  public:
    PasswordLock() : area_(LoadedPatchArea()) {}

    // Characters of the stored password; 0 when none is set.
    int16_t storedLength() const { return static_cast<int16_t>(area_.storedLength); }
    // 1 when the run may end: at once without a password (or in a screen
    // locker's window, or when the host ends the run), else when it is typed.
    int16_t askToLeave(Saver& s);
    void changePassword(Saver& s);
    void toggleAlarm(Saver& s);

    // The file position of the password block's marker in the program file at
    // path, searched from the anchor on; -2 when the file cannot be had for
    // writing, -1 when the marker is not within reach of the anchor.
    int32_t findPatchArea(Saver& s, const char* path) const;

    const PatchArea& area() const { return area_; }
    // The patch area of the file the run was started from, in place of the
    // one the program was built with.
    void useArea(const PatchArea& a) { area_ = a; }

  private:
    int16_t checkPassword(Saver& s);
    bool writeBlock(Saver& s, const char* path, int32_t markerAt, uint16_t length);

    PatchArea area_;
    int16_t incorrectEntered_ = 0;  // the last check failed on a wrong entry, not a cancel
};

}  // namespace ember
