// The password lock as the frame loop sees it: whether the run may end, and
// the length of the stored password, which decides whether serial activity
// ends the run at once. This build stores no password, so every exit is
// allowed; entering, checking and changing a password are not part of it.
// Knows nothing of the screen.
#pragma once

#include <cstdint>

namespace ember {

class PasswordLock {
  public:
    // Characters of the stored password; 0 when none is set.
    int16_t storedLength() const { return storedLength_; }
    // 1 when the run may end: always, while no password is set.
    int16_t askToLeave() const { return storedLength_ == 0 ? 1 : 0; }

  private:
    int16_t storedLength_ = 0;
};

}  // namespace ember
