#include "game/frame/CameraManager.h"

#include "game/frame/GameManager.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/Tweens.h"

namespace pw {

PW_COMPONENT(CameraManager);
PW_METHOD(CameraManager, ShakeCam);

namespace {
const char* CamTypeName(CamTypes t) {
    switch (t) {
        case CamTypes::Standart: return "Standart";
        case CamTypes::LevelComplete: return "LevelComplete";
        case CamTypes::LevelFail: return "LevelFail";
        case CamTypes::EndGame: return "EndGame";
        case CamTypes::HRUpgrade: return "HRUpgrade";
        case CamTypes::BossUpgrade: return "BossUpgrade";
        case CamTypes::Upgrade: return "Upgrade";
    }
    return "?";
}
}  // namespace

void CamSettings::Visit(Fields& f) {
    if (f.mode() == Fields::Mode::Write) name = std::string(CamTypeName(camType)) + " Cam Settings";
    f("name", name);
    f("camType", camType);
    f("target", target);
    f("offset", offset);
    f("constantRotation", constantRotation);
    f("canRotate", canRotate);
    f("smoothSpeed", smoothSpeed);
}

void CameraManager::Start() {
    mainCam = GetComponent<Camera>();
    StandartCam();
    if (GameManager* gm = GameManager::Instance()) {
        gm->OnLevelStart().Add(this, &CameraManager::OnLevelStart);
        gm->OnEndGame().Add(this, &CameraManager::EndGameCam);
        gm->OnLevelComplete().Add(this, &CameraManager::OnLevelComplete);
        gm->OnLevelFail().Add(this, &CameraManager::OnLevelFail);
    }
}

void CameraManager::OnDisable() {
    if (GameManager* gm = GameManager::Instance()) {
        gm->OnLevelStart().Remove(this, &CameraManager::OnLevelStart);
        gm->OnEndGame().Remove(this, &CameraManager::EndGameCam);
        gm->OnLevelComplete().Remove(this, &CameraManager::OnLevelComplete);
        gm->OnLevelFail().Remove(this, &CameraManager::OnLevelFail);
    }
}

const CamSettings* CameraManager::currentCam() const {
    return current_ >= 0 && size_t(current_) < camSettings.size() ? &camSettings[size_t(current_)] : nullptr;
}

void CameraManager::ChangeTargets(CamTypes type) {
    for (size_t i = 0; i < camSettings.size(); ++i) {
        if (camSettings[i].camType != type) continue;
        current_ = int(i);
        if (camSettings[i].smoothSpeed != 0) sSpeed = camSettings[i].smoothSpeed;
        return;
    }
    // No preset for this situation: the rig keeps the one it has.
}

void CameraManager::StandartCam() {
    for (auto& c : camSettings)
        if (c.camType == CamTypes::Standart) {
            sSpeed = c.smoothSpeed;
            break;
        }
    ChangeTargets(CamTypes::Standart);
}

void CameraManager::FixedUpdate() {
    const CamSettings* cam = currentCam();
    if (!cam) return;
    SceneObject* target = cam->target.Get();
    if (!target) return;
    const float dt = Time::fixedDeltaTime();
    const float t = Clamp01(sSpeed * dt);
    Transform& me = transform();
    const Vec3 pos = me.position();
    me.SetPosition(pos + (target->transform().position() + cam->offset - pos) * t);
    const Quat wanted = cam->canRotate ? target->transform().rotation() : QuatFromEuler(cam->constantRotation);
    me.SetRotation(glm::slerp(me.rotation(), wanted, Clamp01(sSpeed * dt)));
}

void CameraManager::ShakeCam() {
    if (isCameraShaking) return;
    if (GameManager* gm = GameManager::Instance(); gm && gm->isLevelEnd) return;
    Ref<CameraManager> self = this;
    Tweens::Get()
        .ShakePosition(&gameObject(), 0.2f, 2.f, 10, 90.f, false, true)
        .OnComplete([self] {
            if (CameraManager* c = self.Get()) c->isCameraShaking = false;
        });
    isCameraShaking = true;
}

void CameraManager::LookAtCam(Transform& t) {
    const Transform& cam = transform();
    t.LookAt(t.position() + cam.forward(), cam.up());
}

}  // namespace pw
