// What saving preferences costs: a durable Save() (snapshot, backup copy, fsync'd atomic write)
// against what a frame pays with the background writer (a Set plus the end-of-frame hook), for a
// store holding a GameData-sized record (~3 KB of JSON text) and ten plain keys.
//
// The data folder is $PW_BENCH_DATA_DIR, else a folder under the system temp directory; put it on
// the disk you care about (a tmpfs makes fsync free). Ratios are printed at the end of the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "../tests/support/AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

using namespace pw;

namespace {

std::string DataDir() {
    if (const char* d = std::getenv("PW_BENCH_DATA_DIR"); d && *d) return d;
    return (std::filesystem::temp_directory_path() / "pw_bench_prefs").string();
}

// A save record shaped like the game's: upgrade entries, printer entries, tutorial names.
std::string GameDataText() {
    std::string s = R"({"playerSpeedLevel":1,"playerCapcityLevel":1,"upgradeDataProperties":[)";
    for (int i = 0; i < 12; ++i) {
        if (i) s += ',';
        s += R"({"type":)" + std::to_string(i % 3) + R"(,"printerSize":)" + std::to_string(i % 3) +
             R"(,"speedLevel":)" + std::to_string(3 + i) + R"(,"capacityLevel":)" + std::to_string(2 + i) + "}";
    }
    s += R"(],"printerDataProperties":[)";
    for (int i = 0; i < 30; ++i) {
        if (i) s += ',';
        s += R"({"id":)" + std::to_string(i) + R"(,"price":)" + std::to_string(150 + 25 * i) + R"(.5,"isUnlocked":)" +
             (i % 2 ? "true" : "false") + R"(,"isSetted":true})";
    }
    s += R"(],"completedTutorials":["go_to_select_project","select_project","go_to_material_productor",)"
         R"("go_to_printer","take_product_part","go_to_merge_area","sell_product"]})";
    return s;
}

struct Fixture {
    std::unique_ptr<Engine> engine;
    PrefsStore* store = nullptr;
    Fixture() {
        const std::string dir = DataDir();
        std::filesystem::remove_all(dir);
        Log::SetEcho(false);
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = dir});
        store = &engine->System<PrefsStore>();
        Prefs::SetString("GameData", GameDataText());
        Prefs::SetFloat("TotalMoney", 1234.5f);
        Prefs::SetInt("CurrentLevel", 3);
        Prefs::SetInt("CurrentLevelForUI", 3);
        Prefs::SetInt("LoopLevels", 5);
        for (int i = 0; i < 6; ++i)
            Prefs::SetString("setting" + std::to_string(i), "U2FsdGVkX1+value" + std::to_string(i));
        store->Save();
    }
    ~Fixture() { engine.reset(); }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_DurableSave(benchmark::State& state) {
    Fixture& f = Shared();
    float money = 0;
    for (auto _ : state) {
        Prefs::SetFloat("TotalMoney", money += 1.f);  // a real change, so the file is rewritten
        f.store->Save();
    }
    state.counters["bytes"] = double(std::filesystem::file_size(f.store->path()));
}
BENCHMARK(BM_DurableSave)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();  // a save waits on the disk

// A typical frame: the wallet changes, the debounce has not run out, nothing is snapshot.
void BM_FrameSetAndEndFrame(benchmark::State& state) {
    Fixture& f = Shared();
    float money = 0;
    // Allocations of this thread only: the writer thread's are not what a frame pays.
    const uint64_t allocBefore = pw::AllocationCounter::ThisThread();
    for (auto _ : state) {
        Prefs::SetFloat("TotalMoney", money += 1.f);
        f.store->EndFrame(1.f / 60.f);
    }
    state.counters["allocs/frame"] = benchmark::Counter(double(pw::AllocationCounter::ThisThread() - allocBefore),
                                                        benchmark::Counter::kAvgIterations);
    f.store->WaitForWriter();
}
BENCHMARK(BM_FrameSetAndEndFrame)->Unit(benchmark::kMicrosecond);

// The frame that pays most: the debounce has run out, so it snapshots and hands the text over.
void BM_FrameSetAndEndFrameWithSnapshot(benchmark::State& state) {
    Fixture& f = Shared();
    float money = 0;
    // Allocations of this thread only: the writer thread's are not what a frame pays.
    const uint64_t allocBefore = pw::AllocationCounter::ThisThread();
    for (auto _ : state) {
        Prefs::SetFloat("TotalMoney", money += 1.f);
        f.store->EndFrame(Prefs::kSaveDebounce);
    }
    state.counters["allocs/frame"] = benchmark::Counter(double(pw::AllocationCounter::ThisThread() - allocBefore),
                                                        benchmark::Counter::kAvgIterations);
    f.store->WaitForWriter();
}
BENCHMARK(BM_FrameSetAndEndFrameWithSnapshot)->Unit(benchmark::kMicrosecond);

// Keeps the per-iteration real time of each run, and prints the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    // Real time per iteration of the run whose name is `name` (plus any "/arguments").
    double Of(const std::string& name) const {
        for (const auto& [k, v] : ns)
            if (k == name || k.rfind(name + "/", 0) == 0) return v;
        return 0;
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                ns[r.benchmark_name()] = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double save = reporter.Of("BM_DurableSave");
    const double frame = reporter.Of("BM_FrameSetAndEndFrame");
    const double snap = reporter.Of("BM_FrameSetAndEndFrameWithSnapshot");
    std::printf("\ndata folder: %s\n", DataDir().c_str());
    if (save > 0 && frame > 0 && snap > 0) {
        std::printf("durable Save() / typical frame (Set + EndFrame):        %.0fx\n", save / frame);
        std::printf("durable Save() / snapshot frame (Set + EndFrame + copy): %.0fx\n", save / snap);
        std::printf("snapshot frame / typical frame:                          %.1fx\n", snap / frame);
        std::printf("snapshot frame as a share of a 60 fps frame (16.7 ms):   %.4f%%\n", snap / 16.6667e6 * 100);
    }
    benchmark::Shutdown();
    return 0;
}
