// The ProceduralCharacter component: a rig of primitives and its walk, carry and idle poses (platform/Render.h).
#include "platform/Render.h"

#include <algorithm>
#include <cmath>

#include "platform/Animator.h"
#include "platform/Time.h"

namespace pw {

// ============================================================================================
// ProceduralCharacter
namespace {
constexpr float kPi = 3.14159265358979f;
constexpr const char* kRigName = "CharacterRig";
constexpr const char* kPartPaths[] = {"Body", "Body/Torso", "Body/ArmL", "Body/ArmR", "LegL", "LegR"};
// Fraction of the height at which the hips sit (legs are this long).
constexpr float kHip = 0.45f;
// The slowest cadence, as a share of the full one: a fading walk still finishes its step.
constexpr float kMinCadence = 0.25f;

// Moves `v` towards `target` by at most rate × dt.
float Approach(float v, float target, float rate, float dt) {
    const float step = rate * dt;
    return v < target ? std::min(target, v + step) : std::max(target, v - step);
}

Color Darker(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }
}  // namespace

// A copy's parts are the copied rig's, found again by name in Awake.
ProceduralCharacter::ProceduralCharacter(const ProceduralCharacter& o)
    : Component(o),
      bodyColor(o.bodyColor),
      skinColor(o.skinColor),
      legColor(o.legColor),
      hairColor(o.hairColor),
      hairStyle(o.hairStyle),
      build(o.build),
      carryInFront(o.carryInFront),
      height(o.height),
      strideDegrees(o.strideDegrees),
      stepsPerSecond(o.stepsPerSecond),
      breathsPerSecond(o.breathsPerSecond),
      carryPivot(o.carryPivot) {}

void ProceduralCharacter::Visit(Fields& f) {
    f("bodyColor", bodyColor);
    f("skinColor", skinColor);
    f("legColor", legColor);
    f("hairColor", hairColor);
    f("hairStyle", hairStyle);
    f("build", build);
    f("carryInFront", carryInFront);
    f("height", height);
    f("strideDegrees", strideDegrees);
    f("stepsPerSecond", stepsPerSecond);
    f("breathsPerSecond", breathsPerSecond);
    f("carryPivot", carryPivot);
}

Transform* ProceduralCharacter::pivot(Part p) const {
    SceneObject* o = parts_[p].Get();
    return o ? &o->transform() : nullptr;
}

void ProceduralCharacter::Awake() {
    Build();
    animator_ = FindAnimator();
    Pose(0.f);
}

Animator* ProceduralCharacter::FindAnimator() const {
    if (Animator* a = GetComponent<Animator>()) return a;
    if (Animator* a = gameObject().GetComponentInParent<Animator>()) return a;
    return gameObject().GetComponentInChildren<Animator>(true);
}

void ProceduralCharacter::Build() {
    Transform& root = transform();
    if (Transform* rig = root.Find(kRigName)) {
        for (int p = 0; p < kPartCount; ++p) {
            Transform* t = rig->Find(kPartPaths[p]);
            parts_[p] = t ? &t->gameObject() : nullptr;
        }
        if (Transform* t = pivot(kTorso)) torsoScale_ = t->localScale();
        return;
    }
    Scene& sc = scene();
    const float h = std::max(height, 0.05f);
    const float w = std::clamp(build, 0.5f, 2.f);
    auto node = [&](const char* name, Transform* parent, Vec3 pos) {
        return sc.Create({.name = name, .parent = parent, .localPosition = pos, .layer = gameObject().layer});
    };
    auto mesh = [&](const char* name, Transform* parent, const char* meshName, const char* material, Color c, Vec3 pos,
                    Vec3 scale) {
        SceneObject* o = sc.Create(
            {.name = name, .parent = parent, .localPosition = pos, .localScale = scale, .layer = gameObject().layer});
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetMesh(meshName);
        r->SetMaterials({material});
        r->material().SetColor(c);
        return o;
    };
    SceneObject* rig = node(kRigName, &root, {0, 0, 0});
    Transform* rt = &rig->transform();
    SceneObject* body = node("Body", rt, {0, kHip * h, 0});
    Transform* bt = &body->transform();
    // Chunky toy proportions: a rounded torso with a belt, a big head with eyes facing +Z.
    torsoScale_ = {0.32f * h * w, 0.33f * h, 0.2f * h * std::sqrt(w)};
    SceneObject* torso = mesh("Torso", bt, "rounded_box", "Cloth", bodyColor, {0, 0.165f * h, 0}, torsoScale_);
    mesh("Belt", bt, "rounded_box", "Cloth", Darker(legColor, 0.8f), {0, 0.025f * h, 0},
         {torsoScale_.x + 0.01f * h, 0.05f * h, torsoScale_.z + 0.01f * h})
        ->GetComponent<MeshRenderer>()
        ->castShadows = false;
    mesh("Head", bt, "sphere", "Skin", skinColor, {0, 0.43f * h, 0}, Vec3(0.2f * h));
    for (float ex : {-0.038f, 0.038f})
        mesh(ex < 0 ? "EyeL" : "EyeR", bt, "box", "Unlit", Color{0.12f, 0.1f, 0.16f, 1.f},
             {ex * h, 0.445f * h, 0.09f * h}, {0.026f * h, 0.036f * h, 0.02f * h})
            ->GetComponent<MeshRenderer>()
            ->castShadows = false;
    BuildHair(bt, h);
    const float shoulderX = 0.16f * h * w + 0.045f * h, shoulderY = 0.3f * h, arm = 0.34f * h;
    SceneObject* armL = node("ArmL", bt, {-shoulderX, shoulderY, 0});
    SceneObject* armR = node("ArmR", bt, {shoulderX, shoulderY, 0});
    for (SceneObject* a : {armL, armR}) {
        mesh("Sleeve", &a->transform(), "capsule", "Cloth", bodyColor, {0, -arm * 0.44f, 0},
             {0.095f * h, arm * 0.44f, 0.095f * h});
        mesh("Hand", &a->transform(), "sphere", "Skin", skinColor, {0, -arm, 0}, Vec3(0.08f * h));
    }
    const float leg = kHip * h;
    SceneObject* legL = node("LegL", rt, {-0.08f * h * w, kHip * h, 0});
    SceneObject* legR = node("LegR", rt, {0.08f * h * w, kHip * h, 0});
    for (SceneObject* l : {legL, legR}) {
        mesh("Leg", &l->transform(), "capsule", "Cloth", legColor, {0, -leg * 0.5f, 0},
             {0.12f * h, leg * 0.47f, 0.12f * h});
        mesh("Shoe", &l->transform(), "rounded_box", "Rubber", Darker(legColor, 0.55f),
             {0, -leg + 0.03f * h, 0.03f * h}, {0.12f * h, 0.06f * h, 0.17f * h})
            ->GetComponent<MeshRenderer>()
            ->castShadows = false;
    }
    parts_[kBody] = body;
    parts_[kTorso] = torso;
    parts_[kArmL] = armL;
    parts_[kArmR] = armR;
    parts_[kLegL] = legL;
    parts_[kLegR] = legR;
}

void ProceduralCharacter::BuildHair(Transform* bt, float h) {
    if (hairStyle <= 0) return;
    Scene& sc = scene();
    auto mesh = [&](const char* name, const char* meshName, Vec3 pos, Vec3 scale) {
        SceneObject* o = sc.Create(
            {.name = name, .parent = bt, .localPosition = pos, .localScale = scale, .layer = gameObject().layer});
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetMesh(meshName);
        r->SetMaterials({"Cloth"});
        r->material().SetColor(hairColor);
        r->castShadows = false;  // inside the head's own shadow
    };
    // The head is a sphere of diameter 0.2 h centred at 0.43 h; hair stays within the height.
    switch (hairStyle) {
        case 1:  // short: a cap of hair over the crown and the back of the head
            mesh("Hair", "sphere", {0, 0.468f * h, -0.03f * h}, {0.214f * h, 0.13f * h, 0.214f * h});
            break;
        case 2:  // bun
            mesh("Hair", "sphere", {0, 0.468f * h, -0.03f * h}, {0.214f * h, 0.13f * h, 0.214f * h});
            mesh("Bun", "sphere", {0, 0.5f * h, -0.075f * h}, Vec3(0.085f * h));
            break;
        case 3:  // long, down the back
            mesh("Hair", "sphere", {0, 0.468f * h, -0.03f * h}, {0.216f * h, 0.13f * h, 0.216f * h});
            mesh("Long", "rounded_box", {0, 0.39f * h, -0.075f * h}, {0.2f * h, 0.17f * h, 0.07f * h});
            break;
        default:  // a cap with a brim to the front
            mesh("Cap", "rounded_cylinder", {0, 0.485f * h, 0}, {0.205f * h, 0.06f * h, 0.205f * h});
            mesh("Brim", "rounded_box", {0, 0.462f * h, 0.1f * h}, {0.16f * h, 0.018f * h, 0.1f * h});
            break;
    }
}

void ProceduralCharacter::LateUpdate() { Pose(Time::deltaTime()); }

void ProceduralCharacter::Pose(float dt) {
    if (!animator_) animator_ = FindAnimator();
    const Animator* a = animator_.Get();
    float targetMove = 0;
    int carry = 0;
    if (a) {
        if (a->GetBool("Move")) targetMove = a->HasParameter("MoveSpeed") ? Clamp01(a->GetFloat("MoveSpeed")) : 1.f;
        carry = std::clamp(int(a->GetInteger("CarrySize")), 0, 3);
    }
    moveBlend_ = Approach(moveBlend_, targetMove, 6.f, dt);
    carryBlend_ = Approach(carryBlend_, carry > 0 ? 1.f : 0.f, 8.f, dt);
    // The cycle runs while walking and settles back to the rest pose when the walk fades out.
    constexpr float kTurn = kPi * 2.f;
    if (moveBlend_ > 0)
        phase_ = std::fmod(phase_ + dt * stepsPerSecond * kTurn * std::max(moveBlend_, kMinCadence), kTurn);
    breath_ = std::fmod(breath_ + dt * breathsPerSecond * kTurn, kTurn);
    const float s = std::sin(phase_);
    const float swing = s * strideDegrees * moveBlend_;
    const float h = std::max(height, 0.05f);
    const float idle = 1.f - moveBlend_;
    const float bob = std::abs(s) * 0.03f * h * moveBlend_;
    if (Transform* t = pivot(kLegL)) t->SetLocalEulerAngles({swing, 0, 0});
    if (Transform* t = pivot(kLegR)) t->SetLocalEulerAngles({-swing, 0, 0});
    // The body bobs twice per cycle, leans into the walk and rolls a little over the stepping leg.
    if (Transform* t = pivot(kBody)) {
        t->SetLocalPosition({0, kHip * h + bob, 0});
        t->SetLocalEulerAngles(
            {7.f * moveBlend_, std::sin(phase_) * 4.f * moveBlend_, std::cos(phase_) * 2.5f * moveBlend_});
    }
    // Standing, the chest rises and falls.
    const float breath = std::sin(breath_) * idle;
    if (Transform* t = pivot(kTorso))
        t->SetLocalScale({torsoScale_.x * (1.f + 0.012f * breath), torsoScale_.y * (1.f + 0.025f * breath),
                          torsoScale_.z * (1.f + 0.02f * breath)});
    // Carrying: a load on the back has the arms reach back to steady it (positive X turns a
    // hanging arm towards -Z); one held in front has them reach forward, higher for bigger loads.
    // Either way a little wider for bigger loads, with a trace of the walk left in them.
    const float reach = carryInFront ? -(62.f + 8.f * float(carry)) : 38.f + 14.f * float(carry);
    const float spread = (4.f + 5.f * float(carry)) * carryBlend_;
    const float walkArm = swing * 0.8f;
    const float armL = LerpF(-walkArm + 3.f * breath, reach + walkArm * 0.1f, carryBlend_);
    const float armR = LerpF(walkArm + 3.f * breath, reach - walkArm * 0.1f, carryBlend_);
    if (Transform* t = pivot(kArmL)) t->SetLocalEulerAngles({armL, 0, -spread - 4.f * idle * (1.f - carryBlend_)});
    if (Transform* t = pivot(kArmR)) t->SetLocalEulerAngles({armR, 0, spread + 4.f * idle * (1.f - carryBlend_)});
    // The load bobs with the body and tips a little from side to side and back and forth.
    if (SceneObject* p = carryPivot.Get()) {
        Transform& t = p->transform();
        if (!pivotRestKnown_) {
            pivotRest_ = t.localPosition();
            pivotRestEuler_ = t.localEulerAngles();
            pivotRestKnown_ = true;
        }
        t.SetLocalPosition(pivotRest_ + Vec3(0, bob, 0));
        t.SetLocalEulerAngles(pivotRestEuler_ + Vec3(std::sin(phase_ * 2.f) * 2.5f, 0, s * 4.f) * moveBlend_);
    }
}

}  // namespace pw
