/*
 * Plays scripted touch strokes into the engine frame by frame and checks which swipe is
 * recognised, when, and by whom it is heard. The detector's state is reached through static
 * functions, so the fixture resets it before and after a test. Results arrive in two ways:
 * handlers append to the reported list, while SwipeAsker polls from its update. A stroke reaches
 * the detector only once Create has put a component in the scene.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Screen.h"
#include "services/ManagerSwipe.h"
#include "services/TestDirs.h"

using namespace pw;

namespace {
constexpr int kFinger = 1;  // touches have ids from 1; 0 is the mouse

// Asks twice per frame, the way game code polls from its update.
class SwipeAsker final : public Component {
public:
    std::vector<std::string> answers;
    // Asking twice shows that a query does not use up the swipe: both must give the same answer
    // within a frame.
    void Update() override {
        std::string a;
        a += ManagerSwipe::IsSwipingUp() ? 'U' : '-';
        a += ManagerSwipe::IsSwipingUp() ? 'U' : '-';
        answers.push_back(a);
    }
};
PW_COMPONENT(SwipeAsker);

struct ManagerSwipeTest : ::testing::Test {
    pw::test::ScopedTempDir dir{"manager-swipe"};
    Engine engine{EngineConfig{.dataDir = dir.path}};
    ManagerSwipe* swipe = nullptr;
    std::vector<std::pair<Swipe, Vec2>> reported;

    ManagerSwipeTest() {
        ManagerSwipe::ResetForTests();
        Screen::Set(1080, 1920, 401.f);
    }
    // The handlers capture the fixture's address, so the static state is reset before the fixture
    // goes away.
    ~ManagerSwipeTest() override {
        ManagerSwipe::ResetForTests();
        Screen::Reset();
    }
    void Create(bool eight = false, bool trigger = false) {
        SceneObject* o = engine.scene().Create({.name = "Swipe"});
        swipe = o->AddComponent<ManagerSwipe>();
        swipe->useEightDirections = eight;
        swipe->triggerSwipeAtMinLength = trigger;
    }
    int Subscribe() {
        return ManagerSwipe::AddSwipeHandler([this](Swipe s, Vec2 v) { reported.emplace_back(s, v); });
    }
    // Touch down at `from`, hold for `frames` frames, lift at `from + v`; steps through the lift frame.
    void Stroke(Vec2 from, Vec2 v, int frames = 6) {
        Input::PointerDown(kFinger, from);
        engine.Step(1);
        // With frames = 3 this makes two moves, at 1/3 and 2/3 of the way. Together with the
        // touch-down and the lift that is 4 engine steps, one more than frames.
        for (int i = 1; i < frames; ++i) {
            Input::PointerMove(kFinger, from + v * (float(i) / float(frames)));
            engine.Step(1);
        }
        Input::PointerUp(kFinger, from + v);
        engine.Step(1);
    }
    // Measured clockwise from up, so sine gives x and cosine gives y: 0 degrees is (0, length) and
    // 90 degrees is (length, 0).
    static Vec2 AtAngle(float degreesFromUp, float length) {
        const float a = degreesFromUp * kDeg2Rad;
        return {std::sin(a) * length, std::cos(a) * length};
    }
};
}  // namespace

TEST_F(ManagerSwipeTest, ClassifiesStrokesByAngleLengthAndMode) {
    // In four-direction mode Up and Down win whenever the stroke is less than 60 degrees from
    // them, even if a side is as near or nearer. 130 degrees is 40 from Right and 50 from Down,
    // yet counts as Down; 60 degrees is no longer Up.
    struct Case {
        float degreesFromUp;  // clockwise
        float pixels;
        // With eight directions the straight ones end between 24 and 26 degrees. At -24 the stroke
        // is 21 from UpLeft and 24 from Up, and still counts as Up.
        bool eight;
        Swipe want;
    } cases[] = {
        {0, 79, false, Swipe::Up},  // 0.50 cm at 401 dpi
        {0, 78, false, Swipe::None},        {45, 300, false, Swipe::Up},       {45, 300, true, Swipe::UpRight},
        {20, 300, false, Swipe::Up},        {20, 300, true, Swipe::Up},        {30, 300, false, Swipe::Up},
        {30, 300, true, Swipe::UpRight},    {60, 300, false, Swipe::Right},  // exactly on the edge: not Up
        {90, 300, false, Swipe::Right},     {180, 300, false, Swipe::Down},    {270, 300, false, Swipe::Left},
        {225, 300, false, Swipe::Down},     {225, 300, true, Swipe::DownLeft}, {130, 300, false, Swipe::Down},
        {130, 300, true, Swipe::DownRight}, {-24, 300, true, Swipe::Up},       {-26, 300, true, Swipe::UpLeft},
        {300, 300, true, Swipe::UpLeft},
    };
    Create();
    // 401 / 2.54 is about 157.9 pixels per cm, so half a centimetre is 78.9 pixels: 79 pass and 78
    // do not.
    EXPECT_NEAR(ManagerSwipe::dpcm(), 401.f / 2.54f, 1e-3);
    Subscribe();
    for (const Case& c : cases) {
        swipe->useEightDirections = c.eight;
        reported.clear();
        Stroke({500, 800}, AtAngle(c.degreesFromUp, c.pixels));
        const std::string what = std::to_string(c.degreesFromUp) + " deg, " + std::to_string(c.pixels) + " px, " +
                                 (c.eight ? "eight" : "four");
        if (c.want == Swipe::None) {
            EXPECT_TRUE(reported.empty()) << what;
            EXPECT_EQ(ManagerSwipe::swipeDirection(), Swipe::None) << what;
        } else {
            ASSERT_EQ(reported.size(), 1u) << what;
            EXPECT_EQ(reported[0].first, c.want) << what << ": got " << SwipeName(reported[0].first);
        }
        // The direction lasts through the lift frame, so one more frame without a touch is needed
        // to see it cleared.
        engine.Step(1);
        EXPECT_EQ(ManagerSwipe::swipeDirection(), Swipe::None) << "back to None once the finger is gone: " << what;
    }
}

// The reported vector is the stroke multiplied by its seconds: 200 * 0.5 = 100. Dividing would
// give 400.
TEST_F(ManagerSwipeTest, ReportsStrokeVectorTimesDurationAndLogs) {
    Create();
    Subscribe();
    Log::Clear();
    Stroke({100, 100}, {0, 200}, 30);  // down seen 30 frames (0.5 s) before the lift
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NEAR(reported[0].second.x, 0, 1e-4);
    EXPECT_NEAR(reported[0].second.y, 100, 1e-2);
    EXPECT_TRUE(Log::Contains("#ManagerSwipe: OnSwipeDetected. Direction: Up, Velocity: (0.00, 100.00)"));
}

TEST_F(ManagerSwipeTest, QueriesAnswerInTheLiftFrameOnly) {
    Create();
    // No handler is registered here, so it is the queries themselves that set off the detection.
    ASSERT_FALSE(ManagerSwipe::autoDetectSwipes());
    SceneObject* o = engine.scene().Create({.name = "Asker"});
    auto* asker = o->AddComponent<SwipeAsker>();
    Stroke({100, 100}, {0, 300}, 3);
    // down, held, held, lift: only the lift frame answers, and a second query there agrees.
    ASSERT_EQ(asker->answers.size(), 4u);
    EXPECT_EQ(asker->answers[0], "--");
    EXPECT_EQ(asker->answers[2], "--");
    EXPECT_EQ(asker->answers[3], "UU");
    EXPECT_TRUE(ManagerSwipe::IsSwiping());
    engine.Step(1);
    EXPECT_EQ(asker->answers.back(), "--") << "the next frame without touch answers false";
    EXPECT_FALSE(ManagerSwipe::IsSwiping());

    // The mouse is not a touch.
    Input::PointerDown(Input::kMouseId, {100, 100});
    engine.Step(1);
    Input::PointerUp(Input::kMouseId, {100, 400});
    engine.Step(1);
    EXPECT_EQ(asker->answers.back(), "--");
}

// Automatic detection is one shared switch, not a count of handlers. Removing the first handler
// turns it off, and since nobody polls either, the second stroke goes unrecognised although the
// other handler is still registered.
TEST_F(ManagerSwipeTest, RemovingAnyHandlerStopsAutomaticDetection) {
    Create();
    int other = 0;
    const int first = Subscribe();
    ManagerSwipe::AddSwipeHandler([&](Swipe, Vec2) { ++other; });
    Stroke({100, 100}, {0, 300});
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(other, 1);
    ManagerSwipe::RemoveSwipeHandler(first);
    EXPECT_FALSE(ManagerSwipe::autoDetectSwipes());
    Stroke({100, 100}, {0, 300});
    EXPECT_EQ(other, 1) << "the remaining handler hears nothing";
}

TEST_F(ManagerSwipeTest, NoDetectionWithoutAComponent) {
    Subscribe();
    Stroke({100, 100}, {0, 300});
    EXPECT_FALSE(ManagerSwipe::IsSwipingUp());
    EXPECT_TRUE(reported.empty());
    Create();
    engine.scene().Destroy(&swipe->gameObject());
    engine.Step(1);
    Stroke({100, 100}, {0, 300});
    EXPECT_TRUE(reported.empty()) << "a destroyed component configures nothing";
}

TEST_F(ManagerSwipeTest, TriggerAtMinLengthJudgesAHeldStrokeAgainstTheLastLift) {
    Create();
    Subscribe();
    Stroke({100, 100}, {0, 200});
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, Swipe::Up);
    swipe->triggerSwipeAtMinLength = true;
    // A new press far above the last lift point, still held: measured from the press to the
    // previous lift, that is downwards.
    Input::PointerDown(kFinger, {100, 900});
    engine.Step(1);
    EXPECT_EQ(reported.size(), 1u) << "touch-down itself judges nothing";
    engine.Step(1);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1].first, Swipe::Down);
    engine.Step(1);
    Input::PointerUp(kFinger, {100, 905});
    engine.Step(1);
    EXPECT_EQ(reported.size(), 2u) << "one swipe per stroke";
}
