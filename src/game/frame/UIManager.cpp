#include "game/frame/UIManager.h"

#include <algorithm>

#include "game/frame/GameManager.h"
#include "game/frame/LevelManager.h"
#include "game/frame/MoneyManager.h"
#include "platform/Screen.h"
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
    f("panelTopLimit", panelTopLimit);
}
PW_METHOD(UIManager, OpenPanel);
PW_METHOD(UIManager, ClosePanel);
PW_METHOD(UIManager, TogglePanel);

void UIManager::Start() {
    // One entry per panel the first time it opens (in play): room for every panel a level has.
    authoredPositions_.reserve(32);
    if (GameManager* gm = GameManager::Instance()) {
        gm->OnLevelStart().Add(this, &UIManager::OnLevelStart);
        gm->OnLevelComplete().Add(this, &UIManager::OnLevelComplete);
        gm->OnLevelFail().Add(this, &UIManager::OnLevelFail);
    }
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
    Tweens::Get().Kill(panel);
    const float scale = FitBelowTopBand(*panel);
    panel->transform().SetLocalScale(Vec3(0.f));
    Tweens::Get().Scale(panel, Vec3(scale, scale, 1.f), 0.4f).Ease(Ease::OutBounce);
}

float UIManager::FitBelowTopBand(SceneObject& panel) {
    RectTransform* band = panelTopLimit.Get();
    RectTransform* rt = panel.GetComponent<RectTransform>();
    if (!band || !rt || rt->anchorMin() != rt->anchorMax()) return 1.f;  // a stretched panel fills the screen
    Canvas* canvas = rt->rootCanvas();
    if (!canvas || canvas != band->rootCanvas() || rt->transform().parent() != &canvas->transform()) return 1.f;
    Vec2 authored = rt->anchoredPosition();
    auto known = std::find_if(authoredPositions_.begin(), authoredPositions_.end(),
                              [&](const auto& e) { return e.first.Get() == &panel; });
    if (known != authoredPositions_.end())
        authored = known->second;
    else
        authoredPositions_.push_back({Ref<SceneObject>(&panel), authored});

    // Pixels, y up. The band's bottom as laid out, whatever its pop-in scale is now, so a hint that
    // appears while the panel is open does not land on it either.
    const float sf = canvas->scaleFactor();
    if (sf <= 0) return 1.f;
    Ui::ForceRebuildLayoutImmediate(*rt);  // one pass lays out the whole UI, the band included
    const Screen::Insets in = Screen::safeInsets();
    const float margin = 16.f * sf;
    const float top = band->transform().position().y + band->rect().min.y * sf - margin;
    const float bottom = float(in.bottom) + margin;
    const float centre = canvas->transform().position().y;  // the canvas's pivot is its middle
    const UiRect r = rt->rect();
    if (top - bottom < r.height() * sf * 0.25f) {  // no sensible room: as authored
        rt->SetAnchoredPosition(authored);
        return 1.f;
    }
    const float width = float(Screen::width() - in.left - in.right) - 2.f * margin;
    const float scale = std::min({1.f, (top - bottom) / (r.height() * sf), width / std::max(1.f, r.width() * sf)});
    // The authored place, moved down just enough for the top edge to clear the band.
    float y = centre + authored.y * sf;
    const float upper = y + r.max.y * sf * scale;
    if (upper > top) y -= upper - top;
    const float lower = y + r.min.y * sf * scale;
    if (lower < bottom) y += bottom - lower;
    rt->SetAnchoredPosition({authored.x, (y - centre) / sf});
    return scale;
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
