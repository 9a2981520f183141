/*
 * Polls the current project every frame and sets two areas of the desk to match. The sell area is
 * switched only when its wanted state differs from its present one. The select-project area is
 * asked to pulse on every frame without a project, and a flag lets one pulse finish before the
 * next begins.
 */
#include "game/projects/ProjectDesk.h"

#include "game/projects/ProductManager.h"
#include "game/worker/PlayerController.h"
#include "platform/Tweens.h"

namespace pw {

PW_COMPONENT(ProjectDesk);

void ProjectDesk::Update() {
    UpdateSellArea();
    UpdateSelectProjectArea();
}

void ProjectDesk::UpdateSellArea() {
    SceneObject* area = sellArea.Get();
    if (!area) return;
    ProductManager* pm = ProductManager::Instance();
    const Product* product = pm ? pm->currentProduct() : nullptr;
    bool show = false;
    // A carried part counts only while a project exists; without one the area stays hidden.
    if (product) {
        PlayerController* pc = PlayerController::Instance();
        show = (pc && pc->carriedProductPart()) || product->isComplete();
    }
    if (area->activeSelf() != show) area->SetActive(show);
}

void ProjectDesk::UpdateSelectProjectArea() {
    ProductManager* pm = ProductManager::Instance();
    const bool project = pm && pm->currentProduct();
    SceneObject* mark = selectProjectAreaExclamationMark.Get();
    SceneObject* area = selectProjectArea.Get();
    if (!project) {
        hasProject_ = false;
        ScalePopAnimation(area);
        if (mark && !mark->activeSelf()) mark->SetActive(true);
    } else if (!hasProject_) {
        if (mark && mark->activeSelf()) mark->SetActive(false);
        if (area && area->transform().localScale() != Vec3(1.f)) area->transform().SetLocalScale(Vec3(1.f));
        hasProject_ = true;
    }
}

// The flag is released when the shrinking half ends, so calls in between do nothing. A null node
// returns before the flag is taken.
void ProjectDesk::ScalePopAnimation(SceneObject* popT) {
    if (!popT || !canShakeSelectProjectAreaScale_) return;
    canShakeSelectProjectAreaScale_ = false;
    Ref<SceneObject> node = popT;
    Tweens::Get().Scale(node, Vec3(1.1f), 0.2f).Owner(this).OnComplete([this, node] {
        Tweens::Get().Scale(node, Vec3(1.f), 0.2f).Owner(this).OnComplete([this] {
            canShakeSelectProjectAreaScale_ = true;
        });
    });
}

}  // namespace pw
