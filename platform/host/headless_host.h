// The headless host: no display and no sound; it plays a script of timed input
// into the machine, writes the snapshots the script asks for and stops a run
// that passes its time limit. The script player is also used by the window host.
// It knows nothing of windows or of the program being run; of the BIOS it knows
// only the keyboard ring buffer in the data area, to see a key being taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/picture.h"
#include "platform/host/script.h"
#include "platform/machine.h"

namespace platform::host {

// Thrown out of Host::Service when a run reaches its time limit; the runner
// catches it after the program's stack has unwound.
struct RunTimedOut {
    uint64_t limitMs;
};

// Thrown out of Host::Service when a host ends a run that it asked the program
// to end (Machine::RequestEnd) and the program did not.
struct RunEnded {
    int signal;  // what asked the host to end the run
};

// Delivers script events when machine time reaches them, and presses keys as a
// person does: a chord's modifiers stay down after its key until the program
// has taken the key's word out of the BIOS buffer, the next event comes due or
// kHoldUs have passed, whichever is first; then they go up, last pressed
// first. Keys held by keydown stay down until their keyup; those still down
// when the script has no events left go up by the same rule. A held key sends
// its make once: the keyboard's typematic repeat is not played (a second
// keydown of a held key sends another make, as a repeat would).
class ScriptPlayer {
  public:
    static constexpr uint64_t kHoldUs = 100'000;

    ScriptPlayer(std::vector<ScriptEvent> events, std::string programName);

    // Delivers every event due at the machine's present time, after letting go
    // of the modifiers whose time is up.
    void Play(Machine& m);
    // Every event delivered and no key left down.
    bool Done() const { return next_ >= events_.size() && held_.empty(); }
    // A snapshot could not be written (reported on stderr when it happened).
    bool SnapshotFailed() const { return snapshotFailed_; }

  private:
    struct HeldKey {
        PcKey key;
        bool lettingGo;  // goes up by the hold rule, not by a keyup
    };

    void Deliver(Machine& m, const ScriptEvent& ev);
    void Chord(Machine& m, const KeyChord& chord);
    void KeyDown(Machine& m, const KeyChord& chord);
    void KeyUp(Machine& m, const KeyChord& chord);
    void Press(Machine& m, PcKey key, bool lettingGo);
    void Release(Machine& m, PcKey key);
    bool Holds(PcKey key) const;
    // Lets go of every key marked lettingGo, last pressed first.
    void LetGo(Machine& m);
    // Notes the word the keys just pressed put into the BIOS buffer, if any.
    void AwaitStoredKey(const Machine& m, uint16_t headBefore, uint16_t tailBefore);
    bool AwaitedKeyTaken(const Machine& m) const;

    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
    std::string programName_;
    bool snapshotFailed_ = false;
    std::vector<HeldKey> held_;        // in the order they went down
    std::optional<uint16_t> awaited_;  // data-area offset of the word the program is to take
    uint64_t letGoAtUs_ = 0;           // the hold time of the keys marked lettingGo ends
};

// Stops the run with RunTimedOut once machine time reaches limitMs.
void CheckTimeLimit(const Machine& m, std::optional<uint64_t> limitMs);

class HeadlessHost : public Host {
  public:
    HeadlessHost(ScriptPlayer& player, std::optional<uint64_t> timeoutMs);
    void Service(Machine& m) override;

  private:
    ScriptPlayer& player_;
    std::optional<uint64_t> timeoutMs_;
};

// Writes the displayed picture to path, as PNG, or for a name ending in .txt
// the text screen's characters (TextSnapshot; refused in a graphics mode);
// reports a failure on stderr as "name: cannot write ...". Returns whether it
// was written.
bool WriteSnapshot(Machine& m, const std::string& path, const std::string& programName);

}  // namespace platform::host
