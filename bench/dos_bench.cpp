// Cost of the run-time library's file streams on a DOS path, in the pattern the
// settings code uses: open, read lines with a 50-byte buffer until a key turns
// up, close; and a rewrite through a temporary file and an atomic replace.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"
#include "tests/support/temp_folder.h"

namespace {

using emberfall::testsupport::TempFolder;

void WriteIni(platform::Runtime& rt) {
    platform::DosFile* f = rt.fopen("C:\\EMBER.INI", "w");
    rt.fputs("[settings]\n", f);
    for (int i = 0; i < 30; ++i) rt.fprintf(f, "key_%02d = %d\n", i, i * 37);
    rt.fclose(f);
}

void BM_FindLastKey(benchmark::State& state) {
    TempFolder folder;
    platform::MachineConfig config;
    config.driveC = platform::OpenHostFolderDrive(folder.dir().string());
    platform::Machine m(config);
    WriteIni(m.runtime);
    char line[50];
    for (auto _ : state) {
        platform::DosFile* f = m.runtime.fopen("c:\\ember.ini", "r");
        bool found = false;
        while (!found && m.runtime.fgets(line, sizeof line, f) != nullptr) {
            found = std::strncmp(line, "key_29", 6) == 0;
        }
        m.runtime.fclose(f);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindLastKey);

void BM_RewriteAndReplace(benchmark::State& state) {
    TempFolder folder;
    platform::MachineConfig config;
    config.driveC = platform::OpenHostFolderDrive(folder.dir().string());
    platform::Machine m(config);
    platform::Runtime& rt = m.runtime;
    WriteIni(rt);
    char line[50];
    for (auto _ : state) {
        platform::DosFile* in = rt.fopen("C:\\EMBER.INI", "r");
        platform::DosFile* out = rt.fopen("C:\\EMBER.TMP", "w");
        while (rt.fgets(line, sizeof line, in) != nullptr) {
            rt.fputs(std::strncmp(line, "key_15", 6) == 0 ? "key_15 = 1\n" : line, out);
        }
        rt.fclose(in);
        rt.fclose(out);
        rt.replace("C:\\EMBER.TMP", "C:\\EMBER.INI");
    }
}
BENCHMARK(BM_RewriteAndReplace);

}  // namespace

BENCHMARK_MAIN();
