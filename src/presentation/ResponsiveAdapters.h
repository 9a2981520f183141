#pragma once
// Adapters of widgets to the device shape: tall phones get their own animation clips and
// placements, tablets a smaller scale, and a widget wider (or taller) than the canvas is scaled
// down until it fits.
#include <vector>

#include "platform/Scene.h"

namespace pw {

class RectTransform;
class UiAnimation;

// On a tall phone, switches the menu animation and the others to their "<clip>_over" variants
// (a player without such a clip keeps its clip); then plays the menu animation and keeps it
// playing whenever it is shown.
class ResponsiveOverYAnim final : public Component {
public:
    static constexpr const char* kOverSuffix = "_over";

    Ref<UiAnimation> menuAnim;
    std::vector<Ref<UiAnimation>> anims;

    void Visit(Fields& f) override;
    void Awake() override;
};

// On a tall phone, takes the anchored position of `overYRectTransform`.
class ResponsiveOverYPositionRect final : public Component {
public:
    Ref<RectTransform> overYRectTransform;

    void Visit(Fields& f) override;
    void Start() override;
};

// Scales the widget down in steps of lowerVector3Scale until its size along `axis` (size delta
// times local scale) fits the canvas's size along that axis. The size is measured before each
// step, so the loop takes one step more after the size first fits.
class ResponsiveScaleFitter final : public Component {
public:
    enum class Axis : int32_t { Vertical = 0, Horizontal = 1 };

    Axis axis = Axis::Vertical;
    Ref<RectTransform> mainCanvasRect;
    float lowerVector3Scale = 0.01f;  // scale step; a step that is not positive does nothing

    void Visit(Fields& f) override;
    void Start() override;

private:
    float Measure() const;
    Ref<RectTransform> currentRect_;
    Vec3 lowerVector3_{0.f};
};
PW_ENUM_NAMES(ResponsiveScaleFitter::Axis, Vertical, Horizontal)

// On a tablet, scales the node to `scale` and makes that its press feedback's rest scale.
class ResponsiveTabletScale final : public Component {
public:
    float scale = 0.85f;

    void Visit(Fields& f) override;
    void Start() override;
};

}  // namespace pw
