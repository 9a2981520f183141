#pragma once
// The chain of tutorial steps. Other parts of the game open and close the steps at the moments
// they describe; this manager shows the description panel, the step's guide objects and the
// worker's arrow, and records closed steps in the save record so they never open again.
#include <string>
#include <string_view>
#include <vector>

#include "game/frame/Singleton.h"

namespace pw {

class Text;

class TutorialManager final : public Singleton<TutorialManager> {
public:
    struct TutorialProperties {
        std::string tutorialName;
        std::vector<Ref<SceneObject>> objectsToOpen;
        std::string description;  // empty: no panel
        bool showArrow = false;
        Ref<SceneObject> arrowTarget;

        void Visit(Fields& f) {
            f("tutorialName", tutorialName);
            f("objectsToOpen", objectsToOpen);
            f("description", description);
            f("showArrow", showArrow);
            f("arrowTarget", arrowTarget);
        }
    };

    bool enableTutorial = true;
    std::vector<TutorialProperties> tutorialProperties;
    Ref<Text> descText;
    Ref<SceneObject> descPanel;

    void Visit(Fields& f) override;
    void Start() override;

    // By view: the game names its steps with literals, which would otherwise become a string
    // (a heap copy, for the longer names) at every call.
    void OpenTutorial(std::string_view _tutorialName);
    void CloseTutorial(std::string_view _tutorialName);
    bool IsCurrent(std::string_view name) const { return currentTutorialName_ == name; }
    // The step last opened; " " after a close; empty before any opening.
    const std::string& currentTutorialName() const { return currentTutorialName_; }
    // True when every step of the chain has been completed.
    bool AllCompleted() const;

private:
    std::string currentTutorialName_;

    TutorialProperties* Find(std::string_view name);
    bool IsCompleted(std::string_view name) const;
};

}  // namespace pw
