#pragma once
// Press feedback of a button: the target shrinks to popScaleDown of its rest scale while the
// pointer is down and grows back when it is released (0.15 s tweens each way).
#include "platform/Scene.h"
#include "platform/Ui.h"

namespace pw {

class ButtonPopAnim final : public Component, public PointerHandler {
public:
    static constexpr float kPopDuration = 0.15f;  // seconds

    Ref<SceneObject> target;          // the node that is scaled; empty: this button's own node
    bool isScaleForcedToOne = false;  // rest scale (1, 1, 1) instead of the scale at creation

    void Visit(Fields& f) override;
    void Awake() override;
    void OnEnable() override;

    void OnPointerDown(const PointerEventData&) override;
    void OnPointerUp(const PointerEventData&) override;

    // Takes the target's current scale as the new rest scale.
    void ResetScaleToDefault();
    Vec3 scaleDefault() const { return scaleDefault_; }

private:
    Ref<SceneObject> scaled_;  // the target, resolved at creation
    Vec3 scaleDefault_{1.f};
};

}  // namespace pw
