// Page-flip counting and the --fps lines.
#include "platform/host/fps_meter.h"

#include <time.h>

#include <utility>

namespace platform::host {

namespace {
// Each host turn is sampled before it is passed on to the inner host. Two sets of totals start
// from the same moment: one covers the whole run, the other starts again after each printed line.
// Frames seen after the last such line appear only in the summary, which is written when Finish is
// called.
constexpr uint64_t kSecondUs = 1'000'000;
}  // namespace

uint64_t ProcessCpuNs() {
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
    return static_cast<uint64_t>(t.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(t.tv_nsec);
}

// Members are initialised in the order the class declares them, and the list relies on it: cpu_
// must be set before it is called for startCpuNs_, and both start values before the second's marks
// copy them.
FpsMeter::FpsMeter(Host& inner, const Machine& m, std::string name, std::FILE* out, CpuClock cpu)
    : inner_(inner),
      name_(std::move(name)),
      out_(out),
      cpu_(std::move(cpu)),
      shownStart_(m.vga.StartAddress()),
      startUs_(m.clock.NowUs()),
      startCpuNs_(cpu_()),
      secondUs_(startUs_),
      secondCpuNs_(startCpuNs_) {}

void FpsMeter::Service(Machine& m) {
    Sample(m);
    inner_.Service(m);
}

void FpsMeter::Idle(Machine& m, uint64_t us) {
    Sample(m);
    inner_.Idle(m, us);
}

// A program flips pages by writing the start address and then waiting for the
// retrace, which gives the host a turn: one change seen is one frame shown.
void FpsMeter::Sample(const Machine& m) {
    const uint64_t now = m.clock.NowUs();
    const uint16_t start = m.vga.StartAddress();
    if (start != shownStart_) {
        shownStart_ = start;
        ++frames_;
        ++secondFrames_;
    }
    // A line covers the time really elapsed: with turns at 0.9 s and then 2.4 s, one line spans
    // 2.4 s and the next starts there.
    if (now - secondUs_ < kSecondUs) return;
    const uint64_t cpu = cpu_();
    Line("", secondFrames_, now - secondUs_, cpu - secondCpuNs_);
    secondUs_ = now;
    secondCpuNs_ = cpu;
    secondFrames_ = 0;
}

void FpsMeter::Finish(const Machine& m) {
    if (finished_) return;
    finished_ = true;
    Line("in all, ", frames_, m.clock.NowUs() - startUs_, cpu_() - startCpuNs_);
}

void FpsMeter::Line(const char* what, uint64_t frames, uint64_t us, uint64_t cpuNs) const {
    const double seconds = static_cast<double>(us) / 1e6;
    const double rate = us == 0 ? 0.0 : static_cast<double>(frames) / seconds;
    const double cpuMs = static_cast<double>(cpuNs) / 1e6;
    // Without frames a CPU time per frame would divide by zero, so the total is given. Otherwise
    // 70 frames in 1,000,000 us with 140,000,000 ns give 70.0 frames/s and 2.000 ms.
    if (frames == 0) {
        std::fprintf(out_, "%s: %s0 frames in %.1f s, %.3f ms CPU\n", name_.c_str(), what, seconds,
                     cpuMs);
    } else {
        std::fprintf(out_, "%s: %s%llu frames in %.1f s: %.1f frames/s, %.3f ms CPU a frame\n",
                     name_.c_str(), what, static_cast<unsigned long long>(frames), seconds, rate,
                     cpuMs / static_cast<double>(frames));
    }
    std::fflush(out_);
}

}  // namespace platform::host
