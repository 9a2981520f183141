#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/Expect.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "platform/Tweens.h"
#include "platform/UiTweens.h"

using namespace pw;

// Sections, each after a dashed line: timing (end value, start value, ease, loops); kills, stale
// handles and order; targets and owners that die; clocks (real time, fixed step, speed); every
// kind's motion; callbacks that kill and create; changes reaching the fast path; scene reload;
// TweenFn's storage.

namespace {
// Frame times that are exact in binary, so "elapsed >= delay + duration" lands on a known frame.
constexpr float kDt = 0.125f;

struct TweensFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/tweens-test"}};
    Tweens& tweens = Tweens::Get();

    SceneObject* Make(Vec3 position = Vec3(0.f), const char* name = "T") {
        return engine.scene().Create({.name = name, .localPosition = position});
    }
    // Steps frames of `dt` until `done` holds; returns the frame count, or -1 after `limit`.
    template <class F>
    int FramesUntil(F done, float dt = kDt, int limit = 1000) {
        for (int i = 1; i <= limit; ++i) {
            engine.Step(1, dt);
            if (done()) return i;
        }
        return -1;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
TEST_F(TweensFixture, ReachesEndValueAndCompletesOnceAtDelayPlusDuration) {
    struct Case {
        float duration, delay;
        int endFrame;  // first frame whose elapsed time is >= delay + duration
    };
    // endFrame is (delay + duration) / 0.125 and at least 1: 0.25 + 0.5 gives 6, and a tween with
    // neither still needs one pass to finish.
    const Case cases[] = {{0.5f, 0.f, 4}, {0.5f, 0.25f, 6}, {0.f, 0.f, 1}, {0.f, 0.375f, 3}, {1.f, 0.5f, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "duration " << c.duration << " delay " << c.delay);
        SceneObject* o = Make();
        int completions = 0, frameOfCompletion = -1, frame = 0;
        tweens.Move(o, {8, 0, 0}, c.duration).Delay(c.delay).OnComplete([&] {
            ++completions;
            frameOfCompletion = frame;
            EXPECT_EQ(o->transform().position(), Vec3(8, 0, 0)) << "the final value is applied first";
        });
        // Five frames beyond the end would reveal a second completion. The callback reads frame by
        // reference, so it sees the loop's current count.
        for (frame = 1; frame <= c.endFrame + 5; ++frame) {
            engine.Step(1, kDt);
            if (frame < c.endFrame) {
                EXPECT_LT(o->transform().position().x, 8.f) << "frame " << frame;
            }
        }
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(frameOfCompletion, c.endFrame);
        EXPECT_EQ(o->transform().position(), Vec3(8, 0, 0));
        engine.scene().Destroy(o);
    }
}

TEST_F(TweensFixture, StartValueIsReadWhenTheDelayIsOver) {
    SceneObject* o = Make({1, 0, 0});
    tweens.LocalMove(o, {3, 0, 0}, 0.5f).Delay(0.25f).Ease(Ease::Linear);
    engine.Step(1, kDt);
    o->transform().SetLocalPosition({2, 0, 0});  // moved by someone else during the delay
    engine.Step(1, kDt);                         // delay over: starts from 2
    pw::ExpectVec3Near(o->transform().localPosition(), {2, 0, 0}, 1e-4f);
    // 0.25 s of the 0.5 s have passed, half way from 2 to 3. A start value read at creation would
    // have given 2 here, half way from 1 to 3.
    engine.Step(2, kDt);
    pw::ExpectVec3Near(o->transform().localPosition(), {2.5f, 0, 0}, 1e-4f);
}

TEST_F(TweensFixture, FractionFollowsTheEaseOfElapsedTime) {
    struct Case {
        Ease ease;
        bool setEase;
    };
    // The last case never calls Ease, so it pins OutQuad as the default.
    for (const Case& c : {Case{Ease::InQuad, true}, Case{Ease::OutBack, true}, Case{Ease::OutQuad, false}}) {
        SCOPED_TRACE(EaseName(c.ease));
        float v = -1;
        Tween t = tweens.Float(0.f, 10.f, 1.f, [&](float x) { v = x; });
        if (c.setEase) t.Ease(c.ease);
        engine.Step(2, 0.25f);
        EXPECT_NEAR(v, 10.f * Evaluate(c.ease, 0.5f), 1e-4f);
        // Uneven frames: the fraction depends on elapsed time only.
        engine.Step(1, 0.125f);
        engine.Step(1, 0.0625f);
        EXPECT_NEAR(v, 10.f * Evaluate(c.ease, 0.6875f), 1e-4f);
        // The setter refers to v, which ends with this pass of the loop, and the tween has not
        // finished, so it must not see another frame.
        t.Kill();
    }
}

TEST_F(TweensFixture, LoopsRestartYoyoAndIncrement) {
    struct Case {
        int loops;
        LoopType type;
        float at5, at9, atEnd;  // values after 5 and 9 frames of 0.25 s, and at the end
        int endFrame;           // the frame that runs OnComplete
    };
    // Each cycle is four frames. Frame 5 is 0.25 into the second cycle: Yoyo runs back to 0.75,
    // Restart begins again at 0.25, Incremental builds on the first cycle with 1.25. With two Yoyo
    // loops the tween ends at 0 on frame 8, so frame 9 finds it there.
    const Case cases[] = {
        {3, LoopType::Yoyo, 0.75f, 0.25f, 1.f, 12},
        {2, LoopType::Yoyo, 0.75f, 0.f, 0.f, 8},
        {3, LoopType::Restart, 0.25f, 0.25f, 1.f, 12},
        {3, LoopType::Incremental, 1.25f, 2.25f, 3.f, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loops << " loops, type " << int(c.type));
        float v = -1;
        int frame = 0, completedAt = -1, completions = 0;
        tweens.Float(0.f, 1.f, 1.f, [&](float x) { v = x; }).Ease(Ease::Linear).Loops(c.loops, c.type).OnComplete([&] {
            ++completions;
            completedAt = frame;
        });
        for (frame = 1; frame <= 16; ++frame) {
            engine.Step(1, 0.25f);
            if (frame == 5) {
                EXPECT_NEAR(v, c.at5, 1e-5f);
            }
            if (frame == 9) {
                EXPECT_NEAR(v, c.at9, 1e-5f);
            }
        }
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(completedAt, c.endFrame);
        EXPECT_NEAR(v, c.atEnd, 1e-5f);
    }
}

TEST_F(TweensFixture, EndlessLoopsRunUntilKilledAndCompleteToOneCycleEnd) {
    SceneObject* o = Make();
    int completions = 0;
    Tween t = tweens.LocalMove(o, {1, 0, 0}, 0.5f).Loops(-1, LoopType::Yoyo).OnComplete([&] { ++completions; });
    engine.Step(100, kDt);
    EXPECT_TRUE(t.IsActive());
    EXPECT_EQ(completions, 0);
    // There is no final cycle to jump to, so completing applies a cycle's end value, here the
    // tween's target, and runs OnComplete once.
    t.Kill(/*complete=*/true);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(o->transform().localPosition(), Vec3(1, 0, 0));
    EXPECT_FALSE(t.IsActive());
}

// ---------------------------------------------------------------------------------------------
TEST_F(TweensFixture, KillWithAndWithoutCompleting) {
    SceneObject* a = Make();
    SceneObject* b = Make();
    float value = 0;
    int completions = 0;
    tweens.LocalMove(a, {4, 0, 0}, 1.f).Ease(Ease::Linear).OnComplete([&] { ++completions; });
    tweens.Scale(a, 2.f, 1.f).OnComplete([&] { ++completions; });
    tweens.LocalMove(b, {4, 0, 0}, 1.f).Ease(Ease::Linear).OnComplete([&] { ++completions; });
    // A value tween moves no object, so the handle passed last is what ties it to b; without it
    // Kill on b would end one tween, not two.
    tweens
        .Float(
            0.f, 5.f, 1.f, [&](float v) { value = v; }, b->handle())
        .OnComplete([&] { ++completions; });
    engine.Step(2, kDt);
    EXPECT_TRUE(tweens.IsTweening(a));

    // Kill returns how many tweens it ended, here the move and the scale. Without complete they
    // leave the object where two frames took it: 4 * 0.25 = 1.
    EXPECT_EQ(tweens.Kill(a), 2);
    EXPECT_FALSE(tweens.IsTweening(a));
    EXPECT_TRUE(tweens.IsTweening(b));
    EXPECT_EQ(completions, 0);
    pw::ExpectVec3Near(a->transform().localPosition(), {1, 0, 0}, 1e-4f);  // stays where it was

    EXPECT_EQ(tweens.Kill(Ref<SceneObject>(b), /*complete=*/true), 2);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(b->transform().localPosition(), Vec3(4, 0, 0));
    EXPECT_EQ(value, 5.f);

    engine.Step(20, kDt);
    EXPECT_EQ(completions, 2) << "killed tweens never complete later";
    pw::ExpectVec3Near(a->transform().localPosition(), {1, 0, 0}, 1e-4f);
    EXPECT_EQ(tweens.ActiveCount(), 0);
    EXPECT_EQ(tweens.Kill(a), 0);
}

TEST_F(TweensFixture, StaleHandleDoesNotReachTheTweenThatReusedItsSlot) {
    SceneObject* o = Make();
    // A duration of 0 ends this tween in the first frame, which frees its slot for the next one.
    Tween first = tweens.LocalMove(o, {1, 0, 0}, 0.f);
    engine.Step(1, kDt);
    EXPECT_FALSE(first.IsActive());
    int completions = 0;
    Tween second = tweens.LocalMove(o, {2, 0, 0}, 1.f).OnComplete([&] { ++completions; });
    first.Kill(true);
    // Each call would leave its mark if it reached second: Kill would complete it now, Delay would
    // put its end beyond the 8 frames, and the callback would add 100.
    first.Ease(Ease::Linear).Delay(5.f).OnComplete([&] { completions += 100; });
    EXPECT_TRUE(second.IsActive());
    engine.Step(8, kDt);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(o->transform().localPosition(), Vec3(2, 0, 0));
    Tween none;
    none.Kill(true);  // a default handle is inert
    EXPECT_FALSE(none.IsActive());
}

// Covers a frame tween, a fixed-step tween and one of zero length, all killed before the first
// frame. The count of 0 shows that neither creating nor killing them calls a setter.
TEST_F(TweensFixture, KillAllEndsEverythingWithoutCallbacks) {
    SceneObject* o = Make();
    int calls = 0;
    tweens.LocalMove(o, {1, 0, 0}, 1.f).OnComplete([&] { ++calls; });
    tweens.Float(0, 1, 1.f, [&](float) { ++calls; }).UpdateOnFixed();
    tweens.Int(0, 1, 0.f, [&](int) { ++calls; });
    tweens.KillAll();
    engine.Step(20, kDt);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST_F(TweensFixture, LaterTweenOnTheSamePropertyDecides) {
    SceneObject* o = Make();
    tweens.LocalMove(o, {5, 0, 0}, 0.5f);
    tweens.LocalMove(o, {-5, 0, 0}, 0.5f);
    engine.Step(1, kDt);
    EXPECT_LT(o->transform().localPosition().x, 0.f);
    engine.Step(10, kDt);
    EXPECT_EQ(o->transform().localPosition(), Vec3(-5, 0, 0));
}

// ---------------------------------------------------------------------------------------------
class Holder final : public Component {
public:
    float shown = 0;
};
PW_COMPONENT(Holder);

TEST_F(TweensFixture, DeadTargetOrOwnerIsDroppedSilently) {
    SceneObject* mover = Make();
    SceneObject* host = Make();
    Holder* holder = host->AddComponent<Holder>();
    int updates = 0, completions = 0;
    tweens.Move(mover, {1, 2, 3}, 1.f).OnUpdate([&] { ++updates; }).OnComplete([&] { ++completions; });
    tweens
        .Float(
            0.f, 9.f, 1.f, [holder](float v) { holder->shown = v; }, holder->handle())
        .OnComplete([&] { ++completions; });
    // Still inside its 0.5 s delay when the target dies after 0.25 s, so tweens that have not
    // begun are covered too.
    Tween late = tweens.Scale(mover, 3.f, 0.5f).Delay(0.5f).OnComplete([&] { ++completions; });
    engine.Step(2, kDt);
    const int updatesBefore = updates;

    const Ref<SceneObject> gone(mover);
    engine.scene().Destroy(mover);
    engine.scene().Destroy(host);  // the setter would write into freed memory if it ran
    // No frame has been stepped since Destroy: a tween with a dead target or owner reads as
    // inactive at once, before a pass has removed it.
    EXPECT_FALSE(late.IsActive());
    EXPECT_EQ(tweens.ActiveCount(), 0);
    EXPECT_EQ(tweens.Kill(gone, true), 2) << "killing by a dead handle ends them silently";
    late.Kill(true);
    engine.Step(20, kDt);
    EXPECT_EQ(updates, updatesBefore);
    EXPECT_EQ(completions, 0);

    // A dead reference yields an inert handle.
    Tween t = tweens.Move(gone, {0, 0, 0}, 1.f);
    EXPECT_FALSE(t.IsActive());
}

// Every kind of timed callback takes an owner; once the owner is destroyed mid-way none of its
// callbacks runs again, while a transform tween still carries its object to the end.
Task OwnedSequence(int* calls) {
    co_await Wait(0.5f);
    ++*calls;
    co_await Wait(0.5f);
    ++*calls;
}

TEST_F(TweensFixture, CallbacksOfEveryKindStopWhenTheirOwnerIsDestroyed) {
    struct Case {
        const char* kind;
        bool moves;  // a transform tween: its object reaches the end all the same
        // Starts a one-second timed thing owned by `owner` that moves `o` (when it moves
        // anything) and counts every callback in `calls`.
        std::function<void(Tweens&, Holder& owner, SceneObject& o, int& calls)> start;
    };
    const Case cases[] = {
        {"value with an owner argument", false,
         [](Tweens& tw, Holder& h, SceneObject&, int& calls) {
             Holder* self = &h;
             tw.Float(
                   0.f, 1.f, 1.f,
                   [self, &calls](float v) {
                       self->shown = v;  // would write into a destroyed component
                       ++calls;
                   },
                   h.handle())
                 .OnComplete([&calls] { ++calls; });
         }},
        {"value with Owner()", false,
         [](Tweens& tw, Holder& h, SceneObject&, int& calls) {
             Holder* self = &h;
             tw.Vec3To(Vec3(0.f), Vec3(1.f), 1.f, [self, &calls](Vec3 v) {
                   self->shown = v.x;
                   ++calls;
               }).Owner(&h);
         }},
        {"value with a kill key and another owner", false,
         [](Tweens& tw, Holder& h, SceneObject& o, int& calls) {
             Holder* self = &h;
             tw.Float(
                   0.f, 1.f, 1.f,
                   [self, &calls](float v) {
                       self->shown = v;
                       ++calls;
                   },
                   o.handle())
                 .Owner(&h)
                 .OnComplete([&calls] { ++calls; });
         }},
        {"local move without OnUpdate (the fast path)", true,
         [](Tweens& tw, Holder& h, SceneObject& o, int& calls) {
             tw.LocalMove(&o, {4, 0, 0}, 1.f).Owner(&h).OnComplete([&calls] { ++calls; });
         }},
        {"move", true,
         [](Tweens& tw, Holder& h, SceneObject& o, int& calls) {
             tw.Move(&o, {4, 0, 0}, 1.f).Owner(&h).OnUpdate([&calls] { ++calls; }).OnComplete([&calls] { ++calls; });
         }},
        {"scale, on the fixed step", true,
         [](Tweens& tw, Holder& h, SceneObject& o, int& calls) {
             tw.Scale(&o, 2.f, 1.f).UpdateOnFixed().Owner(&h).OnComplete([&calls] { ++calls; });
         }},
        {"path, in real time", true,
         [](Tweens& tw, Holder& h, SceneObject& o, int& calls) {
             tw.Path(&o, {Vec3(1, 0, 0), Vec3(4, 0, 0)}, 1.f).Realtime().Owner(&h).OnComplete([&calls] { ++calls; });
         }},
        {"punch with a delay", false,
         [](Tweens& tw, Holder& h, SceneObject& o, int& calls) {
             tw.PunchScale(&o, Vec3(0.5f), 0.5f).Delay(0.5f).Owner(&h).OnUpdate([&calls] { ++calls; });
         }},
        {"UI fill", false,
         [](Tweens&, Holder& h, SceneObject& o, int& calls) {
             UiImage* img = o.AddComponent<UiImage>();
             UiTweens::Fill(*img, 1.f, 1.f).Owner(&h).OnUpdate([&calls] { ++calls; });
         }},
        {"sequence", false,
         [](Tweens&, Holder& h, SceneObject&, int& calls) { h.StartSequence(OwnedSequence(&calls)); }},
    };
    for (const Case& c : cases) {
        for (const bool destroy : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.kind << (destroy ? ", owner destroyed" : ", owner alive"));
            SceneObject* o = Make();
            Holder* owner = Make()->AddComponent<Holder>();
            int calls = 0;
            c.start(tweens, *owner, *o, calls);
            engine.Step(2, kDt);  // 0.25 s in
            if (destroy) engine.scene().Destroy(&owner->gameObject());
            const int before = calls;
            engine.Step(12, kDt);  // well past the end
            if (destroy)
                EXPECT_EQ(calls, before) << "no callback after its owner died";
            else
                EXPECT_GT(calls, before) << "the owner alive, the callbacks run";
            if (c.moves) {
                const Transform& t = o->transform();
                EXPECT_TRUE(t.localPosition() != Vec3(0.f) || t.localScale() != Vec3(1.f)) << "moved all the same";
            }
            EXPECT_EQ(tweens.ActiveCount(), 0);
            engine.scene().Destroy(o);
            if (!destroy) engine.scene().Destroy(&owner->gameObject());
            engine.Step(1, kDt);
        }
    }
}

TEST_F(TweensFixture, KillWithCompleteRunsNoCallbackOfADeadOwner) {
    SceneObject* o = Make();
    Holder* owner = Make()->AddComponent<Holder>();
    int calls = 0;
    Tween move = tweens.Move(o, {4, 0, 0}, 1.f).Owner(owner).OnComplete([&] { ++calls; });
    Tween value = tweens.Float(0.f, 1.f, 1.f, [&](float) { ++calls; }).Owner(owner).OnComplete([&] { ++calls; });
    engine.Step(2, kDt);
    const int before = calls;
    EXPECT_GT(before, 0);
    engine.scene().Destroy(&owner->gameObject());
    EXPECT_FALSE(value.IsActive()) << "a value tween ends with its owner";
    move.Kill(true);
    value.Kill(true);
    EXPECT_EQ(calls, before);
    EXPECT_EQ(o->transform().position(), Vec3(4, 0, 0)) << "the object still jumps to the end";
}

TEST_F(TweensFixture, TweenDroppedWhenItsCallbackDestroysTheTarget) {
    SceneObject* o = Make();
    int completions = 0;
    // The first of the two frames this tween needs already destroys its target, so OnComplete must
    // not be reached.
    tweens.LocalMove(o, {1, 0, 0}, 0.25f).OnUpdate([&] { engine.scene().Destroy(o); }).OnComplete([&] {
        ++completions;
    });
    engine.Step(4, kDt);
    EXPECT_EQ(completions, 0);
}

// Value tweens that store into a place: the same timing, order and owner rules as a setter.
TEST_F(TweensFixture, PlaceTweensStoreLikeSettersAndStopWithTheirOwner) {
    // Of two tweens on one float the later decides, whichever way each one writes, on every
    // frame and at the end; the end value is exact.
    float setterThenPlace = -1, placeThenSetter = -1, placeThenPlace = -1;
    tweens.Float(0.f, 10.f, 1.f, [&](float v) { setterThenPlace = v; });
    tweens.Float(100.f, 110.f, 0.5f, &setterThenPlace);
    tweens.Float(0.f, 10.f, 1.f, &placeThenSetter);
    tweens.Float(100.f, 110.f, 0.5f, [&](float v) { placeThenSetter = v; });
    tweens.Float(0.f, 10.f, 1.f, &placeThenPlace);
    tweens.Float(100.f, 110.f, 0.5f, &placeThenPlace);
    for (int f = 1; f <= 4; ++f) {
        engine.Step(1, kDt);
        const float later = 100.f + 10.f * Evaluate(kDefaultEase, float(f) * kDt / 0.5f);
        EXPECT_NEAR(setterThenPlace, later, 1e-4f) << "frame " << f;
        EXPECT_NEAR(placeThenSetter, later, 1e-4f) << "frame " << f;
        EXPECT_NEAR(placeThenPlace, later, 1e-4f) << "frame " << f;
    }
    EXPECT_EQ(placeThenPlace, 110.f);
    engine.Step(4, kDt);  // only the earlier ones run now, to their exact end
    EXPECT_EQ(setterThenPlace, 10.f);
    EXPECT_EQ(placeThenSetter, 10.f);
    EXPECT_EQ(placeThenPlace, 10.f);

    // Every kind of place, with an owner that a setter tween made before them destroys in the
    // middle of a pass: from that pass on no place is written again, and nothing runs.
    Holder* owner = Make()->AddComponent<Holder>();
    float f = -1;
    Vec2 v2(-1.f);
    Vec3 v3(-1.f);
    Color c{-1, -1, -1, -1};
    int completions = 0;
    tweens.Float(0.f, 1.f, 1.f, [&](float v) {
        if (v >= 0.5f && owner) {
            engine.scene().Destroy(&owner->gameObject());
            owner = nullptr;
        }
    });
    Tween ft = tweens.Float(0.f, 1.f, 1.f, &f, owner->handle()).OnComplete([&] { ++completions; });
    tweens.Vec2To(Vec2(0.f), Vec2(1.f), 1.f, &v2, owner->handle());
    tweens.Vec3To(Vec3(0.f), Vec3(1.f), 1.f, &v3, owner->handle()).Loops(-1, LoopType::Yoyo);
    tweens.ColorTo(Color{0, 0, 0, 0}, Color{1, 1, 1, 1}, 1.f, &c, owner->handle());
    float last = f;
    int frames = 0;
    while (owner && frames < 20) {
        last = f;
        engine.Step(1, kDt);
        ++frames;
    }
    ASSERT_EQ(owner, nullptr);
    EXPECT_GT(last, 0.f) << "the places were written while the owner lived";
    EXPECT_LT(last, 0.5f);
    EXPECT_EQ(f, last) << "not written in the pass where the owner died";
    EXPECT_EQ(v2.x, last);
    EXPECT_EQ(v3.x, last);
    EXPECT_EQ(c.r, last);
    EXPECT_FALSE(ft.IsActive());
    engine.Step(12, kDt);
    EXPECT_EQ(f, last);
    EXPECT_EQ(v2, Vec2(last));
    EXPECT_EQ(v3, Vec3(last));
    EXPECT_EQ(c.a, last);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(tweens.ActiveCount(), 0);

    // A null place writes nothing and still completes.
    tweens.Float(0.f, 1.f, 0.25f, static_cast<float*>(nullptr)).OnComplete([&] { ++completions; });
    engine.Step(3, kDt);
    EXPECT_EQ(completions, 1);
}

// ---------------------------------------------------------------------------------------------
TEST_F(TweensFixture, PlaceTweensInLongRowsMatchTheirSetterTwins) {
    // Rows of place tweens longer than the pass's blocks, of every kind of place, loop type and
    // clock, with ends inside a row: each place holds what a setter twin with the same options
    // gives, on every frame, and lands exactly on its end. A later setter tween on one of the
    // floats decides over its place tween in the middle of the row.
    Time::SetTimeScale(0.5f);
    struct Case {
        int loops;
        LoopType type;
        bool realtime;
    };
    const Case cases[] = {{1, LoopType::Restart, false}, {2, LoopType::Restart, false},
                          {3, LoopType::Yoyo, false},    {2, LoopType::Incremental, false},
                          {-1, LoopType::Yoyo, false},   {1, LoopType::Restart, true},
                          {3, LoopType::Yoyo, true},     {-1, LoopType::Incremental, true}};
    constexpr int kFloats = 150, kVectors = 70;
    std::vector<float> placeF(kFloats, -1.f), setterF(kFloats, -1.f);
    std::vector<Vec3> placeV(kVectors, Vec3(-1.f)), setterV(kVectors, Vec3(-1.f));
    std::vector<Color> placeC(kVectors, Color{-1, -1, -1, -1}), setterC(kVectors, Color{-1, -1, -1, -1});
    auto options = [&](Tween t, int i) {
        const Case& c = cases[size_t(i) % std::size(cases)];
        t.Loops(c.loops, c.type).Realtime(c.realtime);
    };
    auto duration = [](int i) { return 0.25f + 0.0625f * float(i % 11); };
    for (int i = 0; i < kFloats; ++i)
        options(tweens.Float(float(i), float(i) + 2.f, duration(i), &placeF[size_t(i)]), i);
    for (int i = 0; i < kVectors; ++i) {
        options(tweens.Vec3To(Vec3(float(i)), Vec3(0.f, 1.f, -float(i)), duration(i + 3), &placeV[size_t(i)]), i);
        options(tweens.ColorTo(Color{0, 0, 0, 1}, Color{1, 0.5f, 0.25f, 0}, duration(i + 5), &placeC[size_t(i)]), i);
    }
    for (int i = 0; i < kFloats; ++i)
        options(tweens.Float(float(i), float(i) + 2.f, duration(i), [&, i](float v) { setterF[size_t(i)] = v; }), i);
    for (int i = 0; i < kVectors; ++i) {
        options(tweens.Vec3To(Vec3(float(i)), Vec3(0.f, 1.f, -float(i)), duration(i + 3),
                              [&, i](Vec3 v) { setterV[size_t(i)] = v; }),
                i);
        options(tweens.ColorTo(Color{0, 0, 0, 1}, Color{1, 0.5f, 0.25f, 0}, duration(i + 5),
                               [&, i](Color v) { setterC[size_t(i)] = v; }),
                i);
    }
    constexpr int kOverridden = 100;  // mid-row in the floats' row; game time runs at half speed
    tweens.Float(-50.f, -40.f, 0.5f, [&](float v) { placeF[kOverridden] = v; });
    for (int f = 1; f <= 40; ++f) {
        engine.Step(1, kDt);
        for (int i = 0; i < kFloats; ++i) {
            if (i == kOverridden && f <= 8) {
                EXPECT_NEAR(placeF[size_t(i)], -50.f + 10.f * Evaluate(kDefaultEase, float(f) * kDt * 0.5f / 0.5f),
                            1e-4f);
                continue;
            }
            ASSERT_NEAR(placeF[size_t(i)], setterF[size_t(i)], 1e-5f) << "float " << i << ", frame " << f;
        }
        for (int i = 0; i < kVectors; ++i) {
            ASSERT_NEAR(glm::length(placeV[size_t(i)] - setterV[size_t(i)]), 0.f, 1e-5f)
                << "vec " << i << ", frame " << f;
            ASSERT_NEAR(glm::length(placeC[size_t(i)].ToVec4() - setterC[size_t(i)].ToVec4()), 0.f, 1e-5f)
                << "colour " << i << ", frame " << f;
        }
    }
    EXPECT_EQ(placeF[0], 2.f) << "one cycle of 0.25 s, long over";
    EXPECT_EQ(placeF[kOverridden], setterF[kOverridden]);
    for (int i = 0; i < kFloats; ++i) {
        if (cases[size_t(i) % std::size(cases)].loops > 0) {
            EXPECT_EQ(placeF[size_t(i)], setterF[size_t(i)]) << i;
        }
    }
}

TEST_F(TweensFixture, PlaceTweensKeepTheirTimingPastMinutesOfClock) {
    // A 100 s tween ends on the frame where 100 s have passed, and an endless yoyo follows its
    // cycle, however far the clocks have run (they pass the minute marks where the pass moves
    // its clock base up).
    float once = -1, yoyo = -1;
    int completions = 0;
    tweens.Float(0.f, 100.f, 100.f, &once).Ease(Ease::Linear).OnComplete([&] { ++completions; });
    tweens.Float(0.f, 1.f, 3.f, &yoyo).Ease(Ease::Linear).Loops(-1, LoopType::Yoyo);
    for (int f = 1; f <= 1000; ++f) {
        engine.Step(1, kDt);
        const double t = double(f) * kDt;
        if (f < 800) {
            ASSERT_NEAR(once, float(t), 2e-3f) << "frame " << f;
            ASSERT_EQ(completions, 0) << "frame " << f;
        } else {
            ASSERT_EQ(once, 100.f) << "frame " << f;
            ASSERT_EQ(completions, 1) << "frame " << f;
        }
        const double cycles = t / 3.0;
        const double k = std::floor(cycles), frac = cycles - k;
        ASSERT_NEAR(yoyo, float(int64_t(k) % 2 ? 1.0 - frac : frac), 1e-4f) << "frame " << f;
    }
}

TEST_F(TweensFixture, LongRowsOfSettersAndTransformsSeeChangesMadeInTheRow) {
    // A row of setter tweens longer than the pass's blocks, whose setters kill a later tween,
    // change a later one's curve, destroy a later one's owner and create tweens in the middle of
    // a pass; then a row of transform tweens with an object destroyed by a setter earlier in the
    // pass and one destroyed between frames. Every other tween keeps its curve.
    constexpr int kSetters = 200;
    auto expected = [](float from, float to, float d, int frame) {
        const float cycles = float(frame) * kDt / d;
        const int k = int(cycles);
        const float f = cycles - float(k);
        return from + (to - from) * Evaluate(kDefaultEase, (k & 1) ? 1.f - f : f);
    };
    auto duration = [](int i) { return 0.5f + 0.125f * float(i % 5); };
    std::vector<float> value(kSetters, -1.f);
    std::vector<Tween> handles;
    std::vector<SceneObject*> objects;
    Holder* owner = Make()->AddComponent<Holder>();
    constexpr int kKiller = 70, kKilled = 90, kEaser = 75, kEased = 95, kDestroyer = 130, kOrphan = 150, kCreator = 160;
    int created = 0, frame = 0;
    for (int i = 0; i < kSetters; ++i) {
        handles.push_back(tweens.Float(
            0.f, float(i), duration(i),
            [&, i](float v) {
                value[size_t(i)] = v;
                if (frame != 3) return;
                if (i == kKiller) handles[kKilled].Kill();
                if (i == kEaser) handles[kEased].Ease(Ease::Linear);
                if (i == kDestroyer && owner) {
                    engine.scene().Destroy(&owner->gameObject());
                    owner = nullptr;
                    engine.scene().Destroy(objects[60]);  // its tweens come later in this pass
                }
                if (i == kCreator) {
                    for (int c = 0; c < 300; ++c) tweens.Float(0.f, 1.f, 1.f, [&](float) { ++created; });
                }
            },
            i == kOrphan ? owner->handle() : Handle{}));
        handles.back().Loops(-1, LoopType::Yoyo);
    }
    for (int i = 0; i < 100; ++i) {
        objects.push_back(Make(Vec3(float(i), 0, 0)));
        tweens.LocalMove(objects.back(), Vec3(float(i), 1, 0), duration(i)).Loops(-1, LoopType::Yoyo);
        tweens.Scale(objects.back(), 2.f, duration(i + 2)).Loops(-1, LoopType::Yoyo);
    }
    float killedAt = 0, orphanAt = 0, easedAt = 0;
    for (frame = 1; frame <= 12; ++frame) {
        engine.Step(1, kDt);
        if (frame == 3) {
            killedAt = value[kKilled];
            orphanAt = value[kOrphan];
            easedAt = value[kEased];
        }
        if (frame == 5) engine.scene().Destroy(objects[40]);
        for (int i = 0; i < kSetters; ++i) {
            const size_t u = size_t(i);
            if (frame >= 3 && (i == kKilled || i == kOrphan)) continue;
            if (frame >= 3 && i == kEased) continue;
            ASSERT_NEAR(value[u], expected(0.f, float(i), duration(i), frame), 1e-4f * float(i + 1))
                << "setter " << i << ", frame " << frame;
        }
        for (int i = 0; i < 100; ++i) {
            if ((frame >= 5 && i == 40) || (frame >= 3 && i == 60)) continue;
            const Transform& t = objects[size_t(i)]->transform();
            ASSERT_NEAR(t.localPosition().y, expected(0.f, 1.f, duration(i), frame), 1e-4f) << i << ", " << frame;
            ASSERT_NEAR(t.localScale().z, expected(1.f, 2.f, duration(i + 2), frame), 1e-4f) << i << ", " << frame;
        }
    }
    // Killed in the row before its turn: not written in that pass or after. Orphaned in the
    // row: the same. The curve changed in the row applies from its turn in that very pass.
    EXPECT_NEAR(killedAt, expected(0.f, float(kKilled), duration(kKilled), 2), 1e-3f);
    EXPECT_EQ(value[kKilled], killedAt);
    EXPECT_NEAR(orphanAt, expected(0.f, float(kOrphan), duration(kOrphan), 2), 1e-3f);
    EXPECT_EQ(value[kOrphan], orphanAt);
    const float linear = float(3) * kDt / duration(kEased);
    EXPECT_NEAR(easedAt, float(kEased) * linear, 1e-3f);
    EXPECT_FALSE(handles[kKilled].IsActive());
    EXPECT_EQ(created, 300 * 8) << "created in frame 3 (0.375 s), advanced from frame 4 to its end in frame 11";
}

TEST_F(TweensFixture, SettersOfOneTypeRunTogetherAndStopWhereASetterChangesTheRow) {
    // Setters made at one place in the code run as one row without a call per tween; the row
    // must stop at each setter that changes something and see the change for every later slot
    // of the same block. Types: 0..99 one Float setter, 100..109 another, 110..199 the first
    // again, 200..259 the two alternating, 260..279 a Vec3 setter. One change per frame from
    // frame 3 on, so that each meets a row in full stride: a curve changed and, after the row
    // went on, a later tween of the same block killed; an owner destroyed; a tween that kills
    // itself; one that kills the very next; kills across a change of type.
    constexpr int kTweens = 280;
    std::vector<float> value(kTweens, -1.f);
    std::vector<Tween> handles;
    Holder* owner = Make()->AddComponent<Holder>();
    constexpr int kEaser = 15, kEased = 30, kLaterKiller = 20, kLater = 40, kDestroyer = 25, kOrphan = 50, kSelf = 70,
                  kNextKiller = 80, kTypeKiller = 105, kTyped = 150, kVecKiller = 262, kVecKilled = 263;
    int frame = 0;
    auto duration = [](int i) { return 0.75f + 0.125f * float(i % 3); };
    auto actOn = [&](int i) {
        if (frame == 3 && i == kEaser) handles[kEased].Ease(Ease::Linear);
        if (frame == 3 && i == kLaterKiller) handles[kLater].Kill();
        if (frame == 4 && i == kDestroyer && owner) {
            engine.scene().Destroy(&owner->gameObject());
            owner = nullptr;
        }
        if (frame == 5 && i == kSelf) handles[kSelf].Kill();
        if (frame == 6 && i == kNextKiller) handles[kNextKiller + 1].Kill();
        if (frame == 7 && i == kTypeKiller) handles[kTyped].Kill();
        if (frame == 8 && i == kVecKiller) handles[kVecKilled].Kill();
    };
    for (int i = 0; i < kTweens; ++i) {
        const Handle by = i == kOrphan ? owner->handle() : Handle{};
        const bool second = (i >= 100 && i < 110) || (i >= 200 && i < 260 && i % 2);
        if (i >= 260)
            handles.push_back(tweens.Vec3To(Vec3(0.f), Vec3(float(i)), duration(i), [&, i](Vec3 v) {
                value[size_t(i)] = v.y;
                actOn(i);
            }));
        else if (second)
            handles.push_back(tweens.Float(
                0.f, float(i), duration(i),
                [&, i](float v) {
                    value[size_t(i)] = v;
                    actOn(i);
                },
                by));
        else
            handles.push_back(tweens.Float(
                0.f, float(i), duration(i),
                [&value, &actOn, i](float v) {
                    value[size_t(i)] = v;
                    actOn(i);
                },
                by));
        handles.back().Loops(-1, LoopType::Yoyo);
    }
    auto expected = [&](int i, int f) {
        const float cycles = float(f) * kDt / duration(i);
        const int k = int(cycles);
        const float x = cycles - float(k);
        const float forth = (k & 1) ? 1.f - x : x;
        return float(i) * (i == kEased && f >= 3 ? forth : Evaluate(kDefaultEase, forth));
    };
    for (frame = 1; frame <= 10; ++frame) {
        engine.Step(1, kDt);
        for (int i = 0; i < kTweens; ++i) {
            int last = frame;  // the last frame whose value the setter was given
            if (i == kLater) last = std::min(frame, 2);
            if (i == kOrphan) last = std::min(frame, 3);
            if (i == kSelf) last = std::min(frame, 5);
            if (i == kNextKiller + 1) last = std::min(frame, 5);
            if (i == kTyped) last = std::min(frame, 6);
            if (i == kVecKilled) last = std::min(frame, 7);
            ASSERT_NEAR(value[size_t(i)], expected(i, last), 1e-4f * float(i + 1))
                << "tween " << i << ", frame " << frame;
        }
    }
    for (int i : {kLater, kOrphan, kSelf, kNextKiller + 1, kTyped, kVecKilled})
        EXPECT_FALSE(handles[size_t(i)].IsActive()) << i;
    EXPECT_TRUE(handles[kNextKiller].IsActive());
}

TEST_F(TweensFixture, FullBlocksOfLikeTweensKeepTheirLoopTypeAndClock) {
    // Many tweens made alike fill whole blocks of the pass, which it advances with their loop
    // flags as constants: each loop type, on the game clock (at half speed) or in real time, by
    // setter and by place.
    Time::SetTimeScale(0.5f);
    constexpr int kCount = 150;
    auto duration = [](int i) { return 0.5f + 0.125f * float(i % 4); };
    for (LoopType type : {LoopType::Restart, LoopType::Yoyo, LoopType::Incremental})
        for (bool realtime : {false, true})
            for (bool byPlace : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "loop type " << int(type) << (realtime ? ", real time" : ", game time")
                             << (byPlace ? ", by place" : ", by setter"));
                tweens.KillAll();
                std::vector<float> value(kCount, -1.f);
                for (int i = 0; i < kCount; ++i) {
                    float* slot = &value[size_t(i)];
                    Tween t = byPlace ? tweens.Float(0.f, 1.f, duration(i), slot)
                                      : tweens.Float(0.f, 1.f, duration(i), [slot](float v) { *slot = v; });
                    t.Ease(Ease::Linear).Loops(-1, type).Realtime(realtime);
                }
                for (int frame = 1; frame <= 10; ++frame) {
                    engine.Step(1, kDt);
                    const float elapsed = float(frame) * kDt * (realtime ? 1.f : 0.5f);
                    for (int i = 0; i < kCount; ++i) {
                        const float cycles = elapsed / duration(i);
                        const int k = int(cycles);
                        const float f = cycles - float(k);
                        const float expected = type == LoopType::Incremental       ? float(k) + f
                                               : type == LoopType::Yoyo && (k & 1) ? 1.f - f
                                                                                   : f;
                        ASSERT_NEAR(value[size_t(i)], expected, 1e-4f) << "tween " << i << ", frame " << frame;
                    }
                }
            }
    Time::SetTimeScale(1.f);
}

// ---------------------------------------------------------------------------------------------
TEST_F(TweensFixture, RealtimeIgnoresTheTimeScale) {
    Time::SetTimeScale(0.5f);
    float game = 0, real = 0;
    int realDone = 0;
    tweens.Float(0.f, 1.f, 1.f, [&](float v) { game = v; }).Ease(Ease::Linear);
    tweens.Float(0.f, 1.f, 1.f, [&](float v) { real = v; }).Ease(Ease::Linear).Realtime().OnComplete([&] {
        ++realDone;
    });
    engine.Step(4, 0.25f);  // one real second, half a game second
    EXPECT_EQ(real, 1.f);
    EXPECT_EQ(realDone, 1);
    EXPECT_NEAR(game, 0.5f, 1e-5f);
    Time::SetTimeScale(0.f);
    engine.Step(4, 0.25f);
    EXPECT_NEAR(game, 0.5f, 1e-5f) << "paused game time holds game-time tweens";
}

TEST_F(TweensFixture, FixedStepTweensAdvanceOncePerFixedStep) {
    // 0.04 s frames: two fixed steps of 0.02 s each.
    std::vector<float> fixedValues, frameValues;
    int fixedDone = 0;
    // 0.1 s is five fixed steps of 0.02 s, each worth 0.2 of the value. A frame of 0.04 s runs two
    // of them, so the fifth falls in the third frame and the sixth step finds the tween gone: five
    // values, not six.
    tweens.Float(0.f, 1.f, 0.1f, [&](float v) { fixedValues.push_back(v); })
        .Ease(Ease::Linear)
        .UpdateOnFixed()
        .OnComplete([&] { ++fixedDone; });
    tweens.Float(0.f, 1.f, 0.1f, [&](float v) { frameValues.push_back(v); }).Ease(Ease::Linear);
    engine.Step(1, 0.04f);
    ASSERT_EQ(fixedValues.size(), 2u);
    EXPECT_NEAR(fixedValues[0], 0.2f, 1e-4f);
    EXPECT_NEAR(fixedValues[1], 0.4f, 1e-4f);
    EXPECT_EQ(frameValues.size(), 1u);
    engine.Step(1, 0.04f);
    EXPECT_EQ(fixedDone, 0);
    engine.Step(1, 0.04f);  // steps 5 and 6: completes at the fifth
    EXPECT_EQ(fixedDone, 1);
    ASSERT_EQ(fixedValues.size(), 5u);
    EXPECT_EQ(fixedValues.back(), 1.f);
    EXPECT_EQ(frameValues.size(), 3u);
}

TEST_F(TweensFixture, SpeedBasedReadsDurationAsUnitsPerSecond) {
    SceneObject* o = Make();
    int done = 0;
    // The third argument is a speed here: 10 units at 5 per second take 2 s. The Float below takes
    // 3 / 6 = 0.5 s and is long done by then.
    tweens.Move(o, {10, 0, 0}, 5.f).SpeedBased().OnComplete([&] { ++done; });
    float value = 0;
    tweens.Float(0.f, 3.f, 6.f, [&](float v) { value = v; }).SpeedBased();
    EXPECT_EQ(FramesUntil([&] { return done > 0; }), 16);  // 2 s of 0.125 s frames
    EXPECT_EQ(value, 3.f);
}

// ---------------------------------------------------------------------------------------------
TEST_F(TweensFixture, TransformKindsLandOnTheirEndState) {
    // The parent sits at x = 10 with scale 2, so the child's world goal (12,4,0) becomes local
    // ((12 - 10) / 2, 4 / 2, 0) = (1,2,0).
    SceneObject* parent = Make({10, 0, 0}, "Parent");
    parent->transform().SetLocalScale(Vec3(2.f));
    SceneObject* child = engine.scene().Create({.name = "Child", .parent = &parent->transform()});
    SceneObject* axis = Make({1, 2, 3});
    SceneObject* by = Make({1, 1, 1});
    SceneObject* turner = Make();
    SceneObject* looker = Make({0, 0, 0});
    SceneObject* scaled = Make();

    tweens.Move(child, {12, 4, 0}, 0.5f);  // world position under a scaled parent
    tweens.LocalMoveY(axis, 7.f, 0.5f);
    // MoveBy has to add only its own share each frame, or two on one object would overwrite each
    // other. Their sum is (1,1,1) + (2,0,0) + (0,0,-1) = (3,1,0), although the eases differ.
    tweens.MoveBy(by, {2, 0, 0}, 0.5f).Ease(Ease::OutBack);
    tweens.MoveBy(by, {0, 0, -1}, 0.5f);  // relative moves add up
    tweens.LocalRotate(turner, {0, 90, 0}, 0.5f);
    tweens.LookAt(looker, {5, 0, 5}, 0.5f);
    tweens.Scale(scaled, {1, 2, 3}, 0.5f).Ease(Ease::OutElastic);
    engine.Step(5, kDt);

    pw::ExpectVec3Near(child->transform().position(), {12, 4, 0}, 1e-4f);
    pw::ExpectVec3Near(child->transform().localPosition(), {1, 2, 0}, 1e-4f);
    EXPECT_EQ(axis->transform().localPosition(), Vec3(1, 7, 3));
    pw::ExpectVec3Near(by->transform().position(), {3, 1, 0}, 1e-4f);
    pw::ExpectVec3Near(turner->transform().localEulerAngles(), {0, 90, 0}, 1e-3f);
    pw::ExpectVec3Near(looker->transform().forward(), glm::normalize(Vec3(1, 0, 1)), 1e-4f);
    EXPECT_EQ(scaled->transform().localScale(), Vec3(1, 2, 3));
}

// A turn to 270 is the same pose as -90. The short way is at -45 after half the time, read as 315,
// while FullWay sweeps the whole 270 and is at 135.
TEST_F(TweensFixture, RotateTakesTheShortWayUnlessFullWayIsAsked) {
    SceneObject* fast = Make();
    SceneObject* full = Make();
    tweens.Rotate(fast, {0, 270, 0}, 1.f).Ease(Ease::Linear);
    tweens.Rotate(full, {0, 270, 0}, 1.f, RotateMode::FullWay).Ease(Ease::Linear);
    engine.Step(4, kDt);                                                  // half way
    EXPECT_NEAR(fast->transform().eulerAngles().y, 360.f - 45.f, 1e-2f);  // through -45
    EXPECT_NEAR(full->transform().eulerAngles().y, 135.f, 1e-2f);
    engine.Step(4, kDt);
    EXPECT_NEAR(fast->transform().eulerAngles().y, 270.f, 1e-2f);
    EXPECT_NEAR(full->transform().eulerAngles().y, 270.f, 1e-2f);
}

TEST_F(TweensFixture, PunchesReturnExactlyToTheStart) {
    SceneObject* button = Make();
    button->transform().SetLocalScale(Vec3(1.5f));
    SceneObject* knock = Make({3, 1, 0});
    tweens.PunchScale(button, {0.2f, 0.2f, 0.2f}, 0.5f);
    tweens.PunchPosition(knock, {0, 1, 0}, 0.5f, 10, 0.5f);
    float maxScale = 0, minY = 1;
    for (int i = 0; i < 30; ++i) {
        engine.Step(1, 1.f / 60.f);
        maxScale = std::max(maxScale, button->transform().localScale().x);
        minY = std::min(minY, knock->transform().localPosition().y);
    }
    EXPECT_GT(maxScale, 1.6f);
    // The punch may add at most its own 0.2 to the scale of 1.5.
    EXPECT_LE(maxScale, 1.7f + 1e-5f);
    EXPECT_LT(minY, 1.f - 0.05f) << "elasticity swings back past the start";
    // Compared exactly: the end must put back the start value itself, with no rounding left from
    // the swings, or repeated punches would make the object drift.
    EXPECT_EQ(button->transform().localScale(), Vec3(1.5f));
    EXPECT_EQ(knock->transform().localPosition(), Vec3(3, 1, 0));
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST_F(TweensFixture, ShakeStaysWithinStrengthEndsAtStartAndReplaysFromTheSeed) {
    auto run = [&](std::vector<Vec3>& trace) {
        // Seeding inside run, before the shakes are made, gives both runs the same random numbers,
        // which the comparison of the traces relies on.
        Random::Seed(42);
        SceneObject* o = Make({1, 1, 1});
        SceneObject* r = Make();
        tweens.ShakePosition(o, 0.5f, Vec3(0.5f, 0.5f, 0.f));
        tweens.ShakeRotation(r, 0.5f, 30.f);
        float maxOffset = 0;
        for (int i = 0; i < 31; ++i) {
            engine.Step(1, 1.f / 60.f);
            trace.push_back(o->transform().localPosition());
            const Vec3 d = o->transform().localPosition() - Vec3(1, 1, 1);
            maxOffset = std::max(maxOffset, glm::length(d));
            EXPECT_NEAR(d.z, 0.f, 1e-6f) << "zero strength on an axis keeps it still";
        }
        EXPECT_GT(maxOffset, 0.1f);
        EXPECT_LE(maxOffset, 0.5f * std::sqrt(2.f) + 1e-4f);
        EXPECT_EQ(o->transform().localPosition(), Vec3(1, 1, 1));
        // q and -q are the same rotation, so the dot product with identity may be 1 or -1.
        EXPECT_NEAR(glm::abs(glm::dot(r->transform().localRotation(), Quat(1, 0, 0, 0))), 1.f, 1e-5f);
    };
    std::vector<Vec3> first, second;
    run(first);
    run(second);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) pw::ExpectVec3Near(first[i], second[i], 1e-4f);
}

TEST_F(TweensFixture, PathPassesThroughItsPointsAtConstantSpeed) {
    SceneObject* o = Make();
    const Vec3 points[] = {{2, 0, 0}, {2, 0, 2}, {0, 1, 2}};
    tweens.Path(o, points, 1.f).Ease(Ease::Linear);
    float nearest[3] = {1e9f, 1e9f, 1e9f};
    std::vector<float> steps;
    Vec3 last = o->transform().position();
    for (int i = 0; i < 240; ++i) {
        engine.Step(1, 1.f / 240.f);
        const Vec3 p = o->transform().position();
        // Points fall between frames, so the nearest sample is kept for each. It lies at most half
        // a step, about 0.014, along the path from the point, which fits the 0.02 limit.
        for (int k = 0; k < 3; ++k) nearest[k] = std::min(nearest[k], glm::length(p - points[k]));
        steps.push_back(glm::length(p - last));
        last = p;
    }
    // Each frame walks 1/240 of the path (about 6.6 units long), about 0.028 units.
    for (float d : nearest) EXPECT_LT(d, 0.02f);
    EXPECT_EQ(o->transform().position(), points[2]);
    const auto [lo, hi] = std::minmax_element(steps.begin() + 1, steps.end() - 1);
    EXPECT_GT(*lo / *hi, 0.8f) << "the sampled polyline is walked at constant speed";
}

TEST_F(TweensFixture, ValueKindsRoundAndLandExactly) {
    int i = -1;
    int64_t l = -1;
    double d = -1;
    Color c;
    Vec2 v2{-1};
    Vec3 v3{-1};
    std::vector<int> seenInts;
    tweens
        .Int(0, 3, 1.f,
             [&](int x) {
                 i = x;
                 seenInts.push_back(x);
             })
        .Ease(Ease::Linear);
    tweens.Long(0, int64_t(1) << 50, 1.f, [&](int64_t x) { l = x; });
    // A double can hold the half at this size and a float cannot, so a value passed through float
    // on the way would miss the check.
    tweens.Double(0.0, 1e15 + 0.5, 1.f, [&](double x) { d = x; });
    // Half way at linear ease from white: red 1 to 0 gives 0.5, green 1 to 0.5 gives 0.75, blue
    // stays 1, alpha 1 to 0 gives 0.5.
    tweens.ColorTo(Color::White(), Color(0, 0.5f, 1, 0), 1.f, [&](Color x) { c = x; }).Ease(Ease::Linear);
    tweens.Vec2To({0, 0}, {2, 4}, 1.f, [&](Vec2 x) { v2 = x; }).Ease(Ease::Linear);
    tweens.Vec3To({0, 0, 0}, {1, 1, 1}, 1.f, [&](Vec3 x) { v3 = x; });
    engine.Step(4, kDt);
    EXPECT_EQ(i, 2);  // 1.5 rounds away from zero
    EXPECT_TRUE(c == Color(0.5f, 0.75f, 1, 0.5f));
    EXPECT_EQ(v2, Vec2(1, 2));
    engine.Step(4, kDt);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(l, int64_t(1) << 50);
    EXPECT_EQ(d, 1e15 + 0.5);
    EXPECT_TRUE(c == Color(0, 0.5f, 1, 0));
    EXPECT_EQ(v3, Vec3(1));
    EXPECT_TRUE(std::is_sorted(seenInts.begin(), seenInts.end()));
}

// ---------------------------------------------------------------------------------------------
TEST_F(TweensFixture, CompletionCallbacksMayKillAndCreateTweens) {
    SceneObject* a = Make();
    SceneObject* b = Make();
    int bDone = 0, chainDone = 0, selfCompletions = 0;
    // Declared ahead of the assignment so that the callback can capture it; by the time a frame
    // runs the callback it holds the real handle.
    Tween self;
    self = tweens.LocalMove(a, {1, 0, 0}, 0.25f).OnComplete([&] {
        ++selfCompletions;
        EXPECT_EQ(tweens.Kill(b), 2);  // kill by target from inside a callback
        self.Kill(true);               // and itself: it has already ended
        // The tween whose callback is running counts as ended, so killing a's tweens finds none.
        // The next one is created only after this, and survives.
        EXPECT_EQ(tweens.Kill(a, true), 0);
        tweens.LocalMove(a, {0, 5, 0}, 0.25f).OnComplete([&] { ++chainDone; });
    });
    tweens.LocalMove(b, {9, 9, 9}, 1.f).OnComplete([&] { ++bDone; });
    tweens.Scale(b, 9.f, 0.25f).Delay(0.5f).OnComplete([&] { ++bDone; });
    engine.Step(10, kDt);
    EXPECT_EQ(selfCompletions, 1);
    EXPECT_EQ(bDone, 0);
    EXPECT_EQ(chainDone, 1);
    EXPECT_EQ(a->transform().localPosition(), Vec3(0, 5, 0));
    EXPECT_EQ(b->transform().localScale(), Vec3(1.f));
}

// Kill with complete runs other callbacks while this one is still on the stack. The order 1, 2, 3
// shows that they come in order of creation, that the delayed Z move is completed too, and that X
// is not run again.
TEST_F(TweensFixture, KillCompleteFromACallbackCompletesTheOthersOnce) {
    SceneObject* o = Make();
    std::vector<int> order;
    tweens.LocalMoveX(o, 1.f, 0.125f).OnComplete([&] {
        order.push_back(1);
        tweens.Kill(o, /*complete=*/true);
    });
    tweens.LocalMoveY(o, 2.f, 1.f).OnComplete([&] { order.push_back(2); });
    tweens.LocalMoveZ(o, 3.f, 1.f).Delay(2.f).OnComplete([&] {
        order.push_back(3);
        tweens.Kill(o, true);  // re-entrant: finds nothing left to complete
    });
    engine.Step(30, kDt);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(o->transform().localPosition(), Vec3(1, 2, 3));
}

TEST_F(TweensFixture, OnUpdateMayReplaceItselfOrKillItsTween) {
    float v = 0;
    int first = 0, second = 0;
    Tween t;
    // OnUpdate replaces the very callable that is being run, so that must stay intact until it
    // returns. The inner one then takes over and kills the tween on its second call, well before
    // the 1 s is up.
    t = tweens.Float(0.f, 1.f, 1.f, [&](float x) { v = x; }).OnUpdate([&] {
        ++first;
        t.OnUpdate([&] {
            if (++second == 2) t.Kill();
        });
    });
    engine.Step(10, kDt);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_FALSE(t.IsActive());
    EXPECT_LT(v, 1.f);
}

// Running moves, scales and value tweens take a cached path through the pass; what changes them
// mid-run (an option, a kill from their own setter, a kill key, the owner's death, the other
// list) must still reach them on the very next pass.
TEST_F(TweensFixture, ChangesToARunningTweenTakeEffectOnTheNextPass) {
    float eased = -1;
    Tween t = tweens.Float(0.f, 10.f, 1.f, [&](float x) { eased = x; }).Ease(Ease::Linear);
    engine.Step(2, kDt);
    EXPECT_FLOAT_EQ(eased, 2.5f);
    // Only the curve changes, the elapsed time carries on: at 0.375 the value drops from 2.5 to 10
    // * 0.140625, about 1.41.
    t.Ease(Ease::InQuad);
    engine.Step(1, kDt);
    EXPECT_FLOAT_EQ(eased, 10.f * 0.375f * 0.375f);
    // 0.375 + 0.75 = 1.125 s is 0.125 into the second cycle. Running back, the ease is taken at 1
    // - 0.125 = 0.875.
    t.Loops(2, LoopType::Yoyo);
    engine.Step(6, kDt);  // 1.125 s: an eighth into the backward cycle
    EXPECT_FLOAT_EQ(eased, 10.f * 0.875f * 0.875f);
    t.Kill();
    engine.Step(1, kDt);
    EXPECT_FLOAT_EQ(eased, 10.f * 0.875f * 0.875f);

    int calls = 0;
    Tween self;
    self = tweens.Float(0.f, 1.f, 1.f, [&](float) {
        if (++calls == 3) self.Kill();
    });
    engine.Step(6, kDt);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(self.IsActive());

    SceneObject* host = Make();
    SceneObject* mover = Make();
    Vec3 seen(0.f);
    int writes = 0;
    tweens.Vec3To(
        Vec3(0.f), Vec3(8.f), 1.f, [&](Vec3 v) { seen = v, ++writes; }, host->handle());
    Tween move = tweens.LocalMove(mover, {8, 0, 0}, 1.f);
    engine.Step(2, kDt);
    EXPECT_EQ(writes, 2);
    // The default OutQuad at a quarter of the time: 1 - 0.75 * 0.75 = 0.4375, and 8 times that is
    // 3.5.
    EXPECT_FLOAT_EQ(mover->transform().localPosition().x, 8.f * (1.f - 0.75f * 0.75f));
    // SetTarget changes whose death or kill ends the tween, not what it moves: mover lives on, yet
    // the move stops at 3.5 once host is gone.
    move.SetTarget(host);
    engine.scene().Destroy(host);
    engine.Step(2, kDt);
    EXPECT_EQ(writes, 2) << "the owner died";
    EXPECT_FALSE(move.IsActive()) << "its kill key died";
    EXPECT_FLOAT_EQ(mover->transform().localPosition().x, 8.f * (1.f - 0.75f * 0.75f));

    SceneObject* fixedMover = Make();
    Tween fixed = tweens.LocalMoveY(fixedMover, 4.f, 1.f).Ease(Ease::Linear);
    engine.Step(1, kDt);
    fixed.UpdateOnFixed();
    const float before = fixedMover->transform().localPosition().y;
    EXPECT_FLOAT_EQ(before, 0.5f);
    engine.Step(1, 0.f);  // no game time passes: a fixed-step tween stays where it is
    EXPECT_FLOAT_EQ(fixedMover->transform().localPosition().y, before);
    EXPECT_TRUE(fixed.IsActive());
}

// ---------------------------------------------------------------------------------------------
TEST_F(TweensFixture, SceneReloadKeepsSurvivorsTweensAndDropsTheRest) {
    ASSERT_TRUE(engine.LoadSceneText(R"({"objects": [{"name": "Floor"}]})", "reload.json"));
    SceneObject* keeper = Make({0, 0, 0}, "Keeper");
    keeper->dontDestroyOnLoad = true;
    SceneObject* floor = engine.scene().Find("Floor");
    int keeperDone = 0, floorDone = 0, freeCalls = 0, ownedCalls = 0;
    tweens.LocalMove(keeper, {4, 0, 0}, 1.f).OnComplete([&] { ++keeperDone; });
    tweens.LocalMove(floor, {4, 0, 0}, 1.f).OnComplete([&] { ++floorDone; });
    tweens.Float(0, 1, 1.f, [&](float) { ++freeCalls; });
    tweens.Float(
        0, 1, 1.f, [&](float) { ++ownedCalls; }, keeper->handle());
    engine.Step(2, kDt);
    const int freeBefore = freeCalls;
    engine.scene().RequestReload();
    engine.Step(1, kDt);
    // Left are the keeper's move and the float owned by the keeper. The floor's move went with its
    // object, and the float without an owner ended with the scene.
    EXPECT_EQ(tweens.ActiveCount(), 2);
    engine.Step(10, kDt);
    EXPECT_EQ(keeperDone, 1);
    EXPECT_EQ(floorDone, 0);
    EXPECT_EQ(freeCalls, freeBefore + 1) << "the frame of the reload still ran it, then it ended";
    EXPECT_GT(ownedCalls, freeCalls);
    EXPECT_EQ(keeper->transform().localPosition(), Vec3(4, 0, 0));
}

TEST(TweenFn, StoresSmallCallablesInlineAndLargeOnesOnTheHeap) {
    int hits = 0;
    TweenFn<void(int)> small([&hits](int n) { hits += n; });
    TweenFn<void(int)> moved(std::move(small));
    EXPECT_FALSE(small);
    moved(2);
    // At over 200 bytes this is the large case. It adds 10 per call, so hits ends at 2 + 10 = 12
    // only if both callables ran once after their moves.
    struct Big {
        int* hits;
        char pad[200];
        void operator()(int n) const { *hits += n * 10; }
    };
    TweenFn<void(int)> big(Big{&hits, {}});
    TweenFn<void(int)> bigMoved;
    bigMoved = std::move(big);
    bigMoved(1);
    EXPECT_EQ(hits, 12);
    std::function<void(int)> empty;
    // An empty std::function gives an empty TweenFn, so testing the TweenFn is enough; wrapped as
    // it is, it would throw when called.
    EXPECT_FALSE(TweenFn<void(int)>(empty));
    auto shared = std::make_shared<int>(0);
    {
        TweenFn<void()> holds([shared] { ++*shared; });
        // One owner is the test, the other the lambda inside holds; a copy left over from the
        // construction would make it 3.
        EXPECT_EQ(shared.use_count(), 2);
        holds();
    }
    EXPECT_EQ(shared.use_count(), 1) << "the stored callable is destroyed";
    EXPECT_EQ(*shared, 1);
}

// A value tween's setter is kept in its record: a small callable in the setter itself, a larger
// one in the record's own room, one larger still on the heap. Rows of each size (long enough
// for the pass's rows) must give the values of place tweens on the same curves, release every
// capture when they end, and, made again in records that held other callables, allocate nothing
// but the heap ones.
TEST_F(TweensFixture, SettersOfEverySizeLiveInTheirRecordsAndLeaveWithThem) {
    constexpr int kRow = 80;  // more than a block of the pass
    auto shared = std::make_shared<int>(0);
    std::vector<Vec3> small(kRow), wide(kRow), heap(kRow), twin(kRow);
    struct Pad {
        char bytes[200];
    };
    std::vector<Tween> made;
    made.reserve(3 * kRow);
    auto makeAll = [&](float duration) {
        made.clear();
        for (int i = 0; i < kRow; ++i) {
            Vec3* slot = &small[size_t(i)];
            made.push_back(tweens.Vec3To(Vec3(0.f), Vec3(float(i)), duration, [slot](Vec3 v) { *slot = v; }));
        }
        for (int i = 0; i < kRow; ++i) {
            Vec3* slot = &wide[size_t(i)];
            const double scale = 1.0;  // with `shared` and `slot`: 32 bytes on 64-bit, too large for the setter
            made.push_back(tweens.Vec3To(Vec3(0.f), Vec3(float(i)), duration,
                                         [slot, shared, scale](Vec3 v) { *slot = v * float(scale); }));
        }
        for (int i = 0; i < kRow; ++i) {
            Vec3* slot = &heap[size_t(i)];
            made.push_back(tweens.Vec3To(Vec3(0.f), Vec3(float(i)), duration,
                                         [slot, shared, pad = Pad{}](Vec3 v) { *slot = v + float(pad.bytes[0]); }));
        }
        for (int i = 0; i < kRow; ++i) tweens.Vec3To(Vec3(0.f), Vec3(float(i)), duration, &twin[size_t(i)]);
    };

    makeAll(1.f);
    EXPECT_EQ(shared.use_count(), 1 + 2 * kRow);
    for (int f = 1; f <= 9; ++f) {
        engine.Step(1, kDt);
        for (int i = 0; i < kRow; ++i) {
            ASSERT_EQ(small[size_t(i)], twin[size_t(i)]) << "frame " << f << ", tween " << i;
            ASSERT_EQ(wide[size_t(i)], twin[size_t(i)]) << "frame " << f << ", tween " << i;
            ASSERT_EQ(heap[size_t(i)], twin[size_t(i)]) << "frame " << f << ", tween " << i;
        }
    }
    EXPECT_EQ(heap[kRow - 1], Vec3(float(kRow - 1))) << "landed exactly";
    EXPECT_EQ(shared.use_count(), 1) << "every capture is released when its tween completes";

    // Again, in the records just freed: only the heap setters allocate, once each.
    const uint64_t before = AllocationCounter::ThisThread();
    makeAll(2.f);
    EXPECT_EQ(AllocationCounter::ThisThread() - before, uint64_t(kRow)) << "one allocation per heap setter";
    engine.Step(2, kDt);
    EXPECT_EQ(wide[7], twin[7]);
    EXPECT_EQ(heap[7], twin[7]);
    // Killed in the middle of their run, or all at once: each capture goes with its tween, by
    // the end of the next pass.
    for (size_t k = 0; k < made.size(); k += 2) made[k].Kill();
    const Vec3 keptWide = wide[1], gone = wide[0];
    engine.Step(1, kDt);
    EXPECT_EQ(shared.use_count(), 1 + kRow);
    EXPECT_NE(wide[1], keptWide) << "the kept ones run on";
    EXPECT_EQ(wide[1], twin[1]);
    EXPECT_EQ(wide[0], gone) << "a killed one runs no more";
    tweens.KillAll();
    engine.Step(1, kDt);
    EXPECT_EQ(shared.use_count(), 1);
}
