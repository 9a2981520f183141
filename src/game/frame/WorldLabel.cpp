#include "game/frame/WorldLabel.h"

#include "platform/Render.h"
#include "platform/Ui.h"

namespace pw {

PW_COMPONENT(WorldLabel);

void WorldLabel::Awake() { rect_ = GetComponent<RectTransform>(); }

void WorldLabel::LateUpdate() {
    SceneObject* t = target.Get();
    Transform* contentT = transform().firstChild();
    SceneObject* content = contentT ? &contentT->gameObject() : nullptr;
    Camera* cam = Camera::main();
    RectTransform* rt = rect_.Get();
    bool show = t != nullptr;
    if (t && followActive) show = t->activeInHierarchy() && t->transform().lossyScale().x > 0.05f;
    Vec3 screen{0.f};
    if (t && cam) {
        screen = cam->WorldToScreenPoint(t->transform().position() + worldOffset);
        if (screen.z <= 0) show = false;
    }
    if (followActive && content && content->activeSelf() != show) content->SetActive(show);
    if (!show || !rt || !cam) return;
    // The canvas above a label does not change; walking up to it every frame would.
    if (!canvas_) canvas_ = rt->rootCanvas();
    const Canvas* canvas = canvas_.Get();
    const float sf = canvas ? canvas->scaleFactor() : 1.f;
    if (sf <= 0) return;
    rt->SetAnchoredPosition(Vec2(screen.x / sf, screen.y / sf));
}

}  // namespace pw
