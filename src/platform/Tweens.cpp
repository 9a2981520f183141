#include "platform/Tweens.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/Random.h"

// Sections: helpers (kinds and flags, rotations, random directions, Catmull-Rom paths, punch and
// shake waypoints); the tween state (the record, the lanes of fast slots, the pooled chunks,
// liveness and owners); start-up (the start value, waypoints and paths, speed); progress and
// values, the general path (Progress, Apply, Step, Advance); the fast path and the pass (Sync,
// the runs per curve, Pass); the system's interface (creating tweens; kills, queries and engine
// hooks); the options of one tween (Tween::).

namespace pw {
namespace {
uint32_t gNextSystemId = 1;

// Records live in fixed chunks that never move, so a callback that creates tweens (and so
// grows the pool) never invalidates the record whose callback is running.
constexpr uint32_t kChunkBits = 8;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr int kPathSamplesPerSpan = 10;
constexpr float kTwoPi = 6.28318530717959f;
// Frame times are floats summed into double clocks, so 5 fixed steps of 0.02 s add up to a hair
// under 0.1 s; this much slack lets such a tween end on the step where it is due.
constexpr double kTimeSlack = 1e-6;
// How far a lane's clocks may run past its base before the base moves up to them (seconds).
constexpr double kRebaseSeconds = 64;
// Whether full blocks of like slots get a loop of their own. Each loop is made once per curve and
// sort of row (about 5% more code in all), which pays for passes over thousands of tweens; a
// browser build ships it all to phones, where start-up counts for more, and the game runs tens.
#if defined(__EMSCRIPTEN__)
constexpr bool kAlikeBlocks = false;
#else
constexpr bool kAlikeBlocks = true;
#endif
constexpr size_t kPrefetchAhead = tween_detail::kPrefetchAhead;
#if defined(__GNUC__) || defined(__clang__)
#define PW_PREFETCH(address) __builtin_prefetch(address)
#else
#define PW_PREFETCH(address) ((void)0)
#endif

enum class Kind : uint8_t {
    Move,
    LocalMove,
    LocalMoveAxis,
    MoveBy,
    Rotate,
    LocalRotate,
    Scale,
    PunchScale,
    PunchPosition,
    ShakePosition,
    ShakeRotation,
    LookAt,
    Path,
    Value,
};

enum : uint16_t {
    kAlive = 1 << 0,    // running or waiting for its delay; cleared by completion and kills
    kStarted = 1 << 1,  // the delay is over and the start value was read
    kFixed = 1 << 2,
    kRealtime = 1 << 3,
    kSpeedBased = 1 << 4,
    kFullWay = 1 << 5,
    kSnapping = 1 << 6,
    kFadeOut = 1 << 7,
    kHasOnUpdate = 1 << 8,  // spares the pass a look at the cold half for most tweens
    kOnUpdateSet = 1 << 9,  // OnUpdate was called while the callback ran
};

Vec4 ToVec4(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat ToQuat(Vec4 v) { return Quat(v.w, v.x, v.y, v.z); }

// Spherical interpolation the short way that also extrapolates, since Back and Elastic eases
// (and incremental loops) ask for fractions outside 0..1.
Quat Slerp(Quat a, Quat b, float s) {
    float d = glm::dot(a, b);
    if (d < 0) {
        b = -b;
        d = -d;
    }
    if (d > 0.9995f) return glm::normalize(a + (b - a) * s);
    const float theta = std::acos(std::min(d, 1.f));
    const float sn = std::sin(theta);
    return glm::normalize(a * (std::sin((1.f - s) * theta) / sn) + b * (std::sin(s * theta) / sn));
}

// Angle between two rotations, degrees.
float AngleBetween(Quat a, Quat b) {
    const float d = std::min(std::abs(glm::dot(a, b)), 1.f);
    return 2.f * std::acos(d) * kRad2Deg;
}

// The world rotation that turns +Z towards `dir`, with the same up rule as Transform::LookAt.
Quat LookRotation(Vec3 dir, Quat fallback) {
    if (glm::dot(dir, dir) < 1e-12f) return fallback;
    dir = glm::normalize(dir);
    Vec3 up(0, 1, 0);
    if (std::abs(glm::dot(dir, up)) > 0.9999f) up = Vec3(0, 0, 1);
    return glm::quatLookAtLH(dir, up);
}

Vec3 RandomUnit() {
    const float z = Random::EffectRange(-1.f, 1.f);
    const float a = Random::EffectRange(0.f, kTwoPi);
    const float r = std::sqrt(std::max(0.f, 1.f - z * z));
    return {r * std::cos(a), r * std::sin(a), z};
}

// `v` turned by up to `maxDegrees` about a random axis perpendicular to it.
Vec3 TurnRandomly(Vec3 v, float maxDegrees) {
    Vec3 axis = glm::cross(v, RandomUnit());
    if (glm::dot(axis, axis) < 1e-8f) axis = glm::cross(v, Vec3(0, 1, 0));
    if (glm::dot(axis, axis) < 1e-8f) axis = Vec3(1, 0, 0);
    axis = glm::normalize(axis);
    const float angle = Random::EffectRange(-maxDegrees, maxDegrees) * kDeg2Rad;
    return glm::angleAxis(angle, axis) * v;
}

Vec3 CatmullRom(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float u) {
    const float u2 = u * u, u3 = u2 * u;
    return 0.5f * (2.f * p1 + (p2 - p0) * u + (2.f * p0 - 5.f * p1 + 4.f * p2 - p3) * u2 +
                   (3.f * p1 - p0 - 3.f * p2 + p3) * u3);
}

// Offsets at equal time steps from an implicit zero start; the last offset is zero.
Vec3 Waypoint(const std::vector<Vec3>& points, float p) {
    const size_t n = points.size();
    if (n == 0) return Vec3(0.f);
    const float pos = Clamp01(p) * float(n);
    const size_t seg = std::min(size_t(pos), n - 1);
    const float f = pos - float(seg);
    const Vec3 a = seg ? points[seg - 1] : Vec3(0.f);
    return a + (points[seg] - a) * f;
}

float Sanitize(float seconds) { return seconds > 0.f ? seconds : 0.f; }  // NaN and negatives read as 0
}  // namespace

// ---- the tween state: records, lanes and chunks ------------------------------------------------
struct Tweens::State {
    // The record of one tween: every option and the state of its run. The general path of the
    // pass and every API call read and write it.
    struct Core {
        uint16_t flags = 0;
        Kind kind = Kind::Value;
        pw::Ease ease = kDefaultEase;
        LoopType loopType = LoopType::Restart;
        uint8_t sub = 0;            // LocalMoveAxis: the axis; Value: the ValueKind
        int32_t loops = 1;          // cycles in all; -1 forever
        float duration = 0;         // seconds (a speed until a speed-based tween starts)
        float delay = 0;            // seconds
        float lastS = 0;            // MoveBy: the fraction of the offset applied so far
        float vibrato = 10;         // punches and shakes: swings per second
        float aux = 1;              // punch elasticity, shake randomness (degrees)
        double startClock = 0;      // clock value at creation (game, real or fixed time)
        Handle object;              // the moved scene object
        Handle target;              // the kill key, dropped when it dies; defaults to the object
        Handle owner;               // whose code the callbacks run; none runs once it died
        uint32_t lanePos = 0;       // the record's slot in its lane (frame or fixed)
        Vec4 from{0.f}, to{0.f};    // vectors, colours, Euler angles; quaternions as (x, y, z, w)
        double dFrom = 0, dTo = 0;  // Int, Long, Double
        Vec3 param{0.f};            // punch, shake strength, look-at point
        void* place = nullptr;      // Value: where the value is written when there is no setter
    };
    // The pass keeps, for every tween of a clock, a slot in creation order in parallel arrays
    // (a Lane). A slot holds what the fast path reads for a running move, local move, one-axis
    // move or scale, or a Float, Vec2, Vec3 or Colour value tween without OnUpdate: Sync fills it
    // after each general-path advance, and Invalidate sends it back to the general path
    // (mode kSlow) whenever an option, a kill or a completion changes the record. The pass
    // streams over the arrays in creation order, in runs of slots with the same curve, each run
    // one loop with its curve inlined; the fraction is computed in float, with no divide.
    // kValue calls the setter; kFloatAt .. kColorAt store into the tween's place (the slot's
    // target), with no call; kMove and after move the slot's Transform.
    enum : uint8_t { kSlow, kValue, kFloatAt, kVec2At, kVec3At, kColorAt, kMove, kLocalMove, kLocalMoveAxis, kScale };
    static constexpr bool MovesTransform(uint8_t mode) { return mode >= kMove; }
    static constexpr bool IsPlace(uint8_t mode) { return mode >= kFloatAt && mode <= kColorAt; }
    // Stores into a place and transform setters run no code of ours or the game's: they can
    // neither end tweens, nor create them, nor destroy objects.
    static constexpr bool RunsNoCode(uint8_t mode) { return IsPlace(mode) || MovesTransform(mode); }
    enum : uint8_t { kHotYoyo = 1 << 0, kHotIncremental = 1 << 1, kHotRealtime = 1 << 2 };
    struct Lane {
        std::vector<uint32_t> index, generation;  // the record; a slot whose generation no longer
                                                  // matches, or whose record moved to the other
                                                  // lane, is stale and dropped
        std::vector<uint8_t> mode;                // kSlow: the general path advances the slot
        std::vector<uint8_t> ease;                // pw::Ease
        std::vector<uint8_t> bits;                // kHot* flags
        std::vector<uint8_t> sub;                 // Value: the ValueKind; LocalMoveAxis: the axis
        std::vector<double> start;                // clock at which progress is 0: creation clock + delay
        std::vector<float> endAt;                 // seconds after `start` at which the tween completes,
                                                  // rounded down; +inf if endless
        // What the pass reads instead of `start` and `endAt`: both relative to the lane's `base`
        // for the slot's clock, in float. `endRel` is rounded down by more than the error of the
        // float clock, so a slot the fast path takes is never due; the general path makes the end.
        std::vector<float> startRel, endRel;
        std::vector<float> invDuration;  // 1 / seconds per cycle
        std::vector<Vec4> from, to;      // the values at fraction 0 and 1
        std::vector<void*> target;       // the moved Transform, or the value tween's Setter;
                                         // trusted only while `epoch` holds
        std::vector<Handle> check;       // the object or owner whose death ends the tween
        // The handle invalidation count at which every fast slot's target was last confirmed
        // alive; 0 when not confirmed. While it holds, the pass resolves no handle.
        uint32_t epoch = 0;
        // Changes on every Push, which may move the arrays, and on every Invalidate of one of its
        // slots: while it holds, the arrays are where they were and no slot changed its record.
        uint32_t stamp = 0;
        // The clocks (game or fixed, real) that startRel and endRel count from. Moved up to the
        // clocks every kRebaseSeconds, so the pass's clock relative to it stays small and exact
        // to a few microseconds in float.
        double base[2] = {0, 0};

        // The arrays the fast path reads, as pointers that stay valid until `stamp` changes.
        struct View {
            uint32_t stamp;
            uint8_t* mode;
            const uint8_t *bits, *sub;
            const float *startRel, *endRel, *invDuration;
            const Vec4 *from, *to;
            void* const* target;
        };
        View Look() {
            return {stamp,         mode.data(),        bits.data(), sub.data(), startRel.data(),
                    endRel.data(), invDuration.data(), from.data(), to.data(),  target.data()};
        }

        template <class F>
        void ForEachArray(F&& f) {
            f(index), f(generation), f(mode), f(ease), f(bits), f(sub), f(start), f(endAt);
            f(startRel), f(endRel), f(invDuration), f(from), f(to), f(target), f(check);
        }
        size_t size() const { return index.size(); }
        // Appends a slot for the general path; returns its position.
        uint32_t Push(uint32_t i, uint32_t g) {
            ForEachArray([](auto& v) { v.emplace_back(); });
            ++stamp;
            index.back() = i;
            generation.back() = g;
            return uint32_t(index.size() - 1);
        }
        void MoveSlot(size_t from, size_t to) {
            ForEachArray([&](auto& v) { v[to] = v[from]; });
        }
        void Resize(size_t n) {
            ForEachArray([&](auto& v) { v.resize(n); });
        }
        void Reserve(size_t n) {
            ForEachArray([&](auto& v) { v.reserve(n); });
        }
    };
    struct Cold {
        TweenCallback onUpdate, onComplete;
        std::vector<Vec3> points;    // path control points; punch and shake offsets
        std::vector<Vec3> samples;   // the path's polyline
        std::vector<float> lengths;  // cumulative length at each sample
    };
    struct Chunk {
        uint32_t gen[kChunkSize];  // generation of each record; 0 is never issued
        // Each setter's room for a callable too large to live in the Setter; before the
        // setters, so that it outlasts them when a chunk is destroyed.
        alignas(std::max_align_t) unsigned char wide[kChunkSize][tween_detail::kInlineBytes];
        Setter setter[kChunkSize];  // value tweens' setters
        Core core[kChunkSize];
        Cold cold[kChunkSize];
        Chunk() { std::fill(std::begin(gen), std::end(gen), 1u); }
    };

    Engine* engine;
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<uint32_t> freeList;
    Lane frame, fixed;
    // Point buffers of ended tweens, kept with their capacity. Punch, shake and path tweens are
    // few among many slots, so a buffer kept per slot would rarely be where the next one starts;
    // kept here, the buffers follow the use, and their number is bounded by the most such tweens
    // ever running at once. Starting one then allocates nothing once play has settled.
    std::vector<std::vector<Vec3>> spareVec3;
    std::vector<std::vector<float>> spareFloat;

    // Buffers are made in a few sizes (powers of two from 16 elements), so that a kept buffer
    // fits most later tweens: one a little longer than any before still finds its size there.
    static size_t RoomFor(size_t n) { return std::bit_ceil(std::max<size_t>(n, 16)); }
    // Gives `v` room for `n` elements, from a kept buffer when one is large enough. `v` is empty.
    template <class T>
    static void Room(std::vector<T>& v, size_t n, std::vector<std::vector<T>>& spares) {
        if (v.capacity() >= n) return;
        for (size_t k = spares.size(); k-- > 0;)
            if (spares[k].capacity() >= n) {
                std::swap(v, spares[k]);
                if (spares[k].capacity() == 0) {
                    spares[k] = std::move(spares.back());
                    spares.pop_back();
                }
                return;
            }
        v.reserve(RoomFor(n));
    }
    // Hands a buffer with capacity back to the spares (emptied).
    template <class T>
    static void Spare(std::vector<T>& v, std::vector<std::vector<T>>& spares) {
        v.clear();
        if (v.capacity() == 0) return;
        spares.push_back(std::move(v));
        v = {};
    }

    Core& core(uint32_t i) { return chunks[i >> kChunkBits]->core[i & (kChunkSize - 1)]; }
    uint32_t& gen(uint32_t i) { return chunks[i >> kChunkBits]->gen[i & (kChunkSize - 1)]; }
    Setter& setter(uint32_t i) { return chunks[i >> kChunkBits]->setter[i & (kChunkSize - 1)]; }
    void* wide(uint32_t i) { return chunks[i >> kChunkBits]->wide[i & (kChunkSize - 1)]; }
    Cold& cold(uint32_t i) { return chunks[i >> kChunkBits]->cold[i & (kChunkSize - 1)]; }

    // The live record behind a tween handle, or nullptr; `st` is set to its system's state.
    // For an option: the record is about to change, so its slot goes back to the general path.
    static Core* Open(const Tween& t, State*& st) {
        Tweens* sys = t.System();
        if (!sys) return nullptr;
        st = sys->s_.get();
        Core* c = st->Live(t.index_, t.generation_);
        if (c) st->Invalidate(t.index_);
        return c;
    }

    Core* Live(uint32_t i, uint32_t generation) {
        if (generation == 0 || i >= chunks.size() * kChunkSize) return nullptr;
        Core& c = core(i);
        return gen(i) == generation && (c.flags & kAlive) ? &c : nullptr;
    }

    double Now(uint16_t flags) const {
        const TimeState& t = engine->time();
        if (flags & kFixed) return t.fixedTime;
        return (flags & kRealtime) ? t.unscaledTime : t.time;
    }

    uint32_t Acquire() {
        if (freeList.empty()) {
            const uint32_t base = uint32_t(chunks.size()) * kChunkSize;
            chunks.push_back(std::make_unique<Chunk>());
            freeList.reserve(chunks.size() * kChunkSize);
            for (uint32_t k = kChunkSize; k-- > 0;) freeList.push_back(base + k);
        }
        const uint32_t i = freeList.back();
        freeList.pop_back();
        Core& c = core(i);
        c = Core{};
        c.flags = kAlive;
        Invalidate(i);
        return i;
    }

    void Release(uint32_t i) {
        Core& c = core(i);
        Invalidate(i);  // while kFixed still names the lane
        c.flags = 0;
        uint32_t& g = gen(i);
        if (++g == 0) g = 1;
        Cold& cd = cold(i);
        cd.onUpdate.Reset();
        cd.onComplete.Reset();
        setter(i).Reset();
        Spare(cd.points, spareVec3);
        Spare(cd.samples, spareVec3);
        Spare(cd.lengths, spareFloat);
        freeList.push_back(i);
    }

    uint32_t Begin(Kind kind, Handle object, Handle target, float duration) {
        if (object.generation && !Resolve(object)) return kNone;
        if (target.generation && !Resolve(target)) return kNone;
        const uint32_t i = Acquire();
        Core& c = core(i);
        c.kind = kind;
        c.object = object;
        c.target = target;
        c.duration = Sanitize(duration);
        c.startClock = Now(c.flags);
        c.lanePos = frame.Push(i, gen(i));
        return i;
    }

    // The moved object, or nullptr when the tween has none. `dead` is set when the object or the
    // target was destroyed.
    SceneObject* Resolved(const Core& c, bool& dead) {
        dead = false;
        SceneObject* o = nullptr;
        if (c.object.generation) {
            o = static_cast<SceneObject*>(Resolve(c.object));
            if (!o) dead = true;
        }
        if (!dead && c.target.generation && !(c.target == c.object) && !Resolve(c.target)) dead = true;
        return o;
    }

    bool Dead(const Core& c) {
        bool dead;
        Resolved(c, dead);
        return dead || (c.kind == Kind::Value && OwnerGone(c));
    }

    static bool OwnerGone(const Core& c) { return c.owner.generation && !Resolve(c.owner); }

    // True when the owner died: the callbacks are released (or, for a value tween, which is
    // nothing but its setter, the tween ends; Release frees the setter, which may be the caller
    // up the stack). A callback that is running has been moved out of its slot, so resetting
    // the slots never destroys running code.
    bool Orphaned(uint32_t i, Core& c) {
        if (!OwnerGone(c)) return false;
        if (c.kind == Kind::Value) {
            c.flags &= uint16_t(~kAlive);
            return true;
        }
        Cold& cd = cold(i);
        cd.onUpdate.Reset();
        cd.onComplete.Reset();
        c.flags &= uint16_t(~kHasOnUpdate);
        return true;
    }

    // ---- start-up: the start value, waypoints and paths, speed ----------------------------------
    void BuildPunch(Core& c, Cold& cd) {
        const int n = std::max(2, int(c.vibrato * c.duration));
        const float elasticity = std::clamp(c.aux, 0.f, 1.f);
        Room(cd.points, size_t(n), spareVec3);
        cd.points.resize(size_t(n));
        for (int i = 0; i < n - 1; ++i) {
            const float decay = 1.f - float(i) / float(n - 1);
            cd.points[size_t(i)] = (i % 2 == 0) ? c.param * decay : -c.param * (decay * elasticity);
        }
        cd.points[size_t(n - 1)] = Vec3(0.f);
    }

    void BuildShake(Core& c, Cold& cd) {
        const int n = std::max(2, int(c.vibrato * c.duration));
        const float randomness = std::clamp(c.aux, 0.f, 180.f);
        Room(cd.points, size_t(n), spareVec3);
        cd.points.resize(size_t(n));
        // Directions stay on the axes that have a strength, so a flat (x, y) shake swings at
        // full strength instead of losing whatever a random direction put into z.
        const Vec3 mask(c.param.x != 0.f, c.param.y != 0.f, c.param.z != 0.f);
        auto onAxes = [&](Vec3 d, Vec3 fallback) {
            d *= mask;
            return glm::dot(d, d) > 1e-8f ? glm::normalize(d) : fallback;
        };
        Vec3 dir = onAxes(RandomUnit(), glm::normalize(mask + Vec3(1e-6f)));
        for (int i = 0; i < n - 1; ++i) {
            if (i > 0) dir = onAxes(TurnRandomly(-dir, randomness), -dir);
            const float fade = (c.flags & kFadeOut) ? 1.f - float(i) / float(n - 1) : 1.f;
            cd.points[size_t(i)] = dir * c.param * fade;
        }
        cd.points[size_t(n - 1)] = Vec3(0.f);
    }

    void BuildPath(Cold& cd, Vec3 start) {
        const std::vector<Vec3>& pts = cd.points;
        const int n = int(pts.size()) + 1;  // the start plus the given points
        auto P = [&](int j) {
            j = std::clamp(j, 0, n - 1);
            return j == 0 ? start : pts[size_t(j - 1)];
        };
        cd.samples.clear();
        cd.lengths.clear();
        const size_t count = size_t(n - 1) * kPathSamplesPerSpan + 1;
        Room(cd.samples, count, spareVec3);
        Room(cd.lengths, count, spareFloat);
        for (int s = 0; s + 1 < n; ++s)
            for (int k = 0; k < kPathSamplesPerSpan; ++k)
                cd.samples.push_back(CatmullRom(P(s - 1), P(s), P(s + 1), P(s + 2), float(k) / kPathSamplesPerSpan));
        cd.samples.push_back(P(n - 1));
        float total = 0;
        cd.lengths.push_back(0);
        for (size_t k = 1; k < cd.samples.size(); ++k) {
            total += glm::length(cd.samples[k] - cd.samples[k - 1]);
            cd.lengths.push_back(total);
        }
    }

    static Vec3 PathAt(const Cold& cd, float p) {
        const float total = cd.lengths.back();
        if (total <= 0.f) return cd.samples.back();
        const float d = Clamp01(p) * total;
        const auto it = std::upper_bound(cd.lengths.begin(), cd.lengths.end(), d);
        if (it == cd.lengths.end()) return cd.samples.back();
        const size_t b = size_t(it - cd.lengths.begin());
        const size_t a = b - 1;
        const float span = cd.lengths[b] - cd.lengths[a];
        const float f = span > 0.f ? (d - cd.lengths[a]) / span : 0.f;
        return cd.samples[a] + (cd.samples[b] - cd.samples[a]) * f;
    }

    float Distance(const Core& c, const Cold& cd) const {
        switch (c.kind) {
            case Kind::LocalMoveAxis:
                return std::abs(c.to.x - c.from.x);
            case Kind::MoveBy:
                return glm::length(c.param);
            case Kind::Rotate:
            case Kind::LocalRotate:
                if (c.flags & kFullWay) return glm::length(Vec3(c.to) - Vec3(c.from));
                return AngleBetween(ToQuat(c.from), ToQuat(c.to));
            case Kind::LookAt:
                return AngleBetween(ToQuat(c.from), ToQuat(c.to));
            case Kind::Path:
                return cd.lengths.back();
            case Kind::Value: {
                const auto vk = ValueKind(c.sub);
                if (vk == ValueKind::Int || vk == ValueKind::Long || vk == ValueKind::Double)
                    return float(std::abs(c.dTo - c.dFrom));
                return glm::length(c.to - c.from);
            }
            default:
                return glm::length(Vec3(c.to) - Vec3(c.from));
        }
    }

    void Startup(Core& c, Cold& cd, SceneObject* o) {
        Transform* tr = o ? &o->transform() : nullptr;
        bool speedApplies = true;
        switch (c.kind) {
            case Kind::Move:
                c.from = Vec4(tr->position(), 0);
                break;
            case Kind::LocalMove:
                c.from = Vec4(tr->localPosition(), 0);
                break;
            case Kind::LocalMoveAxis:
                c.from.x = tr->localPosition()[c.sub];
                break;
            case Kind::MoveBy:
                c.lastS = 0;
                break;
            case Kind::Rotate:
            case Kind::LocalRotate: {
                const Quat cur = c.kind == Kind::Rotate ? tr->rotation() : tr->localRotation();
                if (c.flags & kFullWay) {
                    c.from = Vec4(EulerFromQuat(cur), 0);
                } else {
                    Quat to = QuatFromEuler(Vec3(c.to));
                    if (glm::dot(cur, to) < 0) to = -to;
                    c.from = ToVec4(cur);
                    c.to = ToVec4(to);
                }
                break;
            }
            case Kind::Scale:
                c.from = Vec4(tr->localScale(), 0);
                break;
            case Kind::PunchScale:
                c.from = Vec4(tr->localScale(), 0);
                BuildPunch(c, cd);
                speedApplies = false;
                break;
            case Kind::PunchPosition:
                c.from = Vec4(tr->localPosition(), 0);
                BuildPunch(c, cd);
                speedApplies = false;
                break;
            case Kind::ShakePosition:
                c.from = Vec4(tr->localPosition(), 0);
                BuildShake(c, cd);
                speedApplies = false;
                break;
            case Kind::ShakeRotation:
                c.from = ToVec4(tr->localRotation());
                BuildShake(c, cd);
                speedApplies = false;
                break;
            case Kind::LookAt: {
                const Quat cur = tr->rotation();
                Quat to = LookRotation(c.param - tr->position(), cur);
                if (glm::dot(cur, to) < 0) to = -to;
                c.from = ToVec4(cur);
                c.to = ToVec4(to);
                break;
            }
            case Kind::Path:
                BuildPath(cd, tr->position());
                break;
            case Kind::Value:
                break;
        }
        if ((c.flags & kSpeedBased) && speedApplies) {
            const float speed = c.duration;
            c.duration = speed > 0.f ? Distance(c, cd) / speed : 0.f;
        }
        c.flags |= kStarted;
    }

    // ---- progress and values; the general path --------------------------------------------------
    // The eased fraction `p` of cycle `k` where the tween ends.
    static void FinalProgress(const Core& c, float& p, int& k) {
        if (c.loops < 0) {  // completing an endless tween: the end of one forward cycle
            p = 1;
            k = 0;
            return;
        }
        k = c.loops - 1;
        p = (c.loopType == LoopType::Yoyo && (k & 1)) ? 0.f : 1.f;
    }

    // Where a started tween stands `t` seconds after its delay.
    static bool Progress(const Core& c, double t, float& p, int& k) {
        const double d = c.duration;
        if (d <= 0 || (c.loops > 0 && t >= d * c.loops - kTimeSlack)) {
            FinalProgress(c, p, k);
            return true;
        }
        const double cycles = std::max(t, 0.0) / d;  // >= 0, so truncation is floor
        k = cycles < 2e9 ? int(cycles) : 2000000000;
        const double whole = double(k);
        const float frac = float(cycles - whole);
        const bool backward = c.loopType == LoopType::Yoyo && (k & 1);
        p = Evaluate(c.ease, backward ? 1.f - frac : frac);
        return false;
    }

    static void ApplyValue(const Core& c, Setter& setter, float s) {
        if (!setter && !c.place) return;
        const Vec4 v = Mix(c.from, c.to, s);
        const double dv = Mix(c.dFrom, c.dTo, s);
        if (c.place) {
            Store(ValueKind(c.sub), c.place, v);
            return;
        }
        switch (ValueKind(c.sub)) {
            case ValueKind::Float: {
                const float x = v.x;
                setter(&x);
                break;
            }
            case ValueKind::Int: {
                const int x = int(std::lround(std::clamp(dv, -2147483648.0, 2147483647.0)));
                setter(&x);
                break;
            }
            case ValueKind::Long: {
                const int64_t x = int64_t(std::llround(std::clamp(dv, -9.2e18, 9.2e18)));
                setter(&x);
                break;
            }
            case ValueKind::Double:
                setter(&dv);
                break;
            case ValueKind::Color: {
                const Color x = Color::FromVec4(v);
                setter(&x);
                break;
            }
            case ValueKind::Vec2: {
                const Vec2 x(v);
                setter(&x);
                break;
            }
            case ValueKind::Vec3: {
                const Vec3 x(v);
                setter(&x);
                break;
            }
        }
    }

    // Writes value `v` of a place tween (Float, Vec2, Vec3 or Colour) into its place.
    PW_EASE_INLINE static void Store(ValueKind kind, void* place, const Vec4& v) {
        switch (kind) {
            case ValueKind::Float:
                *static_cast<float*>(place) = v.x;
                break;
            case ValueKind::Vec2:
                *static_cast<Vec2*>(place) = Vec2(v);
                break;
            case ValueKind::Color:
                *static_cast<Color*>(place) = Color::FromVec4(v);
                break;
            default:
                *static_cast<Vec3*>(place) = Vec3(v);
                break;
        }
    }

    void Apply(uint32_t i, Core& c, Cold& cd, SceneObject* o, float p, int k) {
        const float s = c.loopType == LoopType::Incremental ? p + float(k) : p;
        if (c.kind == Kind::Value) {
            ApplyValue(c, setter(i), s);
            return;
        }
        Transform& tr = o->transform();
        const Vec3 from(c.from), to(c.to);
        switch (c.kind) {
            case Kind::Move:
                tr.SetPosition(from + (to - from) * s);
                break;
            case Kind::LocalMove:
                tr.SetLocalPosition(from + (to - from) * s);
                break;
            case Kind::LocalMoveAxis: {
                Vec3 lp = tr.localPosition();
                lp[c.sub] = c.from.x + (c.to.x - c.from.x) * s;
                tr.SetLocalPosition(lp);
                break;
            }
            case Kind::MoveBy:
                tr.Translate(c.param * (s - c.lastS));
                c.lastS = s;
                break;
            case Kind::Rotate:
            case Kind::LocalRotate: {
                const Quat q = (c.flags & kFullWay) ? QuatFromEuler(from + (to - from) * s)
                                                    : Slerp(ToQuat(c.from), ToQuat(c.to), s);
                if (c.kind == Kind::Rotate)
                    tr.SetRotation(q);
                else
                    tr.SetLocalRotation(q);
                break;
            }
            case Kind::Scale:
                tr.SetLocalScale(from + (to - from) * s);
                break;
            case Kind::PunchScale:
                tr.SetLocalScale(from + Waypoint(cd.points, p));
                break;
            case Kind::PunchPosition:
            case Kind::ShakePosition: {
                Vec3 lp = from + Waypoint(cd.points, p);
                if (c.flags & kSnapping) lp = glm::round(lp);
                tr.SetLocalPosition(lp);
                break;
            }
            case Kind::ShakeRotation:
                tr.SetLocalRotation(ToQuat(c.from) * QuatFromEuler(Waypoint(cd.points, p)));
                break;
            case Kind::LookAt:
                tr.SetRotation(Slerp(ToQuat(c.from), ToQuat(c.to), s));
                break;
            case Kind::Path: {
                Vec3 pos = PathAt(cd, p);
                if (c.loopType == LoopType::Incremental) pos += (cd.samples.back() - cd.samples.front()) * float(k);
                tr.SetPosition(pos);
                break;
            }
            case Kind::Value:
                break;
        }
    }

    // Applies the value of (p, k), then runs OnUpdate and, when `done`, OnComplete. User code
    // may kill this tween or destroy its object at any callback, so each step re-checks.
    void Step(uint32_t i, Core& c, SceneObject* o, float p, int k, bool done) {
        Cold& cd = cold(i);
        Apply(i, c, cd, o, p, k);
        if (!(c.flags & kAlive)) return;
        if (Orphaned(i, c) && !(c.flags & kAlive)) return;  // the setter destroyed the owner
        if (c.flags & kHasOnUpdate) {
            // Run a moved-out copy, so the callback may replace or clear its own slot.
            TweenCallback fn = std::move(cd.onUpdate);
            c.flags &= uint16_t(~kOnUpdateSet);
            fn();
            if (!(c.flags & kAlive)) return;
            if (!(c.flags & kOnUpdateSet)) cd.onUpdate = std::move(fn);
        }
        if (!done) return;
        c.flags &= uint16_t(~kAlive);
        if (Dead(c) || OwnerGone(c)) return;
        if (cd.onComplete) cd.onComplete();
    }

    void Advance(uint32_t i, double now) {
        Core& c = core(i);
        bool dead;
        SceneObject* o = Resolved(c, dead);
        if (dead) {
            c.flags &= uint16_t(~kAlive);
            return;
        }
        Orphaned(i, c);
        if (!(c.flags & kAlive)) return;
        // Seconds since the delay ended, computed as the fast path does (see Sync).
        const double t = now - (c.startClock + double(c.delay));
        if (!(c.flags & kStarted)) {
            if (t < -kTimeSlack) return;
            Startup(c, cold(i), o);
        }
        float p;
        int k;
        const bool done = Progress(c, t, p, k);
        Step(i, c, o, p, k, done);
    }

    // ---- the fast path and the pass -------------------------------------------------------------
    Lane& LaneOf(const Core& c) { return (c.flags & kFixed) ? fixed : frame; }

    // Sends the record's slot back to the general path; Sync refills it after the next advance.
    void Invalidate(uint32_t i) {
        const Core& c = core(i);
        Lane& lane = LaneOf(c);
        if (c.lanePos < lane.size() && lane.index[c.lanePos] == i) lane.mode[c.lanePos] = kSlow;
        ++lane.stamp;
    }

    // Fills slot `pos` of `lane` from record i, or leaves it kSlow when the tween needs the
    // general path every frame (delays not over, OnUpdate, rotations, punches, shakes, paths,
    // MoveBy, Int/Long/Double values, a kill key other than the moved object, a value tween with
    // both a kill key and another owner). Runs right after the general path advanced the tween,
    // so the target it resolves is alive now.
    void Sync(uint32_t i, Lane& lane, size_t pos) {
        const Core& c = core(i);
        lane.mode[pos] = kSlow;
        if ((c.flags & (kAlive | kStarted)) != (kAlive | kStarted) || (c.flags & kHasOnUpdate)) return;
        if (!(c.duration > 0.f) || !std::isfinite(1.f / c.duration)) return;
        uint8_t mode = kSlow;
        Handle check = c.object;
        switch (c.kind) {
            case Kind::Move:
                mode = kMove;
                break;
            case Kind::LocalMove:
                mode = kLocalMove;
                break;
            case Kind::LocalMoveAxis:
                mode = kLocalMoveAxis;
                break;
            case Kind::Scale:
                mode = kScale;
                break;
            case Kind::Value: {
                const auto vk = ValueKind(c.sub);
                if (vk == ValueKind::Int || vk == ValueKind::Long || vk == ValueKind::Double) return;
                if (!c.place)
                    mode = kValue;
                else
                    mode = vk == ValueKind::Float   ? kFloatAt
                           : vk == ValueKind::Vec2  ? kVec2At
                           : vk == ValueKind::Color ? kColorAt
                                                    : kVec3At;
                check = c.target;
                if (c.owner.generation && !(c.owner == check)) {
                    if (check.generation) return;  // two handles to check: the general path
                    check = c.owner;
                }
                break;
            }
            default:
                return;
        }
        if (c.kind != Kind::Value && c.target.generation && !(c.target == c.object)) return;
        void* target = c.place ? c.place : static_cast<void*>(&setter(i));
        if (MovesTransform(mode)) {
            Object* o = Resolve(check);
            if (!o) return;
            target = &static_cast<SceneObject*>(o)->transform();
        } else if (check.generation && !Resolve(check)) {
            return;
        }
        const double endAt =
            c.loops > 0 ? double(c.duration) * c.loops - kTimeSlack : std::numeric_limits<double>::infinity();
        float endAtF = float(endAt);
        if (double(endAtF) > endAt) endAtF = std::nextafter(endAtF, -1.f);  // never later than the exact end
        lane.start[pos] = c.startClock + double(c.delay);
        lane.endAt[pos] = endAtF;
        lane.invDuration[pos] = 1.f / c.duration;
        lane.ease[pos] = uint8_t(c.ease);
        lane.bits[pos] = uint8_t((c.loopType == LoopType::Yoyo ? kHotYoyo : 0) |
                                 (c.loopType == LoopType::Incremental ? kHotIncremental : 0) |
                                 ((c.flags & kRealtime) ? kHotRealtime : 0));
        SetRelative(lane, pos);
        lane.sub[pos] = c.sub;
        lane.from[pos] = c.from;
        lane.to[pos] = c.to;
        lane.check[pos] = check;
        lane.target[pos] = target;
        lane.mode[pos] = mode;
    }

    // Derives slot `pos`'s startRel and endRel from its start and endAt and the lane's base.
    static void SetRelative(Lane& lane, size_t pos) {
        const double base = lane.base[(lane.bits[pos] >> 2) & 1];
        const double start = lane.start[pos] - base;
        lane.startRel[pos] = float(start);
        const float endAt = lane.endAt[pos];
        if (!std::isfinite(endAt)) {
            lane.endRel[pos] = std::numeric_limits<float>::infinity();
            return;
        }
        // The pass's clock is within kRebaseSeconds of the base, so float(now - base) is off by
        // at most 4e-6 s; the margin also covers the rounding of the end itself.
        const double end = start + double(endAt);
        const double safe = end - (1e-4 + std::abs(end) * 0x1p-20);
        float endRel = float(safe);
        if (double(endRel) > safe) endRel = std::nextafter(endRel, -std::numeric_limits<float>::infinity());
        lane.endRel[pos] = endRel;
    }

    // Moves the lane's base up to the clocks when they ran kRebaseSeconds past it (or back, as
    // after a reset), re-deriving every synced slot's relative times.
    static void Rebase(Lane& lane, const double (&now)[2]) {
        if (now[0] - lane.base[0] <= kRebaseSeconds && now[0] >= lane.base[0] &&
            now[1] - lane.base[1] <= kRebaseSeconds && now[1] >= lane.base[1])
            return;
        lane.base[0] = now[0];
        lane.base[1] = now[1];
        for (size_t r = 0; r < lane.size(); ++r)
            if (lane.mode[r] != kSlow) SetRelative(lane, r);
    }

    // What one pass over a lane carries from slot to slot.
    struct PassContext {
        bool fixedList;
        double now[2];    // game (or fixed) clock, real clock: indexed by the kHotRealtime bit
        float nowRel[2];  // the same relative to the lane's base
        uint32_t epoch;   // the handle invalidation count when the pass began
        bool trusted;     // targets need no resolving: nothing invalidated since they were confirmed
        size_t w = 0;     // slots kept so far
    };

    // Advances slots [b, e), which all use curve E, in creation order: a synced slot by its
    // arrays (the same values as Progress and Apply give, computed in float), any other slot,
    // or one due to complete in this pass, by the general path. Callbacks may grow the lane, so
    // its arrays are read by index. The end test is made against the end rounded down, so the
    // general path makes the exact one.
    template <int E>
    void Run(Lane& lane, size_t b, size_t e, PassContext& x) {
        static_assert(kHotYoyo == 1 && kHotIncremental == 2 && kHotRealtime == 4);
        Lane::View v = lane.Look();
        const float now[2] = {x.nowRel[0], x.nowRel[1]};  // locals, not reread after every callback
        const uint32_t epoch = x.epoch;
        for (size_t r = b; r < e; ++r) {
            const uint8_t mode = v.mode[r];  // kSlow also when a callback changed the record
            if (mode != kSlow) {
                const uint8_t bits = v.bits[r];
                const float clock = now[(bits >> 2) & 1];
                if (clock < v.endRel[r] && ((x.trusted && HandleInvalidations() == epoch) || Alive(lane, r, mode, x))) {
                    const float s = Fraction<E>(clock, v.startRel[r], v.invDuration[r], bits & kHotYoyo,
                                                -((bits & kHotIncremental) >> 1));
                    if (RunsNoCode(mode)) {
                        // Nothing can have changed: no check after the write.
                        if (IsPlace(mode))
                            StorePlace(v, r, mode, s);
                        else
                            ApplyFast(v, r, mode, s);
                        Keep(lane, r, x.w++);
                        // While targets are trusted and no slot was dropped, the slots of the
                        // same sort that follow need no check and no move: a tight loop takes them.
                        if (x.w == r + 1 && x.trusted && HandleInvalidations() == epoch) {
                            x.w = Row<E>(v, r + 1, e, now);
                            r = x.w - 1;
                        }
                        continue;
                    }
                    ApplyFast(v, r, mode, s);
                    if (v.stamp != lane.stamp) v = lane.Look();  // a setter created tweens
                    // A setter that killed its tween sent the slot to the general path.
                    if (v.mode[r] == kSlow && !(core(lane.index[r]).flags & kAlive)) {
                        Release(lane.index[r]);
                    } else {
                        Keep(lane, r, x.w++);
                        if (x.w == r + 1) {
                            const size_t stop = SetterRow<E>(lane, v, r + 1, e, x);
                            r = stop - 1;
                        }
                    }
                    continue;
                }
            }
            General(lane, r, x);
            v = lane.Look();
        }
    }
    // A Setter is aligned to its size, so it is within one cache line.
    static void PrefetchSetter(void* setter) { PW_PREFETCH(setter); }
    // The setter slots from r on, while nothing calls for Run's checks: each slot is a running
    // setter slot, targets are trusted, and no slot was dropped (x.w == r). Returns the first
    // slot it did not advance. The fractions of a block are computed before its setters run; a
    // setter that changes a later slot's record sends that slot to the general path (mode
    // kSlow) and moves the lane's stamp, after which the row reads the modes again before each
    // call, so no stale fraction is used. Consecutive setters of one type run inside that type's
    // own loop (Setter::RunFrom), with no call per tween and only the stamp and the handle
    // count read after each.
    template <int E>
    size_t SetterRow(Lane& lane, Lane::View& v, size_t r, size_t e, PassContext& x) {
        constexpr size_t kBlock = kFastBlock;
        if (!x.trusted || x.w != r) return r;
        const float gameClock = x.nowRel[0], realClock = x.nowRel[1];
        const uint32_t epoch = x.epoch;
        // Locals, written back on the way out: a setter is opaque code, after which every
        // member reached through a reference would be read again.
        Lane::View view = v;
        size_t w = r;  // x.w: every slot before w was kept in place
        float fraction[kBlock];
        int32_t running[kBlock];
        while (r < e) {
            const size_t n = std::min(kBlock, e - r);
            BlockFractions<E, kValue>(view, r, n, gameClock, realClock, fraction, running);
            bool single = false;
            for (size_t j = 0; j < n;) {
                const size_t q = r + j;
                if (!running[j] || view.mode[q] != kValue || w != q || HandleInvalidations() != epoch) {
                    v = view;
                    x.w = w;
                    return q;
                }
                Setter& fn = *static_cast<Setter*>(view.target[q]);
                size_t next;
                bool changed;
                if (fn && !single && IsBlockValue(ValueKind(view.sub[q]))) {
                    SetterBlock block{.fraction = fraction,
                                      .from = view.from + r,
                                      .to = view.to + r,
                                      .running = running,
                                      .target = view.target + r,
                                      .count = n,
                                      .lookAhead = e - r,
                                      .stamp = &lane.stamp,
                                      .stampAt = view.stamp,
                                      .epoch = epoch};
                    next = fn.RunFrom(block, j);  // advances j at least: its own type
                    changed = block.changed;
                    // A run of one that ended at a setter of another type: setters made at
                    // different places in the code side by side, which the plain call takes
                    // more cheaply for the rest of the block.
                    single = next == j + 1 && !changed && next < n && running[next];
                    w += next - j;  // kept where they are, the last one until the look below
                } else {
                    if (q + kPrefetchAhead < e) PrefetchSetter(view.target[q + kPrefetchAhead]);
                    ApplyFast(view, q, kValue, fraction[j]);
                    next = j + 1;
                    ++w;
                    changed = true;
                }
                if (changed) {
                    const size_t last = r + next - 1;
                    if (view.stamp != lane.stamp) {
                        // A setter made or changed tweens: the slots it sent to the general path
                        // are no longer the row's, in this block too.
                        view = lane.Look();
                        for (size_t k = next; k < n; ++k) running[k] &= int32_t(view.mode[r + k] == kValue);
                    }
                    if (view.mode[last] == kSlow && !(core(lane.index[last]).flags & kAlive)) {
                        Release(lane.index[last]);  // the setter killed its tween: Run moves the rest
                        --w;
                    }
                }
                j = next;
            }
            r += n;
        }
        v = view;
        x.w = w;
        return r;
    }
    static constexpr bool IsBlockValue(ValueKind k) {
        return k == ValueKind::Float || k == ValueKind::Vec2 || k == ValueKind::Vec3 || k == ValueKind::Color;
    }
    // How many slots the rows advance at a time: their fractions first, then the writes.
    static constexpr size_t kFastBlock = 64;
    // The fractions of one block of n <= kFastBlock slots from r. A full block takes a loop of
    // constant length, which the compiler turns into vector code. A full block of like slots
    // (most are: tweens made alike, with one set of loop flags and, but for transforms, one
    // mode) takes one with the flags as constants, reading no per-slot bytes, where kAlikeBlocks.
    template <int E, uint8_t M>
    PW_EASE_INLINE static void BlockFractions(const Lane::View& v, size_t r, size_t n, float gameClock, float realClock,
                                              float* fraction, int32_t* running) {
        if (n != kFastBlock) return Fractions<E, M, 0>(v, r, n, gameClock, realClock, fraction, running);
        if constexpr (kAlikeBlocks) {
            const uint8_t bits = v.bits[r];
            if (AllEqual(v.bits + r, bits) && (M == kMove || AllEqual(v.mode + r, M)))
                return FractionsAlike<E, M>(v, r, bits, gameClock, realClock, fraction, running);
        }
        Fractions<E, M, kFastBlock>(v, r, n, gameClock, realClock, fraction, running);
    }
    // Whether the kFastBlock bytes from p all equal `value`.
    PW_EASE_INLINE static bool AllEqual(const uint8_t* p, uint8_t value) {
        static_assert(kFastBlock % 8 == 0);
        const uint64_t want = 0x0101010101010101ull * value;
        uint64_t differ = 0;
        for (size_t k = 0; k < kFastBlock; k += 8) {
            uint64_t w;
            std::memcpy(&w, p + k, 8);
            differ |= w ^ want;
        }
        return differ == 0;
    }
    // The eased fraction of one fast slot at `clock`, where the slot started at `startRel` and
    // plays a cycle in 1 / invDuration seconds: `yoyo` is kHotYoyo or 0, `incremental` all ones
    // or 0. Selects, not branches (neighbouring tweens with other durations are on cycles of
    // either parity) and not std::min and std::max (whose references the vectoriser cannot
    // follow), so the block loops around it compile to vector code for the polynomial curves.
    template <int E>
    PW_EASE_INLINE static float Fraction(float clock, float startRel, float invDuration, int32_t yoyo,
                                         int32_t incremental) {
        const float t = clock - startRel;
        const float uncapped = (t > 0.f ? t : 0.f) * invDuration;
        const float cycles = uncapped < 1e9f ? uncapped : 1e9f;
        const int32_t k = int32_t(cycles);  // >= 0, so truncation is floor
        const float frac = cycles - float(k);
        // A yoyo's odd cycles run backwards, exactly 1 - frac; incremental loops add the cycle
        // count. frac is in [0, 1), so the curve needs no clamp.
        const float p = EvaluateUnit(pw::Ease(E), (k & yoyo) ? 1.f - frac : frac);
        return p + float(k & incremental);
    }
    // Fractions for a full block whose slots all have the loop flags `bits` and (unless M is
    // kMove) mode M: the same values, with the flags as constants of the loop.
    template <int E, uint8_t M>
    PW_EASE_INLINE static void FractionsAlike(const Lane::View& v, size_t r, int32_t bits, float gameClock,
                                              float realClock, float* __restrict fraction,
                                              int32_t* __restrict running) {
        const uint8_t* __restrict modes = v.mode + r;
        const float* __restrict startRel = v.startRel + r;
        const float* __restrict endRel = v.endRel + r;
        const float* __restrict invDuration = v.invDuration + r;
        const float clock = (bits & kHotRealtime) ? realClock : gameClock;
        const int32_t yoyo = bits & kHotYoyo;
        const int32_t incremental = -((bits & kHotIncremental) >> 1);
        for (size_t j = 0; j < kFastBlock; ++j) {
            fraction[j] = Fraction<E>(clock, startRel[j], invDuration[j], yoyo, incremental);
            const bool sort = M == kMove ? MovesTransform(modes[j]) : true;
            running[j] = int32_t(sort) & int32_t(clock < endRel[j]);
        }
    }
    // The fractions of slots [r, r + n): fraction[j] is what Run computes for slot r + j,
    // running[j] whether that slot is one of mode M (kMove: of any transform mode) that the
    // fast path may advance (not due, not sent to the general path). Branch-free and with no store through a place, so
    // that with a constant `n` the loop compiles to vector code for the polynomial curves (the file is built without
    // trapping maths, which would keep the compiler from computing both arms of a select).
    template <int E, uint8_t M, size_t N>
    PW_EASE_INLINE static void Fractions(const Lane::View& v, size_t r, size_t n, float gameClock, float realClock,
                                         float* __restrict fraction, int32_t* __restrict running) {
        const uint8_t* __restrict modes = v.mode + r;
        const uint8_t* __restrict bitsOf = v.bits + r;
        const float* __restrict startRel = v.startRel + r;
        const float* __restrict endRel = v.endRel + r;
        const float* __restrict invDuration = v.invDuration + r;
        if constexpr (N != 0) n = N;
        for (size_t j = 0; j < n; ++j) {
            const int32_t bits = bitsOf[j];
            const float clock = (bits & kHotRealtime) ? realClock : gameClock;
            fraction[j] =
                Fraction<E>(clock, startRel[j], invDuration[j], bits & kHotYoyo, -((bits & kHotIncremental) >> 1));
            const bool sort = M == kMove ? MovesTransform(modes[j]) : modes[j] == M;
            running[j] = int32_t(sort) & int32_t(clock < endRel[j]);
        }
    }

    // Advances the slots from r on that run no code, up to e or the first slot that is not a
    // running slot of the same sort as slot r (a place of the same kind of value, or any
    // transform); returns where it stopped (r when slot r is neither). By blocks: the fractions
    // of a whole block first, then the writes.
    template <int E>
    static size_t Row(const Lane::View& v, size_t r, size_t e, const float (&now)[2]) {
        if (r >= e) return r;
        switch (v.mode[r]) {
            case kMove:
            case kLocalMove:
            case kLocalMoveAxis:
            case kScale:
                return RowOf<E, kMove>(v, r, e, now);
            case kFloatAt:
                return RowOf<E, kFloatAt>(v, r, e, now);
            case kVec2At:
                return RowOf<E, kVec2At>(v, r, e, now);
            case kVec3At:
                return RowOf<E, kVec3At>(v, r, e, now);
            case kColorAt:
                return RowOf<E, kColorAt>(v, r, e, now);
            default:
                return r;
        }
    }
    template <int E, uint8_t M>
    static size_t RowOf(const Lane::View& v, size_t r, size_t e, const float (&now)[2]) {
        constexpr size_t kBlock = kFastBlock;
        // Locals, not the view's members: the stores through `place` could alias those, and
        // the compiler would read every array pointer again after each store.
        const Vec4 *from = v.from, *to = v.to;
        void* const* target = v.target;
        const float gameClock = now[0], realClock = now[1];
        float fraction[kBlock];
        int32_t running[kBlock];
        while (r < e) {
            const size_t n = std::min(kBlock, e - r);
            BlockFractions<E, M>(v, r, n, gameClock, realClock, fraction, running);
            for (size_t j = 0; j < n; ++j) {
                if (!running[j]) return r + j;
                const size_t q = r + j;
                const float s = fraction[j];
                void* place = target[q];
                // The end lands exactly on the target value (see Mix).
                if constexpr (M == kMove) {
                    ApplyFast(v, q, v.mode[q], s);
                } else if constexpr (M == kFloatAt) {
                    *static_cast<float*>(place) = Mix(from[q].x, to[q].x, s);
                } else {
                    const Vec4 from4 = from[q], to4 = to[q];
                    const Vec4 value = Mix(from4, to4, s);
                    Store(M == kVec2At    ? ValueKind::Vec2
                          : M == kColorAt ? ValueKind::Color
                                          : ValueKind::Vec3,
                          place, value);
                }
            }
            r += n;
        }
        return r;
    }

    template <int E = 0>
    void RunFor(int ease, Lane& lane, size_t b, size_t e, PassContext& x) {
        if constexpr (E + 1 < kEaseCount) {
            if (ease != E) return RunFor<E + 1>(ease, lane, b, e, x);
        }
        Run<E>(lane, b, e, x);
    }

    // Whether the target of synced slot r is alive, resolving it again (no longer trusted).
    static bool Alive(Lane& lane, size_t r, uint8_t mode, PassContext& x) {
        x.trusted = false;
        if (!lane.check[r].generation) return true;
        Object* o = Resolve(lane.check[r]);
        if (!o) return false;
        if (MovesTransform(mode)) lane.target[r] = &static_cast<SceneObject*>(o)->transform();
        return true;
    }

    // Writes the value of fraction `s` into the place of synced slot r (a place mode).
    PW_EASE_INLINE static void StorePlace(const Lane::View& lane, size_t r, uint8_t mode, float s) {
        const Vec4 from4 = lane.from[r], to4 = lane.to[r];
        void* place = lane.target[r];
        if (mode == kFloatAt) {  // the common case, without the vector maths
            *static_cast<float*>(place) = Mix(from4.x, to4.x, s);
            return;
        }
        const Vec4 v = Mix(from4, to4, s);
        Store(mode == kVec2At ? ValueKind::Vec2 : mode == kColorAt ? ValueKind::Color : ValueKind::Vec3, place, v);
    }

    // Writes the value of fraction `s` for synced slot r.
    PW_EASE_INLINE static void ApplyFast(const Lane::View& lane, size_t r, uint8_t mode, float s) {
        const Vec4 from4 = lane.from[r], to4 = lane.to[r];
        if (mode == kValue) {
            Setter& fn = *static_cast<Setter*>(lane.target[r]);
            if (!fn) return;
            const Vec4 v = Mix(from4, to4, s);
            switch (ValueKind(lane.sub[r])) {
                case ValueKind::Float: {
                    const float x = v.x;
                    fn(&x);
                    break;
                }
                case ValueKind::Color: {
                    const Color x = Color::FromVec4(v);
                    fn(&x);
                    break;
                }
                case ValueKind::Vec2: {
                    const Vec2 x(v);
                    fn(&x);
                    break;
                }
                default: {
                    const Vec3 x(v);
                    fn(&x);
                    break;
                }
            }
            return;
        }
        Transform& tr = *static_cast<Transform*>(lane.target[r]);
        const Vec3 from(from4), to(to4);
        switch (mode) {
            case kMove:
                tr.SetPosition(from + (to - from) * s);
                break;
            case kLocalMove:
                tr.SetLocalPosition(from + (to - from) * s);
                break;
            case kLocalMoveAxis: {
                Vec3 lp = tr.localPosition();
                lp[lane.sub[r]] = from4.x + (to4.x - from4.x) * s;
                tr.SetLocalPosition(lp);
                break;
            }
            default:
                tr.SetLocalScale(from + (to - from) * s);
                break;
        }
    }

    // Jumps to the end value and completes (Kill with complete).
    void Complete(uint32_t i) {
        Core& c = core(i);
        if (!(c.flags & kAlive)) return;
        bool dead;
        SceneObject* o = Resolved(c, dead);
        if (dead) {
            c.flags &= uint16_t(~kAlive);
            return;
        }
        Orphaned(i, c);
        if (!(c.flags & kAlive)) return;
        if (!(c.flags & kStarted)) Startup(c, cold(i), o);
        float p;
        int k;
        FinalProgress(c, p, k);
        Step(i, c, o, p, k, true);
    }

    bool Owns(const Lane& lane, size_t r, bool fixedList) {
        const uint32_t i = lane.index[r];
        return gen(i) == lane.generation[r] && bool(core(i).flags & kFixed) == fixedList;
    }

    // Keeps the slot at r as the w-th of its lane.
    void Keep(Lane& lane, size_t r, size_t w) {
        if (w == r) return;
        lane.MoveSlot(r, w);
        core(lane.index[w]).lanePos = uint32_t(w);
    }

    // The general path for slot r: a stale slot is dropped; a live record is advanced from its
    // record and its slot synced again.
    void General(Lane& lane, size_t r, PassContext& x) {
        const uint32_t index = lane.index[r];
        if (gen(index) != lane.generation[r]) return;  // the record was released: a stale slot
        Core& c = core(index);
        if (bool(c.flags & kFixed) != x.fixedList) return;  // moved to the other lane
        if (c.flags & kAlive) Advance(index, x.now[(c.flags & kRealtime) && !x.fixedList ? 1 : 0]);
        if (c.flags & kAlive) {
            Keep(lane, r, x.w);
            Sync(index, lane, x.w++);
        } else {
            Release(index);
        }
    }

    // One pass over a lane, in creation order, by runs of slots with the same curve. Targets
    // are trusted while no handle was invalidated since they were confirmed; after any
    // destruction (also by a callback in this pass) each one is resolved again.
    void Pass(Lane& lane, bool fixedList, double gameNow, double realNow) {
        const size_t n = lane.size();  // tweens created during the pass wait for the next one
        const uint32_t epoch = HandleInvalidations();
        Rebase(lane, {gameNow, realNow});
        PassContext x{.fixedList = fixedList,
                      .now = {gameNow, realNow},
                      .nowRel = {float(gameNow - lane.base[0]), float(realNow - lane.base[1])},
                      .epoch = epoch,
                      .trusted = lane.epoch == epoch};
        // A run's curves are read before it starts; callbacks only change slots already passed
        // (Sync and Keep write at x.w <= r) or append past n.
        for (size_t b = 0; b < n;) {
            const uint8_t ease = lane.ease[b];
            size_t e = b + 1;
            // Eight curves at a time while they all match, then one by one.
            const uint64_t eight = 0x0101010101010101ull * ease;
            for (uint64_t w; e + 8 <= n; e += 8) {
                std::memcpy(&w, lane.ease.data() + e, 8);
                if (w != eight) break;
            }
            while (e < n && lane.ease[e] == ease) ++e;
            RunFor(ease < kEaseCount ? ease : 0, lane, b, e, x);
            b = e;
        }
        for (size_t r = n; r < lane.size(); ++r) Keep(lane, r, x.w++);
        lane.Resize(x.w);
        // Confirmed only when nothing was invalidated during the pass: every current slot was
        // trusted under `epoch`, resolved under it, or synced under it.
        lane.epoch = HandleInvalidations() == epoch ? epoch : 0;
    }

    template <class F>
    void ForEachLive(F&& f) {
        for (int l = 0; l < 2; ++l) {
            Lane& lane = l == 0 ? frame : fixed;
            const size_t n = lane.size();  // callbacks may grow the lane
            for (size_t r = 0; r < n; ++r) {
                if (!Owns(lane, r, l == 1)) continue;
                const uint32_t i = lane.index[r];
                if (core(i).flags & kAlive) f(i);
            }
        }
    }

    void ReleaseAll() {
        // Every record in use has exactly one owning slot, killed ones included.
        for (int l = 0; l < 2; ++l) {
            Lane& lane = l == 0 ? frame : fixed;
            for (size_t r = 0; r < lane.size(); ++r)
                if (Owns(lane, r, l == 1)) Release(lane.index[r]);
            lane.Resize(0);
        }
    }
};

// ---- the system's interface: creating tweens ----------------------------------------------------
Tweens::Tweens(Engine& engine) : engine_(engine), id_(gNextSystemId++), s_(std::make_unique<State>()) {
    s_->engine = &engine;
    s_->frame.Reserve(256);
    s_->fixed.Reserve(64);
    // Kept buffers from the start, of the size most shaped tweens take (a two-point path's 21
    // samples, a punch's few offsets): a first run of more of them at once than ever before then
    // finds its buffers too. The factory's most at once over an hour of play is a dozen point
    // buffers and three length buffers; a few times that are made.
    constexpr size_t kSpareVec3 = 32, kSpareFloat = 16, kSpareRoom = 32;
    s_->spareVec3.reserve(2 * kSpareVec3);
    s_->spareFloat.reserve(2 * kSpareFloat);
    for (size_t k = 0; k < kSpareVec3; ++k) s_->spareVec3.emplace_back().reserve(kSpareRoom);
    for (size_t k = 0; k < kSpareFloat; ++k) s_->spareFloat.emplace_back().reserve(kSpareRoom);
}

Tweens::~Tweens() = default;

Tweens& Tweens::Get() { return Engine::Get().System<Tweens>(); }

Tween Tweens::Make(uint32_t index) { return index == kNone ? Tween() : Tween(id_, index, s_->gen(index)); }

uint32_t Tweens::BeginTransform(int kind, const Ref<SceneObject>& target, Vec3 to, float duration) {
    const uint32_t i = s_->Begin(Kind(kind), target.handle(), target.handle(), duration);
    if (i != kNone) s_->core(i).to = Vec4(to, 0);
    return i;
}

Tween Tweens::Move(Ref<SceneObject> target, Vec3 to, float duration) {
    return Make(BeginTransform(int(Kind::Move), target, to, duration));
}
Tween Tweens::LocalMove(Ref<SceneObject> target, Vec3 to, float duration) {
    return Make(BeginTransform(int(Kind::LocalMove), target, to, duration));
}

Tween Tweens::LocalMoveX(Ref<SceneObject> target, float to, float duration) {
    const uint32_t i = BeginTransform(int(Kind::LocalMoveAxis), target, Vec3(to, 0, 0), duration);
    if (i != kNone) s_->core(i).sub = 0;
    return Make(i);
}
Tween Tweens::LocalMoveY(Ref<SceneObject> target, float to, float duration) {
    const uint32_t i = BeginTransform(int(Kind::LocalMoveAxis), target, Vec3(to, 0, 0), duration);
    if (i != kNone) s_->core(i).sub = 1;
    return Make(i);
}
Tween Tweens::LocalMoveZ(Ref<SceneObject> target, float to, float duration) {
    const uint32_t i = BeginTransform(int(Kind::LocalMoveAxis), target, Vec3(to, 0, 0), duration);
    if (i != kNone) s_->core(i).sub = 2;
    return Make(i);
}

Tween Tweens::MoveBy(Ref<SceneObject> target, Vec3 offset, float duration) {
    const uint32_t i = BeginTransform(int(Kind::MoveBy), target, Vec3(0.f), duration);
    if (i != kNone) s_->core(i).param = offset;
    return Make(i);
}

Tween Tweens::Rotate(Ref<SceneObject> target, Vec3 eulerTo, float duration, RotateMode mode) {
    const uint32_t i = BeginTransform(int(Kind::Rotate), target, eulerTo, duration);
    if (i != kNone && mode == RotateMode::FullWay) s_->core(i).flags |= kFullWay;
    return Make(i);
}
Tween Tweens::LocalRotate(Ref<SceneObject> target, Vec3 eulerTo, float duration, RotateMode mode) {
    const uint32_t i = BeginTransform(int(Kind::LocalRotate), target, eulerTo, duration);
    if (i != kNone && mode == RotateMode::FullWay) s_->core(i).flags |= kFullWay;
    return Make(i);
}

Tween Tweens::Scale(Ref<SceneObject> target, Vec3 to, float duration) {
    return Make(BeginTransform(int(Kind::Scale), target, to, duration));
}

Tween Tweens::PunchScale(Ref<SceneObject> target, Vec3 punch, float duration, int vibrato, float elasticity) {
    const uint32_t i = BeginTransform(int(Kind::PunchScale), target, Vec3(0.f), duration);
    if (i != kNone) {
        State::Core& c = s_->core(i);
        c.param = punch;
        c.vibrato = float(std::max(vibrato, 1));
        c.aux = elasticity;
    }
    return Make(i);
}

Tween Tweens::PunchPosition(Ref<SceneObject> target, Vec3 punch, float duration, int vibrato, float elasticity,
                            bool snapping) {
    const uint32_t i = BeginTransform(int(Kind::PunchPosition), target, Vec3(0.f), duration);
    if (i != kNone) {
        State::Core& c = s_->core(i);
        c.param = punch;
        c.vibrato = float(std::max(vibrato, 1));
        c.aux = elasticity;
        if (snapping) c.flags |= kSnapping;
    }
    return Make(i);
}

Tween Tweens::ShakePosition(Ref<SceneObject> target, float duration, Vec3 strength, int vibrato, float randomness,
                            bool snapping, bool fadeOut) {
    const uint32_t i = BeginTransform(int(Kind::ShakePosition), target, Vec3(0.f), duration);
    if (i != kNone) {
        State::Core& c = s_->core(i);
        c.param = strength;
        c.vibrato = float(std::max(vibrato, 1));
        c.aux = randomness;
        if (snapping) c.flags |= kSnapping;
        if (fadeOut) c.flags |= kFadeOut;
    }
    return Make(i);
}

Tween Tweens::ShakeRotation(Ref<SceneObject> target, float duration, Vec3 strength, int vibrato, float randomness,
                            bool fadeOut) {
    const uint32_t i = BeginTransform(int(Kind::ShakeRotation), target, Vec3(0.f), duration);
    if (i != kNone) {
        State::Core& c = s_->core(i);
        c.param = strength;
        c.vibrato = float(std::max(vibrato, 1));
        c.aux = randomness;
        if (fadeOut) c.flags |= kFadeOut;
    }
    return Make(i);
}

Tween Tweens::LookAt(Ref<SceneObject> target, Vec3 worldPoint, float duration) {
    const uint32_t i = BeginTransform(int(Kind::LookAt), target, Vec3(0.f), duration);
    if (i != kNone) s_->core(i).param = worldPoint;
    return Make(i);
}

Tween Tweens::Path(Ref<SceneObject> target, std::span<const Vec3> points, float duration) {
    const uint32_t i = BeginTransform(int(Kind::Path), target, Vec3(0.f), duration);
    if (i != kNone) {
        std::vector<Vec3>& kept = s_->cold(i).points;
        State::Room(kept, points.size(), s_->spareVec3);
        kept.assign(points.begin(), points.end());
    }
    return Make(i);
}

Tween Tweens::CreateValue(ValueKind kind, Vec4 from, Vec4 to, double dFrom, double dTo, float duration, SetterIn setter,
                          Handle owner, void* place) {
    const uint32_t i = s_->Begin(Kind::Value, Handle{}, owner, duration);
    if (i == kNone) return {};
    State::Core& c = s_->core(i);
    c.sub = uint8_t(kind);
    c.from = from;
    c.to = to;
    c.dFrom = dFrom;
    c.dTo = dTo;
    c.owner = owner;
    c.place = place;
    s_->setter(i).Take(setter, s_->wide(i));
    return Make(i);
}

// ---- the system's interface: kills, queries and engine hooks ------------------------------------
int Tweens::Kill(Handle target, bool complete) {
    if (target.generation == 0) return 0;
    int count = 0;
    s_->ForEachLive([&](uint32_t i) {
        State::Core& c = s_->core(i);
        if (!(c.object == target || c.target == target)) return;
        if (!(c.flags & kAlive)) return;  // ended by an earlier completion callback
        ++count;
        s_->Invalidate(i);
        if (complete)
            s_->Complete(i);
        else
            c.flags &= uint16_t(~kAlive);
    });
    return count;
}

void Tweens::KillAll() {
    s_->ForEachLive([&](uint32_t i) {
        s_->core(i).flags &= uint16_t(~kAlive);
        s_->Invalidate(i);
    });
}

bool Tweens::IsTweening(Handle target) const {
    if (target.generation == 0) return false;
    bool found = false;
    s_->ForEachLive([&](uint32_t i) {
        const State::Core& c = s_->core(i);
        if ((c.object == target || c.target == target) && !s_->Dead(c)) found = true;
    });
    return found;
}

int Tweens::ActiveCount() const {
    int n = 0;
    s_->ForEachLive([&](uint32_t i) {
        if (!s_->Dead(s_->core(i))) ++n;
    });
    return n;
}

void Tweens::FixedStep(float) {
    const TimeState& t = engine_.time();
    s_->Pass(s_->fixed, true, t.fixedTime, t.fixedTime);
}

void Tweens::Update(float, float) {
    const TimeState& t = engine_.time();
    s_->Pass(s_->frame, false, t.time, t.unscaledTime);
}

// Tweens with neither object nor owner cannot tell whether what their callbacks capture
// survives the reload, so they end with the scene.
void Tweens::BeforeSceneReload() {
    s_->ForEachLive([&](uint32_t i) {
        State::Core& c = s_->core(i);
        if (c.object.generation == 0 && c.target.generation == 0 && c.owner.generation == 0) {
            c.flags &= uint16_t(~kAlive);
            s_->Invalidate(i);
        }
    });
}

// Drops at once the tweens of objects that did not survive, so their callbacks are released.
void Tweens::AfterSceneLoad() {
    s_->ForEachLive([&](uint32_t i) {
        State::Core& c = s_->core(i);
        if (s_->Dead(c)) {
            c.flags &= uint16_t(~kAlive);
            s_->Invalidate(i);
        } else if (s_->Orphaned(i, c)) {
            s_->Invalidate(i);
        }
    });
}

void Tweens::Shutdown() { s_->ReleaseAll(); }

// ---- the options of one tween -------------------------------------------------------------------
Tweens* Tween::System() const {
    if (generation_ == 0) return nullptr;
    Engine* e = Engine::TryGet();
    if (!e) return nullptr;
    Tweens& t = e->System<Tweens>();
    return t.id_ == system_ ? &t : nullptr;
}

// Every option below opens the live record behind the handle (nothing when the tween ended)
// and changes it; Open sends its slot back to the general path, which re-derives it.
Tween& Tween::Ease(pw::Ease e) {
    Tweens::State* st = nullptr;
    if (Tweens::State::Core* c = Tweens::State::Open(*this, st)) c->ease = e;
    return *this;
}

Tween& Tween::Delay(float seconds) {
    Tweens::State* st = nullptr;
    Tweens::State::Core* c = Tweens::State::Open(*this, st);
    if (c && !(c->flags & kStarted)) c->delay = Sanitize(seconds);
    return *this;
}

Tween& Tween::Loops(int count, LoopType type) {
    Tweens::State* st = nullptr;
    if (Tweens::State::Core* c = Tweens::State::Open(*this, st)) {
        c->loops = count == 0 ? 1 : std::max(count, -1);
        c->loopType = type;
    }
    return *this;
}

Tween& Tween::SpeedBased(bool on) {
    Tweens::State* st = nullptr;
    Tweens::State::Core* c = Tweens::State::Open(*this, st);
    if (!c || (c->flags & kStarted)) return *this;
    if (on)
        c->flags |= kSpeedBased;
    else
        c->flags &= uint16_t(~kSpeedBased);
    return *this;
}

Tween& Tween::OnUpdate(TweenCallback fn) {
    Tweens::State* st = nullptr;
    Tweens::State::Core* c = Tweens::State::Open(*this, st);
    if (!c) return *this;
    if (fn)
        c->flags |= kHasOnUpdate;
    else
        c->flags &= uint16_t(~kHasOnUpdate);
    c->flags |= kOnUpdateSet;
    st->cold(index_).onUpdate = std::move(fn);
    return *this;
}

Tween& Tween::OnComplete(TweenCallback fn) {
    Tweens::State* st = nullptr;
    if (Tweens::State::Open(*this, st)) st->cold(index_).onComplete = std::move(fn);
    return *this;
}

Tween& Tween::UpdateOnFixed() {
    Tweens::State* st = nullptr;
    Tweens::State::Core* c = Tweens::State::Open(*this, st);
    if (!c || (c->flags & kFixed)) return *this;
    const double elapsed = st->Now(c->flags) - c->startClock;
    c->flags |= kFixed;
    c->startClock = st->Now(c->flags) - elapsed;
    c->lanePos = st->fixed.Push(index_, generation_);  // the frame lane's slot turns stale
    return *this;
}

Tween& Tween::Realtime(bool on) {
    Tweens::State* st = nullptr;
    Tweens::State::Core* c = Tweens::State::Open(*this, st);
    if (!c) return *this;
    const double elapsed = st->Now(c->flags) - c->startClock;
    if (on)
        c->flags |= kRealtime;
    else
        c->flags &= uint16_t(~kRealtime);
    c->startClock = st->Now(c->flags) - elapsed;
    return *this;
}

Tween& Tween::SetTarget(Handle target) {
    Tweens::State* st = nullptr;
    if (Tweens::State::Core* c = Tweens::State::Open(*this, st)) c->target = target;
    return *this;
}

Tween& Tween::Owner(Handle owner) {
    Tweens::State* st = nullptr;
    if (Tweens::State::Core* c = Tweens::State::Open(*this, st)) c->owner = owner;
    return *this;
}

bool Tween::IsActive() const {
    Tweens* sys = System();
    if (!sys) return false;
    Tweens::State::Core* c = sys->s_->Live(index_, generation_);
    return c && !sys->s_->Dead(*c);
}

void Tween::Kill(bool complete) {
    Tweens* sys = System();
    if (!sys) return;
    Tweens::State::Core* c = sys->s_->Live(index_, generation_);
    if (!c) return;
    sys->s_->Invalidate(index_);
    if (complete)
        sys->s_->Complete(index_);
    else
        c->flags &= uint16_t(~kAlive);
}

PW_ENGINE_SYSTEM(Tweens, 20);

}  // namespace pw
