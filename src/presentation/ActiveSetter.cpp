/*
 * Looks up the button's parts on the first SetState and keeps references to them, then passes one
 * on/off flag to each part still alive, reading the grey colour from the current profile on each
 * call.
 */
#include "presentation/ActiveSetter.h"

#include "platform/Ui.h"
#include "presentation/ButtonPopAnim.h"
#include "presentation/ScreenProfile.h"

namespace pw {

PW_COMPONENT(ActiveSetter);
PW_METHOD(ActiveSetter, SetState);

void ActiveSetter::Visit(Fields& f) { f("defaultColor", defaultColor); }

void ActiveSetter::FindParts() {
    // Found once, on first use, on this object only.
    found_ = true;
    button_ = GetComponent<Button>();
    image_ = GetComponent<UiImage>();
    popAnim_ = GetComponent<ButtonPopAnim>();
    text_ = GetComponent<Text>();
}

void ActiveSetter::SetState(bool willOpen) {
    if (!found_) FindParts();
    const Color off = PresentationProfile::Current().halfOpacityColor;
    if (Button* b = button_.Get()) b->interactable = willOpen;
    // Switched on, the image turns plain white whatever tint it had before.
    if (UiImage* i = image_.Get()) {
        i->color = willOpen ? Color::White() : off;
        i->raycastTarget = willOpen;
    }
    if (ButtonPopAnim* p = popAnim_.Get()) p->SetEnabled(willOpen);
    if (Text* t = text_.Get()) t->color = willOpen ? defaultColor : off;
}

}  // namespace pw
