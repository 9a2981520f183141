#pragma once
// Easing curves for tweens: the standard Penner set. Evaluate maps a time fraction in 0..1 to an
// eased fraction; 0 gives exactly 0 and 1 exactly 1 for every curve, so a tween lands on its end
// value. Back and Elastic overshoot (leave 0..1) in between, by design.
#include <cmath>
#include <cstdint>

#include "platform/EnumNames.h"

namespace pw {

enum class Ease : uint8_t {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};
PW_ENUM_NAMES(Ease, Linear, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic,
              InQuart, OutQuart, InOutQuart, InQuint, OutQuint, InOutQuint, InExpo, OutExpo, InOutExpo, InCirc, OutCirc,
              InOutCirc, InElastic, OutElastic, InOutElastic, InBack, OutBack, InOutBack, InBounce, OutBounce,
              InOutBounce)

constexpr int kEaseCount = int(Ease::InOutBounce) + 1;
constexpr Ease kDefaultEase = Ease::OutQuad;

// The curve's name as written in code ("OutQuad"), for logs and authored data.
const char* EaseName(Ease e);
// The curve with that name; false (and `out` untouched) when there is none.
bool EaseFromName(const char* name, Ease& out);

#if defined(__GNUC__) || defined(__clang__)
#define PW_EASE_INLINE [[gnu::always_inline]] inline
#else
#define PW_EASE_INLINE inline
#endif

// The eased fraction at time fraction `t`. t is clamped to 0..1 (NaN reads as 0). Always
// inlined, so the tween pass compiles the curves into its loop (a jump table on the curve)
// instead of calling out per tween.
PW_EASE_INLINE float Evaluate(Ease e, float t);
// The same value for a `t` already in 0..1 (never NaN), as the tween pass's fractions are: the
// polynomial curves, which give exactly 0 and 1 at the ends by themselves, skip the clamp.
PW_EASE_INLINE float EvaluateUnit(Ease e, float t);

namespace ease_detail {
constexpr float kPi = 3.14159265358979f;
// Overshoot of the Back curves (about 10 %), and its in-out variant.
constexpr float kBack = 1.70158f;
constexpr float kBackInOut = kBack * 1.525f;

inline float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1.f / d) return n * t * t;
    if (t < 2.f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// b^N by repeated multiplication, unrolled at compile time.
template <int N>
constexpr float Pow(float b) {
    if constexpr (N == 0)
        return 1.f;
    else
        return Pow<N - 1>(b) * b;
}
template <int N>
constexpr float InPow(float t) {
    return Pow<N>(t);
}
template <int N>
constexpr float OutPow(float t) {
    return 1.f - Pow<N>(1.f - t);
}
template <int N>
constexpr float InOutPow(float t) {
    // 2^(N-1) t^N on the first half, mirrored on the second.
    return t < 0.5f ? Pow<N - 1>(2.f) * Pow<N>(t) : 1.f - Pow<N>(-2.f * t + 2.f) * 0.5f;
}

// The curve's closed form, unclamped.
PW_EASE_INLINE float Curve(Ease e, float t) {
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1.f - std::cos(t * kPi * 0.5f);
        case Ease::OutSine:
            return std::sin(t * kPi * 0.5f);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1.f) * 0.5f;
        case Ease::InQuad:
            return InPow<2>(t);
        case Ease::OutQuad:
            return OutPow<2>(t);
        case Ease::InOutQuad:
            return InOutPow<2>(t);
        case Ease::InCubic:
            return InPow<3>(t);
        case Ease::OutCubic:
            return OutPow<3>(t);
        case Ease::InOutCubic:
            return InOutPow<3>(t);
        case Ease::InQuart:
            return InPow<4>(t);
        case Ease::OutQuart:
            return OutPow<4>(t);
        case Ease::InOutQuart:
            return InOutPow<4>(t);
        case Ease::InQuint:
            return InPow<5>(t);
        case Ease::OutQuint:
            return OutPow<5>(t);
        case Ease::InOutQuint:
            return InOutPow<5>(t);
        case Ease::InExpo:
            return std::exp2(10.f * t - 10.f);
        case Ease::OutExpo:
            return 1.f - std::exp2(-10.f * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::exp2(20.f * t - 10.f) * 0.5f : (2.f - std::exp2(-20.f * t + 10.f)) * 0.5f;
        case Ease::InCirc:
            return 1.f - std::sqrt(1.f - t * t);
        case Ease::OutCirc:
            return std::sqrt(1.f - (t - 1.f) * (t - 1.f));
        case Ease::InOutCirc:
            return t < 0.5f ? (1.f - std::sqrt(1.f - 4.f * t * t)) * 0.5f
                            : (std::sqrt(1.f - (-2.f * t + 2.f) * (-2.f * t + 2.f)) + 1.f) * 0.5f;
        case Ease::InElastic: {
            constexpr float c = 2.f * kPi / 3.f;
            return -std::exp2(10.f * t - 10.f) * std::sin((10.f * t - 10.75f) * c);
        }
        case Ease::OutElastic: {
            constexpr float c = 2.f * kPi / 3.f;
            return std::exp2(-10.f * t) * std::sin((10.f * t - 0.75f) * c) + 1.f;
        }
        case Ease::InOutElastic: {
            constexpr float c = 2.f * kPi / 4.5f;
            const float s = std::sin((20.f * t - 11.125f) * c);
            return t < 0.5f ? -(std::exp2(20.f * t - 10.f) * s) * 0.5f : std::exp2(-20.f * t + 10.f) * s * 0.5f + 1.f;
        }
        case Ease::InBack:
            return (kBack + 1.f) * t * t * t - kBack * t * t;
        case Ease::OutBack: {
            const float u = t - 1.f;
            return 1.f + (kBack + 1.f) * u * u * u + kBack * u * u;
        }
        case Ease::InOutBack: {
            constexpr float c = kBackInOut;
            if (t < 0.5f) return (4.f * t * t * ((c + 1.f) * 2.f * t - c)) * 0.5f;
            const float u = 2.f * t - 2.f;
            return (u * u * ((c + 1.f) * u + c) + 2.f) * 0.5f;
        }
        case Ease::InBounce:
            return 1.f - OutBounce(1.f - t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1.f - OutBounce(1.f - 2.f * t)) * 0.5f : (1.f + OutBounce(2.f * t - 1.f)) * 0.5f;
    }
    return t;  // an out-of-range enumerator behaves as Linear
}
// Whether the closed form alone is exactly 0 at t = 0 and 1 at t = 1: powers of t or of 1 - t.
constexpr bool EndsExact(Ease e) { return e == Ease::Linear || (e >= Ease::InQuad && e <= Ease::InOutQuint); }
}  // namespace ease_detail

PW_EASE_INLINE float Evaluate(Ease e, float t) {
    if (!(t > 0.f)) return 0.f;
    if (t >= 1.f) return 1.f;
    return ease_detail::Curve(e, t);
}

PW_EASE_INLINE float EvaluateUnit(Ease e, float t) {
    return ease_detail::EndsExact(e) ? ease_detail::Curve(e, t) : Evaluate(e, t);
}

}  // namespace pw
