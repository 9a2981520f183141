#pragma once
// The device facts the presentation behaviours adapt to: the tall-phone and tablet tests, the
// press-feedback scale and the greyed-out colour. The studio settings work them out once per
// process; presentation does not depend on the services layer, so whoever wires the program
// together installs a source that reads them (PresentationProfile::SetSource). Until then the
// defaults hold: neither a tall phone nor a tablet, 0.85 and half-opaque white.
#include "platform/Math.h"

namespace pw {

struct ScreenProfile {
    bool isOverYPhone = false;
    bool isTablet = false;
    float popScaleDown = 0.85f;                   // pressed buttons shrink to this share of their rest scale
    Color halfOpacityColor{1.f, 1.f, 1.f, 0.5f};  // switched-off buttons
};

class PresentationProfile {
public:
    using Source = ScreenProfile (*)();
    // The profile from the installed source (read every call: the source decides what to cache).
    static ScreenProfile Current();
    // nullptr: back to the defaults.
    static void SetSource(Source source);
};

}  // namespace pw
