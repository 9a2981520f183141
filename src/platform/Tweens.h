#pragma once
// Tweens: timed motions of scene objects and timed values, owned and advanced by the engine.
//
//     Tweens::Get().Move(block, slot, 0.35f).Ease(Ease::OutQuad).Delay(0.1f).OnComplete([this] { Stored(); });
//     Tweens::Get().PunchScale(button, {0.1f, 0.1f, 0.1f}, 0.2f);
//     Tweens::Get().Float(0.f, 250.f, 1.f, [this](float v) { ShowMoney(v); }, handle());
//     Tweens::Get().Kill(block);                       // or Kill(block, /*complete=*/true)
//
// Contract the game relies on:
//  - A tween with duration d and delay s, created at game time t, is advanced in every frame's
//    tween pass (after Update and the sequences) and reaches its end value at the first pass where
//    the elapsed time (game time now - t) is >= s + d. The eased fraction is computed from elapsed
//    time, never from frame counts. A zero-duration tween completes in its first pass.
//  - The start value of a transform tween is read when its delay is over, not when it is created.
//  - Tweens run in creation order, so of two tweens on one property the later one decides.
//  - A tween whose object or target was destroyed is dropped silently: no setter, no callback,
//    nothing is touched.
//  - Every kind takes an owner (Owner(), or a value tween's `owner` argument): the object whose
//    code its callbacks run. Once the owner is destroyed no callback of the tween runs again (no
//    setter, OnUpdate or OnComplete; Kill with complete included), and they are released by the
//    time the tween ends. A transform tween goes on moving its object to the end; a value tween,
//    which is nothing but its setter, ends. So a callback may capture `this` of its owner.
//  - OnComplete runs after the final value is applied. Callbacks may create and kill tweens,
//    their own included. Tweens created inside a callback are first advanced in the next pass.
//  - Records are pooled; creating a tween in steady state allocates nothing as long as each
//    callback's captures fit TweenFn's inline storage (kInlineBytes).
//  - Units: positions in scene units, rotations as Euler angles in degrees, times in seconds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Ease.h"
#include "platform/Engine.h"
#include "platform/Handle.h"
#include "platform/Math.h"
#include "platform/Scene.h"

namespace pw {

namespace tween_detail {
// Inline storage of callables: a D that fits (in size, alignment, and with a move that cannot
// throw) lives in the buffer itself; any other is kept elsewhere, its pointer in the buffer.
inline constexpr std::size_t kInlineBytes = 48;
// How many slots ahead the pass asks for the next setter or transform, which are not in the
// lane's arrays, to be fetched into the cache: far enough to cover a miss to memory at a few
// nanoseconds a slot, once the tweens no longer fit the caches.
inline constexpr std::size_t kPrefetchAhead = 128;
// Whether D lives in a buffer of `Bytes`.
template <class D, std::size_t Bytes = kInlineBytes>
constexpr bool FitsInline() {
    // A function, not a comparison of two sizes in an initialiser, as for some D both sides of
    // `<=` are the same constant.
    constexpr std::size_t size = sizeof(D), align = alignof(D);
    return size <= Bytes && align <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<D>;
}
template <class D, class F>
void Put(void* buf, F&& f) {
    if constexpr (FitsInline<D>())
        ::new (buf) D(std::forward<F>(f));
    else
        ::new (buf) D*(new D(std::forward<F>(f)));
}
template <class D, std::size_t Bytes = kInlineBytes>
D& Get(void* buf) {
    if constexpr (FitsInline<D, Bytes>())
        return *std::launder(static_cast<D*>(buf));
    else
        return **static_cast<D**>(buf);
}
// Moves the callable in `self` into `dst` when it is set, then destroys `self`'s.
template <class D>
void Manage(void* self, void* dst) {
    if constexpr (FitsInline<D>()) {
        D* d = std::launder(static_cast<D*>(self));
        if (dst) ::new (dst) D(std::move(*d));
        d->~D();
    } else {
        D* q = *static_cast<D**>(self);
        if (dst)
            ::new (dst) D*(q);
        else
            delete q;
    }
}
}  // namespace tween_detail

// ---------------------------------------------------------------------------------------------
// A move-only callable with inline storage, so that typical callbacks ([this], [this, index],
// a std::function) are stored without a heap allocation. Larger captures fall back to the heap.
template <class Sig>
class TweenFn;

template <class R, class... A>
class TweenFn<R(A...)> {
public:
    static constexpr std::size_t kInlineBytes = tween_detail::kInlineBytes;

    TweenFn() noexcept = default;
    TweenFn(std::nullptr_t) noexcept {}
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, TweenFn> && std::is_invocable_r_v<R, D&, A...>>>
    TweenFn(F&& f) {
        Emplace<D>(std::forward<F>(f));
    }
    TweenFn(TweenFn&& o) noexcept { TakeFrom(o); }
    TweenFn& operator=(TweenFn&& o) noexcept {
        if (this != &o) {
            Reset();
            TakeFrom(o);
        }
        return *this;
    }
    TweenFn(const TweenFn&) = delete;
    TweenFn& operator=(const TweenFn&) = delete;
    ~TweenFn() { Reset(); }

    explicit operator bool() const { return call_ != nullptr; }
    R operator()(A... a) { return call_(buf_, std::forward<A>(a)...); }
    void Reset() {
        if (manage_) manage_(buf_, nullptr);
        call_ = nullptr;
        manage_ = nullptr;
    }

private:
    template <class D, class F>
    void Emplace(F&& f) {
        if constexpr (std::is_constructible_v<bool, const D&>) {
            if (!static_cast<bool>(f)) return;  // an empty std::function or a null pointer stays empty
        }
        tween_detail::Put<D>(buf_, std::forward<F>(f));
        call_ = [](void* b, A... a) -> R { return tween_detail::Get<D>(b)(std::forward<A>(a)...); };
        manage_ = &tween_detail::Manage<D>;
    }
    void TakeFrom(TweenFn& o) noexcept {
        if (!o.call_) return;
        o.manage_(o.buf_, buf_);
        call_ = o.call_;
        manage_ = o.manage_;
        o.call_ = nullptr;
        o.manage_ = nullptr;
    }

    alignas(std::max_align_t) unsigned char buf_[kInlineBytes];
    R (*call_)(void*, A...) = nullptr;
    void (*manage_)(void*, void*) = nullptr;
};

using TweenCallback = TweenFn<void()>;

enum class LoopType : uint8_t {
    Restart,      // every cycle starts again from the start value
    Yoyo,         // odd cycles play backwards
    Incremental,  // every cycle continues from where the last one ended
};

enum class RotateMode : uint8_t {
    Fast,     // the short way, by quaternion slerp
    FullWay,  // Euler angles interpolated component by component (0 -> 360 is a full turn)
};

class Tweens;

// ---------------------------------------------------------------------------------------------
// A handle to one tween and its fluent options. Handles are generation-checked: once the tween
// has ended (completed, killed or dropped) every call is a harmless no-op and IsActive is false.
// Options apply from the next pass on; Delay and SpeedBased only matter before the tween starts.
class Tween {
public:
    Tween() = default;

    Tween& Ease(pw::Ease e);
    Tween& Delay(float seconds);
    // `count` cycles in all (1 = play once; -1 = forever; 0 reads as 1).
    Tween& Loops(int count, LoopType type = LoopType::Restart);
    // Reads the duration argument as a speed: units (or degrees) per second.
    Tween& SpeedBased(bool on = true);
    Tween& OnUpdate(TweenCallback fn);
    Tween& OnComplete(TweenCallback fn);
    // Advances in the engine's fixed step (game time) instead of once per frame.
    Tween& UpdateOnFixed();
    // Advances in real (unscaled) time; ignored by fixed-step tweens.
    Tween& Realtime(bool on = true);
    // Sets the key that Kill(target) matches; the tween is also dropped when it dies.
    Tween& SetTarget(Handle target);
    template <class T>
    Tween& SetTarget(const Ref<T>& target) {
        return SetTarget(target.handle());
    }
    Tween& SetTarget(const Object* target) { return SetTarget(target ? target->handle() : Handle{}); }
    // The object whose code the callbacks run (usually the component that made the tween): once
    // it is destroyed, none of them runs again. Does not change what Kill(target) matches.
    Tween& Owner(Handle owner);
    template <class T>
    Tween& Owner(const Ref<T>& owner) {
        return Owner(owner.handle());
    }
    Tween& Owner(const Object* owner) { return Owner(owner ? owner->handle() : Handle{}); }

    bool IsActive() const;
    // Ends the tween; with `complete` it first jumps to its end value and runs OnComplete.
    void Kill(bool complete = false);

private:
    friend class Tweens;
    Tween(uint32_t system, uint32_t index, uint32_t generation)
        : system_(system), index_(index), generation_(generation) {}
    Tweens* System() const;

    uint32_t system_ = 0;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};
using TweenHandle = Tween;

// ---------------------------------------------------------------------------------------------
class Tweens final : public EngineSystem {
public:
    explicit Tweens(Engine& engine);
    ~Tweens() override;
    Tweens(const Tweens&) = delete;
    Tweens& operator=(const Tweens&) = delete;

    // The tween system of the running engine.
    static Tweens& Get();

    // Transform tweens. The start value is the object's value when the delay is over.
    Tween Move(Ref<SceneObject> target, Vec3 to, float duration);       // world position
    Tween LocalMove(Ref<SceneObject> target, Vec3 to, float duration);  // local position
    Tween LocalMoveX(Ref<SceneObject> target, float to, float duration);
    Tween LocalMoveY(Ref<SceneObject> target, float to, float duration);
    Tween LocalMoveZ(Ref<SceneObject> target, float to, float duration);
    // Translates by a world offset in steps, so it adds to other motion of the same object.
    Tween MoveBy(Ref<SceneObject> target, Vec3 offset, float duration);
    Tween Rotate(Ref<SceneObject> target, Vec3 eulerTo, float duration, RotateMode mode = RotateMode::Fast);
    Tween LocalRotate(Ref<SceneObject> target, Vec3 eulerTo, float duration, RotateMode mode = RotateMode::Fast);
    Tween Scale(Ref<SceneObject> target, Vec3 to, float duration);  // local scale
    Tween Scale(Ref<SceneObject> target, float to, float duration) { return Scale(target, Vec3(to), duration); }
    // Punches: oscillate around the start value and return to it exactly. `vibrato` is in
    // oscillations per second; `elasticity` (0..1) is how far each swing goes back past the start.
    Tween PunchScale(Ref<SceneObject> target, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1.f);
    Tween PunchPosition(Ref<SceneObject> target, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1.f,
                        bool snapping = false);
    // Shakes of the local position (strength in units) or local rotation (strength in degrees),
    // drawn from the engine's seeded Random. `randomness` (0..180 degrees) is how far each
    // swing's direction may turn from straight back; the shake ends on the start value.
    Tween ShakePosition(Ref<SceneObject> target, float duration, Vec3 strength, int vibrato = 10,
                        float randomness = 90.f, bool snapping = false, bool fadeOut = true);
    Tween ShakePosition(Ref<SceneObject> target, float duration, float strength = 1.f, int vibrato = 10,
                        float randomness = 90.f, bool snapping = false, bool fadeOut = true) {
        return ShakePosition(target, duration, Vec3(strength), vibrato, randomness, snapping, fadeOut);
    }
    Tween ShakeRotation(Ref<SceneObject> target, float duration, Vec3 strength, int vibrato = 10,
                        float randomness = 90.f, bool fadeOut = true);
    Tween ShakeRotation(Ref<SceneObject> target, float duration, float strength = 90.f, int vibrato = 10,
                        float randomness = 90.f, bool fadeOut = true) {
        return ShakeRotation(target, duration, Vec3(strength), vibrato, randomness, fadeOut);
    }
    // Turns the object's +Z towards a world point (world up kept up).
    Tween LookAt(Ref<SceneObject> target, Vec3 worldPoint, float duration);
    // Moves along a Catmull-Rom curve from the current world position through `points` (world),
    // sampled at 10 points per span and walked at constant speed.
    Tween Path(Ref<SceneObject> target, std::span<const Vec3> points, float duration);
    Tween Path(Ref<SceneObject> target, std::initializer_list<Vec3> points, float duration) {
        return Path(target, std::span<const Vec3>(points.begin(), points.size()), duration);
    }

    // Value tweens: `setter` receives the value on every advance. With an `owner`, the tween is
    // dropped when the owner dies (its setter never runs again), and Kill(owner) kills it. Int
    // and Long round to the nearest.
    template <class F>
    Tween Float(float from, float to, float duration, F&& setter, Handle owner = {}) {
        return CreateValue(ValueKind::Float, Vec4(from, 0, 0, 0), Vec4(to, 0, 0, 0), 0, 0, duration,
                           Wrap<float>(std::forward<F>(setter)), owner);
    }
    template <class F>
    Tween Int(int from, int to, float duration, F&& setter, Handle owner = {}) {
        return CreateValue(ValueKind::Int, {}, {}, from, to, duration, Wrap<int>(std::forward<F>(setter)), owner);
    }
    template <class F>
    Tween Long(int64_t from, int64_t to, float duration, F&& setter, Handle owner = {}) {
        return CreateValue(ValueKind::Long, {}, {}, double(from), double(to), duration,
                           Wrap<int64_t>(std::forward<F>(setter)), owner);
    }
    template <class F>
    Tween Double(double from, double to, float duration, F&& setter, Handle owner = {}) {
        return CreateValue(ValueKind::Double, {}, {}, from, to, duration, Wrap<double>(std::forward<F>(setter)), owner);
    }
    template <class F>
    Tween ColorTo(Color from, Color to, float duration, F&& setter, Handle owner = {}) {
        return CreateValue(ValueKind::Color, from.ToVec4(), to.ToVec4(), 0, 0, duration,
                           Wrap<Color>(std::forward<F>(setter)), owner);
    }
    template <class F>
    Tween Vec2To(Vec2 from, Vec2 to, float duration, F&& setter, Handle owner = {}) {
        return CreateValue(ValueKind::Vec2, Vec4(from, 0, 0), Vec4(to, 0, 0), 0, 0, duration,
                           Wrap<Vec2>(std::forward<F>(setter)), owner);
    }
    template <class F>
    Tween Vec3To(Vec3 from, Vec3 to, float duration, F&& setter, Handle owner = {}) {
        return CreateValue(ValueKind::Vec3, Vec4(from, 0), Vec4(to, 0), 0, 0, duration,
                           Wrap<Vec3>(std::forward<F>(setter)), owner);
    }

    // Value tweens that write straight into `place` (no setter call per advance: the cheapest
    // kind, for many values). `place` must outlive the tween or its owner: with an `owner`
    // the tween ends, writing nothing more, once the owner is destroyed, so `place` may be a
    // member of the owner. A null `place` makes a tween that writes nothing.
    Tween Float(float from, float to, float duration, float* place, Handle owner = {}) {
        return CreateValue(ValueKind::Float, Vec4(from, 0, 0, 0), Vec4(to, 0, 0, 0), 0, 0, duration, {}, owner, place);
    }
    Tween ColorTo(Color from, Color to, float duration, Color* place, Handle owner = {}) {
        return CreateValue(ValueKind::Color, from.ToVec4(), to.ToVec4(), 0, 0, duration, {}, owner, place);
    }
    Tween Vec2To(Vec2 from, Vec2 to, float duration, Vec2* place, Handle owner = {}) {
        return CreateValue(ValueKind::Vec2, Vec4(from, 0, 0), Vec4(to, 0, 0), 0, 0, duration, {}, owner, place);
    }
    Tween Vec3To(Vec3 from, Vec3 to, float duration, Vec3* place, Handle owner = {}) {
        return CreateValue(ValueKind::Vec3, Vec4(from, 0), Vec4(to, 0), 0, 0, duration, {}, owner, place);
    }

    // Ends every tween whose target (the moved object, the owner, or SetTarget's key) is
    // `target`, in creation order; with `complete` each first jumps to its end value and runs
    // OnComplete. Returns how many were ended.
    int Kill(Handle target, bool complete = false);
    template <class T>
    int Kill(const Ref<T>& target, bool complete = false) {
        return Kill(target.handle(), complete);
    }
    int Kill(const Object* target, bool complete = false) { return target ? Kill(target->handle(), complete) : 0; }
    // Ends every tween, running no callback.
    void KillAll();
    bool IsTweening(Handle target) const;
    template <class T>
    bool IsTweening(const Ref<T>& target) const {
        return IsTweening(target.handle());
    }
    bool IsTweening(const Object* target) const { return target && IsTweening(target->handle()); }
    // Tweens that are running or waiting for their delay.
    int ActiveCount() const;

    // Engine hooks.
    void FixedStep(float fixedDeltaTime) override;
    void Update(float deltaTime, float unscaledDeltaTime) override;
    void BeforeSceneReload() override;
    void AfterSceneLoad() override;
    void Shutdown() override;

private:
    friend class Tween;
    enum class ValueKind : uint8_t { Float, Int, Long, Double, Color, Vec2, Vec3 };
    struct State;

    // The value at fraction s from a to b (a float, a double or a Vec4): every value tween's and
    // place's, so that the end lands exactly on `b`, not on a + (b - a) * 1 rounded.
    template <class T>
    static T Mix(const T& a, const T& b, float s) {
        return s == 1.f ? b : a + (b - a) * s;
    }

    // One block of the pass's setter slots, as a run of setters of one type reads it. Every
    // array is indexed by the slot's place in the block.
    struct SetterBlock {
        const float* fraction;    // each slot's fraction of the way from `from` to `to`
        const Vec4 *from, *to;    // each slot's values at fraction 0 and 1
        const int32_t* running;   // whether the fast path may advance the slot
        void* const* target;      // each slot's Setter
        size_t count;             // slots in the block
        size_t lookAhead;         // slots from the block's start whose Setter may be prefetched
        const uint32_t* stamp;    // the lane's change count: any Push or Invalidate moves it
        uint32_t stampAt, epoch;  // it, and the handle invalidation count, at the run's start
        bool changed = false;     // out: the last setter run changed the lane or a handle
    };

    // A value tween's setter as its record keeps it: the game's callable, with the type of the
    // value it takes. Besides the call with a pointer to the value, which the general path makes,
    // it can advance a run of slots whose setters are of its own type, with the callable inlined:
    // one indirect call per run of tweens made at one place in the code, not one per tween.
    // It is half a cache line, so that a row of setters streams twice as many per line: a small
    // callable (a pointer or two: [this], [slot]) lives in it; a larger one lives in the record's
    // wide room (kInlineBytes, as TweenFn's), or on the heap past that, and this holds its address.
    class SetterIn;
    class alignas(32) Setter {
    public:
        static constexpr std::size_t kSmallBytes = 24;

        Setter() noexcept = default;
        Setter(const Setter&) = delete;
        Setter& operator=(const Setter&) = delete;
        ~Setter() { Reset(); }

        explicit operator bool() const { return ops_ != nullptr; }
        // `value` points at the value, of the type the setter takes.
        void operator()(const void* value) { ops_->call(buf_, value); }
        // Advances the block's slots from j on while each is running and holds a setter of this
        // type (this one's own slot is j); returns the first slot it did not advance. It stops
        // right after a setter that changed the lane or destroyed an object, with `changed` set.
        // Only for the value types a block carries (Float, Vec2, Vec3, Color).
        size_t RunFrom(SetterBlock& block, size_t j) { return ops_->run(block, j); }
        void Reset() {
            if (ops_) ops_->destroy(buf_);
            ops_ = nullptr;
        }
        // Takes over `in`'s callable (leaving `in` empty); `wide` is the record's room for a
        // callable too large for this one (kInlineBytes, aligned as std::max_align_t).
        void Take(SetterIn& in, void* wide) noexcept;

    private:
        friend class SetterIn;
        struct Ops {
            void (*call)(void*, const void*);
            size_t (*run)(SetterBlock&, size_t);
            void (*destroy)(void*);
            void (*manage)(void*, void*);        // a SetterIn's: moves into the second when it is set,
                                                 // then destroys the first
            void (*place)(void*, void*, void*);  // from a SetterIn's buffer into a Setter's and `wide`
        };
        template <class D>
        static constexpr bool kSmall = tween_detail::FitsInline<D, kSmallBytes>();
        // The callable of a Setter's buffer: in it when small, else where it points.
        template <class D>
        static D& Stored(void* buf) {
            return tween_detail::Get<D, kSmallBytes>(buf);
        }
        template <class D>
        static void Destroy(void* buf) {
            if constexpr (kSmall<D>)
                Stored<D>(buf).~D();
            else if constexpr (tween_detail::FitsInline<D>())
                (*static_cast<D**>(buf))->~D();  // in the record's wide room
            else
                delete *static_cast<D**>(buf);
        }
        template <class D>
        static void Place(void* in, void* out, void* wide) {
            if constexpr (tween_detail::FitsInline<D>()) {
                D& d = tween_detail::Get<D>(in);
                if constexpr (kSmall<D>) {
                    ::new (out) D(std::move(d));
                } else {
                    D* w = ::new (wide) D(std::move(d));
                    ::new (out) D*(w);
                }
                d.~D();
            } else {
                ::new (out) D*(*static_cast<D**>(in));  // the heap copy changes hands
            }
        }
        template <class V>
        static V ValueOf(const Vec4& v) {
            if constexpr (std::is_same_v<V, Color>)
                return Color::FromVec4(v);
            else if constexpr (std::is_same_v<V, float>)
                return v.x;
            else
                return V(v);
        }
        template <class D, class V>
        static size_t Run(SetterBlock& b, size_t j) {
            if constexpr (std::is_same_v<V, float> || std::is_same_v<V, Vec2> || std::is_same_v<V, Vec3> ||
                          std::is_same_v<V, Color>) {
                constexpr size_t kAhead = tween_detail::kPrefetchAhead;
                // Locals: the setter's stores could alias the block's members.
                const Ops* self = &kOps<D, V>;
                const float* fraction = b.fraction;
                const Vec4 *from = b.from, *to = b.to;
                const int32_t* running = b.running;
                void* const* target = b.target;
                const size_t count = b.count, lookAhead = b.lookAhead;
                const uint32_t* stamp = b.stamp;
                const uint32_t stampAt = b.stampAt, epoch = b.epoch;
                for (; j < count; ++j) {
                    if (!running[j]) return j;
                    Setter* s = static_cast<Setter*>(target[j]);
                    if (s->ops_ != self) return j;
#if defined(__GNUC__) || defined(__clang__)
                    if (j + kAhead < lookAhead) __builtin_prefetch(target[j + kAhead]);
                    if constexpr (!kSmall<D>) {
                        // The callable's own room, through a setter fetched long before: one of
                        // this block that is running, so a Setter (of this type or another; an
                        // address that is not one fetches nothing of use, harmlessly).
                        constexpr size_t kNear = 16;
                        if (j + kNear < count && running[j + kNear]) {
                            void* room;
                            std::memcpy(&room, static_cast<const Setter*>(target[j + kNear])->buf_, sizeof room);
                            __builtin_prefetch(room);
                        }
                    }
#endif
                    Stored<D>(s->buf_)(ValueOf<V>(Mix(from[j], to[j], fraction[j])));
                    // The setter is the game's code: it may have made or ended tweens, or
                    // destroyed an object, and then the slots after it need the caller's look.
                    if (*stamp != stampAt || HandleInvalidations() != epoch) {
                        b.changed = true;
                        return j + 1;
                    }
                }
                return j;
            } else {
                (void)b;
                return j;  // Int, Long and Double never take the fast path
            }
        }
        template <class D, class V>
        static constexpr Ops kOps = {
            [](void* b, const void* v) { Stored<D>(b)(*static_cast<const V*>(v)); },
            &Run<D, V>,
            &Destroy<D>,
            &tween_detail::Manage<D>,
            &Place<D>,
        };

        unsigned char buf_[kSmallBytes];
        const Ops* ops_ = nullptr;
    };
    static_assert(sizeof(Setter) == 32);

    // A value tween's setter on its way to its record: what Wrap makes of the game's callable
    // and CreateValue hands to the record's Setter. Inline as TweenFn's (the heap past that).
    class SetterIn {
    public:
        SetterIn() noexcept = default;
        template <class V, class F>
        static SetterIn Of(F&& f) {
            using D = std::decay_t<F>;
            static_assert(std::is_invocable_v<D&, const V&>, "the setter must take the tweened value");
            SetterIn s;
            if constexpr (std::is_constructible_v<bool, const D&>) {
                if (!static_cast<bool>(f)) return s;  // an empty std::function or a null pointer stays empty
            }
            tween_detail::Put<D>(s.buf_, std::forward<F>(f));
            s.ops_ = &Setter::kOps<D, V>;
            return s;
        }
        SetterIn(SetterIn&& o) noexcept {
            if (!o.ops_) return;
            o.ops_->manage(o.buf_, buf_);
            ops_ = o.ops_;
            o.ops_ = nullptr;
        }
        SetterIn& operator=(SetterIn&&) = delete;
        ~SetterIn() {
            if (ops_) ops_->manage(buf_, nullptr);
        }

    private:
        friend class Setter;
        alignas(std::max_align_t) unsigned char buf_[tween_detail::kInlineBytes];
        const Setter::Ops* ops_ = nullptr;
    };

    template <class V, class F>
    static SetterIn Wrap(F&& f) {
        return SetterIn::Of<V>(std::forward<F>(f));
    }
    Tween Make(uint32_t index);
    uint32_t BeginTransform(int kind, const Ref<SceneObject>& target, Vec3 to, float duration);
    Tween CreateValue(ValueKind kind, Vec4 from, Vec4 to, double dFrom, double dTo, float duration, SetterIn setter,
                      Handle owner, void* place = nullptr);

    Engine& engine_;
    uint32_t id_;
    std::unique_ptr<State> s_;
};

inline void Tweens::Setter::Take(SetterIn& in, void* wide) noexcept {
    Reset();
    if (!in.ops_) return;
    in.ops_->place(in.buf_, buf_, wide);
    ops_ = in.ops_;
    in.ops_ = nullptr;
}

}  // namespace pw
