/*
 * Animates UI widgets by running a 0 to 1 float tween and writing the blended value through a
 * setter. The widget functions differ only in the getter and setter they hand to Drive, which
 * holds the shared logic. PopIn and PunchPop work on a whole panel's scale instead, and stop its
 * running tweens first.
 */
#include "platform/UiTweens.h"

namespace pw {
namespace {

template <class V>
V Blend(const V& a, const V& b, float t) {
    return a + (b - a) * t;
}
// Chosen over the template for colours, because a non-template overload wins on an equal match.
Color Blend(const Color& a, const Color& b, float t) { return Lerp(a, b, t); }

// A 0..1 driver whose setter captures the start value on its first call and blends towards the
// end value with the eased fraction (which may overshoot for Back and Elastic eases). The state is
// small enough for the tween callback's inline storage, so creating one does not allocate.
template <class W, class V, class Get, class Set>
Tween Drive(W& widget, V to, float duration, Get get, Set set) {
    struct State {
        // A Ref rather than a pointer, since the widget can die while the tween is waiting or
        // running.
        Ref<W> widget;
        V from{};
        V to{};
        bool started = false;
    };
    State s{Ref<W>(&widget), V{}, to, false};
    return Tweens::Get().Float(
        0.f, 1.f, duration,
        [s, get, set](float t) mutable {
            W* w = s.widget.Get();
            if (!w) return;
            // The start value is read once and kept: from 100 to 300, a fraction of 0.5 gives 200
            // and an overshoot to 1.1 gives 320.
            if (!s.started) {
                s.from = get(*w);
                s.started = true;
            }
            set(*w, Blend(s.from, s.to, t));
        },
        widget.gameObject().handle());
}

}  // namespace

Tween UiTweens::AnchorPos(RectTransform& rect, Vec2 to, float duration) {
    return Drive(
        rect, to, duration, [](RectTransform& r) { return r.anchoredPosition(); },
        [](RectTransform& r, Vec2 v) { r.SetAnchoredPosition(v); });
}

Tween UiTweens::SizeDelta(RectTransform& rect, Vec2 to, float duration) {
    return Drive(
        rect, to, duration, [](RectTransform& r) { return r.sizeDelta(); },
        [](RectTransform& r, Vec2 v) { r.SetSizeDelta(v); });
}

// The clamp cuts off the overshoot of such eases, so fillAmount stays within 0 to 1.
Tween UiTweens::Fill(UiImage& image, float to, float duration) {
    return Drive(
        image, to, duration, [](UiImage& i) { return i.fillAmount; },
        [](UiImage& i, float v) { i.fillAmount = Clamp01(v); });
}

Tween UiTweens::ColorTo(Graphic& graphic, Color to, float duration) {
    return Drive(
        graphic, to, duration, [](Graphic& g) { return g.color; }, [](Graphic& g, Color c) { g.color = c; });
}

// Writes only the alpha channel, so a colour change made meanwhile to red, green or blue survives.
Tween UiTweens::Fade(Graphic& graphic, float alpha, float duration) {
    return Drive(
        graphic, alpha, duration, [](Graphic& g) { return g.color.a; }, [](Graphic& g, float a) { g.color.a = a; });
}

Tween UiTweens::Fade(CanvasGroup& group, float alpha, float duration) {
    return Drive(
        group, alpha, duration, [](CanvasGroup& g) { return g.alpha; },
        [](CanvasGroup& g, float a) { g.alpha = Clamp01(a); });
}

Tween UiTweens::PopIn(SceneObject& panel, float duration, Ease ease, Vec3 scale) {
    panel.SetActive(true);
    Tweens& tw = Tweens::Get();
    // Stopped before the scale is set, so that an earlier scale tween cannot overwrite the zero
    // start.
    tw.Kill(&panel);
    panel.transform().SetLocalScale(Vec3(0.f));
    return tw.Scale(&panel, scale, duration).Ease(ease);
}

Tween UiTweens::PunchPop(SceneObject& panel, float punch, float duration, Vec3 restScale) {
    Tweens& tw = Tweens::Get();
    tw.Kill(&panel);
    // A killed tween can leave the scale halfway; starting from restScale keeps repeated punches
    // from adding up.
    panel.transform().SetLocalScale(restScale);
    return tw.PunchScale(&panel, Vec3(punch), duration);
}

}  // namespace pw
