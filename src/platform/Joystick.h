#pragma once
// The on-screen floating joystick: a widget on the canvas (its rect is the touch area) that turns
// a drag into two axes in -1..1.
//
// A press anywhere in the area places the ring there; while the pointer is held, the handle
// follows it, kept within the ring. The axes are the handle's offset divided by the ring radius,
// clamped to the unit circle. Below the dead zone (a fraction of the radius) both axes read 0;
// above it the value is NOT rescaled, so half a radius reads 0.5 whatever the dead zone. On
// release the axes return to 0 and the ring hides.
//
// WASD and the arrow keys feed the same axes when no pointer holds the joystick: -1, 0 or 1 per
// axis, a diagonal normalised to length 1. Failing those, the gamepad's left stick passes through
// the same dead zone and clamp. A held pointer wins over keys, keys win over the stick.
//
// The axes are updated by the UI right after pointer events, at the start of the frame, so every
// Update of that frame reads the same fresh values. +x is right, +y is up on screen.
#include "platform/Ui.h"

namespace pw {

class FloatingJoystick final : public Graphic, public PointerHandler, public UiInputListener {
public:
    float radius = 150;     // ring radius, canvas units
    float deadZone = 0.1f;  // fraction of the radius, 0..1
    bool keyboardInput = true;
    bool gamepadInput = true;
    float fadeSeconds = 0.12f;  // real time of the fade in and out of the drawn ring

    void Visit(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;

    float Horizontal() const { return axes_.x; }
    float Vertical() const { return axes_.y; }
    // (Horizontal, Vertical); its length is the deflection, 0..1.
    Vec2 Direction() const { return axes_; }

    // For the renderer: whether a pointer holds the ring, and where ring and handle are (screen
    // pixels, bottom-left origin), with the ring radius in pixels. drawAlpha() fades in over
    // fadeSeconds while a pointer holds the ring and out after the release (0: not drawn); keys
    // and the gamepad never show it.
    bool visible() const { return pointerId_ >= 0; }
    float drawAlpha() const { return fade_; }
    Vec2 ringPosition() const { return ring_; }
    Vec2 handlePosition() const { return handle_; }
    float radiusPixels() const;
    // The ring where the press started and the knob where the finger is, at drawAlpha().
    void Draw(UiPainter& painter, const UiDrawState& state) const override;

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    bool HandlesDrag() const override { return true; }
    void OnUiInput(const InputState& input) override;

private:
    Vec2 Shape(Vec2 v) const;  // dead zone and unit-circle clamp
    void ReleasePointer();
    void Fade();  // the drawn ring's alpha, once per frame

    Vec2 axes_{0.f};
    Vec2 ring_{0.f};
    Vec2 handle_{0.f};
    int pointerId_ = -1;
    float fade_ = 0;
};

}  // namespace pw
