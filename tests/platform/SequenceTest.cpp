/*
 * Drives coroutine sequences one stepped frame at a time and checks when they resume and when they
 * end. Tasks run on the Runner component that SetUp creates and report through game-time marks or
 * counters. They write through raw pointers to a test's locals, so those must outlive the last
 * resume.
 */
#include <gtest/gtest.h>

#include "platform/Engine.h"

using namespace pw;

namespace {
class Runner final : public Component {
public:
    std::vector<std::pair<std::string, double>> marks;  // label, game time when it happened
    void Mark(const char* label) { marks.emplace_back(label, Time::time()); }
};
PW_COMPONENT(Runner);

Task GameThenReal(Runner* r) {
    r->Mark("start");
    co_await Wait(1.f);
    r->Mark("game");
    co_await WaitRealtime(1.f);
    r->Mark("real");
}

Task Forever(Runner* r, int* ticks) {
    for (;;) {
        ++*ticks;
        co_await NextFrame();
    }
}

Task StopsItself(Runner* r, SequenceHandle* self, int* after) {
    co_await NextFrame();
    r->StopSequence(*self);  // ends at its next suspension, never resumes again
    co_await NextFrame();
    ++*after;
}

struct SequenceFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/sequence-test"}};
    Runner* runner = nullptr;
    void SetUp() override { runner = engine.scene().Create({.name = "R"})->AddComponent<Runner>(); }
    double TimeOf(const std::string& label) {
        for (auto& [l, t] : runner->marks)
            if (l == label) return t;
        return -1;
    }
};
}  // namespace

TEST_F(SequenceFixture, GameTimeWaitsStretchUnderATimeScaleAndRealTimeWaitsDoNot) {
    Time::SetTimeScale(0.5f);
    runner->StartSequence(GameThenReal(runner));
    EXPECT_EQ(runner->marks.size(), 1u) << "runs at once up to the first wait";
    // One game second at half speed is two real seconds; the real-time second adds 0.5 game s.
    engine.Step(119);
    EXPECT_EQ(TimeOf("game"), -1) << "not before two real seconds";
    engine.Step(2);
    EXPECT_NEAR(TimeOf("game"), 1.0, 1.0 / 60);
    engine.Step(60);
    ASSERT_NE(TimeOf("real"), -1);
    EXPECT_NEAR(TimeOf("real") - TimeOf("game"), 0.5, 1.0 / 60);
}

TEST_F(SequenceFixture, ASequenceEndsWithItsOwnerAndWithItsHandle) {
    int ticks = 0;
    SequenceHandle h = runner->StartSequence(Forever(runner, &ticks));
    engine.Step(3);
    // One tick comes from StartSequence itself, then one from each frame: 1 + 3 = 4.
    EXPECT_EQ(ticks, 4);
    runner->StopSequence(h);
    engine.Step(3);
    EXPECT_EQ(ticks, 4);
    EXPECT_FALSE(engine.sequences().IsRunning(h));

    int otherTicks = 0;
    runner->StartSequence(Forever(runner, &otherTicks));
    engine.scene().Destroy(&runner->gameObject());
    engine.Step(3);
    EXPECT_EQ(otherTicks, 1) << "a destroyed owner's sequence never resumes";
    EXPECT_EQ(engine.sequences().RunningCount(), 0u);
}

TEST_F(SequenceFixture, StoppingItselfFromInsideEndsAtTheNextSuspension) {
    SequenceHandle h;
    int after = 0;
    // The body runs up to its first NextFrame before h is assigned, so StopsItself may read the
    // handle only after that first suspension.
    h = runner->StartSequence(StopsItself(runner, &h, &after));
    engine.Step(5);
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(engine.sequences().IsRunning(h));
}

TEST_F(SequenceFixture, ZeroWaitStillWaitsAFrameAndTimeScaleZeroFreezesGameWaits) {
    int ticks = 0;
    // The values go in as parameters because a coroutine keeps copies of those in its frame;
    // captures would sit in a temporary lambda that is gone by the first resume.
    runner->StartSequence([](Runner* r, int* t) -> Task {
        co_await Wait(0.f);
        ++*t;
        co_await Wait(0.1f);
        ++*t;
    }(runner, &ticks));
    EXPECT_EQ(ticks, 0);
    engine.Step(1);
    EXPECT_EQ(ticks, 1);
    Time::SetTimeScale(0.f);
    engine.Step(60);
    EXPECT_EQ(ticks, 1);
    Time::SetTimeScale(1.f);
    // Seven frames give about 0.117 s, clear of the 0.1 s wait; the 60 frozen frames counted for
    // nothing.
    engine.Step(7);
    EXPECT_EQ(ticks, 2);
}
