/*
 * Holds numeric helpers: range mapping, short number text, angle limits, random draws with
 * exclusions, ballistic throws, easing curves and Bézier sampling. Number text goes through one
 * digit-string formatter after a unit has been picked. Both throw solvers share one vertical
 * flight plan and add their horizontal speeds to it. Curve sampling checks its input, limits the
 * number of control points, then sums Bernstein weights built from a factorial table. That table
 * is created on first use and then stays unchanged, while the random draws advance the shared
 * generator.
 */
#include "util/MathsAndPhysics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Log.h"

namespace pw {

// ---- remapping ---------------------------------------------------------------------------
float MathsAndPhysics::Remap(float value, float from1, float to1, float from2, float to2, bool clamped) {
    // from1 and to1 must differ, since their difference is the divisor.
    float v = (value - from1) / (to1 - from1) * (to2 - from2) + from2;
    // std::clamp needs its lower bound first, so min and max put a descending target range in
    // order. Mapping 15 from [0, 10] to [1, 0] gives -0.5, which is clamped to 0.
    if (clamped) v = std::clamp(v, std::min(from2, to2), std::max(from2, to2));
    return v;
}

float MathsAndPhysics::RemapFloat(float value, float inMin, float inMax, float outMin, float outMax) {
    // Multiplies before dividing, unlike Remap, so the two can differ in the last bits for the
    // same ranges.
    return (value - inMin) * (outMax - outMin) / (inMax - inMin) + outMin;
}

Vec3 MathsAndPhysics::RemapVector3(Vec3 value, Vec3 from1, Vec3 to1, Vec3 from2, Vec3 to2) {
    const Vec3 f = (value - from1) / (to1 - from1);
    return from2 + f * (to2 - from2);
}

// ---- formatting --------------------------------------------------------------------------
float MathsAndPhysics::Format(float value, int digitCount) {
    const float step = 1.f / std::pow(10.f, float(digitCount));
    // fmod keeps the sign of value, which is why negatives also move toward zero: with two digits,
    // -3.14159 loses about -0.00159 and becomes about -3.14.
    return value - std::fmod(value, step);
}

namespace {
// A custom numeric format of the form "0.##…" ("#,0" when grouped) in the invariant culture:
// the value taken at `precision` significant digits (7 for a float, 15 for a double, as that
// culture's formatter does), rounded half away from zero to at most `maxDecimals` decimals,
// trailing zero decimals dropped.
std::string FormatCustom(double value, int precision, int maxDecimals, bool group) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    // The sign is left out here and decided at the end, once rounding has shown whether anything
    // but zero remains. %e prints one digit before the point, hence precision - 1.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(value));
    // buf: d.ddddde±XX
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits.push_back(*p);
    // 1234.5 at 7 digits prints as 1.234500e+03: digits is 1234500 and pointPos is 4, so whole
    // becomes 1234 and fraction 500.
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    const int pointPos = exponent + 1;  // digits before the decimal point

    std::string whole, fraction;
    if (pointPos <= 0) {
        whole = "0";
        // For 0.05 the exponent is -2 and pointPos is -1, so one zero goes in front of the digits.
        fraction = std::string(size_t(-pointPos), '0') + digits;
    } else if (size_t(pointPos) >= digits.size()) {
        whole = digits + std::string(size_t(pointPos) - digits.size(), '0');
    } else {
        whole = digits.substr(0, size_t(pointPos));
        fraction = digits.substr(size_t(pointPos));
    }
    if (fraction.size() > size_t(maxDecimals)) {
        // Rounding works on the decimal digits, not the binary value, so 2.675 at 7 digits and two
        // decimals becomes 2.68 although the stored double lies just below the tie.
        const bool up = fraction[size_t(maxDecimals)] >= '5';
        fraction.resize(size_t(maxDecimals));
        if (up) {
            // Joining both parts lets a carry cross the decimal point. 999.95 to one decimal gives
            // 9999, which turns into 0000 and gains a leading 1.
            std::string all = whole + fraction;
            size_t i = all.size();
            while (i > 0 && all[i - 1] == '9') all[--i] = '0';
            if (i == 0)
                all.insert(all.begin(), '1');
            else
                ++all[i - 1];
            // The fraction keeps its length through the carry, so the split is counted from the
            // right: 10000 with one decimal becomes 1000 and 0.
            whole = all.substr(0, all.size() - fraction.size());
            fraction = all.substr(all.size() - fraction.size());
        }
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    const size_t nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? "0" : whole.substr(nz);

    std::string out;
    // A negative that rounds to zero loses its sign: -0.4 with no decimals prints as 0.
    if (value < 0 && !(whole == "0" && fraction.empty())) out.push_back('-');
    if (group) {
        // lead is the size of the short first group. For 1234567 it is 1, so commas go before
        // indexes 1 and 4; for 123456 it is 0, and the i != 0 test prevents a leading comma.
        const size_t lead = whole.size() % 3;
        for (size_t i = 0; i < whole.size(); ++i) {
            if (i != 0 && i % 3 == lead) out.push_back(',');
            out.push_back(whole[i]);
        }
    } else {
        out += whole;
    }
    if (!fraction.empty()) out += "." + fraction;
    return out;
}

constexpr int kFloatPrecision = 7;
constexpr int kDoublePrecision = 15;

std::string WithSuffix(std::string text, const char* suffix) {
    // Non-finite values print alone, without the unit letter.
    if (text == "NaN" || text == "Infinity" || text == "-Infinity") return text;
    return text + suffix;
}
}  // namespace

std::string MathsAndPhysics::FormatNumber(float num) {
    // The thresholds must be tested from the largest down, because each test also accepts
    // everything above it.
    if (num >= 100000000.f) return WithSuffix(FormatCustom(double(num) / 1000000.0, kDoublePrecision, 1, false), "M");
    if (num >= 1000000.f) return WithSuffix(FormatCustom(double(num / 1000000.f), kFloatPrecision, 2, false), "M");
    if (num >= 100000.f) return WithSuffix(FormatCustom(double(num / 1000.f), kFloatPrecision, 1, false), "k");
    if (num >= 10000.f) return WithSuffix(FormatCustom(double(num / 1000.f), kFloatPrecision, 2, false), "k");
    // Negative numbers fail every test above and arrive here whatever their size, so -2500000
    // prints as -2,500,000.
    return FormatCustom(double(num), kFloatPrecision, 0, true);
}

float MathsAndPhysics::ClampAngle(float angle, float min, float max) {
    // Angles within a full turn are not reduced to a signed equivalent: 350 with limits -45 and 45
    // is clamped to 45, not read as -10.
    if (angle < -360.f) angle += 360.f;
    if (angle > 360.f) angle -= 360.f;
    return std::clamp(angle, std::min(min, max), std::max(min, max));
}

Quat MathsAndPhysics::ClampRotation(Quat q, Vec3 bounds) {
    // Scaling all components so that w is 1 keeps the same rotation and turns x, y and z into
    // half-angle tangents that atan can convert to degrees.
    q.x /= q.w;
    q.y /= q.w;
    q.z /= q.w;
    q.w = 1.f;
    float* axes[3] = {&q.x, &q.y, &q.z};
    for (int a = 0; a < 3; ++a) {
        const float limit = std::abs(bounds[a]);
        // With x at 1 the angle is 2 * 45 = 90 degrees; a bound of 30 cuts it to 30, and x becomes
        // tan(15°), about 0.268.
        const float angle = std::clamp(2.f * kRad2Deg * std::atan(*axes[a]), -limit, limit);
        *axes[a] = std::tan(0.5f * kDeg2Rad * angle);
    }
    return q;
}

// ---- random picks ------------------------------------------------------------------------
int MathsAndPhysics::GenerateRandomInteger(int min, int max, bool maxIncluded, const std::vector<int>& excluded) {
    // The candidate range in 64 bits, so that [min, INT_MAX] can be drawn too.
    const int64_t lo = min;
    const int64_t hi = maxIncluded ? int64_t(max) + 1 : int64_t(max);  // exclusive
    const uint64_t span = hi > lo ? uint64_t(hi - lo) : 1;             // an empty range draws min
    // Refuse up front when the exclusions cover every candidate: the draw would never end.
    std::vector<int> inRange;
    // Exclusions outside the range are dropped and duplicates removed, so that the size compared
    // with span counts distinct blocked candidates. For [1, 4) with {2, 2, 9}, one of three is
    // blocked.
    for (int e : excluded)
        if (int64_t(e) >= lo && uint64_t(int64_t(e) - lo) < span) inRange.push_back(e);
    std::sort(inRange.begin(), inRange.end());
    inRange.erase(std::unique(inRange.begin(), inRange.end()), inRange.end());
    if (uint64_t(inRange.size()) >= span)
        throw std::invalid_argument("GenerateRandomInteger: every integer of the range is excluded");
    for (;;) {
        // The remainder lies in [0, span), so the sum stays within the int limits. Blocked values
        // are simply drawn again, which takes longer as the exclusions near the whole range.
        const int v = int(lo + int64_t(Random::Next() % span));
        if (!std::binary_search(inRange.begin(), inRange.end(), v)) return v;
    }
}

std::vector<int> MathsAndPhysics::GenerateRandomUniqueIntegers(int min, int max, int count) {
    std::vector<int> result;
    if (count <= 0) return result;
    if (int64_t(max) - int64_t(min) < int64_t(count))
        throw std::invalid_argument("GenerateRandomUniqueIntegers: the range holds fewer integers than asked for");
    result.reserve(size_t(count));
    // The result so far doubles as the exclusion list. It always holds fewer than count values
    // here, so the range check above guarantees a free candidate.
    for (int i = 0; i < count; ++i) result.push_back(GenerateRandomInteger(min, max, false, result));
    return result;
}

// ---- projectiles -------------------------------------------------------------------------
namespace {
// The vertical half of a throw, independent of horizontal distance. Read vy and time after
// checking ok.
struct Flight {
    float vy = 0;
    float time = 0;  // tUp + tDown
    bool ok = false;
};

Flight PlanThrow(Vec3 start, Vec3 end, float topHeight, float g) {
    Flight f;
    // Written as a negation so that a NaN gravity is rejected too.
    if (!(g < 0)) {
        Log::Error("#MathsAndPhysics: a throw needs a negative gravity");
        return f;
    }
    const float rise = end.y - start.y;
    // The apex must not lie below the target: with h >= rise and negative g, the root for tDown
    // gets no negative argument.
    const float h = std::max({topHeight, rise, 0.f});
    // With g = -10, a top height of 5 and a level target, vy is 10 and both tUp and tDown are 1,
    // so a target 6 units away needs a horizontal speed of 3.
    f.vy = std::sqrt(-2.f * g * h);
    const float tUp = std::sqrt(-2.f * h / g);
    const float tDown = std::sqrt(2.f * (rise - h) / g);
    f.time = tUp + tDown;
    f.ok = true;
    return f;
}
}  // namespace

Vec3 MathsAndPhysics::GetThrowForceFromAtoB(Vec3 start, Vec3 end, float topHeight, float gravity) {
    const Flight f = PlanThrow(start, end, topHeight, gravity);
    if (!f.ok) return Vec3(0.f);
    // The time is zero when the target is level with the start and the top height is not positive;
    // dividing would then give infinity or NaN.
    const float vz = f.time > 0 ? (end.z - start.z) / f.time : 0.f;
    return {0.f, f.vy, vz};
}

Vec3 MathsAndPhysics::Get3DThrowForceFromAtoB(Vec3 start, Vec3 end, float topHeight, float gravity) {
    const Flight f = PlanThrow(start, end, topHeight, gravity);
    if (!f.ok) return Vec3(0.f);
    if (!(f.time > 0)) return {0.f, f.vy, 0.f};
    return {(end.x - start.x) / f.time, f.vy, (end.z - start.z) / f.time};
}

Vec3 MathsAndPhysics::GetTargetPosFromThrowForce(Vec3 start, Vec3 v, float relativeHeight, float g) {
    if (!(g < 0)) {
        Log::Error("#MathsAndPhysics: a throw needs a negative gravity");
        return start;
    }
    const float h = v.y * v.y / (-2.f * g);
    // Capping at the apex keeps r - h from being positive, so the second root below stays real.
    const float r = std::min(relativeHeight, h);
    // Climb plus descent, as in PlanThrow. For v.y = 10, v.z = 3, g = -10 and height 0, h is 5 and
    // t is 2, so the landing point is 6 units along +Z.
    const float t = std::sqrt(-2.f * h / g) + std::sqrt(2.f * (r - h) / g);
    return start + Vec3(0, 0, 1) * (v.z * t) + Vec3(0, 1, 0) * r;
}

// ---- easing blends -----------------------------------------------------------------------
namespace {
float Pow3(float v) { return v * v * v; }
float Pow5(float v) { return v * v * v * v * v; }
// Ordering the bounds lets a negative max work, giving the range [max, 0].
float ClampToRange(float v, float max) { return std::clamp(v, std::min(0.f, max), std::max(0.f, max)); }
}  // namespace

float MathsAndPhysics::EaseOutQuintBlend(float x, float max, bool scale) {
    if (max == 0) return 0;
    // Halfway through, the result is 1 - 0.5^5 = 0.96875 of max. Beyond x = max the odd power
    // keeps it rising, so it passes max unless scale is set.
    const float v = (1.f - Pow5(1.f - x / max)) * max;
    return scale ? ClampToRange(v, max) : v;
}

float MathsAndPhysics::EaseOutCubicBlend(float x, float max, bool scale) {
    if (max == 0) return 0;
    const float v = (1.f - Pow3(1.f - x / max)) * max;
    return scale ? ClampToRange(v, max) : v;
}

float MathsAndPhysics::EaseInCubicBlend(float x, float max, bool scale) {
    if (max == 0) return 0;
    const float v = Pow3(x / max) * max;
    return scale ? ClampToRange(v, max) : v;
}

float MathsAndPhysics::EaseInQuintBlend(float x, float max, bool scale) {
    if (max == 0) return 0;
    const float v = Pow5(x / max) * max;
    return scale ? ClampToRange(v, max) : v;
}

float MathsAndPhysics::EaseOutBackBlend(float x, float max, bool scale, float outValueScale) {
    if (max == 0) return 0;
    const float t = x / max;
    const float c1 = std::max(outValueScale, 0.f) + 0.70158f;
    // c3 = c1 + 1 makes the curve start at 0, as 1 - c3 + c1 cancels out. With the default
    // outValueScale, c1 is 1.70158 and the value at t = 0.5 is already about 1.088 of max.
    const float c3 = c1 + 1.f;
    const float v = (1.f + c3 * Pow3(t - 1.f) + c1 * (t - 1.f) * (t - 1.f)) * max;
    return scale && t >= max ? ClampToRange(v, max) : v;
}

// ---- Bézier curves -----------------------------------------------------------------------
namespace {
// Limits the up-front reservation to 65536 points; longer lists still grow as points are added.
constexpr size_t kReserveCap = 1 << 16;
}  // namespace

const float* MathsAndPhysics::BezierCurve::Factorial() {
    static const auto table = [] {
        std::vector<float> f(kMaxDegree + 1);
        f[0] = 1.f;
        for (int i = 1; i <= kMaxDegree; ++i) f[size_t(i)] = f[size_t(i - 1)] * float(i);
        return f;
    }();
    return table.data();
}

float MathsAndPhysics::BezierCurve::Binomial(int n, int i) {
    const float* f = Factorial();
    // Needs 0 <= i <= n <= kMaxDegree, or the table is read out of bounds. For n = 4 and i = 2 it
    // gives 24 / (2 * 2) = 6.
    return f[n] / (f[i] * f[n - i]);
}

float MathsAndPhysics::BezierCurve::Bernstein(int n, int i, float t) {
    // pow(0, 0) is 1, so at t = 0 the first control point has the full weight, and at t = 1 the
    // last one has it.
    return Binomial(n, i) * std::pow(t, float(i)) * std::pow(1.f - t, float(n - i));
}

// Sets n to the curve's degree, one less than the returned count, and Point relies on that
// pairing. Seventeen points pass unchanged; from eighteen on, the curve ends at the sixteenth.
size_t MathsAndPhysics::BezierCurve::UsableCount(const std::vector<Vec3>& points, int& n) {
    n = int(points.size()) - 1;
    if (n > kMaxDegree) {
        Log::Info(kTooManyPointsMessage);
        n = 15;
        return 16;
    }
    return points.size();
}

Vec3 MathsAndPhysics::BezierCurve::Point(const std::vector<Vec3>& points, size_t count, int n, float t) {
    Vec3 p(0.f);
    for (size_t i = 0; i < count; ++i) p += Bernstein(n, int(i), t) * points[i];
    return p;
}

std::vector<Vec3> MathsAndPhysics::BezierCurve::PointList3(const std::vector<Vec3>& controlPoints, float interval) {
    std::vector<Vec3> out;
    if (!(interval > 0)) {
        Log::Error("#BezierCurve: the interval must be positive");
        return out;
    }
    // Must precede UsableCount, which would give a degree of -1 for an empty list.
    if (controlPoints.empty()) return out;
    int n = 0;
    const size_t count = UsableCount(controlPoints, n);
    // The extra interval admits a final step beyond 1, and the small subtraction stops a second
    // one when the steps land on 1. An interval of 0.25 gives five points; 0.3 also gives five,
    // with t = 1.2 drawn at 1.
    const float end = interval + 1.f - 0.0001f;
    out.reserve(std::min<size_t>(size_t(1.f / interval) + 2, kReserveCap));
    for (float t = 0.f; t <= end;) {
        out.push_back(Point(controlPoints, count, n, std::min(t, 1.f)));
        const float next = t + interval;
        if (next == t) break;  // a step below the float resolution at t would never end
        t = next;
    }
    return out;
}

std::vector<Vec3> MathsAndPhysics::BezierCurve::PointList3(const std::vector<Vec3>& controlPoints, int pointsCount) {
    std::vector<Vec3> out;
    if (pointsCount <= 0) {
        Log::Error("#BezierCurve: the points count must be positive");
        return out;
    }
    if (controlPoints.empty()) return out;
    int n = 0;
    const size_t count = UsableCount(controlPoints, n);
    const float step = 1.f / float(pointsCount);
    out.reserve(std::min<size_t>(size_t(pointsCount) + 2, kReserveCap));
    // A count of 4 samples t = 0, 0.25, 0.5 and 0.75. Since t stays below 1, no clamp is needed as
    // in the interval overload.
    for (float t = 0.f; t < 1.f;) {
        out.push_back(Point(controlPoints, count, n, t));
        const float next = t + step;
        if (next == t) break;  // a step below the float resolution at t would never end
        t = next;
    }
    return out;
}

}  // namespace pw
