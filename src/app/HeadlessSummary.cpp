/*
 * Builds one line of space-separated key=value fields from the engine, the saved preferences and
 * the game's manager singletons. Time, money, level and object count are written on every call;
 * the other fields appear only when their manager exists, so a reader should look fields up by key
 * and not by position. Helper and tutorial fields also depend on GameManager, because they are
 * added inside its block.
 */
#include "app/HeadlessSummary.h"

#include <cmath>
#include <cstdio>

#include "game/frame/GameManager.h"
#include "game/frame/LevelManager.h"
#include "game/progression/HelperManager.h"
#include "game/progression/LevelGoal.h"
#include "game/progression/TutorialManager.h"
#include "game/progression/UpgradeKinds.h"
#include "game/worker/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "util/Format.h"

namespace pw {

std::string HeadlessSummary(Engine& engine) {
    std::string s = "summary: time=" + FormatF0(engine.time().time) + "s";
    s += " money=" + FormatF0(Prefs::GetFloat("TotalMoney", 0));
    s += " level=" + std::to_string(Prefs::GetInt(LevelManager::kCurrentLevelForUIKey, 1));
    // Progress is rounded down so that an unfinished goal doesn't look reached: 9.7 of 10 prints
    // as 9/10.
    if (LevelGoal* g = LevelGoal::Instance(); g && g->current())
        s += " goal=" + FormatF0(std::floor(g->progress())) + "/" + FormatF0(g->target());
    // The sales count is static, yet it is left out along with the position when there is no
    // worker.
    if (PlayerController* pc = PlayerController::Instance()) {
        s += " sales=" + std::to_string(PlayerController::productsSoldThisRun());
        const Vec3 p = pc->transform().position();
        char at[64];
        std::snprintf(at, sizeof at, " worker=%.2f,%.2f", p.x, p.z);
        s += at;
    }
    if (GameManager* gm = GameManager::Instance()) {
        int owned = 0;
        for (auto& p : gm->gameData.printerDataProperties) owned += p.isUnlocked ? 1 : 0;
        s += " printers=" + std::to_string(owned);
        std::string levels;
        for (auto& u : gm->gameData.upgradeDataProperties) {
            // An upgrade type without a known kind is still listed, under the name "?".
            const UpgradeKind* kind = FindUpgradeKind(u.type);
            levels += std::string(levels.empty() ? "" : ",") + (kind ? kind->name : "?");
            // Sizes 0, 1, 2 become S, M, L; the clamp keeps other values inside the string. A size
            // 1 entry at speed 2 and capacity 3 ends in "M:2/3".
            if (kind && kind->perPrinterSize) levels += "SML"[std::clamp(int(u.printerSize), 0, 2)];
            levels += ":" + std::to_string(u.speedLevel) + "/" + std::to_string(u.capacityLevel);
        }
        s += " upgrades=" + levels;
        if (HelperManager* hm = HelperManager::Instance())
            s += " helpers=" + std::to_string(hm->helperCount()) + ":" + std::to_string(hm->upgrade.speedLevel) + "/" +
                 std::to_string(hm->upgrade.capacityLevel);
        s += " tutorials=" + std::to_string(gm->gameData.completedTutorials.size());
        if (TutorialManager* tm = TutorialManager::Instance())
            s += std::string(" tutorialDone=") + (tm->AllCompleted() ? "yes" : "no");
    }
    // Live scene objects, templates included: a long run must hold this steady.
    s += " objects=" + std::to_string(engine.scene().objectCount());
    return s;
}

}  // namespace pw
