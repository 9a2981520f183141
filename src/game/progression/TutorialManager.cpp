#include "game/progression/TutorialManager.h"

#include "game/frame/GameManager.h"
#include "game/worker/PlayerController.h"
#include "platform/Localization.h"
#include "platform/Tweens.h"
#include "platform/Ui.h"
#include "services/LanguageSetter.h"

namespace pw {

PW_COMPONENT(TutorialManager);

void TutorialManager::Visit(Fields& f) {
    f("enableTutorial", enableTutorial);
    f("tutorialProperties", tutorialProperties);
    f("descText", descText);
    f("descPanel", descPanel);
}
PW_METHOD(TutorialManager, OpenTutorial);
PW_METHOD(TutorialManager, CloseTutorial);

void TutorialManager::Start() { OpenTutorial("go_to_select_project"); }

TutorialManager::TutorialProperties* TutorialManager::Find(std::string_view name) {
    for (auto& t : tutorialProperties)
        if (t.tutorialName == name) return &t;
    return nullptr;
}

bool TutorialManager::IsCompleted(std::string_view name) const {
    GameManager* gm = GameManager::Instance();
    return gm && gm->gameData.IsTutorialCompleted(name);
}

bool TutorialManager::AllCompleted() const {
    for (auto& t : tutorialProperties)
        if (!IsCompleted(t.tutorialName)) return false;
    return true;
}

namespace {
// A description is a localisation key ("tutorial.<step>"), or a plain text shown as it is. The
// hint goes through the text's language setter (added on first use), so a change of language
// while the hint is up shows it again in the new language.
void ShowHint(Text& text, const std::string& description) {
    auto* setter = text.GetComponent<LanguageSetterText>();
    if (!setter) setter = text.gameObject().AddComponent<LanguageSetterText>();
    if (Localization::HasText(description))
        setter->SetKey(description);
    else
        setter->SetText(description, true);
}
}  // namespace

void TutorialManager::OpenTutorial(std::string_view name) {
    if (!enableTutorial || IsCompleted(name)) return;
    TutorialProperties* step = Find(name);
    if (!step) return;  // a name the scene has no step for opens nothing
    currentTutorialName_ = name;
    if (!step->description.empty()) {
        if (Text* t = descText.Get()) ShowHint(*t, step->description);
        if (SceneObject* panel = descPanel.Get()) Tweens::Get().Scale(panel, Vec3(1.f), 0.2f).Ease(Ease::OutBounce);
    }
    for (auto& o : step->objectsToOpen)
        if (SceneObject* obj = o.Get()) obj->SetActive(true);
    if (step->showArrow)
        if (PlayerController* pc = PlayerController::Instance()) pc->OpenTutorialArrow(step->arrowTarget.Get());
}

void TutorialManager::CloseTutorial(std::string_view name) {
    if (!enableTutorial || IsCompleted(name)) return;
    TutorialProperties* step = Find(name);
    // A name the scene has no step for: nothing to hide, and nothing is recorded, so a scene that
    // adds the step later still shows it.
    if (!step) return;
    currentTutorialName_ = " ";
    if (SceneObject* panel = descPanel.Get()) Tweens::Get().Scale(panel, Vec3(0.f), 0.2f);
    for (auto& o : step->objectsToOpen)
        if (SceneObject* obj = o.Get()) obj->SetActive(false);
    if (step->showArrow)
        if (PlayerController* pc = PlayerController::Instance()) pc->CloseTurorialArrow();
    if (GameManager* gm = GameManager::Instance()) {
        gm->gameData.completedTutorials.emplace_back(name);
        gm->gameData.SetData();
    }
}

}  // namespace pw
