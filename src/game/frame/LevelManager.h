#pragma once
// Turns the stored level number into the active environment and the level's money reward, and
// advances it when a level completes: levels 1..N in order once, then at random for good.
#include <vector>

#include "game/frame/Singleton.h"

namespace pw {

struct LevelItems {
    Ref<SceneObject> environment;
    float moneyToAdd = 0;

    void Visit(Fields& f) {
        f("environment", environment);
        f("moneyToAdd", moneyToAdd);
    }
};

class LevelManager final : public Singleton<LevelManager> {
public:
    static constexpr const char* kCurrentLevelKey = "CurrentLevel";
    static constexpr const char* kCurrentLevelForUIKey = "CurrentLevelForUI";
    static constexpr const char* kLoopLevelsKey = "LoopLevels";

    std::vector<LevelItems> levelItems;
    int testLevel = 0;  // not 0: forces that level (from 1) at every scene load
    Ref<SceneObject> environment;
    float moneyToAdd = 0;

    void Visit(Fields& f) override {
        f("levelItems", levelItems);
        f("testLevel", testLevel);
    }
    void Awake() override;
    void Start() override;
    void OnDisable() override;

    void GetLevelValues();
    void IncreaseLevel();
    int GetCurrentLevel() const;       // index into levelItems, from 0
    int GetCurrentLevelForUI() const;  // the number shown to the player
    void OnEndGameAction() {}
};

}  // namespace pw
