/*
 * Each component here applies one correction as it wakes or starts, from the profile or the canvas
 * size, and does not follow later changes of either. Animation clips are swapped in Awake, while
 * positions and scales are set in Start. The tablet scale also informs ButtonPopAnim, which keeps
 * a rest scale of its own.
 */
#include "presentation/ResponsiveAdapters.h"

#include <string>

#include "platform/Ui.h"
#include "presentation/ButtonPopAnim.h"
#include "presentation/ScreenProfile.h"

namespace pw {

PW_COMPONENT(ResponsiveOverYAnim);
PW_COMPONENT(ResponsiveOverYPositionRect);
PW_COMPONENT(ResponsiveScaleFitter);
PW_COMPONENT(ResponsiveTabletScale);

// ---- ResponsiveOverYAnim -------------------------------------------------------------------
void ResponsiveOverYAnim::Visit(Fields& f) {
    f("menuAnim", menuAnim);
    f("anims", anims);
}

namespace {
// A clip "open" becomes "open_over", but only once the player is known to have it.
void SwitchToOver(UiAnimation& a) {
    std::string over = a.clip + ResponsiveOverYAnim::kOverSuffix;
    if (a.FindClip(over)) a.clip = std::move(over);
}
}  // namespace

void ResponsiveOverYAnim::Awake() {
    UiAnimation* menu = menuAnim.Get();
    if (!menu) return;
    if (PresentationProfile::Current().isOverYPhone) {
        SwitchToOver(*menu);
        for (const Ref<UiAnimation>& a : anims)
            if (UiAnimation* anim = a.Get()) SwitchToOver(*anim);
    }
    // Comes after the switch, so that the clip started is the tall-phone one where it exists.
    menu->Play();
    menu->playAutomatically = true;
}

// ---- ResponsiveOverYPositionRect -------------------------------------------------------------
void ResponsiveOverYPositionRect::Visit(Fields& f) { f("overYRectTransform", overYRectTransform); }

void ResponsiveOverYPositionRect::Start() {
    if (!PresentationProfile::Current().isOverYPhone) return;
    RectTransform* own = GetComponent<RectTransform>();
    const RectTransform* placement = overYRectTransform.Get();
    if (own && placement) own->SetAnchoredPosition(placement->anchoredPosition());
}

// ---- ResponsiveScaleFitter ---------------------------------------------------------------------
void ResponsiveScaleFitter::Visit(Fields& f) {
    f("axis", axis);
    f("mainCanvasRect", mainCanvasRect);
    f("lowerVector3Scale", lowerVector3Scale);
}

// Start checks currentRect_ before calling this; there is no null test here.
float ResponsiveScaleFitter::Measure() const {
    const RectTransform* r = currentRect_.Get();
    const Vec2 size = r->sizeDelta();
    const Vec3 scale = r->transform().localScale();
    return axis == Axis::Horizontal ? size.x * scale.x : size.y * scale.y;
}

void ResponsiveScaleFitter::Start() {
    currentRect_ = GetComponent<RectTransform>();
    lowerVector3_ = Vec3(lowerVector3Scale);
    const RectTransform* canvas = mainCanvasRect.Get();
    // Written as a negated comparison so that a NaN step is turned away along with zero and
    // negative ones.
    if (!currentRect_ || !canvas || !(lowerVector3Scale > 0)) return;
    const UiRect canvasRect = canvas->rect();
    const float limit = axis == Axis::Horizontal ? canvasRect.width() : canvasRect.height();
    Transform& t = currentRect_->transform();
    float measure = Measure();
    // The scale falls by a fixed step, so the loop ends by the time it would reach zero.
    while (measure > limit && t.localScale()[axis == Axis::Horizontal ? 0 : 1] > 0.f) {
        // Size 102 at scale 1, limit 100, step 0.01: the passes measure 102, 100.98 and 99.96
        // while the scale goes to 0.99, 0.98 and 0.97. The loop stops at 0.97, although 0.98
        // already fits.
        measure = Measure();
        t.SetLocalScale(t.localScale() - lowerVector3_);
    }
}

// ---- ResponsiveTabletScale ---------------------------------------------------------------------
void ResponsiveTabletScale::Visit(Fields& f) { f("scale", scale); }

void ResponsiveTabletScale::Start() {
    if (!PresentationProfile::Current().isTablet) return;
    transform().SetLocalScale(Vec3(scale));
    // Must follow the scaling above, since it reads the scale as it now stands; otherwise the next
    // release would tween the button back to its old size.
    if (ButtonPopAnim* pop = GetComponent<ButtonPopAnim>()) pop->ResetScaleToDefault();
}

}  // namespace pw
