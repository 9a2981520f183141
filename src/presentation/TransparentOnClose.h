#pragma once
// Fading a set of renderers, images and texts while something stands in a trigger volume:
// TransperentTrigger sits on the object with the trigger volume and tells the
// ITranparentOnClose component of whatever enters it to fade (alpha 0.2) and, when it leaves,
// to come back (alpha 1).
#include <utility>
#include <vector>

#include "platform/Scene.h"

namespace pw {

class UiImage;
class MeshRenderer;
class Text;

class ITranparentOnClose {
public:
    virtual ~ITranparentOnClose() = default;
    virtual void SetTransparent() = 0;
    virtual void ResetDefaults() = 0;
};

class AbstractTranparentOnClose : public Component, public ITranparentOnClose {
public:
    static constexpr float kTransparentAlpha = 0.2f;

    // Authored.
    std::vector<Ref<Text>> TextToMakeTransparent;
    std::vector<Ref<Text>> TMPTextToMakeTransparent;

    AbstractTranparentOnClose() = default;
    // A copy takes the authored lists only, as a cloned template should.
    AbstractTranparentOnClose(const AbstractTranparentOnClose& o)
        : Component(o),
          ITranparentOnClose(),
          TextToMakeTransparent(o.TextToMakeTransparent),
          TMPTextToMakeTransparent(o.TMPTextToMakeTransparent) {}

    void Visit(Fields& f) override;
    void SetTransparent() override { FadeTo(kTransparentAlpha); }
    void ResetDefaults() override { FadeTo(1.f); }

    float alphaTransitionDuration() const { return AlphaTransitionDuration; }

    // The lists filled by code only (not authored, not copied).
    void AddRendererToMakeTransparent(Ref<MeshRenderer> r) { renderersToMakeTransparent_.push_back(std::move(r)); }
    void AddImageToMakeTransparent(Ref<UiImage> image) { imagesToMakeTransparent_.push_back(std::move(image)); }
    const std::vector<Ref<MeshRenderer>>& renderersToMakeTransparent() const { return renderersToMakeTransparent_; }
    const std::vector<Ref<UiImage>>& imagesToMakeTransparent() const { return imagesToMakeTransparent_; }

private:
    // Tweens every colour to the same colour with `alpha` over AlphaTransitionDuration.
    void FadeTo(float alpha);
    float AlphaTransitionDuration = 0.1f;                        // seconds
    std::vector<Ref<MeshRenderer>> renderersToMakeTransparent_;  // every material's main colour fades
    std::vector<Ref<UiImage>> imagesToMakeTransparent_;
};

class TransperentTrigger final : public Component {
public:
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    // The first component of the object that implements ITranparentOnClose, or nullptr.
    static ITranparentOnClose* FindFader(const SceneObject& object);
};

}  // namespace pw
