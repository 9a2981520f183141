#pragma once
// Remapping, random picks, number formatting, angle clamping, projectile formulas, easing blends
// and Bézier curves. Static and stateless; main thread only (the random picks use pw::Random).
//
// Projectiles fly under constant gravity `g` (negative, units per second squared, y up) with no
// drag; heights are scene units above the start point.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Random.h"
#include "util/Extensions.h"

namespace pw {

class MathsAndPhysics {
public:
    static constexpr float kGravity = -9.81f;

    // ---- remapping ----------------------------------------------------------------------
    // (value - from1) / (to1 - from1) * (to2 - from2) + from2; with `clamped`, kept within
    // [min(from2, to2), max(from2, to2)].
    static float Remap(float value, float from1, float to1, float from2, float to2, bool clamped = false);
    // (value - inMin) * (outMax - outMin) / (inMax - inMin) + outMin, never clamped.
    static float RemapFloat(float value, float inMin, float inMax, float outMin, float outMax);
    // Per coordinate: from2 + f * (to2 - from2), f = (value - from1) / (to1 - from1).
    static Vec3 RemapVector3(Vec3 value, Vec3 from1, Vec3 to1, Vec3 from2, Vec3 to2);

    // ---- formatting and angles ------------------------------------------------------------
    // Truncates toward zero to `digitCount` decimals: value - fmod(value, 1 / 10^digitCount).
    static float Format(float value, int digitCount);
    // Short text for counts: "150M", "2.5M", "123.5k", "50k", "9,999" (invariant culture).
    static std::string FormatNumber(float num);
    // Wraps once into [-360, 360] (add 360 below -360, then subtract 360 above 360), then clamps.
    static float ClampAngle(float angle, float min, float max);
    // Clamps each axis of the rotation's half-angle form to ±bounds (degrees). Not normalised.
    static Quat ClampRotation(Quat q, Vec3 bounds);

    // ---- random picks ------------------------------------------------------------------------
    // A draw from [min, max) (or [min, max] when `maxIncluded`) that is not in `excluded`.
    // An empty range draws `min`. Throws std::invalid_argument when every candidate is excluded.
    static int GenerateRandomInteger(int min, int max, bool maxIncluded = false, const std::vector<int>& excluded = {});
    // `count` distinct integers of [min, max). Throws std::invalid_argument when the range holds
    // fewer than `count` values.
    static std::vector<int> GenerateRandomUniqueIntegers(int min, int max, int count);

    template <class T>
    static const T& GetRandomElementFromList(const std::vector<T>& list) {
        return Extensions::RandomItem(list);
    }
    // Draws again while the element is in `excluded`. Throws std::invalid_argument when every
    // element is excluded (std::out_of_range when the list is empty).
    template <class T>
    static const T& GetRandomElementFromList(const std::vector<T>& list, const std::vector<T>& excluded) {
        if (list.empty()) throw std::out_of_range("Cannot select a random item from an empty list");
        if (!AnyAllowed(list, excluded))
            throw std::invalid_argument("Cannot select a random item: every element is excluded");
        for (;;) {
            const T& e = list[size_t(Random::Range(0, int(list.size())))];
            if (!Contains(excluded, e)) return e;
        }
    }
    // `count` picks that do not repeat within each round of list-size picks: the working
    // exclusions start as `excluded` and get every pick; they are reset at the start of each
    // round, and also when a list with equal elements runs out of allowed ones early.
    template <class T>
    static std::vector<T> GetRandomElementsFromList(const std::vector<T>& list, int count,
                                                    const std::vector<T>& excluded = {}) {
        std::vector<T> result;
        if (count <= 0) return result;
        if (list.empty()) throw std::out_of_range("Cannot select a random item from an empty list");
        result.reserve(size_t(count));
        std::vector<T> working = excluded;
        for (int i = 0; i < count; ++i) {
            if (i % int(list.size()) == 0 || !AnyAllowed(list, working)) working = excluded;
            const T& e = GetRandomElementFromList(list, working);
            result.push_back(e);
            working.push_back(e);
        }
        return result;
    }

    // ---- projectiles ---------------------------------------------------------------------
    // Launch velocity (0, vy, vz) that rises `topHeight` above `start` and comes down on `end`
    // (the y-z plane; x is ignored). A target above the apex raises the apex to the target's
    // height, and a negative height counts as 0. Zero when `gravity` is not negative; no
    // horizontal speed when the flight takes no time.
    static Vec3 GetThrowForceFromAtoB(Vec3 start, Vec3 end, float topHeight, float gravity = kGravity);
    // The same with the x component: ((end.x - start.x) / T, vy, (end.z - start.z) / T).
    static Vec3 Get3DThrowForceFromAtoB(Vec3 start, Vec3 end, float topHeight, float gravity = kGravity);
    // Where a throw with velocity (., v.y, v.z) comes down at `relativeHeight` above the start,
    // along world +Z. A height above the apex is never reached: the apex is used instead.
    static Vec3 GetTargetPosFromThrowForce(Vec3 start, Vec3 throwForce, float relativeHeight = 0,
                                           float gravity = kGravity);

    // ---- easing blends (t = x / max; a zero range gives 0) ------------------------------
    static float EaseOutQuintBlend(float x, float max = 1, bool scale = false);
    static float EaseOutCubicBlend(float x, float max = 1, bool scale = false);
    static float EaseInCubicBlend(float x, float max = 1, bool scale = false);
    static float EaseInQuintBlend(float x, float max = 1, bool scale = false);
    // Overshoots past max with c1 = max(outValueScale, 0) + 0.70158; clamped to [0, max] only
    // when `scale` and t >= max.
    static float EaseOutBackBlend(float x, float max = 1, bool scale = false, float outValueScale = 1);

    // ---- Bézier curves of up to 17 control points (degree 16) -----------------------------
    class BezierCurve {
    public:
        static constexpr int kMaxDegree = 16;
        // Points at t = 0, interval, 2 interval, ... while t <= 1 + interval - 0.0001 (t kept
        // in single precision, as it accumulates): with 0.01, 101 points. A step that would pass
        // t = 1 is taken at t = 1, so the last point never leaves the curve. More than 17 control
        // points: the message below is logged and only the first 16 are used. No control points,
        // or an interval that is not positive, give an empty list (the latter with an error).
        static std::vector<Vec3> PointList3(const std::vector<Vec3>& controlPoints, float interval = 0.01f);
        // Points at t = 0, 1/pointsCount, ... while t < 1 (the end point excluded). A count that
        // is not positive gives an empty list with an error.
        static std::vector<Vec3> PointList3(const std::vector<Vec3>& controlPoints, int pointsCount);

        static float Bernstein(int n, int i, float t);
        static float Binomial(int n, int i);
        // 0! to 16! in single precision.
        static const float* Factorial();

        static constexpr const char* kTooManyPointsMessage =
            "You have used more than 16 control points. The maximum control points allowed is 16.";

    private:
        static Vec3 Point(const std::vector<Vec3>& points, size_t count, int n, float t);
        static size_t UsableCount(const std::vector<Vec3>& points, int& n);
    };

private:
    template <class T>
    static bool Contains(const std::vector<T>& list, const T& v) {
        return std::find(list.begin(), list.end(), v) != list.end();
    }
    template <class T>
    static bool AnyAllowed(const std::vector<T>& list, const std::vector<T>& excluded) {
        for (const T& e : list)
            if (!Contains(excluded, e)) return true;
        return false;
    }
};

}  // namespace pw
