/*
 * Checks how reported input events become the state that components read in Update. Tests report
 * events through static Input calls, step the engine, and then look at the copies a probe
 * component took, one per frame. They cover edges that last one frame, events held back for a
 * later frame, odd or excessive input, and rumble requests, which are taken out of Input instead
 * of being read from its state.
 */
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Input.h"

using namespace pw;

namespace {

// Records what the input looked like in each frame's Update; optionally reports an event from
// inside the frame, as the autopilot does.
class InputProbe final : public Component {
public:
    // Holds copies, so a frame can still be examined after later frames have changed the live
    // state.
    std::vector<InputState> seen;
    std::function<void()> during;
    void Update() override {
        seen.push_back(Input::State());
        // Runs after the copy is taken and is cleared after the call, so it reports its events in
        // one frame only.
        if (during) {
            during();
            during = nullptr;
        }
    }
};
PW_COMPONENT(InputProbe);

struct InputFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/input-test"}};
    InputProbe* probe = nullptr;
    void SetUp() override { probe = engine.scene().Create({.name = "Probe"})->AddComponent<InputProbe>(); }
    // Throws for a frame that was not stepped. The reference points into a vector that grows with
    // each frame, so do not use it after another Step.
    const InputState& Frame(int i) { return probe->seen.at(size_t(i)); }
};

}  // namespace

TEST_F(InputFixture, PointerEdgesHoldForOneFrame) {
    Input::PointerDown(1, {10, 20});
    engine.Step(1);
    Input::PointerMove(1, {15, 20});
    Input::PointerMove(1, {18, 24});
    engine.Step(1);
    engine.Step(1);
    Input::PointerUp(1, {30, 30});
    engine.Step(2);

    // Deltas are measured from the previous frame's position: (18, 24) - (10, 20) = (8, 4), and
    // the release itself moves the pointer by (30, 30) - (18, 24) = (12, 6). The last row,
    // {false}, says the pointer is gone one frame after its release.
    struct Expect {
        bool present, down, held, up;
        Vec2 position, delta;
    } want[] = {
        {true, true, true, false, {10, 20}, {0, 0}},  {true, false, true, false, {18, 24}, {8, 4}},  // two moves add up
        {true, false, true, false, {18, 24}, {0, 0}}, {true, false, false, true, {30, 30}, {12, 6}}, {false},
    };
    ASSERT_EQ(probe->seen.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const PointerState* p = Frame(i).FindPointer(1);
        ASSERT_EQ(p != nullptr, want[i].present) << "frame " << i;
        if (!p) continue;
        EXPECT_EQ(p->down, want[i].down) << "frame " << i;
        EXPECT_EQ(p->held, want[i].held) << "frame " << i;
        EXPECT_EQ(p->up, want[i].up) << "frame " << i;
        EXPECT_EQ(p->position, want[i].position) << "frame " << i;
        EXPECT_EQ(p->delta, want[i].delta) << "frame " << i;
        // The press point stays put through moves and the release.
        EXPECT_EQ(p->pressPosition, Vec2(10, 20)) << "frame " << i;
    }
}

TEST_F(InputFixture, ATapBetweenFramesIsSeenInOneFrameAndNothingIsLost) {
    // A key press and release, and a tap, before one frame: all their edges in that frame.
    Input::KeyDown(Key::Space);
    Input::KeyUp(Key::Space);
    Input::PointerDown(0, {5, 5});
    Input::PointerUp(0, {6, 5});
    // A second tap of the same pointer cannot share the frame: it waits for the next, and so does
    // everything reported after it, to keep the order.
    Input::PointerDown(0, {50, 50});
    Input::PointerUp(0, {50, 50});
    Input::KeyDown(Key::Space);
    // Frame 0 takes the first key press and tap, frame 1 the second tap and the new key press, and
    // frame 2 shows what remains: Space held, no pointer.
    engine.Step(3);

    const PointerState* first = Frame(0).FindPointer(0);
    ASSERT_NE(first, nullptr);
    // `held` tells how the frame ended, so a finished tap has both edges but is not held.
    EXPECT_TRUE(first->down && first->up && !first->held);
    EXPECT_EQ(first->pressPosition, Vec2(5, 5));
    EXPECT_TRUE(Frame(0).KeyPressed(Key::Space) && Frame(0).KeyReleased(Key::Space));

    const PointerState* second = Frame(1).FindPointer(0);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->down && second->up);
    EXPECT_EQ(second->pressPosition, Vec2(50, 50));
    EXPECT_TRUE(Frame(1).KeyPressed(Key::Space) && Frame(1).KeyHeld(Key::Space));

    EXPECT_EQ(Frame(2).pointerCount, 0);
    EXPECT_TRUE(Frame(2).KeyHeld(Key::Space));
    EXPECT_FALSE(Frame(2).KeyPressed(Key::Space));
}

TEST_F(InputFixture, EventsReportedDuringAFrameAreSeenInTheNext) {
    probe->during = [] {
        Input::PointerDown(2, {100, 100});
        Input::KeyDown(Key::W);
    };
    // The probe copied frame 0 before reporting, so the telling checks are those on frame 1: the
    // press edges must still be fresh there.
    engine.Step(2);
    EXPECT_EQ(Frame(0).pointerCount, 0);
    EXPECT_FALSE(Frame(0).KeyHeld(Key::W));
    ASSERT_NE(Frame(1).FindPointer(2), nullptr);
    EXPECT_TRUE(Frame(1).FindPointer(2)->down);
    EXPECT_TRUE(Frame(1).KeyPressed(Key::W));
}

TEST_F(InputFixture, OddEventsAreIgnoredAndStateIsBounded) {
    Input::PointerMove(9, {1, 1});  // never went down
    Input::PointerUp(9, {1, 1});
    Input::KeyUp(Key::A);  // never held
    Input::KeyDown(Key::None);
    // Three more pointers than fit. The extra ones are dropped, and pointer 100, the first down,
    // keeps its place.
    for (int i = 0; i < InputState::kMaxPointers + 3; ++i) Input::PointerDown(100 + i, {float(i), 0});
    Input::PointerDown(100, {42, 42});  // a second down of a held pointer moves it
    Input::SetGamepadAxis(GamepadAxis::LeftX, 7);
    Input::SetGamepadAxis(GamepadAxis::LeftY, -0.25f);
    engine.Step(1);
    const InputState& s = Frame(0);
    EXPECT_EQ(s.FindPointer(9), nullptr);
    EXPECT_FALSE(s.KeyReleased(Key::A));
    EXPECT_EQ(s.pointerCount, InputState::kMaxPointers);
    EXPECT_EQ(s.FindPointer(100)->position, Vec2(42, 42));
    EXPECT_EQ(s.leftStick, Vec2(1, -0.25f));

    // Works like an ordinary release: the pointers get one frame with `up` set and are gone in the
    // next, while the stick is back at zero in the first.
    Input::ReleaseAll();
    engine.Step(2);
    EXPECT_EQ(Frame(1).pointerCount, InputState::kMaxPointers);
    for (int i = 0; i < Frame(1).pointerCount; ++i) EXPECT_TRUE(Frame(1).pointers[size_t(i)].up);
    EXPECT_EQ(Frame(1).leftStick, Vec2(0, 0));
    EXPECT_EQ(Frame(2).pointerCount, 0);
}

TEST_F(InputFixture, RumbleRequestsAreTakenOnce) {
    RumbleRequest r;
    EXPECT_FALSE(Input::TakeRumble(r));
    // Requests do not queue up: the second replaces the first, and its strength of 3 comes out as
    // 1.
    Input::RequestRumble(0.5f, 0.1f);
    Input::RequestRumble(3.f, 0.2f);  // the latest wins, strength clamped
    engine.Step(1);
    ASSERT_TRUE(Input::TakeRumble(r));
    EXPECT_FLOAT_EQ(r.strength, 1.f);
    EXPECT_FLOAT_EQ(r.seconds, 0.2f);
    EXPECT_FALSE(Input::TakeRumble(r));
}
