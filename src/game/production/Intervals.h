#pragma once
// Repeated actions (making, taking, dropping, throwing and consuming blocks) add each step's
// duration to an accumulator and act when the sum reaches their interval. Sums of float steps
// fall a hair short of the exact multiple (ten steps of 0.02 s add up to 0.19999997 s), so
// "reaches" allows for that rounding; otherwise a 0.2 s interval would act every 11th step. The
// allowance (0.1 ms) is far below any step, so an action never comes a step early.
namespace pw {

constexpr float kIntervalRounding = 1e-4f;  // seconds

inline bool IntervalReached(float accumulated, float interval) { return accumulated >= interval - kIntervalRounding; }

}  // namespace pw
