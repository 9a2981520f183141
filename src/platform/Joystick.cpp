/*
 * Turns one held pointer, the keys or the gamepad stick into axes_, and draws the ring and knob.
 * OnPointerDown and OnPointerUp claim and free the pointer, while OnUiInput reads the InputState
 * to move the handle, choose the input source and step the fade. pointerId_ links them: -1 means
 * that no pointer steers.
 */
#include "platform/Joystick.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Time.h"

namespace pw {

PW_COMPONENT(FloatingJoystick);

void FloatingJoystick::Visit(Fields& f) {
    Graphic::Visit(f);
    f("radius", radius);
    f("deadZone", deadZone);
    f("keyboardInput", keyboardInput);
    f("gamepadInput", gamepadInput);
    f("fadeSeconds", fadeSeconds);
}

void FloatingJoystick::OnEnable() {
    Graphic::OnEnable();
    // The cast picks the UiInputListener base, and OnDisable must pass the same one to Remove.
    if (Engine* e = Engine::TryGet()) e->System<UiSystem>().Add(static_cast<UiInputListener*>(this));
}

void FloatingJoystick::OnDisable() {
    Graphic::OnDisable();
    if (Engine* e = Engine::TryGet()) e->System<UiSystem>().Remove(static_cast<UiInputListener*>(this));
    ReleasePointer();
    axes_ = Vec2(0.f);
    // Cleared at once, since OnUiInput no longer runs the fade after the removal.
    fade_ = 0;
}

float FloatingJoystick::radiusPixels() const {
    // Canvas units to pixels through the hierarchy's scale (the canvas scale factor).
    return radius * std::fabs(transform().lossyScale().x);
}

void FloatingJoystick::Draw(UiPainter& painter, const UiDrawState& state) const {
    const float a = state.alpha * drawAlpha();
    if (a <= 0.f) return;
    const float r = radiusPixels();
    // Written as a negation so that NaN is turned away along with zero.
    if (!(r > 0.f)) return;
    Vec4 tint = color.ToVec4();
    tint.a *= a;
    auto square = [&](Vec2 c, float half, Vec4 col) {
        painter.Quad(c + Vec2(-half, -half), c + Vec2(half, -half), c + Vec2(half, half), c + Vec2(-half, half), {0, 0},
                     {1, 1}, col);
    };
    painter.Begin({UiTexture::Kind::Ring});
    square(ringPosition(), r, tint);
    painter.SetTexture({UiTexture::Kind::Disc});
    Vec4 knob = tint;
    // The knob is more opaque than the ring: a tint alpha of 0.5 gives 0.9, and 0.6 would give
    // 1.08 and is capped at 1.
    knob.a = std::min(1.f, tint.a * 1.8f);
    square(handlePosition(), r * 0.45f, knob);
}

Vec2 FloatingJoystick::Shape(Vec2 v) const {
    const float len = glm::length(v);
    // The first test also guards the division below. Limiting deadZone to 1 keeps full deflection
    // usable whatever the setting. With 0.1, a length of 0.05 gives zero, 0.5 passes unchanged and
    // (3, 4) becomes (0.6, 0.8).
    if (!(len > 0) || len < Clamp01(deadZone)) return Vec2(0.f);
    return len > 1 ? v / len : v;
}

void FloatingJoystick::ReleasePointer() {
    pointerId_ = -1;
    // ring_ stays where it was, so the fade-out is drawn there with the knob centred.
    handle_ = ring_;
}

void FloatingJoystick::Fade() {
    // With fadeSeconds 0.12 and a frame of 0.03 s the step is 0.25, so four frames complete the
    // fade.
    const float step = fadeSeconds > 0 ? Time::unscaledDeltaTime() / fadeSeconds : 1.f;
    fade_ = std::clamp(fade_ + (pointerId_ >= 0 ? step : -step), 0.f, 1.f);
}

void FloatingJoystick::OnPointerDown(const PointerEventData& e) {
    if (pointerId_ >= 0) return;  // one finger steers; others landing here are ignored
    pointerId_ = e.pointerId;
    ring_ = handle_ = e.position;
    axes_ = Vec2(0.f);
}

void FloatingJoystick::OnPointerUp(const PointerEventData& e) {
    if (e.pointerId != pointerId_) return;
    ReleasePointer();
    axes_ = Vec2(0.f);
}

void FloatingJoystick::OnUiInput(const InputState& in) {
    // Must come before the early returns below, or the fade would stall while a pointer or key
    // steers.
    Fade();
    if (pointerId_ >= 0) {
        const PointerState* p = in.FindPointer(pointerId_);
        // Also frees a pointer that ended without an OnPointerUp reaching this widget; keys and
        // stick then count in this same call.
        if (!p || !p->held) {
            ReleasePointer();
            axes_ = Vec2(0.f);
        } else {
            const float r = radiusPixels();
            // In units of the radius: at 100 pixels, a drag of 200 to the right gives (2, 0), so
            // the handle stops at 100 pixels and the axes read (1, 0).
            const Vec2 offset = r > 0 ? (p->position - ring_) / r : Vec2(0.f);
            const float len = glm::length(offset);
            handle_ = ring_ + (len > 1 ? offset / len : offset) * r;
            axes_ = Shape(offset);
            return;
        }
    }
    if (keyboardInput) {
        auto held = [&](Key a, Key b) { return in.KeyHeld(a) || in.KeyHeld(b); };
        Vec2 k{float(held(Key::D, Key::Right)) - float(held(Key::A, Key::Left)),
               float(held(Key::W, Key::Up)) - float(held(Key::S, Key::Down))};
        // Opposite keys cancel to zero, which would break the division and instead falls through
        // to the stick. D with W gives (1, 1), scaled to about (0.707, 0.707).
        if (k.x != 0 || k.y != 0) {
            axes_ = k / glm::length(k);
            return;
        }
    }
    axes_ = gamepadInput ? Shape(in.leftStick) : Vec2(0.f);
}

}  // namespace pw
