// The resident activator's costs: one timer tick through the resident copy's
// scheduler (against a tick with nothing resident), and the time from the end
// of the saver to the foreground's screen and memory being back, for each swap
// store, with a text screen and with a graphics screen whose video state goes
// through the swap area. The resident size in paragraphs, with and without
// EMS, is reported as a counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "embertsr/saver_marker.h"
#include "embertsr/tid.h"
#include "embertsr/tmain.h"
#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"

namespace {
using Clock = std::chrono::steady_clock;

// A drive folder with a file that passes the saver check, gone at the end.
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("embertsr_bench_" + std::to_string(rd()));
        std::filesystem::create_directories(path);
        // A program file naming the stand-in saver, with the marker the
        // activator checks; and the activator's own program file.
        std::string f = platform::ProgramFileText("EMBER.EXE");
        f.resize(embertsr::kSaverMarkerOffset, 'x');
        f += embertsr::kSaverMarker;
        f += std::string(1, '\0');
        std::ofstream(path / "EMBER.EXE", std::ios::binary) << f;
        std::ofstream(path / "EMBERTSR.EXE", std::ios::binary)
            << platform::ProgramFileText("EMBERTSR.EXE");
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

struct Pc {
    Folder folder;
    platform::Machine m;
    Clock::time_point saverEnd;
    static platform::MachineConfig Config(const Folder& f, uint32_t ems, uint32_t xms) {
        platform::MachineConfig c;
        c.driveC = platform::OpenHostFolderDrive(f.path.string());
        c.emsKb = ems;
        c.xmsKb = xms;
        return c;
    }
    Pc(uint32_t ems, uint32_t xms) : m(Config(folder, ems, xms)) {
        m.dos.RegisterProgram({"EMBERTSR.EXE", &embertsr::EmbertsrMain, embertsr::kImageParagraphs,
                               embertsr::kNeedParagraphs});
        m.dos.RegisterProgram({"EMBER.EXE",
                               [this](platform::Machine& mm, int, char**) {
                                   platform::Regs r;
                                   r.ax = 0x0012;  // the saver's graphics
                                   mm.Int(0x10, r);
                                   saverEnd = Clock::now();
                                   return 0;
                               },
                               0x100, 0x1000, 0x1000});
    }
    bool Install() {
        platform::ExecParams p;
        p.tail = " /B";
        return m.dos.Exec("C:\\EMBERTSR.EXE", p) == platform::DosError::kNone &&
               (m.dos.ReturnCode() >> 8) == 3;
    }
    // The resident copy's block, in paragraphs.
    uint16_t ResidentParagraphs() {
        for (const platform::MemoryBlock& b : m.dos.MemoryChain().value) {
            if (b.name == "EMBERTSR" && b.owner == b.mcb + 1) return b.size;
        }
        return 0;
    }
    // The copy's hotkey entry point, which starts an activation at once.
    platform::FarPtr Entry() {
        for (const platform::MemoryBlock& b : m.dos.MemoryChain().value) {
            if (b.name != "EMBERTSR" || b.owner != b.mcb + 1) continue;
            const auto cs = static_cast<uint16_t>(b.mcb + 1 + embertsr::kPspParagraphs);
            const embertsr::TsrState& st = embertsr::StateOf(m, cs);
            for (int i = 0; i < st.node_count; ++i) {
                if (st.nodes[i].vector == 0x09 && st.nodes[i].entry != 0) {
                    return platform::FarPtr{cs, st.nodes[i].entry};
                }
            }
        }
        return {};
    }
};

void BM_TimerTick(benchmark::State& state) {
    Pc pc(0, 0);
    if (state.range(0) != 0 && !pc.Install()) state.SkipWithError("not resident");
    for (auto _ : state) {
        platform::Regs r;
        pc.m.Int(0x08, r);
        benchmark::DoNotOptimize(r.ax);
    }
    state.SetLabel(state.range(0) != 0 ? "resident" : "nothing resident");
}
BENCHMARK(BM_TimerTick)->Arg(0)->Arg(1);

// From the saver's end to the foreground back: screen, video state, region.
void BM_SaverEndToForegroundBack(benchmark::State& state) {
    const int store = static_cast<int>(state.range(0));
    const bool graphics = state.range(1) != 0;
    Pc pc(store == 1 ? 1024 : 0, store == 2 ? 1024 : 0);
    if (!pc.Install()) {
        state.SkipWithError("not resident");
        return;
    }
    const platform::FarPtr entry = pc.Entry();
    platform::Regs mode;
    mode.ax = graphics ? 0x0012 : 0x0003;
    pc.m.Int(0x10, mode);
    for (auto _ : state) {
        platform::Regs r;
        r.ax = 0x0057;  // a hotkey's code word: the attempt runs now
        pc.m.CallFar(entry, r);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - pc.saverEnd).count());
    }
    static const char* const kStores[] = {"file", "EMS", "XMS"};
    state.SetLabel(std::string(kStores[store]) + (graphics ? ", 16-colour graphics" : ", text"));
}
BENCHMARK(BM_SaverEndToForegroundBack)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_ResidentSize(benchmark::State& state) {
    Pc pc(state.range(0) != 0 ? 1024 : 0, 0);
    if (!pc.Install()) state.SkipWithError("not resident");
    for (auto _ : state) benchmark::DoNotOptimize(pc.ResidentParagraphs());
    state.counters["paragraphs"] = pc.ResidentParagraphs();
    state.SetLabel(state.range(0) != 0 ? "with EMS" : "without EMS");
}
BENCHMARK(BM_ResidentSize)->Arg(0)->Arg(1)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
