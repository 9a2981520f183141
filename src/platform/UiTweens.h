#pragma once
// Tweens of UI widgets, on top of the Tweens value tweens: anchored position and size of a
// RectTransform, the fill amount of an image, the colour or alpha of a graphic (image, text,
// joystick) and the alpha of a canvas group, and a panel pop-in.
//
// Like the transform tweens, each reads its start value when its delay is over, not when it is
// created. Every one is keyed to the widget's scene object, so Tweens::Kill(object) stops them with
// the object's transform tweens, and each is dropped silently when the widget dies. The returned
// Tween takes the usual options (Ease, Delay, Loops, Realtime, OnComplete, ...).
#include "platform/Tweens.h"
#include "platform/Ui.h"

namespace pw {

class UiTweens {
public:
    static Tween AnchorPos(RectTransform& rect, Vec2 to, float duration);
    static Tween SizeDelta(RectTransform& rect, Vec2 to, float duration);
    static Tween Fill(UiImage& image, float to, float duration);
    static Tween ColorTo(Graphic& graphic, Color to, float duration);
    // The alpha of the graphic's colour, red, green and blue unchanged.
    static Tween Fade(Graphic& graphic, float alpha, float duration);
    static Tween Fade(CanvasGroup& group, float alpha, float duration);

    // Shows a panel: activates it, stops its tweens, sets its local scale to 0 and scales it to
    // `scale` (OutBack by default; the HUD's panels use OutBounce over 0.4 s).
    static Tween PopIn(SceneObject& panel, float duration = 0.4f, Ease ease = Ease::OutBack, Vec3 scale = Vec3(1.f));
    // The other pop: stops its tweens, puts it back at `restScale` and punches its scale by `punch`.
    static Tween PunchPop(SceneObject& panel, float punch = 0.2f, float duration = 0.3f, Vec3 restScale = Vec3(1.f));
};

}  // namespace pw
