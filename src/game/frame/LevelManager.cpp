/*
 * Picks the level on waking: the stored number is brought into range, its environment is switched
 * on and its reward copied out for GameManager to pay. Completing a level rewrites only the stored
 * numbers, so the new choice takes effect when GetLevelValues next runs, after the scene reloads.
 */
#include "game/frame/LevelManager.h"

#include "game/frame/GameManager.h"
#include "platform/Prefs.h"
#include "platform/Random.h"

namespace pw {

PW_COMPONENT(LevelManager);

void LevelManager::Awake() {
    if (!Register()) return;
    // Overwrites the stored progress, so the forced level stays in the store after testLevel is
    // set back to 0.
    if (testLevel != 0) Prefs::SetInt(kCurrentLevelKey, testLevel);
    GetLevelValues();
}

void LevelManager::Start() {
    if (GameManager* gm = GameManager::Instance()) gm->OnEndGame().Add(this, &LevelManager::OnEndGameAction);
}

void LevelManager::OnDisable() {
    if (GameManager* gm = GameManager::Instance()) gm->OnEndGame().Remove(this, &LevelManager::OnEndGameAction);
}

void LevelManager::GetLevelValues() {
    if (!Prefs::HasKey(kCurrentLevelKey)) Prefs::SetInt(kCurrentLevelKey, 1);
    if (!Prefs::HasKey(kCurrentLevelForUIKey)) Prefs::SetInt(kCurrentLevelForUIKey, 1);
    for (auto& item : levelItems)
        if (SceneObject* env = item.environment.Get()) env->SetActive(false);
    if (levelItems.empty()) return;
    // A stored or forced level outside 1..N (a hand-edited save, a level removed from the scene)
    // would index past the list: bring it back into range and store the corrected value.
    int level = Prefs::GetInt(kCurrentLevelKey, 1);
    const int count = int(levelItems.size());
    if (level < 1 || level > count) {
        // With four levels, a stored 0 becomes 1 and a stored 9 becomes 4.
        level = level < 1 ? 1 : count;
        Prefs::SetInt(kCurrentLevelKey, level);
    }
    const LevelItems& item = levelItems[size_t(level - 1)];
    environment = item.environment;
    if (SceneObject* env = environment.Get()) env->SetActive(true);
    moneyToAdd = item.moneyToAdd;
}

void LevelManager::IncreaseLevel() {
    int a = Prefs::GetInt(kCurrentLevelKey, 0);
    const int u = Prefs::GetInt(kCurrentLevelForUIKey, 0);
    const int count = int(levelItems.size());
    // Only the key's presence is tested, not its value. With three levels, completing 2 stores 3;
    // completing 3 sets the key, and that call already draws at random.
    if (a == count && !Prefs::HasKey(kLoopLevelsKey)) Prefs::SetInt(kLoopLevelsKey, 5);
    if (Prefs::HasKey(kLoopLevelsKey))
        a = Random::Range(1, count + 1);
    else
        a = a + 1;
    Prefs::SetInt(kCurrentLevelKey, a);
    Prefs::SetInt(kCurrentLevelForUIKey, u + 1);
}

int LevelManager::GetCurrentLevel() const { return Prefs::GetInt(kCurrentLevelKey, 1) - 1; }
int LevelManager::GetCurrentLevelForUI() const { return Prefs::GetInt(kCurrentLevelForUIKey, 1); }

}  // namespace pw
