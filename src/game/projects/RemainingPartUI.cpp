/*
 * Switches one list entry to its merged look when ProductManager ticks off its part, passing over
 * a background or tick that is absent.
 */
#include "game/projects/RemainingPartUI.h"

#include "platform/Ui.h"

namespace pw {

PW_COMPONENT(RemainingPartUI);

void RemainingPartUI::Visit(Fields& f) {
    f("partIcon", partIcon);
    f("mergeCompleteBG", mergeCompleteBG);
    f("doneMark", doneMark);
}

void RemainingPartUI::OnMergeComplete() {
    if (UiImage* bg = GetComponent<UiImage>()) bg->sprite = mergeCompleteBG;
    if (SceneObject* mark = doneMark.Get()) mark->SetActive(true);
}

}  // namespace pw
