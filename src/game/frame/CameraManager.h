#pragma once
// The camera rig: follows a target with a fixed world offset and a smoothing speed, from one
// preset per situation (start, level complete, level fail, end game); a short shake; and turning
// world-space signs to face along the camera's view.
#include <string>
#include <vector>

#include "game/frame/Singleton.h"
#include "game/frame/Types.h"

namespace pw {

class Camera;

struct CamSettings {
    std::string name;  // editor label: "<camType> Cam Settings"
    CamTypes camType = CamTypes::Standart;
    Ref<SceneObject> target;
    Vec3 offset{0.f};            // camera position relative to the target, world axes
    Vec3 constantRotation{0.f};  // Euler degrees, used when canRotate is false
    bool canRotate = false;
    float smoothSpeed = 0;       // per second; 0 keeps the speed in use

    void Visit(Fields& f);
};

class CameraManager final : public Singleton<CameraManager> {
public:
    bool isCameraShaking = false;
    std::vector<CamSettings> camSettings;
    float sSpeed = 0;
    Ref<Camera> mainCam;

    void Visit(Fields& f) override { f("camSettings", camSettings); }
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

private:
    int current_ = -1;
};

}  // namespace pw
