// Renderer cost on the shipped factory scene (assets/scenes/factory.json) at three moments of
// play: the start, mid game (600 s) and late game (3600 s), reached by letting the autopilot play
// headless at 60 frames a second with a fixed seed, so every run sees the same floor.
//
//   BM_PrepareFactory/<s>   the CPU half of a 3D frame (cull, batch, sort, pack instances): no GL
//                           at all. Counters: renderers, batches, heap allocations per frame.
//   BM_RenderFactoryGl/<s>  the whole frame as the game draws it (every camera with shadows, then
//                           the UI) into an offscreen target with glFinish, on whatever GL the
//                           machine has (llvmpipe on a server: the GPU work runs on the CPU too,
//                           so read it as an upper bound). Counters: draw calls of the 3D passes,
//                           of the UI and both. Skipped when no GL context can be made.
//   BM_RenderFactoryQuality/<level>  the same whole frame mid game (600 s) at each quality level
//                           (platform/Quality.h), drawn into the window's framebuffer as the game
//                           draws a window, so the level's render scale applies too.
//   BM_UiRenderGl           a HUD of 120 images (some filled, some radial) and 40 rich-text labels:
//                           the UI's worst case, apart from the factory.
// The time columns are per frame; the CPU column is the one to read on a shared machine. Read the
// figures as ratios from one run (for instance prepare time against the 16.7 ms of a 60 fps frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "../tests/support/AllocationCounter.h"
#include "app/App.h"
#include "app/Autopilot.h"
#include "app/HeadlessSummary.h"
#include "platform/Device.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Render.h"
#include "platform/Screen.h"
#include "platform/Ui.h"
#include "platform/backend/GlRenderer.h"
#include "platform/backend/GlUi.h"
#include "platform/backend/Window.h"

namespace {
using namespace pw;

constexpr int kWidth = 540, kHeight = 960;
constexpr float kFrame = 1.f / 60.f;
constexpr int kMoments[] = {0, 600, 3600};  // seconds of play: the start, mid game, an hour in

// The factory under the autopilot. Only one engine lives at a time, so the benchmarks share this
// one and move it forward in time; a moment earlier than the current one starts the play over.
class FactoryPlay {
public:
    // The engine at `seconds` of play, or nullptr (with the reason) when the scene does not load.
    Engine* At(int seconds, std::string& error) {
        if (engine_ && frames_ > int64_t(seconds) * 60) engine_.reset();
        if (!engine_) {
            Log::SetEcho(false);
            Screen::Set(kWidth, kHeight, 320);
            const char* tmp = std::getenv("TMPDIR");
            const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/pw-bench-render";
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);  // a fresh save: the same play every run
            engine_ = std::make_unique<Engine>(EngineConfig{.dataDir = dir, .seed = 5});
            if (!engine_->LoadScene(DefaultScenePath())) {
                engine_.reset();
                error = "the factory scene did not load";
                return nullptr;
            }
            engine_->scene().Create({.name = "Autopilot"})->AddComponent<Autopilot>();
            frames_ = 0;
        }
        for (; frames_ < int64_t(seconds) * 60; ++frames_) engine_->RunFrame(kFrame);
        if (frames_ == 0) {
            engine_->RunFrame(kFrame);  // the first frame: Start has run, the UI is laid out
            frames_ = 1;
        }
        return engine_.get();
    }
    void Reset() { engine_.reset(); }

private:
    std::unique_ptr<Engine> engine_;
    int64_t frames_ = 0;
};

FactoryPlay& Play() {
    static FactoryPlay play;
    return play;
}

void BM_PrepareFactory(benchmark::State& state) {
    std::string error;
    Engine* engine = Play().At(int(state.range(0)), error);
    if (!engine) {
        state.SkipWithError(error.c_str());
        return;
    }
    Camera* camera = Camera::main();
    if (!camera) {
        state.SkipWithError("the factory has no camera");
        return;
    }
    RenderWorld& world = engine->System<RenderWorld>();
    GlRenderer renderer;                                // Prepare needs no GL context
    renderer.Prepare(world, *camera, kWidth, kHeight);  // warm the frame lists
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state) {
        renderer.Prepare(world, *camera, kWidth, kHeight);
        benchmark::DoNotOptimize(renderer.stats().batches);
    }
    const RenderStats& s = renderer.stats();
    state.counters["renderers"] = double(s.renderers + s.culled);
    state.counters["batches"] = double(s.batches);
    state.counters["allocs_per_frame"] = double(pw::AllocationCounter::Total() - before) / double(state.iterations());
}

// The offscreen context, kept for the whole run.
Window* BenchWindow(std::string& error) {
    static std::string why;
    static Window* window = Window::Open({.width = kWidth, .height = kHeight, .forceOffscreen = true}, &why).release();
    error = why;
    return window;
}

void BM_RenderFactoryGl(benchmark::State& state) {
    std::string error;
    Window* window = BenchWindow(error);
    if (!window) {
        state.SkipWithError(("no GL context: " + error).c_str());
        return;
    }
    window->MakeCurrent();
    Engine* engine = Play().At(int(state.range(0)), error);
    if (!engine) {
        state.SkipWithError(error.c_str());
        return;
    }
    RenderWorld& world = engine->System<RenderWorld>();
    GlRenderer renderer;
    GlUiRenderer ui;
    if (!renderer.Init(&error) || !ui.Init(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    RenderTexture target;
    if (!target.Create(kWidth, kHeight, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto frame = [&] {
        renderer.RenderFrame(world, kWidth, kHeight, &target);
        target.Bind();
        ui.Render(kWidth, kHeight);
        renderer.Finish();
    };
    for (int i = 0; i < 3; ++i) frame();  // uploads meshes, textures and glyphs
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state) frame();
    const double allocs = double(pw::AllocationCounter::Total() - before) / double(state.iterations());
    state.SetLabel(HeadlessSummary(*engine));  // what the floor holds at this moment
    state.counters["draw_calls_3d"] = double(renderer.stats().drawCalls);
    state.counters["draw_calls_ui"] = double(ui.stats().drawCalls);
    state.counters["draw_calls"] = double(renderer.stats().drawCalls + ui.stats().drawCalls);
    state.counters["allocs_per_frame"] = allocs;
}

void BM_RenderFactoryQuality(benchmark::State& state) {
    std::string error;
    Window* window = BenchWindow(error);
    if (!window) {
        state.SkipWithError(("no GL context: " + error).c_str());
        return;
    }
    window->MakeCurrent();
    Engine* engine = Play().At(600, error);
    if (!engine) {
        state.SkipWithError(error.c_str());
        return;
    }
    RenderWorld& world = engine->System<RenderWorld>();
    GlRenderer renderer;
    GlUiRenderer ui;
    if (!renderer.Init(&error) || !ui.Init(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const int previous = Device::QualityLevel();
    Device::SetQualityLevel(int(state.range(0)));
    auto frame = [&] {
        window->BindFramebuffer();
        renderer.RenderFrame(world, kWidth, kHeight);
        ui.Render(kWidth, kHeight);
        renderer.Finish();
    };
    for (int i = 0; i < 3; ++i) frame();
    for (auto _ : state) frame();
    state.counters["draw_calls_3d"] = double(renderer.stats().drawCalls);
    state.counters["quality"] = double(Device::QualityLevel());
    Device::SetQualityLevel(previous);
}

void BM_UiRenderGl(benchmark::State& state) {
    std::string error;
    Window* window = BenchWindow(error);
    if (!window) {
        state.SkipWithError(("no GL context: " + error).c_str());
        return;
    }
    window->MakeCurrent();
    Play().Reset();  // one engine at a time
    Screen::Set(kWidth, kHeight, 320);
    Engine engine{EngineConfig{.dataDir = "/tmp/printworks-bench-render-ui"}};
    std::string json = R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)";
    for (int i = 0; i < 120; ++i) {
        const int x = (i % 10) * 100 - 450, y = (i / 10) * 150 - 850;
        const char* fill = i % 3 == 0   ? R"(, "imageType": 3, "fillMethod": 4, "fillAmount": 0.6)"
                           : i % 3 == 1 ? R"(, "imageType": 3, "fillMethod": 0, "fillAmount": 0.3)"
                                        : "";
        json += std::string(i ? "," : "") +
                R"({"name": "I", "components": [{"type": "RectTransform", "anchoredPosition": [)" + std::to_string(x) +
                ", " + std::to_string(y) + R"(], "sizeDelta": [90, 90]}, {"type": "UiImage", "color": "#4080C0")" +
                fill + "}]}";
    }
    for (int i = 0; i < 40; ++i)
        json +=
            R"(, {"name": "T", "components": [{"type": "RectTransform", "anchoredPosition": [0, )" +
            std::to_string(i * 45 - 900) +
            R"(], "sizeDelta": [900, 40]}, {"type": "Text", "fontSize": 32, "text": "Level <b>12</b> <color=#FFD700>$1,250</color> printers 3/8"}]})";
    json += "]}]}";
    if (!engine.LoadSceneText(json, "bench-ui.json")) {
        state.SkipWithError("UI scene did not load");
        return;
    }
    GlUiRenderer ui;
    if (!ui.Init(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    engine.Step(1);
    RenderTexture target;
    target.Create(kWidth, kHeight);
    target.Bind();
    ui.Render(kWidth, kHeight);
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state) {
        target.Bind();
        ui.Render(kWidth, kHeight);
    }
    state.counters["draw_calls"] = double(ui.stats().drawCalls);
    state.counters["glyphs"] = double(ui.stats().glyphs);
    state.counters["allocs_per_frame"] = double(pw::AllocationCounter::Total() - before) / double(state.iterations());
    Screen::Reset();
}
BENCHMARK(BM_UiRenderGl)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The moments in order of play, so the factory is played once from the start to the end.
    for (int seconds : kMoments) {
        benchmark::RegisterBenchmark("BM_PrepareFactory", BM_PrepareFactory)
            ->Arg(seconds)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_RenderFactoryGl", BM_RenderFactoryGl)
            ->Arg(seconds)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        if (seconds == 600)
            benchmark::RegisterBenchmark("BM_RenderFactoryQuality", BM_RenderFactoryQuality)
                ->DenseRange(0, Device::kQualityLevelCount - 1)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    Play().Reset();
    Screen::Reset();
    benchmark::Shutdown();
    return 0;
}
