#pragma once
// The wallet: one float under "TotalMoney". Every income and expense goes through SetMoney with a
// signed amount, which also refreshes the HUD's money text and the upgrade panels. Sales pay out
// as money pieces that jump, spin, home in on the worker, shrink away and only then credit.
#include "game/frame/Singleton.h"

namespace pw {

class Money;

class MoneyManager final : public Singleton<MoneyManager> {
public:
    static constexpr const char* TotalMoneyKey = "TotalMoney";

    Ref<SceneObject> moneyPiece;  // template carrying a Money component
    float addMoney = 0;           // added at every scene start when positive

    void Visit(Fields& f) override {
        f("moneyPiece", moneyPiece);
        f("addMoney", addMoney);
    }
    void Start() override;

    void SetMoney(float money);
    float GetTotalMoney() const;
    Money* CreateMoney(Vec3 spawnPos, Quat rot, Transform* parent, float moneyAmount);
};

class Money final : public Component {
public:
    float amount = 0;
    float speed = 10;  // homing rate per second (ResetFrom repeats this default)

    void Visit(Fields& f) override {
        f("amount", amount);
        f("speed", speed);
    }
    void Update() override;

    // Begins the collection sequence (once).
    void StartAnimation();
    bool credited() const { return credited_; }
    // A recycled piece starts over as the template's (`tmpl` null: as a default piece).
    void ResetFrom(const Money* tmpl);

    // Runtime state, read-only outside (the scene file never holds it).
    bool canGoToTarget() const { return canGoToTarget_; }  // the jump is over: the piece homes in
    bool isAnimationStarted() const { return isAnimationStarted_; }

private:
    bool canGoToTarget_ = false;
    bool isAnimationStarted_ = false;
    bool credited_ = false;
};

}  // namespace pw
