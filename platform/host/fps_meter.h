// The --fps meter: a host that stands in front of the run's real host, passes
// every call on to it and, on the side, counts the program's page flips (each
// change of the vga's start address seen at a host turn) and the CPU time the
// process spends. Once a second of machine time it writes a line with the
// frames shown in that second and the CPU time a frame; at the end of the run
// a summary line. Knows no program and no window system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/machine.h"

namespace platform::host {

// CPU time the whole process has used so far (all its threads), in ns.
uint64_t ProcessCpuNs();

class FpsMeter : public Host {
  public:
    using CpuClock = std::function<uint64_t()>;

    // Counts from the machine's state now; lines go to out, each starting
    // with "name: ".
    FpsMeter(Host& inner, const Machine& m, std::string name, std::FILE* out,
             CpuClock cpu = ProcessCpuNs);

    void Service(Machine& m) override;
    void Idle(Machine& m, uint64_t us) override;

    // The summary line over the whole run; once.
    void Finish(const Machine& m);

    uint64_t frames() const { return frames_; }

  private:
    void Sample(const Machine& m);
    void Line(const char* what, uint64_t frames, uint64_t us, uint64_t cpuNs) const;

    Host& inner_;
    std::string name_;
    std::FILE* out_;
    CpuClock cpu_;
    bool finished_ = false;
    uint16_t shownStart_ = 0;
    uint64_t frames_ = 0;
    uint64_t startUs_ = 0, startCpuNs_ = 0;
    // The second being counted.
    uint64_t secondUs_ = 0, secondCpuNs_ = 0, secondFrames_ = 0;
};

}  // namespace platform::host
