#include "game/frame/CameraManager.h"

#include <algorithm>
#include <cmath>

#include "game/frame/GameManager.h"
#include "platform/Render.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/Tweens.h"
#include "platform/Ui.h"

namespace pw {

PW_COMPONENT(CameraManager);
PW_METHOD(CameraManager, ShakeCam);

namespace {
const char* CamTypeName(CamTypes t) {
    switch (t) {
        case CamTypes::Standart:
            return "Standart";
        case CamTypes::LevelComplete:
            return "LevelComplete";
        case CamTypes::LevelFail:
            return "LevelFail";
        case CamTypes::EndGame:
            return "EndGame";
        case CamTypes::HRUpgrade:
            return "HRUpgrade";
        case CamTypes::BossUpgrade:
            return "BossUpgrade";
        case CamTypes::Upgrade:
            return "Upgrade";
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

void CameraManager::Visit(Fields& f) {
    f("camSettings", camSettings);
    f("frameTargets", frameTargets);
    f("frameFloor", frameFloor);
    f("frameMargin", frameMargin);
    f("frameTopBand", frameTopBand);
}

Camera* CameraManager::mainCam() const { return mainCam_.Get(); }

void CameraManager::Start() {
    mainCam_ = GetComponent<Camera>();
    StandartCam();
    FrameForScreen();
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
        if (camSettings[i].smoothSpeed != 0) sSpeed_ = camSettings[i].smoothSpeed;
        return;
    }
    // No preset for this situation: the rig keeps the one it has.
}

void CameraManager::StandartCam() {
    for (auto& c : camSettings)
        if (c.camType == CamTypes::Standart) {
            sSpeed_ = c.smoothSpeed;
            break;
        }
    ChangeTargets(CamTypes::Standart);
}

void CameraManager::FixedUpdate() {
    if (!frameTargets.empty() && screenVersion_ != Screen::version()) FrameForScreen();
    const CamSettings* cam = currentCam();
    if (!cam) return;
    SceneObject* target = cam->target.Get();
    if (!target) return;
    const float dt = Time::fixedDeltaTime();
    const float t = Clamp01(sSpeed_ * dt);
    Transform& me = transform();
    const Vec3 pos = me.position();
    Vec3 wantedPos = target->transform().position() + EffectiveOffset(*cam);
    if (framed_ && cam->camType == CamTypes::Standart) {
        wantedPos.z = std::min(wantedPos.z, anchor_.z + framedOffset_.z + followMaxDz_);
        wantedPos.x = std::clamp(wantedPos.x, anchor_.x + framedOffset_.x + followMinDx_,
                                 anchor_.x + framedOffset_.x + std::max(followMinDx_, followMaxDx_));
    }
    me.SetPosition(pos + (wantedPos - pos) * t);
    const Quat wanted = cam->canRotate ? target->transform().rotation() : EffectiveRotation(*cam);
    me.SetRotation(glm::slerp(me.rotation(), wanted, Clamp01(sSpeed_ * dt)));
}

Vec3 CameraManager::EffectiveOffset(const CamSettings& c) const {
    return framed_ && c.camType == CamTypes::Standart ? framedOffset_ : c.offset;
}

Quat CameraManager::EffectiveRotation(const CamSettings& c) const {
    return QuatFromEuler(framed_ && c.camType == CamTypes::Standart ? framedEuler_ : c.constantRotation);
}

namespace {
// The corners of every drawn mesh under `o` (inactive ones included: a station's parts may be
// switched on later, and it must fit then as well).
void CollectCorners(SceneObject& o, std::vector<Vec3>& out) {
    std::vector<MeshRenderer*> renderers;
    o.GetComponentsInChildren(renderers, true);
    for (MeshRenderer* r : renderers) {
        if (!r->sharedMesh()) continue;
        const Bounds b = r->bounds();
        const Vec3 lo = b.min(), hi = b.max();
        for (int i = 0; i < 8; ++i)
            out.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    }
    if (renderers.empty()) out.push_back(o.transform().position());
}

struct Pose {
    Vec3 right, up, fwd;  // camera axes in world space
    float tanH, tanV;     // half-view tangents
};

// Where a world point lands in the view: x, y in -1..1 across the view, z the depth.
Vec3 Project(const Pose& p, Vec3 eye, Vec3 w) {
    const Vec3 d = w - eye;
    const float z = glm::dot(d, p.fwd);
    if (z <= 0.01f) return {9.f, 9.f, z};
    return {glm::dot(d, p.right) / (z * p.tanH), glm::dot(d, p.up) / (z * p.tanV), z};
}

// The nearest distance back from `aim` along the view at which every corner is in view, with
// |x| <= limit and -limit <= y <= topLimit (topLimit > 0): a corner at depth z0 from the aim
// point, r across and u up is at depth z0 + dist, so it fits once z0 + dist reaches
// |r| / (limit tanH), u / (topLimit tanV) when above the axis, and -u / (limit tanV) when below.
// The distance for all corners is the largest of theirs (a maximum: the same in any order).
struct FitScale {
    float kx, kUp, kDown;
    FitScale(const Pose& p, float limit, float topLimit)
        : kx(1.f / (limit * p.tanH)), kUp(1.f / (topLimit * p.tanV)), kDown(1.f / (limit * p.tanV)) {}
};

float CornerNeed(const Pose& p, const FitScale& k, Vec3 aim, Vec3 w) {
    const Vec3 d = w - aim;
    const float r = glm::dot(d, p.right), u = glm::dot(d, p.up), z0 = glm::dot(d, p.fwd);
    const float z = std::max({0.0101f, std::abs(r) * k.kx, u > 0 ? u * k.kUp : -u * k.kDown});
    return z - z0;
}

// Exact copies of one corner (boxes that touch share corners) cannot change a largest distance
// nor whether all corners fit: one of each is enough.
void DropRepeatedCorners(std::vector<Vec3>& corners) {
    // An order needs comparable numbers: a corner that is not (a broken mesh) keeps the list as it is.
    for (const Vec3& c : corners)
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return;
    std::sort(corners.begin(), corners.end(), [](Vec3 a, Vec3 b) {
        return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
    });
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
}
}  // namespace

void CameraManager::FrameForScreen() {
    screenVersion_ = Screen::version();
    if (frameTargets.empty()) return;
    Camera* cam = mainCam_.Get();
    int standart = -1;
    for (size_t i = 0; i < camSettings.size(); ++i)
        if (camSettings[i].camType == CamTypes::Standart) {
            standart = int(i);
            break;
        }
    if (!cam || standart < 0) return;
    const CamSettings& preset = camSettings[size_t(standart)];
    SceneObject* target = preset.target.Get();
    if (!target || preset.canRotate) return;
    if (!anchored_) {
        anchor_ = target->transform().position();
        baseFov_ = cam->fieldOfView;
        anchored_ = true;
    }
    const float aspect = cam->aspect();
    const Screen::Insets insets = Screen::safeInsets();
    if (framed_ && aspect == framedAspect_ && insets == framedInsets_) return;

    std::vector<Vec3> corners;
    for (const Ref<SceneObject>& t : frameTargets)
        if (SceneObject* o = t.Get()) CollectCorners(*o, corners);
    if (corners.empty()) return;
    // The floor's far and near edges (largest and smallest z: the top and the bottom of the
    // screen), where the view should stop: past them there is only background.
    bool haveFloor = false;
    Vec3 farEdge{0.f}, nearEdge{0.f}, leftEdge{0.f}, rightEdge{0.f};
    if (SceneObject* f = frameFloor.Get())
        if (MeshRenderer* r = f->GetComponent<MeshRenderer>()) {
            const Bounds b = r->bounds();
            farEdge = {anchor_.x, b.max().y, b.max().z};
            nearEdge = {anchor_.x, b.max().y, b.min().z};
            leftEdge = {b.min().x, b.max().y, anchor_.z};
            rightEdge = {b.max().x, b.max().y, anchor_.z};
            haveFloor = true;
        }
    const Vec3 focus = anchor_ + Vec3(0, 1.f, 0);  // the worker's middle
    const float baseLen = std::max(1.f, glm::length(preset.offset));
    const Vec3 yawRoll = preset.constantRotation;
    const float limit = 1.f - std::clamp(frameMargin, 0.f, 0.5f);
    // The top of the view that the band covers, in view units (-1 bottom .. 1 top).
    float topLimit = limit;
    if (RectTransform* band = frameTopBand.Get()) {
        Canvas* canvas = band->rootCanvas();
        const float sf = canvas ? canvas->scaleFactor() : 1.f;
        Ui::ForceRebuildLayoutImmediate(*band);
        const float bottomPx = band->transform().position().y + band->rect().min.y * sf;
        const float h = float(std::max(1, Screen::height()));
        topLimit = std::min(limit, bottomPx / h * 2.f - 1.f - std::clamp(frameMargin, 0.f, 0.5f));
    }

    const float lowBand = 0.18f + std::clamp((0.5f - aspect) * 4.f, 0.f, 0.2f);  // view units below the middle
    // The lower band needs the aim to reach further towards the far wall: more steps that way.
    const int aimSteps = lowBand > 0.18f ? 14 : 8;
    DropRepeatedCorners(corners);

    // The candidates: five fields of view, fifteen pitches, and aim points along the floor's
    // depth axis. The chosen one has the lowest score, the first in this order (fov, pitch, aim)
    // among equal scores, as a walk over every candidate in turn finds it. Most candidates cannot
    // win, and they are dropped before all the corners are seen: the corners seen so far give a
    // distance no larger than the candidate's, and the score is at least a floor that only grows
    // with the distance (the distance term, and the floor's edges' share of the screen where an
    // edge lies on the side of the view's middle where backing off moves it further in; the other
    // terms are >= 0). A candidate whose floor is above the best score yet by more than rounding
    // could ever make up is dropped. A coarse first pass finds a good best score early, and the
    // corners that set the distance last are looked at first.
    constexpr int kFovSteps = 5, kPitchSteps = 15;
    const int aimCount = aimSteps + 9;  // si from -8 to aimSteps
    struct PoseCandidate {
        float fov;
        Vec3 euler;
        Pose pose;
    };
    PoseCandidate poses[kFovSteps][kPitchSteps];
    for (int fi = -2; fi <= 2; ++fi) {
        const float fov = std::clamp(baseFov_ + 5.f * float(fi), 30.f, 75.f);
        const float tanV = std::tan(fov * 0.5f * kDeg2Rad);
        const float tanH = tanV * aspect;
        for (int pi = -6; pi <= 8; ++pi) {
            const float pitch = std::clamp(yawRoll.x + 2.5f * float(pi), 35.f, 80.f);
            const Vec3 euler{pitch, yawRoll.y, yawRoll.z};
            const Quat q = QuatFromEuler(euler);
            poses[fi + 2][pi + 6] = {fov, euler, {q * Vec3(1, 0, 0), q * Vec3(0, 1, 0), q * Vec3(0, 0, 1), tanH, tanV}};
        }
    }
    float bestScore = 1e30f;
    int bestIndex = -1;
    Vec3 bestOffset = preset.offset, bestEuler = preset.constantRotation;
    float bestFov = baseFov_;
    std::vector<uint32_t> lead;  // corners that set a candidate's distance lately
    constexpr size_t kMaxLead = 24;
    const size_t total = size_t(kFovSteps * kPitchSteps * aimCount);
    std::vector<uint8_t> done(total, 0);
    auto consider = [&](int fi, int pi, int si) {
        const int index = ((fi + 2) * kPitchSteps + (pi + 6)) * aimCount + (si + 8);
        if (done[size_t(index)]) return;
        done[size_t(index)] = 1;
        const PoseCandidate& pc = poses[fi + 2][pi + 6];
        const float fov = pc.fov;
        const Pose& pose = pc.pose;
        // Aim point shifted along the floor's depth axis; the camera backs off along its view.
        const Vec3 aim = focus + Vec3(0, 0, 0.75f * float(si));
        auto fits = [&](float dist) {
            const Vec3 eye = aim - pose.fwd * dist;
            for (const Vec3& w : corners) {
                const Vec3 v = Project(pose, eye, w);
                if (std::abs(v.x) > limit || v.y < -limit || v.y > topLimit) return false;
            }
            return true;
        };
        float lo = baseLen * 0.4f, hi = baseLen * 4.f;
        const float fovTerm = 0.01f * std::abs(fov - baseFov_);
        if (topLimit > 0.f) {
            // Backing off along the view only deepens every corner, so each corner fits from one
            // distance on; the nearest distance that fits them all is the largest of those.
            const FitScale k(pose, limit, topLimit);
            auto beaten = [&](float need) {  // the candidate can no longer fit, or win
                if (need > hi) return true;
                if (bestIndex < 0) return false;
                const float dist = std::max(need, lo);
                const Vec3 eye = aim - pose.fwd * dist;
                float floorShare = 0;
                if (haveFloor) {
                    const Vec3 e = Project(pose, eye, farEdge);
                    if (e.z > 0 && e.y > 0) floorShare += std::max(0.f, (1.f - e.y) * 0.5f);
                    const Vec3 n = Project(pose, eye, nearEdge);
                    if (n.z > 0 && n.y < 0) floorShare += 3.f * std::max(0.f, (n.y + 1.f) * 0.5f);
                }
                // The margin is far above float rounding in these few steps (scores are about 1 to 10).
                return dist / baseLen + 3.f * floorShare + fovTerm > bestScore + 1e-3f * (1.f + bestScore);
            };
            float need = -1e30f;
            for (uint32_t c : lead) need = std::max(need, CornerNeed(pose, k, aim, corners[c]));
            if (beaten(need)) return;
            uint32_t arg = lead.empty() ? 0 : lead.front();
            for (size_t c = 0; c < corners.size(); ++c) {
                const float n = CornerNeed(pose, k, aim, corners[c]);
                if (n > need) {
                    need = n;
                    arg = uint32_t(c);
                }
                if ((c & 31) == 31 && beaten(need)) break;
            }
            if (std::find(lead.begin(), lead.end(), arg) == lead.end()) {
                if (lead.size() == kMaxLead) lead.erase(lead.begin());
                lead.push_back(arg);
            }
            if (beaten(need)) return;
            hi = std::max(need, lo);
        } else {
            // The band covers the top half: the top edge bounds the depth from above too.
            if (!fits(hi)) return;
            for (int it = 0; it < 22; ++it) {
                const float mid = 0.5f * (lo + hi);
                (fits(mid) ? hi : lo) = mid;
            }
        }
        const Vec3 eye = aim - pose.fwd * hi;
        const Vec3 worker = Project(pose, eye, focus);
        // The middle band. On screens taller than 9:18 the stations' width sets the size and
        // the floor cannot fill the height: the band reaches lower there, so the view can
        // move towards the far wall and the floor, not the lawn, fills the bottom.
        // A view that the lower band alone allows still keeps the floor's far edge in the top
        // quarter, as the follow does: the lawn under the floor is not traded for a wide band
        // of it over the wall.
        if (worker.y > 0.18f || worker.y < -lowBand || std::abs(worker.x) > 0.3f) return;
        if (haveFloor && (worker.y < -0.18f || si > 8)) {
            const Vec3 e = Project(pose, eye, farEdge);
            if (e.z <= 0 || e.y < 0.5f) return;
        }
        // Share of the screen's height past the floor's edges. Where the floor cannot fill a
        // tall screen, the spare height goes to the top, behind the HUD and the hint band,
        // rather than under the thumb at the bottom.
        float sky = 0;
        if (haveFloor) {
            const Vec3 e = Project(pose, eye, farEdge);
            sky += e.z > 0 ? std::max(0.f, (1.f - e.y) * 0.5f) : 1.f;
            const Vec3 n = Project(pose, eye, nearEdge);
            sky += 3.f * (n.z > 0 ? std::max(0.f, (n.y + 1.f) * 0.5f) : 1.f);
        }
        // Nearer is bigger on screen; past the floor is wasted screen; off-centre a little worse.
        const float score = hi / baseLen + 3.f * sky + 0.3f * std::abs(worker.y) + fovTerm;
        if (score < bestScore || (score == bestScore && index < bestIndex)) {
            bestScore = score;
            bestIndex = index;
            bestOffset = eye - anchor_;
            bestEuler = pc.euler;
            bestFov = fov;
        }
    };
    for (int pass = 0; pass < 2; ++pass)
        for (int fi = -2; fi <= 2; ++fi)
            for (int pi = -6; pi <= 8; ++pi)
                for (int si = -8; si <= aimSteps; ++si)
                    if (pass == 1 || (pi % 3 == 0 && si % 4 == 0)) consider(fi, pi, si);
    if (bestScore >= 1e29f) return;  // nothing fits: keep the authored framing
    // How far the follow may carry the camera towards the far wall before the background past
    // the floor's far edge fills more than the top quarter of the screen (the HUD covers part of it).
    followMaxDz_ = 1e30f;
    followMinDx_ = -1e30f;
    followMaxDx_ = 1e30f;
    if (haveFloor) {
        const float tanV = std::tan(bestFov * 0.5f * kDeg2Rad);
        const Quat q = QuatFromEuler(bestEuler);
        const Pose pose{q * Vec3(1, 0, 0), q * Vec3(0, 1, 0), q * Vec3(0, 0, 1), tanV * aspect, tanV};
        const Vec3 eye0 = anchor_ + bestOffset;
        auto skyOk = [&](float dz) {
            const Vec3 e = Project(pose, eye0 + Vec3(0, 0, dz), farEdge);
            return e.z > 0 && e.y >= 0.5f;  // the far edge at or above 75% of the height
        };
        // Sideways, the follow moves only while the floor's side edge (at the worker's depth) stays
        // past the screen's edge: where the whole width is already in view it holds still.
        auto sideLimit = [&](float sign) {
            auto ok = [&](float d) {
                const Vec3 e = Project(pose, eye0 + Vec3(sign * d, 0, 0), sign > 0 ? rightEdge : leftEdge);
                return e.z > 0 && sign * e.x >= 1.f;
            };
            if (!ok(0)) return 0.f;
            if (ok(40.f)) return 40.f;
            float lo = 0, hi = 40.f;
            for (int it = 0; it < 24; ++it) {
                const float mid = 0.5f * (lo + hi);
                (ok(mid) ? lo : hi) = mid;
            }
            return lo;
        };
        followMaxDx_ = sideLimit(1.f);
        followMinDx_ = -sideLimit(-1.f);
        if (!skyOk(0))
            followMaxDz_ = 0;
        else if (!skyOk(40.f)) {
            float lo = 0, hi = 40.f;
            for (int it = 0; it < 24; ++it) {
                const float mid = 0.5f * (lo + hi);
                (skyOk(mid) ? lo : hi) = mid;
            }
            followMaxDz_ = lo;
        }
    }
    framedOffset_ = bestOffset;
    framedEuler_ = bestEuler;
    framedAspect_ = aspect;
    framedInsets_ = insets;
    framed_ = true;
    cam->fieldOfView = bestFov;
    // Put the camera at the framed pose at once, so the first frame already shows every station.
    if (current_ == standart) {
        transform().SetPosition(target->transform().position() + framedOffset_);
        transform().SetRotation(QuatFromEuler(framedEuler_));
    }
}

void CameraManager::ShakeCam() {
    if (isCameraShaking_) return;
    if (GameManager* gm = GameManager::Instance(); gm && gm->isLevelEnd()) return;
    Tweens::Get().ShakePosition(&gameObject(), 0.2f, 2.f, 10, 90.f, false, true).Owner(this).OnComplete([this] {
        isCameraShaking_ = false;
    });
    isCameraShaking_ = true;
}

void CameraManager::LookAtCam(Transform& t) {
    const Transform& cam = transform();
    t.LookAt(t.position() + cam.forward(), cam.up());
}

}  // namespace pw
