#pragma once
// Easing curves for tweens: the standard Penner set. Evaluate maps a time fraction in 0..1 to an
// eased fraction; 0 gives exactly 0 and 1 exactly 1 for every curve, so a tween lands on its end
// value. Back and Elastic overshoot (leave 0..1) in between, by design.
#include <cstdint>

namespace pw {

enum class Ease : uint8_t {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
};

constexpr int kEaseCount = int(Ease::InOutBounce) + 1;
constexpr Ease kDefaultEase = Ease::OutQuad;

// The eased fraction at time fraction `t`. t is clamped to 0..1 (NaN reads as 0).
float Evaluate(Ease e, float t);

// The curve's name as written in code ("OutQuad"), for logs and authored data.
const char* EaseName(Ease e);
// The curve with that name; false (and `out` untouched) when there is none.
bool EaseFromName(const char* name, Ease& out);

}  // namespace pw
