/*
 * Fades materials, images and texts by tweening their alpha when a collider enters or leaves a
 * trigger. The trigger handlers look up a fader on the other collider's object at each event and
 * do nothing if there is none. Both fader calls end in FadeTo, which starts a separate tween for
 * each material and each graphic.
 */
#include "presentation/TransparentOnClose.h"

#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Tweens.h"
#include "platform/Ui.h"
#include "platform/UiTweens.h"
#include "util/Extensions.h"

namespace pw {

PW_COMPONENT(AbstractTranparentOnClose);
PW_COMPONENT(TransperentTrigger);
PW_METHOD(AbstractTranparentOnClose, SetTransparent);
PW_METHOD(AbstractTranparentOnClose, ResetDefaults);

void AbstractTranparentOnClose::Visit(Fields& f) {
    f("TextToMakeTransparent", TextToMakeTransparent);
    f("TMPTextToMakeTransparent", TMPTextToMakeTransparent);
}

namespace {
void FadeGraphic(Graphic* g, float alpha, float duration) {
    if (g) UiTweens::ColorTo(*g, Extensions::SetAlpha(g->color, alpha), duration);
}
}  // namespace

void AbstractTranparentOnClose::FadeTo(float alpha) {
    for (const Ref<MeshRenderer>& r : renderersToMakeTransparent_) {
        MeshRenderer* renderer = r.Get();
        if (!renderer) continue;
        std::vector<Material>& materials = renderer->materials();
        for (size_t i = 0; i < materials.size(); ++i) {
            // The fade starts from the colour at the time of the call, so one begun at alpha 0.6
            // runs from 0.6 and still takes the full duration.
            const Color from = materials[i].color();
            Tweens::Get().ColorTo(
                from, Extensions::SetAlpha(from, alpha), AlphaTransitionDuration,
                [r, i](Color c) {
                    // Runs on later updates, when the renderer may be gone or its material list
                    // shorter, so both are looked up again through the Ref and the index.
                    if (MeshRenderer* live = r.Get(); live && i < live->materials().size())
                        live->materials()[i].SetColor(c);
                },
                renderer->handle());
        }
    }
    for (const Ref<UiImage>& image : imagesToMakeTransparent_) FadeGraphic(image.Get(), alpha, AlphaTransitionDuration);
    for (const Ref<Text>& text : TextToMakeTransparent) FadeGraphic(text.Get(), alpha, AlphaTransitionDuration);
    for (const Ref<Text>& text : TMPTextToMakeTransparent) FadeGraphic(text.Get(), alpha, AlphaTransitionDuration);
}

ITranparentOnClose* TransperentTrigger::FindFader(const SceneObject& object) {
    // ITranparentOnClose is not a Component, so only a dynamic_cast can find it from the component
    // pointer.
    for (const auto& c : object.components())
        if (c->IsAlive())
            if (auto* fader = dynamic_cast<ITranparentOnClose*>(c.get())) return fader;
    return nullptr;
}

void TransperentTrigger::OnTriggerEnter(Collider& other) {
    if (ITranparentOnClose* fader = FindFader(other.gameObject())) fader->SetTransparent();
}

void TransperentTrigger::OnTriggerExit(Collider& other) {
    if (ITranparentOnClose* fader = FindFader(other.gameObject())) fader->ResetDefaults();
}

}  // namespace pw
