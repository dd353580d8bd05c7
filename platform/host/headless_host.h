// The headless host: no display and no sound; it plays a script of timed input
// into the machine, writes the snapshots the script asks for and stops a run
// that passes its time limit. The script player is also used by the window host.
// It knows nothing of windows or of the program being run.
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

// Delivers script events when machine time reaches them.
class ScriptPlayer {
  public:
    ScriptPlayer(std::vector<ScriptEvent> events, std::string programName);

    // Delivers every event due at the machine's present time.
    void Play(Machine& m);
    bool Done() const { return next_ >= events_.size(); }
    // A snapshot could not be written (reported on stderr when it happened).
    bool SnapshotFailed() const { return snapshotFailed_; }

  private:
    void Deliver(Machine& m, const ScriptEvent& ev);

    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
    std::string programName_;
    bool snapshotFailed_ = false;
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

// Writes the displayed picture to path; reports a failure on stderr as
// "name: cannot write ...". Returns whether it was written.
bool WriteSnapshot(Machine& m, const std::string& path, const std::string& programName);

}  // namespace platform::host
