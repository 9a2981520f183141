#pragma once
// Switches a button on and off as a whole: its control, image, press feedback and label.
// Switched off, the image and the label are greyed (the half-opacity colour), the image stops
// catching pointers and the button cannot be used.
#include "platform/Scene.h"

namespace pw {

class Button;
class ButtonPopAnim;
class UiImage;
class Text;

class ActiveSetter final : public Component {
public:
    Color defaultColor = Color::White();  // the label's colour while switched on

    ActiveSetter() = default;
    // A copy (a cloned button) finds its own parts: the cached ones are not copied.
    ActiveSetter(const ActiveSetter& o) : Component(o), defaultColor(o.defaultColor) {}

    void Visit(Fields& f) override;
    // Every part that the object lacks is skipped.
    void SetState(bool willOpen);

private:
    void FindParts();
    bool found_ = false;
    Ref<Button> button_;
    Ref<UiImage> image_;
    Ref<ButtonPopAnim> popAnim_;
    Ref<Text> text_;
};

}  // namespace pw
