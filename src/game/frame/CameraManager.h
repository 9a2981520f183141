#pragma once
// The camera rig: follows a target with a fixed world offset and a smoothing speed, from one
// preset per situation (start, level complete, level fail, end game); a short shake; and turning
// world-space signs to face along the camera's view.
#include <string>
#include <vector>

#include "game/frame/Singleton.h"
#include "game/frame/Types.h"
#include "platform/Screen.h"

namespace pw {

class Camera;
class RectTransform;

struct CamSettings {
    std::string name;  // editor label: "<camType> Cam Settings"
    CamTypes camType = CamTypes::Standart;
    Ref<SceneObject> target;
    Vec3 offset{0.f};            // camera position relative to the target, world axes
    Vec3 constantRotation{0.f};  // Euler degrees, used when canRotate is false
    bool canRotate = false;
    float smoothSpeed = 0;  // per second; 0 keeps the speed in use

    void Visit(Fields& f);
};

class CameraManager final : public Singleton<CameraManager> {
public:
    std::vector<CamSettings> camSettings;

    // Framing for the screen's shape: with frameTargets authored, the Standart preset's offset,
    // pitch and the camera's field of view are chosen at start (and again when the screen changes
    // size) so that every target's meshes are inside the view with frameMargin (a fraction of the
    // half-view) to spare, the followed target stays in the middle band of the screen, and as
    // little as possible shows past frameFloor's far edge; the follow then stops short of showing
    // more than a quarter of the screen past that edge, and moves sideways only while the floor
    // still reaches past the screen's sides. Without targets the authored values hold.
    // frameTopBand (a screen-space rect, such as the hint band under the HUD) is kept clear: the
    // targets must lie below its bottom edge, whatever its current scale.
    std::vector<Ref<SceneObject>> frameTargets;
    Ref<SceneObject> frameFloor;
    float frameMargin = 0.08f;
    Ref<RectTransform> frameTopBand;

    void Visit(Fields& f) override;
    void Start() override;
    void OnDisable() override;
    void FixedUpdate() override;

    void ChangeTargets(CamTypes type);
    void StandartCam();
    void OnLevelStart() {}
    void OnLevelComplete() { ChangeTargets(CamTypes::LevelComplete); }
    void OnLevelFail() { ChangeTargets(CamTypes::LevelFail); }
    void EndGameCam() { ChangeTargets(CamTypes::EndGame); }
    void ShakeCam();
    // Turns `t` to face the same way as the camera, so a flat sign reads square-on.
    void LookAtCam(Transform& t);

    // The active preset (an index into camSettings), or nullptr.
    const CamSettings* currentCam() const;

    // Recomputes the framing for the current screen (a no-op without frameTargets) and puts the
    // camera at the framed pose at once. Start and a change of screen size call it.
    void FrameForScreen();
    // The offset and rotation that the follow uses for a preset: the framed ones for the
    // Standart preset once framed, else the authored ones.
    Vec3 EffectiveOffset(const CamSettings& c) const;
    Quat EffectiveRotation(const CamSettings& c) const;

    // Runtime state, read-only outside (the scene file never holds it).
    bool isCameraShaking() const { return isCameraShaking_; }
    float sSpeed() const { return sSpeed_; }  // the standard preset's follow speed, taken at start
    Camera* mainCam() const;

private:
    bool isCameraShaking_ = false;
    float sSpeed_ = 0;
    Ref<Camera> mainCam_;
    int current_ = -1;
    bool framed_ = false;
    bool anchored_ = false;
    Vec3 anchor_{0.f};   // the followed target's position when the framing was first made
    float baseFov_ = 0;  // the camera's field of view before framing (tall-phone value included)
    uint32_t screenVersion_ = 0;
    float framedAspect_ = 0;
    Screen::Insets framedInsets_;  // the safe area the framing was made for (it moves the hint band)
    Vec3 framedOffset_{0.f};
    Vec3 framedEuler_{0.f};
    float followMaxDz_ = 1e30f;                         // how far (scene z) the framed follow may move past its start
    float followMinDx_ = -1e30f, followMaxDx_ = 1e30f;  // and sideways (scene x)
};

}  // namespace pw
