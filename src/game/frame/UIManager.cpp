/*
 * Switches UI panels on and off as the game manager reports level events, and writes the level
 * number and the wallet into the HUD texts. Start subscribes to three events and OnDisable takes
 * the same handlers off again. Level complete and level fail both end in ResultSequence, which
 * swaps the gameplay panel for the panel it was given. OpenPanel and ClosePanel work on whatever
 * object they are passed, and TogglePanel picks between them by that object's own active flag.
 */
#include "game/frame/UIManager.h"

#include "game/frame/GameManager.h"
#include "game/frame/LevelManager.h"
#include "game/frame/MoneyManager.h"
#include "platform/Tweens.h"
#include "platform/Ui.h"
#include "util/Format.h"

namespace pw {

PW_COMPONENT(UIManager);

void UIManager::Visit(Fields& f) {
    f("gamePlayPanel", gamePlayPanel);
    f("levelCompletePanel", levelCompletePanel);
    f("levelFailPanel", levelFailPanel);
    f("productSelectPanel", productSelectPanel);
    f("printerUpgradePanel", printerUpgradePanel);
    f("machineUpgradePanel", machineUpgradePanel);
    f("playerUpgradePanel", playerUpgradePanel);
    f("levelTexts", levelTexts);
    f("totalMoneyText", totalMoneyText);
}
PW_METHOD(UIManager, OpenPanel);
PW_METHOD(UIManager, ClosePanel);
PW_METHOD(UIManager, TogglePanel);

void UIManager::Start() {
    if (GameManager* gm = GameManager::Instance()) {
        gm->OnLevelStart().Add(this, &UIManager::OnLevelStart);
        gm->OnLevelComplete().Add(this, &UIManager::OnLevelComplete);
        gm->OnLevelFail().Add(this, &UIManager::OnLevelFail);
    }
    // Without a LevelManager the texts show level 1.
    const int level = LevelManager::Instance() ? LevelManager::Instance()->GetCurrentLevelForUI() : 1;
    const std::string levelText = "Level " + std::to_string(level);
    for (auto& t : levelTexts)
        if (Text* text = t.Get()) text->SetText(levelText);
    if (MoneyManager* mm = MoneyManager::Instance()) SetTotalMoneyText(FormatF0(mm->GetTotalMoney()));
}

void UIManager::OnDisable() {
    if (GameManager* gm = GameManager::Instance()) {
        gm->OnLevelStart().Remove(this, &UIManager::OnLevelStart);
        gm->OnLevelComplete().Remove(this, &UIManager::OnLevelComplete);
        gm->OnLevelFail().Remove(this, &UIManager::OnLevelFail);
    }
}

void UIManager::OnLevelStart() {
    if (SceneObject* p = gamePlayPanel.Get()) p->SetActive(true);
}

Task UIManager::ResultSequence(Ref<SceneObject> panel) {
    // The result panel comes 1.5 s after the event: the gameplay panel goes at 1 s, the result
    // follows half a second later. Each ref is resolved after its wait, since the object can be
    // gone by then.
    co_await WaitRealtime(1.f);
    if (SceneObject* p = gamePlayPanel.Get()) p->SetActive(false);
    co_await WaitRealtime(0.5f);
    if (SceneObject* p = panel.Get()) p->SetActive(true);
}

void UIManager::OpenPanel(SceneObject* panel) {
    if (!panel) return;
    panel->SetActive(true);
    // A scale tween left from an earlier opening would fight the reset to zero, so it is stopped
    // first.
    Tweens::Get().Kill(panel);
    panel->transform().SetLocalScale(Vec3(0.f));
    Tweens::Get().Scale(panel, Vec3(1.f), 0.4f).Ease(Ease::OutBounce);
}

void UIManager::ClosePanel(SceneObject* panel) {
    if (panel) panel->SetActive(false);
}

void UIManager::TogglePanel(SceneObject* panel) {
    if (!panel) return;
    if (panel->activeSelf())
        ClosePanel(panel);
    else
        OpenPanel(panel);
}

void UIManager::SetTotalMoneyText(const std::string& text) {
    if (Text* t = totalMoneyText.Get()) t->SetText(text);
}

}  // namespace pw
