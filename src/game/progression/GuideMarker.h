#pragma once
// Shows the player where to go next, for the target of the worker's guide arrow (the tutorial
// step's target): a marker that bobs above the target in the world, an arrow pinned to the
// screen's edge that points at it while it is not well inside the view, and a pulse of the
// target's floor pad. It also shows short notices in the hint area ("bring it to the assembly
// table first"). One projection per frame, no allocation in steady state.
#include <string>
#include <string_view>
#include <vector>

#include "game/frame/Singleton.h"

namespace pw {

class RectTransform;
class Text;

class GuideMarker final : public Singleton<GuideMarker> {
public:
    struct Pad {
        Ref<SceneObject> target;  // a guide target
        Ref<SceneObject> pad;     // its floor pad, pulsed while it is the target
        void Visit(Fields& f) {
            f("target", target);
            f("pad", pad);
        }
    };

    Ref<SceneObject> worldArrow;     // a 3D marker placed above the target, bobbing (optional)
    Ref<RectTransform> targetArrow;  // a screen arrow pointing down, kept over the target's screen point, bobbing
    Ref<RectTransform> edgeArrow;    // a screen arrow that points right at rotation 0
    Ref<RectTransform> topBand;      // kept clear by the edge arrow (the hint band under the HUD)
    Ref<Text> notice;                // the notice label; its object is shown while a notice lasts
    std::vector<Pad> pads;
    float height = 2.4f;        // scene units above the target's origin
    float bobAmplitude = 0.3f;  // scene units
    float arrowBob = 24.f;      // canvas units: the screen arrow's bob
    float bobSpeed = 4.f;       // radians per second
    float wellInside = 0.1f;    // a target nearer than this share of the screen to an edge counts as off view
    float edgeInset = 80.f;     // canvas units between the edge arrow's centre and the screen's edge
    float padPulse = 0.12f;     // the pad's scale swings by this fraction
    float noticeSeconds = 2.5f;

    void Visit(Fields& f) override;
    void Start() override;
    void LateUpdate() override;

    // The notices play shows (their text keys): the label has room for the longest from the start.
    static constexpr std::string_view kHandsFullNotice = "hint.handsfull";
    static constexpr std::string_view kNotices[] = {kHandsFullNotice};

    // Shows the localised text of `key` for noticeSeconds (restarting the time when it shows already).
    void ShowNotice(std::string_view key);
    bool noticeShown() const { return noticeLeft_ > 0; }
    // The target now pointed at, or nullptr.
    SceneObject* currentTarget() const;
    bool edgeArrowShown() const { return edgeShown_; }

private:
    void SetPad(SceneObject* target);

    Ref<SceneObject> padTarget_;
    Ref<SceneObject> pad_;
    Vec3 padScale_{1.f};
    std::string noticeKey_;
    float noticeLeft_ = 0;
    bool edgeShown_ = false;
};

}  // namespace pw
