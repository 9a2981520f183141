/*
 * Splits walking in two: Update reads the stick once a frame and stores a displacement, and
 * FixedUpdate hands that stored value to the character controller. Several fixed steps within one
 * frame therefore repeat the same move. Clearing canWalk stops the movement in both halves.
 */
#include "game/worker/JoystickMovement.h"

#include "platform/Animator.h"
#include "platform/Joystick.h"
#include "platform/Physics.h"
#include "platform/Render.h"

namespace pw {

PW_COMPONENT(JoystickMovement);

void JoystickMovement::Awake() {
    controller_ = GetComponent<CharacterController>();
    animator_ = GetComponent<Animator>();
}

void JoystickMovement::Update() {
    FloatingJoystick* stick = joystick_.Get();
    if (!stick) {
        joystick_ = scene().FindFirst<FloatingJoystick>();
        return;  // the frame that finds the joystick does nothing else
    }
    const float h = stick->Horizontal();
    const float v = stick->Vertical();
    const Vec2 dir(h, v);
    const float m = glm::length(dir);
    Animator* anim = animator_.Get();

    if ((h == 0 && v == 0) || !canWalk) {
        targetPos_ = Vec3(0.f);
        moveState_ = MoveState::NotMoving;
        if (anim && canControlAnimator) anim->SetBool("Move", false);
    } else {
        // The facing used here is the one left by the previous Update, as the turn comes further
        // down. At speed 10 and half deflection the step is 10 / 100 * 0.5 = 0.05 units.
        if (lookAtJoystickDir)
            targetPos_ = transform().forward() * (speed / 100.f) * m;
        else
            targetPos_ = Vec3(h * speed / 100.f, 0.f, v * speed / 100.f);
        moveState_ = MoveState::Moving;
        if (anim) {
            anim->SetBool("Move", true);
            anim->SetFloat("MoveSpeed", m);
        }
    }

    if (lookAtJoystickDir) {
        float heading = 0;
        if (Camera* cam = Camera::main()) {
            // fmod keeps the sign, so -30 becomes 330 after the correction below.
            heading = std::fmod(cam->transform().localEulerAngles().y, 360.f);
            if (heading < 0) heading += 360.f;
        }
        const Vec3 turned = glm::angleAxis(heading * kDeg2Rad, Vec3(0, 1, 0)) * Vec3(dir.x, 0.f, dir.y);
        // A centred stick gives a zero vector, which cannot be normalized; the last facing is
        // kept.
        if (glm::dot(turned, turned) >= 1e-10f) {
            const Vec3 flat(turned.x, 0.f, turned.z);
            transform().SetRotation(glm::quatLookAtLH(glm::normalize(flat), Vec3(0, 1, 0)));
        }
    }
}

void JoystickMovement::FixedUpdate() {
    if (!canWalk) return;
    if (CharacterController* cc = controller_.Get()) cc->Move(targetPos_);
}

}  // namespace pw
