#pragma once
// Keeps a UI element over a point of the 3D world (purchase displays, part icons, signs): each
// late update its anchored position becomes the target's screen point. With followActive, its
// first child (the content) is shown only while the target is active and not shrunk away.
#include "platform/Scene.h"

namespace pw {

class RectTransform;
class Canvas;

class WorldLabel final : public Component {
public:
    Ref<SceneObject> target;
    Vec3 worldOffset{0.f};     // added to the target's world position, scene units
    bool followActive = false;

    void Visit(Fields& f) override {
        f("target", target);
        f("worldOffset", worldOffset);
        f("followActive", followActive);
    }
    void Awake() override;
    void LateUpdate() override;

private:
    Ref<RectTransform> rect_;  // this label's own rect, taken once
    Ref<Canvas> canvas_;       // the root canvas above it, found on first use
};

}  // namespace pw
