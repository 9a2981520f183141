// Walking the worker with the stick: displacement per fixed step, facing relative to the camera,
// the moving state and the animation's "Move" / "MoveSpeed".
#include "../production/FloorFixture.h"

using namespace pw;
using namespace pw::test;

namespace {

struct JoystickFixture : FloorFixture {
    void SetUp() override { Load(); }

    // Stick at rest, worker at `at` facing yaw `yaw`, camera turned to `camYaw`.
    void Reset(Vec3 at, float yaw, float camYaw) {
        Stick(0, 0);
        Steps(2);
        Teleport(at);
        worker->transform().SetEulerAngles({0, yaw, 0});
        Camera::main()->transform().SetEulerAngles({45, camYaw, 0});
        Steps(1);
    }
};

TEST_F(JoystickFixture, WalksSpeedHundredthsOfAUnitPerFixedStepAndStopsAtAWall) {
    EXPECT_FLOAT_EQ(walk->speed, 10.f) << "the worker's speed level 1";
    walk->lookAtJoystickDir = false;
    Reset(Vec3(-2, 0, 0), 0, 0);
    Stick(1, 0);
    Steps(3);
    const Vec3 p0 = worker->transform().position();
    Steps(10);
    ExpectNear(worker->transform().position() - p0, Vec3(1.0f, 0, 0), 1e-4f);

    // The wall's face is at x 2.5 and the controller's radius 0.45: it slides no further.
    Steps(60);
    EXPECT_NEAR(worker->transform().position().x, 2.05f, 0.02f);
    EXPECT_EQ(walk->moveState(), MoveState::Moving) << "pushing against the wall is still walking";

    // A faster worker covers more per step; the displacement is not scaled by the step's length.
    walk->speed = 25;
    Reset(Vec3(-2, 0, -4), 0, 0);
    Stick(1, 0);
    Steps(3);
    const Vec3 p1 = worker->transform().position();
    Steps(4);
    ExpectNear(worker->transform().position() - p1, Vec3(1.0f, 0, 0), 1e-4f);
}

TEST_F(JoystickFixture, FacingAndWalkingDirectionFollowTheStickAndTheCamerasHeading) {
    struct Case {
        const char* what;
        bool lookAt, canWalk;
        float camYaw;
        Vec2 stick;
        MoveState state;
        Vec3 perStep;  // displacement of one fixed step once settled
        Vec3 forward;  // the worker's facing (it starts at yaw 45)
        float moveSpeed;
    } cases[] = {
        {"camera turned 90, stick up: faces the camera's heading",
         true,
         true,
         90,
         {0, 1},
         MoveState::Moving,
         {0.1f, 0, 0},
         {1, 0, 0},
         1.f},
        {"half deflection walks half as far along the facing",
         true,
         true,
         0,
         {0, 0.5f},
         MoveState::Moving,
         {0, 0, 0.05f},
         {0, 0, 1},
         0.5f},
        {"camera turned 180, stick right", true, true, 180, {1, 0}, MoveState::Moving, {-0.1f, 0, 0}, {-1, 0, 0}, 1.f},
        {"world axes: stick up walks +z whatever the camera, no turn",
         false,
         true,
         90,
         {0, 1},
         MoveState::Moving,
         {0, 0, 0.1f},
         {0.7071f, 0, 0.7071f},
         1.f},
        {"world axes, diagonal",
         false,
         true,
         0,
         {0.6f, -0.8f},
         MoveState::Moving,
         {0.06f, 0, -0.08f},
         {0.7071f, 0, 0.7071f},
         1.f},
        {"walking not allowed: turns but stays",
         true,
         false,
         90,
         {0, 1},
         MoveState::NotMoving,
         {0, 0, 0},
         {1, 0, 0},
         0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        walk->lookAtJoystickDir = c.lookAt;
        walk->canWalk = c.canWalk;
        Reset(Vec3(-1, 0, -4), 45, c.camYaw);
        anim->SetFloat("MoveSpeed", 0);
        Stick(c.stick.x, c.stick.y);
        Steps(3);
        EXPECT_EQ(walk->moveState(), c.state);
        const Vec3 p0 = worker->transform().position();
        Steps(5);
        ExpectNear(worker->transform().position() - p0, c.perStep * 5.f, 1e-4f);
        ExpectNear(worker->transform().forward(), c.forward, 1e-3f);
        EXPECT_EQ(anim->GetBool("Move"), c.state == MoveState::Moving);
        EXPECT_NEAR(anim->GetFloat("MoveSpeed"), c.moveSpeed, 1e-4f);
    }
}

TEST_F(JoystickFixture, ReleasingStopsAtOnceAndClearsMoveOnlyWhenTheAnimatorIsControlled) {
    struct Case {
        bool canControlAnimator;
        bool moveAfterRelease;
    } cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canControlAnimator ? "controls the animator" : "leaves the animator");
        walk->canControlAnimator = c.canControlAnimator;
        walk->lookAtJoystickDir = true;
        Reset(Vec3(-1, 0, -4), 0, 0);
        anim->SetBool("Move", false);
        Steps(2);
        EXPECT_FALSE(anim->GetBool("Move")) << "at rest nothing sets it";
        EXPECT_EQ(walk->moveState(), MoveState::NotMoving);

        Stick(0.7f, 0);
        Steps(3);
        EXPECT_TRUE(anim->GetBool("Move")) << "walking sets it either way";
        EXPECT_NEAR(anim->GetFloat("MoveSpeed"), 0.7f, 1e-4f);
        EXPECT_EQ(walk->moveState(), MoveState::Moving);

        Stick(0, 0);
        Steps(1);  // the frame that sees the stick at rest
        EXPECT_EQ(walk->moveState(), MoveState::NotMoving);
        const Vec3 p0 = worker->transform().position();
        Steps(5);
        ExpectNear(worker->transform().position(), p0, 1e-5f);
        EXPECT_EQ(anim->GetBool("Move"), c.moveAfterRelease);
        // A stick at rest keeps the facing.
        ExpectNear(worker->transform().forward(), Vec3(1, 0, 0), 1e-3f);
    }
}

}  // namespace
