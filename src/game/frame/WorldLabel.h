#pragma once
// Keeps a UI element over a point of the 3D world (purchase displays, part icons, signs). With
// followActive, its first child (the content) is shown only while the target is active and not
// shrunk away.
//
// The labels are placed together once per frame by WorldLabelSystem, after every late update:
// the camera, its view-projection and the screen size are read once for all of them. Each shown
// label goes to its target's screen point, scaled with distance (worldSize scene units tall,
// within minScale..maxScale of its authored size); then, nearest and most important first
// (priority, then depth), a label whose content would overlap an already placed label or a HUD
// rectangle (LabelKeepOut) yields: it is hidden (scale 0) for that frame. Labels whose target is
// hidden or behind the camera cost only that test; in a headless engine nothing draws, so the
// system does no work at all unless a caller switches it on (SetActive).
#include <vector>

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

namespace pw {

class RectTransform;
class Canvas;

class WorldLabel final : public Component {
public:
    Ref<SceneObject> target;
    Vec3 worldOffset{0.f};  // added to the target's world position, scene units
    bool followActive = false;
    int priority = 0;     // a higher one keeps its place when labels overlap
    float worldSize = 0;  // scene units the content's height spans; 0: no distance scaling
    float minScale = 0.6f, maxScale = 1.25f;

    void Visit(Fields& f) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // Whether the label was drawn this frame (shown, in front of the camera and not yielded).
    bool placed() const { return placed_; }

private:
    friend class WorldLabelSystem;
    Ref<RectTransform> rect_;     // this label's own rect, taken once
    Ref<RectTransform> content_;  // its first child's rect, taken once
    Ref<Canvas> canvas_;          // the root canvas above it, found on first use
    bool placed_ = false;
    bool registered_ = false;
};

// Marks a HUD rectangle that world labels must keep clear of.
class LabelKeepOut final : public Component {
public:
    void Visit(Fields&) override {}
    void OnEnable() override;
    void OnDisable() override;
};

class WorldLabelSystem final : public EngineSystem {
public:
    explicit WorldLabelSystem(Engine& engine);
    void LateUpdate() override;
    void BeforeSceneReload() override;

    // Off by default in a headless engine (nothing is drawn there), on otherwise.
    bool active() const { return active_; }
    void SetActive(bool on) { active_ = on; }
    // Labels placed by the last pass that were shown, in front and not yielded.
    int placedCount() const { return placedCount_; }

    void Add(WorldLabel* l);
    void Remove(WorldLabel* l);
    void Add(LabelKeepOut* k);
    void Remove(LabelKeepOut* k);

private:
    struct Placed {
        WorldLabel* label;  // alive for the pass that placed it; the list is emptied after it
        float depth;
        float scale;
        UiRect rect{};  // its content's screen rectangle once placed, with half the gap around it
    };
    bool active_;
    int placedCount_ = 0;
    std::vector<Ref<WorldLabel>> labels_;
    std::vector<Ref<LabelKeepOut>> keepOuts_;
    std::vector<Placed> placed_;        // within a pass only; capacity kept
    std::vector<UiRect> keepOutRects_;  // per pass; capacity kept
};

}  // namespace pw
