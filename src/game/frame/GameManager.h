#pragma once
// The level flow's hub: the live save record, the four level events with their flags, and the
// scene reload for the next level or a retry. The game's own code raises none of the events:
// scene controls and animations call the public entry points through bindings.
#include "game/frame/GameData.h"
#include "game/frame/Singleton.h"
#include "platform/Event.h"

namespace pw {

class GameManager final : public Singleton<GameManager> {
public:
    GameData gameData;  // authored record (the first-run default), then the stored one

    void Visit(Fields& f) override { f("gameData", gameData); }
    void Awake() override;
    void Start() override;
    void OnDisable() override;

    void StartLevel();
    // Raises OnLevelComplete after `delay` seconds of game time.
    void StartLevelComplete(float delay);
    void StartLevelFail();
    void StartEndGame();
    void NextLevel();
    void TryAgain();

    void OnLevelStartAction();
    void OnLevelFailAction();
    void OnLevelCompleteAction();
    void OnEndGameAction();

    Event& OnLevelStart() { return onLevelStart_; }
    Event& OnLevelComplete() { return onLevelComplete_; }
    Event& OnLevelFail() { return onLevelFail_; }
    Event& OnEndGame() { return onEndGame_; }

    // The level's state, set by the entry points above (the scene file never holds it).
    bool isLevelStart() const { return isLevelStart_; }
    bool isLevelEnd() const { return isLevelEnd_; }  // completed or failed: the level is over
    bool isEndGame() const { return isEndGame_; }
    bool isLevelFail() const { return isLevelFail_; }
    bool isLevelComplete() const { return isLevelComplete_; }
    // Whether the copies made after the load for the level's first products are all made.
    bool poolsWarm() const { return poolsWarm_; }

private:
    bool isLevelStart_ = false;
    bool isLevelEnd_ = false;
    bool isEndGame_ = false;
    bool isLevelFail_ = false;
    bool isLevelComplete_ = false;
    bool poolsWarm_ = false;

    Task LevelCompleteAfter(float delay);
    Task PrewarmProductsLater();
    Event onLevelStart_, onLevelComplete_, onLevelFail_, onEndGame_;
};

}  // namespace pw
