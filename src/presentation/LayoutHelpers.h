#pragma once
// Small layout fixes: grid cells sized to fill their row or column, scroll content held still
// while its panel's opening animation plays, and a content-size fitter forced to refit a frame
// after it is shown.
#include "platform/Scene.h"
#include "platform/Sequence.h"
#include "platform/Tweens.h"

namespace pw {

class ContentSizeFitter;
class GridLayoutGroup;
class RectTransform;
class ScrollRect;

// Sizes the cells of the grid layout on this object so that `constraintCount` of them, with the
// spacing between, fill its rect's width (X) or height (Y); with aspectTurn the other side of the
// cell is the first times aspectRatio.
class AdjustGridLayoutCellSize final : public Component {
public:
    enum class Axis : int32_t { X = 0, Y = 1 };

    Axis expandingSetting = Axis::X;
    bool aspectTurn = false;
    float aspectRatio = 1.f;

    AdjustGridLayoutCellSize() = default;
    // A copy (a cloned template) finds its own grid: the cached parts are not copied.
    AdjustGridLayoutCellSize(const AdjustGridLayoutCellSize& o)
        : Component(o), expandingSetting(o.expandingSetting), aspectTurn(o.aspectTurn), aspectRatio(o.aspectRatio) {}

    void Visit(Fields& f) override;
    void Start() override { UpdateCellSize(); }
    void UpdateCellSize();

private:
    Ref<GridLayoutGroup> grid_;
    Ref<RectTransform> rect_;
};
PW_ENUM_NAMES(AdjustGridLayoutCellSize::Axis, X, Y)

// On the content of a scroll view inside an animated panel: whenever it is shown, it returns to
// its first anchored position and stays there, with scrolling off, for the length of the panel's
// clip; then scrolling comes back.
class ScrollContentStabilizer final : public Component {
public:
    ScrollContentStabilizer() = default;
    // A copy works out its own parts in its Awake and holds no tween of the original.
    ScrollContentStabilizer(const ScrollContentStabilizer& o) : Component(o) {}

    void Awake() override;
    void OnEnable() override;

    float uiAnimLength() const { return uiAnimLength_; }

private:
    float uiAnimLength_ = 0;  // seconds
    Ref<ScrollRect> scrollRect_;
    Ref<RectTransform> content_;
    Vec2 defaultPos_{0.f};
    Tween hold_;  // the running hold, replaced when the content is shown again
};

// When shown, refits `csf` in the next frame: switches it off and on, and rebuilds its rect's
// layout at once.
class CSFSolver final : public Component {
public:
    Ref<ContentSizeFitter> csf;

    void Visit(Fields& f) override;
    void OnEnable() override;
    void SolveCSF();

private:
    Task SolveNextFrame();
};

}  // namespace pw
