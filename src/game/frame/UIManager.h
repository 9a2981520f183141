#pragma once
// The screen-space panels and the HUD texts (level number, wallet). Shows the gameplay panel at
// level start and, after real-time delays, the level-complete or level-fail panel; opens the
// in-world project and upgrade panels with a pop-in.
#include <string>
#include <vector>

#include "game/frame/Singleton.h"

namespace pw {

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
};

}  // namespace pw
