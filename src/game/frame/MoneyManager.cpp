#include "game/frame/MoneyManager.h"

#include <cmath>

#include "game/frame/Effects.h"
#include "game/frame/Feedback.h"
#include "game/frame/ObjectPool.h"
#include "game/frame/UIManager.h"
#include "game/progression/HelperManager.h"
#include "game/progression/LevelGoal.h"
#include "game/progression/UpgradeManager.h"
#include "game/worker/PlayerController.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "platform/Tweens.h"
#include "util/Format.h"

namespace pw {

PW_COMPONENT(MoneyManager);
PW_COMPONENT(Money);

namespace {
// A wallet the store can use: a finite number. NaN or an infinity would stick for good (every
// sum with them stays NaN or infinite), so at load the backup's wallet takes the place of one.
std::string CheckWallet(const PrefsValue& value) {
    if (value.type == PrefsValue::Type::Int) return {};
    if (value.type != PrefsValue::Type::Float) return "is not a number";
    return std::isfinite(value.f) ? std::string() : "is not a finite number";
}
PW_PREFS_CHECK(MoneyManager::TotalMoneyKey, CheckWallet);
}  // namespace

void MoneyManager::Start() {
    if (addMoney > 0) SetMoney(addMoney);
}

// A wallet that is not a finite number (reported when the store loaded it) reads as empty.
float MoneyManager::GetTotalMoney() const {
    const float total = Prefs::GetFloat(TotalMoneyKey, 0.f);
    return std::isfinite(total) ? total : 0.f;
}

void MoneyManager::SetMoney(float money) {
    const float total = GetTotalMoney() + money;
    Prefs::SetFloat(TotalMoneyKey, total);
    if (UIManager* ui = UIManager::Instance()) ui->SetTotalMoneyText(FormatF0(total));
    if (UpgradeManager* up = UpgradeManager::Instance()) up->UpdateUI();
    if (HelperManager* hm = HelperManager::Instance()) hm->RefreshPanel();
}

Money* MoneyManager::CreateMoney(Vec3 spawnPos, Quat rot, Transform* parent, float moneyAmount) {
    SceneObject* tmpl = moneyPiece.Get();
    if (!tmpl) return nullptr;
    InstantiateDesc d;
    d.parent = parent;
    d.position = &spawnPos;
    d.rotation = &rot;
    bool reused = false;
    SceneObject* o = ObjectPool::Take(scene(), *tmpl, d, &reused);
    Money* m = o->GetComponent<Money>();
    if (!m) m = o->AddComponent<Money>();
    if (reused) m->ResetFrom(tmpl->GetComponent<Money>());
    m->amount = moneyAmount;
    const Vec3 scale = o->transform().localScale();
    o->transform().SetLocalScale(Vec3(0.f));
    Tweens::Get().Scale(o, scale, 0.1f);
    return m;
}

void Money::ResetFrom(const Money* tmpl) {
    amount = tmpl ? tmpl->amount : 0.f;
    speed = tmpl ? tmpl->speed : 10.f;
    canGoToTarget_ = tmpl && tmpl->canGoToTarget_;
    isAnimationStarted_ = tmpl && tmpl->isAnimationStarted_;
    credited_ = tmpl && tmpl->credited_;
}

void Money::StartAnimation() {
    if (isAnimationStarted_) return;
    isAnimationStarted_ = true;
    // The draws happen in this order: jump offset, spin, flight offset, then the flight's duration;
    // x before y before z within each. Braces, not parentheses: only a braced list fixes the order
    // in which its elements are evaluated, so a replay draws the same pieces on every compiler.
    const Vec3 jump{Random::Range(-1.f, 1.f), Random::Range(0.f, 1.f), Random::Range(-1.f, 1.f)};
    transform().SetPosition(transform().position() + jump);
    const Vec3 spin{Random::Range(0.f, 360.f), Random::Range(0.f, 360.f), Random::Range(0.f, 360.f)};
    Tweens& tw = Tweens::Get();
    tw.Rotate(&gameObject(), spin, 2.f);
    const Vec3 flight{Random::Range(-1.5f, 1.5f), Random::Range(0.f, 2.f), Random::Range(-1.5f, 1.5f)};
    const float d = Random::Range(0.2f, 0.6f);
    tw.Move(&gameObject(), transform().position() + flight, d).Ease(Ease::OutCirc).Owner(this).OnComplete([this] {
        canGoToTarget_ = true;
    });
    tw.Scale(&gameObject(), Vec3(0.f), 0.5f * d).Delay(1.25f * d).Owner(this).OnComplete([this] {
        if (credited_) return;
        credited_ = true;
        if (MoneyManager* mm = MoneyManager::Instance()) mm->SetMoney(amount);
        LevelGoal::ReportIncome(amount);
        Feedback::Coin();
        ObjectPool::Give(&gameObject());
    });
    Effects::MoneyFlight(*this, 1.25f * d, 0.5f * d);
}

void Money::Update() {
    if (!canGoToTarget_) return;
    PlayerController* pc = PlayerController::Instance();
    if (!pc) return;
    const Vec3 pos = transform().position();
    const Vec3 goal = pc->transform().position() + Vec3(0, 1, 0);
    const float t = Clamp01(speed * Time::deltaTime());
    transform().SetPosition(pos + (goal - pos) * t);
}

}  // namespace pw
