#pragma once
// Walks the worker with the on-screen joystick: each frame the stick becomes a displacement and a
// facing (relative to the camera's heading when lookAtJoystickDir), the animation's "Move" and
// "MoveSpeed", and moveState; each fixed step the character controller moves by the displacement.
#include "game/frame/Types.h"
#include "platform/Scene.h"

namespace pw {

class FloatingJoystick;
class CharacterController;
class Animator;

class JoystickMovement final : public Component {
public:
    float speed = 10;  // hundredths of a scene unit per fixed step at full deflection
    bool lookAtJoystickDir = false;
    bool canWalk = false;
    bool canControlAnimator = false;

    void Visit(Fields& f) override {
        f("speed", speed);
        f("lookAtJoystickDir", lookAtJoystickDir);
        f("canWalk", canWalk);
        f("canControlAnimator", canControlAnimator);
    }
    void Awake() override;
    void Update() override;
    void FixedUpdate() override;

    // Runtime state, read-only outside (the scene file never holds it).
    MoveState moveState() const { return moveState_; }
    Vec3 targetPos() const { return targetPos_; }  // displacement for the next fixed step

private:
    MoveState moveState_ = MoveState::NotMoving;
    Vec3 targetPos_{0.f};
    Ref<FloatingJoystick> joystick_;
    Ref<CharacterController> controller_;
    Ref<Animator> animator_;
};

}  // namespace pw
