/*
 * Scales a node around a rest scale recorded in Awake: a press tweens below it, a release tweens
 * back, and enabling sets it at once.
 */
#include "presentation/ButtonPopAnim.h"

#include "platform/Tweens.h"
#include "presentation/ScreenProfile.h"

namespace pw {

PW_COMPONENT(ButtonPopAnim);
PW_METHOD(ButtonPopAnim, ResetScaleToDefault);

void ButtonPopAnim::Visit(Fields& f) {
    f("target", target);
    f("isScaleForcedToOne", isScaleForcedToOne);
}

void ButtonPopAnim::Awake() {
    scaled_ = target ? target : Ref<SceneObject>(&gameObject());
    scaleDefault_ = isScaleForcedToOne ? Vec3(1.f) : scaled_->transform().localScale();
}

void ButtonPopAnim::OnEnable() {
    if (SceneObject* o = scaled_.Get()) o->transform().SetLocalScale(scaleDefault_);
}

void ButtonPopAnim::OnPointerDown(const PointerEventData&) {
    if (!scaled_) return;
    // Worked out from the rest scale, not the current one, so quick presses don't add up: rest 2
    // with popScaleDown 0.85 gives 1.7 each time.
    Tweens::Get().Scale(scaled_, scaleDefault_ * PresentationProfile::Current().popScaleDown, kPopDuration);
}

void ButtonPopAnim::OnPointerUp(const PointerEventData&) {
    if (!scaled_) return;
    Tweens::Get().Scale(scaled_, scaleDefault_, kPopDuration);
}

// Call it at rest: in mid-press the shrunken scale would become the rest scale.
void ButtonPopAnim::ResetScaleToDefault() {
    if (SceneObject* o = scaled_.Get()) scaleDefault_ = o->transform().localScale();
}

}  // namespace pw
