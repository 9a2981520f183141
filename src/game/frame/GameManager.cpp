#include "game/frame/GameManager.h"

#include "game/frame/LevelManager.h"
#include "game/frame/MoneyManager.h"
#include "game/frame/ObjectPool.h"
#include "game/frame/PoolWants.h"
#include "platform/Time.h"

namespace pw {

PW_COMPONENT(GameManager);
PW_METHOD(GameManager, StartLevel);
PW_METHOD(GameManager, StartLevelComplete);
PW_METHOD(GameManager, StartLevelFail);
PW_METHOD(GameManager, StartEndGame);
PW_METHOD(GameManager, NextLevel);
PW_METHOD(GameManager, TryAgain);

void GameManager::Awake() {
    if (!Register()) return;
    gameData.GetData();
}

void GameManager::Start() {
    onLevelStart_.Add(this, &GameManager::OnLevelStartAction);
    onLevelFail_.Add(this, &GameManager::OnLevelFailAction);
    onLevelComplete_.Add(this, &GameManager::OnLevelCompleteAction);
    onEndGame_.Add(this, &GameManager::OnEndGameAction);
    // A previous scene may have left the game slowed down or paused.
    if (Time::timeScale() != 1.f) Time::SetTimeScale(1.f);
    // After a reload the pools get the copies the last level needed, and what this level can
    // make that no earlier one did, before play asks for them (after every Awake, so the
    // templates are as the managers made them at load).
    ObjectPool::Prewarm(scene(), LevelPoolWants(scene()));
    StartSequence(PrewarmProductsLater());
}

Task GameManager::PrewarmProductsLater() {
    // A first level has no earlier one to say how many products it needs, so the load makes none,
    // and each product and part would first be built in play, minutes in. Two copies of each
    // product and its parts (one being built while one sold is carried away) are made here
    // instead, one template a frame from the second frame on, so the first frame does not wait
    // for them. (A sequence started in Start first wakes in that same frame's pass: the first
    // wait is for the end of the first frame.) Later loads already have their copies, and each
    // step finds its template made.
    co_await NextFrame();
    const std::vector<ObjectPool::Want> wants = LevelPoolWants(scene(), 2);
    for (const ObjectPool::Want& w : wants) {
        co_await NextFrame();
        ObjectPool::Stock(scene(), w);
    }
    poolsWarm_ = true;
}

void GameManager::OnDisable() {
    onLevelStart_.Remove(this, &GameManager::OnLevelStartAction);
    onLevelFail_.Remove(this, &GameManager::OnLevelFailAction);
    onLevelComplete_.Remove(this, &GameManager::OnLevelCompleteAction);
    onEndGame_.Remove(this, &GameManager::OnEndGameAction);
}

void GameManager::StartLevel() { onLevelStart_.Raise(); }

// Each call starts its own wait, so two calls raise the event twice; the flag in the handler keeps
// the second from paying again.
void GameManager::StartLevelComplete(float delay) { StartSequence(LevelCompleteAfter(delay)); }

Task GameManager::LevelCompleteAfter(float delay) {
    co_await Wait(delay);
    onLevelComplete_.Raise();
}

void GameManager::StartLevelFail() { onLevelFail_.Raise(); }
void GameManager::StartEndGame() { onEndGame_.Raise(); }
// Same reload as TryAgain: the next level differs only because completion has already changed the
// stored number.
void GameManager::NextLevel() { scene().RequestReload(); }
void GameManager::TryAgain() { scene().RequestReload(); }

void GameManager::OnLevelStartAction() { isLevelStart_ = true; }

void GameManager::OnLevelFailAction() {
    isLevelFail_ = true;
    isLevelEnd_ = true;
}

void GameManager::OnLevelCompleteAction() {
    if (isLevelComplete_) return;  // the bookkeeping runs once per scene load
    isLevelComplete_ = true;
    isLevelEnd_ = true;
    if (LevelManager* lm = LevelManager::Instance()) {
        lm->IncreaseLevel();
        if (MoneyManager* mm = MoneyManager::Instance()) mm->SetMoney(lm->moneyToAdd);
    }
}

void GameManager::OnEndGameAction() { isEndGame_ = true; }

}  // namespace pw
