#pragma once
// The project desk: its sell area is there exactly when there is something to sell (a carried
// part or a complete product), and its select-project area pulses with an exclamation mark while
// no project is chosen.
#include "platform/Scene.h"

namespace pw {

class ProjectDesk final : public Component {
public:
    Ref<SceneObject> sellArea;                          // holds the "SellProductArea" zone
    Ref<SceneObject> selectProjectArea;                 // pulsed while no project is chosen
    Ref<SceneObject> selectProjectAreaExclamationMark;  // shown while no project is chosen

    void Visit(Fields& f) override {
        f("sellArea", sellArea);
        f("selectProjectArea", selectProjectArea);
        f("selectProjectAreaExclamationMark", selectProjectAreaExclamationMark);
    }
    void Update() override;

    void UpdateSellArea();
    void UpdateSelectProjectArea();
    // One pulse of the node's scale to 1.1 and back (0.2 s each way); ignored while one runs.
    void ScalePopAnimation(SceneObject* popT);

    bool hasProject() const { return hasProject_; }
    bool canShakeSelectProjectAreaScale() const { return canShakeSelectProjectAreaScale_; }

private:
    bool hasProject_ = false;                     // a project existed in the last frame
    bool canShakeSelectProjectAreaScale_ = true;  // no pulse is running
};

}  // namespace pw
