#pragma once
// The screen-space panels and the HUD texts (level number, wallet). Shows the gameplay panel at
// level start and, after real-time delays, the level-complete or level-fail panel; opens the
// in-world project and upgrade panels with a pop-in.
#include <string>
#include <vector>

#include "game/frame/Singleton.h"

namespace pw {

class RectTransform;
class Text;

class UIManager final : public Singleton<UIManager> {
public:
    Ref<SceneObject> gamePlayPanel;
    Ref<SceneObject> levelCompletePanel;
    Ref<SceneObject> levelFailPanel;
    Ref<SceneObject> productSelectPanel;
    Ref<SceneObject> printerUpgradePanel;
    Ref<SceneObject> machineUpgradePanel;
    Ref<SceneObject> playerUpgradePanel;
    std::vector<Ref<Text>> levelTexts;
    Ref<Text> totalMoneyText;
    // The band at the top of the screen (the hint, the goal) that an opened panel stays below: on a
    // short screen the panel moves down and, if it must, shrinks. Unset: panels open as authored.
    Ref<RectTransform> panelTopLimit;

    void Visit(Fields& f) override;
    void Start() override;
    void OnDisable() override;

    void OnLevelStart();
    void OnLevelComplete() { StartSequence(ResultSequence(levelCompletePanel)); }
    void OnLevelFail() { StartSequence(ResultSequence(levelFailPanel)); }
    void OpenPanel(SceneObject* panel);
    void ClosePanel(SceneObject* panel);
    // Opens a closed panel (with the pop-in) or closes an open one: the settings button.
    void TogglePanel(SceneObject* panel);
    void SetTotalMoneyText(const std::string& text);

private:
    Task ResultSequence(Ref<SceneObject> panel);
    // Places `panel` (anchored at a point of the root canvas) between panelTopLimit's bottom and
    // the screen's bottom edge, and within the screen's width; returns the scale it opens to.
    float FitBelowTopBand(SceneObject& panel);

    // Each fitted panel's authored anchored position, so a later fit starts from it.
    std::vector<std::pair<Ref<SceneObject>, Vec2>> authoredPositions_;
};

}  // namespace pw
