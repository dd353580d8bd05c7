// One password check of the saver's lock: the Argon2id digest of an entry with
// the stored salt, compared with the stored digest, at the lock's parameters.
// It must stay well under half a second on one core.
#include <benchmark/benchmark.h>

#include "ember/app/password_digest.h"

namespace {

void BM_PasswordCheck(benchmark::State& state) {
    ember::PasswordBlock block;
    const char kPassword[] = "a winter forest";
    if (!ember::MakePasswordBlock(kPassword, sizeof kPassword - 1, block)) {
        state.SkipWithError("no digest could be made");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ember::PasswordMatches(block, kPassword, sizeof kPassword - 1));
    }
    state.counters["passes"] = static_cast<double>(ember::kDigestPasses);
    state.counters["MiB"] = static_cast<double>(ember::kDigestMemoryBytes >> 20);
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
