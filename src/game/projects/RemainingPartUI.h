#pragma once
// One entry of the remaining-parts list in the HUD: the part's icon on a background that changes
// to the merged look once a part of that name has been placed.
#include <string>

#include "platform/Scene.h"

namespace pw {

class UiImage;

class RemainingPartUI final : public Component {
public:
    Ref<UiImage> partIcon;
    std::string mergeCompleteBG;  // sprite asset name for the entry's own background image
    Ref<SceneObject> doneMark;    // optional: shown once merged (a tick over the icon)

    void Visit(Fields& f) override;
    // Gives the entry's own background image (not partIcon) the merged sprite.
    void OnMergeComplete();
};

}  // namespace pw
