// Renderer cost for a factory-sized scene: ~300 renderers (boxes, cylinders, spheres and rounded
// boxes in a handful of materials, some clipped parts and see-through silhouettes, a floor).
//
//   BM_PrepareScene  the CPU half of a frame (cull, batch, sort, pack instances): no GL at all.
//                    Counters: draw calls the frame needs (batches), instances, and heap
//                    allocations per frame in steady state (expected 0).
//   BM_RenderFrameGl the whole frame into an offscreen target with glFinish, on whatever GL the
//                    machine has (llvmpipe on a server: the GPU work runs on the CPU too, so read
//                    it as an upper bound). Skipped when no GL context can be made.
//   BM_RenderFrameGlNoShadows the same without the shadow pass.
//   BM_UiRenderGl    a HUD of 120 images (some filled, some radial) and 40 rich-text labels:
//                    walk, batch, upload and draw. Counters: draw calls, glyphs, allocations.
//   BM_ShippedFactorySimulateAndPrepare  the shipped factory scene: one engine frame of
//                    simulation plus Prepare, the CPU cost of a frame before GL.
//   BM_ShippedFactoryFrameGl  the shipped scene's whole frame: simulation, shadow and main pass,
//                    the HUD. Counters: mesh and UI draw calls, allocations per frame.
// Read the figures as ratios from one run (for instance prepare time against the 16.7 ms of a
// 60 fps frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/Engine.h"
#include "platform/GlRenderer.h"
#include "platform/GlUi.h"
#include "platform/Render.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/Ui.h"
#include "platform/Window.h"
#include "../tests/support/AllocationCounter.h"

namespace {
using namespace pw;

constexpr int kWidth = 540, kHeight = 960;

// A factory floor: 12 printer-like stations of 18 parts each, a material tray of 60 blocks,
// 12 clipped parts, 12 silhouettes and the floor: 301 renderers.
struct FactoryScene {
    std::unique_ptr<Engine> engine;
    Camera* camera = nullptr;

    FactoryScene() {
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = "/tmp/printworks-bench-render"});
        Scene& s = engine->scene();
        auto add = [&](const char* mesh, const char* material, Vec3 p, Vec3 scale) {
            SceneObject* o = s.Create({.name = mesh, .localPosition = p, .localScale = scale});
            auto* r = o->AddComponent<MeshRenderer>();
            r->SetMesh(mesh);
            r->SetMaterials({material});
            return r;
        };
        add("plane", "Floor", {0, 0, 0}, {40, 1, 40});
        const char* bodyMeshes[] = {"box", "rounded_box", "cylinder", "sphere"};
        const char* bodyMats[] = {"Metal", "Plastic", "Wall", "Wood"};
        for (int st = 0; st < 12; ++st) {
            const Vec3 base{float(st % 4) * 4.f - 6.f, 0, float(st / 4) * 5.f - 2.f};
            for (int k = 0; k < 18; ++k) {
                const Vec3 p = base + Vec3(float(k % 3) * 0.6f - 0.6f, 0.3f + float(k / 6) * 0.6f, float((k / 3) % 2) * 0.6f);
                add(bodyMeshes[k % 4], bodyMats[(k + st) % 4], p, Vec3(0.5f));
            }
            MeshRenderer* part = add("box", "PrintedPart", base + Vec3(0, 1.2f, -1.f), {0.6f, 0.8f, 0.6f});
            part->material().SetVector("_ClippingCentre", {0, 1.0f + 0.05f * float(st), 0, 0});
            MeshRenderer* sil = add("cylinder", "Silhouette", base + Vec3(1.5f, 0.5f, -1.f), {0.5f, 1.f, 0.5f});
            sil->material().SetRenderQueue(3000);
        }
        for (int b = 0; b < 60; ++b)
            add("box", "Block", {float(b % 10) * 0.3f - 1.5f, 0.15f + float(b / 20) * 0.3f, -6.f + float((b / 10) % 2) * 0.3f},
                Vec3(0.25f));
        SceneObject* c = s.Create({.name = "Camera", .localPosition = {0, 14, -16}, .tag = "MainCamera"});
        c->transform().LookAt({0, 0, 2});
        camera = c->AddComponent<Camera>();
        camera->fieldOfView = 45;
    }
    RenderWorld& world() { return engine->System<RenderWorld>(); }
};

void BM_PrepareScene(benchmark::State& state) {
    Screen::Set(kWidth, kHeight, 320);
    FactoryScene scene;
    GlRenderer renderer;  // Prepare needs no GL context
    renderer.Prepare(scene.world(), *scene.camera, kWidth, kHeight);  // warm the frame lists
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state) {
        renderer.Prepare(scene.world(), *scene.camera, kWidth, kHeight);
        benchmark::DoNotOptimize(renderer.stats().batches);
    }
    const RenderStats& s = renderer.stats();
    state.counters["renderers"] = double(s.renderers + s.culled);
    state.counters["instances"] = double(s.instances);
    state.counters["batches"] = double(s.batches);
    state.counters["allocs_per_frame"] = double(pw::AllocationCounter::Total() - before) / double(state.iterations());
    Screen::Reset();
}
BENCHMARK(BM_PrepareScene)->Unit(benchmark::kMicrosecond);

// The offscreen context, kept for the whole run.
Window* BenchWindow(std::string& error) {
    static std::string why;
    static Window* window = Window::Open({.width = kWidth, .height = kHeight, .forceOffscreen = true}, &why).release();
    error = why;
    return window;
}

void RenderGl(benchmark::State& state, bool shadows) {
    std::string error;
    Window* window = BenchWindow(error);
    if (!window) {
        state.SkipWithError(("no GL context: " + error).c_str());
        return;
    }
    window->MakeCurrent();
    Screen::Set(kWidth, kHeight, 320);
    FactoryScene scene;
    GlRenderer renderer;
    if (!renderer.Init(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    renderer.settings.shadows = shadows;
    RenderTexture target;
    target.Create(kWidth, kHeight);
    renderer.RenderFrame(scene.world(), kWidth, kHeight, &target);
    renderer.Finish();
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state) {
        renderer.RenderFrame(scene.world(), kWidth, kHeight, &target);
        renderer.Finish();
    }
    state.counters["draw_calls"] = double(renderer.stats().drawCalls);
    state.counters["allocs_per_frame"] = double(pw::AllocationCounter::Total() - before) / double(state.iterations());
    Screen::Reset();
}

void BM_RenderFrameGl(benchmark::State& state) { RenderGl(state, true); }
void BM_RenderFrameGlNoShadows(benchmark::State& state) { RenderGl(state, false); }
BENCHMARK(BM_RenderFrameGl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrameGlNoShadows)->Unit(benchmark::kMillisecond);

void BM_UiRenderGl(benchmark::State& state) {
    std::string error;
    Window* window = BenchWindow(error);
    if (!window) {
        state.SkipWithError(("no GL context: " + error).c_str());
        return;
    }
    window->MakeCurrent();
    Screen::Set(kWidth, kHeight, 320);
    Engine engine{EngineConfig{.dataDir = "/tmp/printworks-bench-render-ui"}};
    std::string json = R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)";
    for (int i = 0; i < 120; ++i) {
        const int x = (i % 10) * 100 - 450, y = (i / 10) * 150 - 850;
        const char* fill = i % 3 == 0 ? R"(, "imageType": 3, "fillMethod": 4, "fillAmount": 0.6)"
                           : i % 3 == 1 ? R"(, "imageType": 3, "fillMethod": 0, "fillAmount": 0.3)" : "";
        json += std::string(i ? "," : "") + R"({"name": "I", "components": [{"type": "RectTransform", "anchoredPosition": [)" +
                std::to_string(x) + ", " + std::to_string(y) + R"(], "sizeDelta": [90, 90]}, {"type": "UiImage", "color": "#4080C0")" +
                fill + "}]}";
    }
    for (int i = 0; i < 40; ++i)
        json += R"(, {"name": "T", "components": [{"type": "RectTransform", "anchoredPosition": [0, )" + std::to_string(i * 45 - 900) +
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

// The shipped factory scene itself, standing at its start (machine working, HUD up, nobody
// steering): one frame of simulation plus render submission on the CPU (Prepare: walk, cull,
// batch), and the whole GL frame (shadow pass, main pass, UI) against an offscreen target.
struct ShippedFactory {
    std::unique_ptr<Engine> engine;
    bool ok = false;
    ShippedFactory() {
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = "/tmp/printworks-bench-render-factory"});
        ok = engine->LoadScene(Resources::AssetsDir() + "/scenes/factory.json").ok;
        for (int i = 0; ok && i < 120; ++i) engine->RunFrame(1.f / 60.f);  // past start-up tweens
    }
    RenderWorld& world() { return engine->System<RenderWorld>(); }
};

void BM_ShippedFactorySimulateAndPrepare(benchmark::State& state) {
    Screen::Set(kWidth, kHeight, 320);
    ShippedFactory f;
    Camera* cam = Camera::main();
    if (!f.ok || !cam) {
        state.SkipWithError("the shipped scene did not load");
        return;
    }
    GlRenderer renderer;
    renderer.Prepare(f.world(), *cam, kWidth, kHeight);
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state) {
        f.engine->RunFrame(1.f / 60.f);
        renderer.Prepare(f.world(), *cam, kWidth, kHeight);
        benchmark::DoNotOptimize(renderer.stats().batches);
    }
    const RenderStats& s = renderer.stats();
    state.counters["renderers"] = double(s.renderers + s.culled);
    state.counters["visible"] = double(s.renderers);
    state.counters["triangles"] = double(s.triangles);
    state.counters["shadow_casters"] = double(s.shadowCasters);
    state.counters["batches"] = double(s.batches);
    state.counters["allocs_per_frame"] = double(pw::AllocationCounter::Total() - before) / double(state.iterations());
    Screen::Reset();
}
BENCHMARK(BM_ShippedFactorySimulateAndPrepare)->Unit(benchmark::kMicrosecond);

void BM_ShippedFactoryFrameGl(benchmark::State& state) {
    std::string error;
    Window* window = BenchWindow(error);
    if (!window) {
        state.SkipWithError(("no GL context: " + error).c_str());
        return;
    }
    window->MakeCurrent();
    Screen::Set(kWidth, kHeight, 320);
    ShippedFactory f;
    GlRenderer renderer;
    GlUiRenderer ui;
    if (!f.ok || !renderer.Init(&error) || !ui.Init(&error)) {
        state.SkipWithError(f.ok ? error.c_str() : "the shipped scene did not load");
        return;
    }
    RenderTexture target;
    target.Create(kWidth, kHeight);
    auto frame = [&] {
        f.engine->RunFrame(1.f / 60.f);
        renderer.RenderFrame(f.world(), kWidth, kHeight, &target);
        target.Bind();
        ui.Render(kWidth, kHeight);
        renderer.Finish();
    };
    frame();
    const uint64_t before = pw::AllocationCounter::Total();
    for (auto _ : state) frame();
    state.counters["mesh_draw_calls"] = double(renderer.stats().drawCalls);
    state.counters["ui_draw_calls"] = double(ui.stats().drawCalls);
    state.counters["allocs_per_frame"] = double(pw::AllocationCounter::Total() - before) / double(state.iterations());
    Screen::Reset();
}
BENCHMARK(BM_ShippedFactoryFrameGl)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
