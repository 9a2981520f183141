// The camera rig: following the preset's target, switching presets on the level events, the
// shake and its guards, and turning signs to the camera's orientation.
#include "game/GameFixture.h"
#include "support/SceneBuilder.h"

using namespace pw;
using namespace pw::test;

namespace {

struct CameraFixture : GameFixture {
    CameraManager* rig() { return CameraManager::Instance(); }
    Transform& cam() { return Find("Main Camera")->transform(); }
    Transform& worker() { return Find("Worker")->transform(); }
};

void ExpectSameRotation(Quat a, Quat b, float eps = 1e-4f) { EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.f, eps); }

TEST_F(CameraFixture, TheStandardPresetEasesTheCameraOntoItsTargetEveryFixedStep) {
    Start();
    ASSERT_NE(rig()->currentCam(), nullptr);
    EXPECT_EQ(rig()->currentCam()->camType, CamTypes::Standart);
    EXPECT_FLOAT_EQ(rig()->sSpeed(), 5.f);
    EXPECT_EQ(rig()->mainCam(), Get<Camera>("Main Camera"));
    const Vec3 goal = worker().position() + Vec3(0, 16, -12);
    const Vec3 start = cam().position();
    const float gap = glm::length(goal - start);
    // Each fixed step of 0.02 s at speed 5 closes a tenth of the gap.
    const uint64_t before = engine->time().fixedStepCount;
    engine->Step(30);
    const float steps = float(engine->time().fixedStepCount - before);
    EXPECT_GT(steps, 20.f);
    EXPECT_NEAR(glm::length(goal - cam().position()), gap * std::pow(0.9f, steps), 1e-3f);
    // The rotation eases towards the constant one the same way.
    engine->Step(120);
    ExpectNear(cam().position(), goal, 1e-3f);
    ExpectSameRotation(cam().rotation(), QuatFromEuler({50, 0, 0}));
}

// Speeds 5 (Standart), 0 (LevelComplete), 3 (LevelFail), 4 (EndGame): 0 keeps the speed in use.
TEST_F(CameraFixture, LevelEventsSwitchPresetsAndASpeedOfZeroKeepsTheOneInUse) {
    Start();
    GameManager* gm = GameManager::Instance();
    struct Step {
        void (*raise)(GameManager*);
        CamTypes type;
        float speed;
    } steps[] = {
        {[](GameManager* g) { g->OnLevelComplete().Raise(); }, CamTypes::LevelComplete, 5.f},
        {[](GameManager* g) { g->StartLevelFail(); }, CamTypes::LevelFail, 3.f},
        {[](GameManager* g) { g->OnLevelComplete().Raise(); }, CamTypes::LevelComplete, 3.f},
        {[](GameManager* g) { g->StartLevel(); }, CamTypes::LevelComplete, 3.f},
        {[](GameManager* g) { g->StartEndGame(); }, CamTypes::EndGame, 4.f},
    };
    for (const Step& s : steps) {
        s.raise(gm);
        SCOPED_TRACE(int(s.type));
        EXPECT_EQ(rig()->currentCam()->camType, s.type);
        EXPECT_FLOAT_EQ(rig()->sSpeed(), s.speed);
    }
    rig()->ChangeTargets(CamTypes::HRUpgrade);  // no such preset: the rig keeps the one it has
    EXPECT_EQ(rig()->currentCam()->camType, CamTypes::EndGame);
    Reload();
    EXPECT_EQ(rig()->currentCam()->camType, CamTypes::Standart) << "a new level starts with the standard preset";
    EXPECT_FLOAT_EQ(rig()->sSpeed(), 5.f);
}

TEST_F(CameraFixture, AStandardSpeedOfZeroIsTakenAtStartAndTheCameraStaysPut) {
    SceneBuilder b(kGameScene);
    b.BaseComponent("Main Camera", "CameraManager")["camSettings"][0]["smoothSpeed"] = 0;
    Start(b.Text());
    EXPECT_FLOAT_EQ(rig()->sSpeed(), 0.f);
    engine->Step(30);
    ExpectNear(cam().position(), {0, 10, -10});
}

TEST_F(CameraFixture, WithoutATargetTheCameraDoesNotMove) {
    Start();
    GameManager::Instance()->StartEndGame();  // that preset has no target
    const Vec3 at = cam().position();
    const Quat turned = cam().rotation();
    engine->Step(30);
    ExpectNear(cam().position(), at, 1e-6f);
    ExpectSameRotation(cam().rotation(), turned, 1e-6f);
}

TEST_F(CameraFixture, ARotatingPresetTakesTheTargetsRotation) {
    SceneBuilder b(kGameScene);
    SceneJson& standard = b.BaseComponent("Main Camera", "CameraManager")["camSettings"][0];
    standard["canRotate"] = true;
    standard["smoothSpeed"] = 60;
    Start(b.Text());
    worker().SetEulerAngles({0, 70, 0});
    engine->Step(3);
    ExpectSameRotation(cam().rotation(), QuatFromEuler({0, 70, 0}));
    // The offset stays in world axes, not turned with the target.
    ExpectNear(cam().position(), worker().position() + Vec3(0, 16, -12));
}

TEST_F(CameraFixture, AShakeRunsOnceAtATimeEndsWhereItBeganAndNeverAfterTheLevelEnded) {
    Start();
    GameManager* gm = GameManager::Instance();
    gm->StartEndGame();  // a rig without a target, so only the shake moves the camera
    const Vec3 at = cam().position();
    rig()->ShakeCam();
    EXPECT_TRUE(rig()->isCameraShaking());
    rig()->ShakeCam();
    engine->Step(5);
    EXPECT_GT(glm::length(cam().position() - at), 0.f);
    EXPECT_LE(glm::length(cam().position() - at), 2.f * std::sqrt(3.f) + 1e-4f);
    engine->Step(10);  // past 0.2 s
    EXPECT_FALSE(rig()->isCameraShaking());
    ExpectNear(cam().position(), at, 1e-5f);
    EXPECT_EQ(Tweens::Get().Kill(Find("Main Camera")->handle()), 0) << "the second request started no shake";

    rig()->ShakeCam();
    EXPECT_TRUE(rig()->isCameraShaking()) << "a finished shake allows the next";
    engine->Step(15);
    gm->StartLevelFail();
    rig()->ShakeCam();
    EXPECT_FALSE(rig()->isCameraShaking());
    EXPECT_EQ(Tweens::Get().Kill(Find("Main Camera")->handle()), 0);
}

// A sign far to the side of the view gets the camera's own orientation, not a turn towards the
// camera's position.
TEST_F(CameraFixture, LookAtCamGivesASignTheCamerasOrientation) {
    Start();
    GameManager::Instance()->StartEndGame();
    cam().SetEulerAngles({50, 20, 0});
    SceneObject* sign = scene().Create({.name = "Sign", .localPosition = {30, 2, 5}, .localEulerAngles = {0, -90, 10}});
    rig()->LookAtCam(sign->transform());
    ExpectSameRotation(sign->transform().rotation(), cam().rotation());
    ExpectNear(sign->transform().position(), {30, 2, 5});
}

}  // namespace
