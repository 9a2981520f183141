/*
 * Exercises the static helpers of Extensions on plain values and on objects in a running engine.
 * The fixture tests create objects through `scene`, call a helper and read the result back from
 * the transform, body or component. Helpers that take time only start their work; the test then
 * moves the clock itself with engine.Step (a count of steps) or engine.RunFor (seconds), so the
 * order of call, step and check matters. The time scale and the mouse pointer are reached
 * statically, and the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "util/Extensions.h"
#include "util/MathsAndPhysics.h"

using namespace pw;
using E = Extensions;

namespace {
void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

struct Stats {
    int level = 1;
    std::vector<float> speeds;
    void Visit(Fields& f) {
        f("level", level);
        f("speeds", speeds);
    }
};

// Mixes a number, text, a colour, a list, a nested struct and an object reference, so one copy
// covers each of these kinds. A member left out of Visit keeps its default in the copy.
class Sample final : public Component {
public:
    int count = 0;
    std::string label;
    Color tint = Color::White();
    std::vector<std::string> names;
    Stats stats;
    Ref<SceneObject> target;
    int notAuthored = 0;  // private state: not in Visit, so not copied
    void Visit(Fields& f) override {
        f("count", count);
        f("label", label);
        f("tint", tint);
        f("names", names);
        f("stats", stats);
        f("target", target);
    }
};
PW_COMPONENT(Sample);

// Carries nothing of its own; Delay and Then need a component whose lifetime bounds the work they
// start.
class Host final : public Component {};
PW_COMPONENT(Host);

// GoogleTest builds a new fixture for each TEST_F, so no objects carry over. Members initialise in
// declaration order and `scene` refers into `engine`, so `engine` must stay first.
struct ExtensionsFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/extensions-test"}};
    Scene& scene = engine.scene();
};
}  // namespace

TEST_F(ExtensionsFixture, NodeHelpersWorkInLocalAndWorldSpace) {
    SceneObject* parent = scene.Create({.name = "Parent", .localPosition = {10, 0, 0}, .localScale = {2, 2, 2}});
    SceneObject* child = scene.Create({.name = "Child", .parent = &parent->transform(), .localPosition = {1, 1, 1}});
    Transform& t = child->transform();

    E::SetLocalX(t, 3);
    E::AddLocalY(t, 2);
    E::SetLocalZ(t, -1);
    ExpectNear(t.localPosition(), {3, 3, -1});
    ExpectNear(t.position(), {16, 6, -2});

    E::SetX(t, 0);  // world x 0 is local x -5 under the scaled parent
    E::AddY(t, 4);
    ExpectNear(t.position(), {0, 10, -2});
    ExpectNear(t.localPosition(), {-5, 5, -1});
    // From here local and world edits mix. X gains 2 from one local unit at scale 2, then 1 from a
    // world unit, ending at 3. Z goes from -2 to 0, is set to 7 and drops to 6.
    E::AddLocalX(t, 1);
    E::AddLocalZ(t, 1);
    E::SetLocalY(t, 0);
    E::SetY(t, 1);
    E::SetZ(t, 7);
    E::AddX(t, 1);
    E::AddZ(t, -1);
    ExpectNear(t.position(), {3, 1, 6});

    EXPECT_EQ(E::GetLastChild(parent->transform()), &t);
    EXPECT_EQ(E::GetLastChild(t), nullptr);
}

TEST(Extensions, PositionValueHelpers) {
    const Vec3 p{1, 2, 3};
    ExpectNear(E::SetX(p, 9), {9, 2, 3});
    ExpectNear(E::SetY(p, 9), {1, 9, 3});
    ExpectNear(E::SetZ(p, 9), {1, 2, 9});
    ExpectNear(E::ResetX(p), {0, 2, 3});
    ExpectNear(E::ResetY(p), {1, 0, 3});
    ExpectNear(E::ResetZ(p), {1, 2, 0});
    // Axes 0, 1 and 2 pick x, y and z; 3 and -1 lie just outside that range and give the position
    // back unchanged.
    const struct {
        int axis;
        Vec3 expected;
    } cases[] = {{0, {1.5f, 2, 3}}, {1, {1, 2.5f, 3}}, {2, {1, 2, 3.5f}}, {3, p}, {-1, p}};
    for (const auto& c : cases) ExpectNear(E::IncreaseOnAxis(p, c.axis, 0.5f), c.expected);
}

TEST_F(ExtensionsFixture, LookHelpersFaceTheTarget) {
    SceneObject* o = scene.Create({.name = "Looker", .localPosition = {1, 0, 1}});
    const Quat q = E::GetLookAtRotation(o->transform(), {1, 0, 5});
    // Turning the +z axis by the result gives the facing direction, which is easier to compare
    // than the quaternion itself, since q and -q are the same rotation.
    ExpectNear(q * Vec3(0, 0, 1), {0, 0, 1});
    ExpectNear(E::GetLookAtRotation(o->transform(), {4, 0, 1}) * Vec3(0, 0, 1), {1, 0, 0});
    ExpectNear(E::GetLookAtRotation(o->transform(), {1, 0, 1}) * Vec3(0, 0, 1), {0, 0, 1});  // no direction
    ExpectNear(E::GetLookAtRotation(o->transform(), {1, 5, 1}) * Vec3(0, 0, 1), {0, 1, 0});  // straight up

    E::LookAtY(o->transform(), {1, 50, -3});  // the height difference is ignored
    ExpectNear(o->transform().forward(), {0, 0, -1});
    ExpectNear(o->transform().up(), {0, 1, 0});
}

TEST(Extensions, NumbersAndTexts) {
    EXPECT_TRUE(E::IsEven(0));
    EXPECT_TRUE(E::IsEven(-4));
    EXPECT_FALSE(E::IsEven(-3));
    EXPECT_TRUE(E::Between(5, 1, 5));
    EXPECT_FALSE(E::Between(5, 1, 5, false));
    EXPECT_TRUE(E::Between(1, 1, 5));
    EXPECT_FALSE(E::Between(0, 1, 5));
    EXPECT_TRUE(E::IsNumberBetweenRange(3, 5, 1));  // bounds in either order
    EXPECT_FALSE(E::IsNumberBetweenRange(5.01f, 5, 1));

    // The results match (n + 9) / 10 * 10 in integer arithmetic: 41 gives 50 / 10 * 10 = 50, while
    // -15 gives -6 / 10 = 0 because the division drops the fraction towards zero.
    const struct {
        int in, out;
    } roundUps[] = {{41, 50}, {40, 40}, {0, 0}, {1, 10}, {-15, 0}, {-19, -10}};  // truncating division
    for (const auto& c : roundUps) EXPECT_EQ(E::RoundUp(c.in), c.out) << c.in;

    // Numeric text is rounded to a whole number before grouping, so 999.5 gains a digit and -0.2
    // loses its minus sign. Text that is not one number, such as abc or 1.2.3, comes back
    // unchanged.
    const struct {
        const char* in;
        const char* out;
    } dotted[] = {{"0", "0"},          {"1234567", "1.234.567"}, {"12", "12"},  {"999.5", "1.000"}, {"1234.4", "1.234"},
                  {"-1234", "-1.234"}, {" 42 ", "42"},           {"-0.2", "0"}, {"abc", "abc"},     {"", ""},
                  {"1.2.3", "1.2.3"}};
    for (const auto& c : dotted) EXPECT_EQ(E::FormatAsDotted(c.in), c.out) << c.in;

    EXPECT_EQ(E::FormatAsComma(0), "0");
    EXPECT_EQ(E::FormatAsComma(999), "999");
    EXPECT_EQ(E::FormatAsComma(1234567), "1,234,567");
    EXPECT_EQ(E::FormatAsComma(-1000), "-1,000");
    // INT_MIN has no positive counterpart in int, so negating it as an int to group its digits
    // would overflow.
    EXPECT_EQ(E::FormatAsComma(INT_MIN), "-2,147,483,648");

    EXPECT_EQ(E::AddSpacesToSentence("MaxSpeed"), " Max Speed");
    EXPECT_EQ(E::AddSpacesToSentence("ABC"), " A B C");
    EXPECT_EQ(E::AddSpacesToSentence("speed"), "speed");
    EXPECT_TRUE(E::IsNullOrEmpty(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(E::IsNullOrEmpty(""));
    EXPECT_FALSE(E::IsNullOrEmpty(std::string("x")));

    EXPECT_EQ(E::SetAlpha({0.1f, 0.2f, 0.3f, 1}, 0.2f), Color(0.1f, 0.2f, 0.3f, 0.2f));
    EXPECT_EQ(E::WithAlpha({0.1f, 0.2f, 0.3f, 0.5f}, 1), Color(0.1f, 0.2f, 0.3f, 1));
}

TEST(Extensions, ListPicks) {
    Random::Seed(3);
    const std::vector<int> empty;
    // A try block instead of EXPECT_THROW lets the message be checked as well. ADD_FAILURE covers
    // the case where nothing is thrown; an exception of another type escapes the catch and fails
    // the test.
    try {
        E::RandomItem(empty);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Cannot select a random item from an empty list");
    }
    std::vector<int> none;
    try {
        E::RemoveRandom(none);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Cannot remove a random item from an empty list");
    }

    std::vector<int> list{1, 2, 3, 4, 5};
    const int taken = E::RemoveRandom(list);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(std::count(list.begin(), list.end(), taken), 0);

    // Shuffling keeps the elements, and over many runs every value visits every slot.
    std::vector<std::vector<bool>> seen(5, std::vector<bool>(5, false));
    // With a uniform shuffle, a given value misses a given slot in all 200 runs with probability
    // 0.8^200, about 4e-20, so a gap in `seen` means a faulty shuffle and not bad luck.
    for (int run = 0; run < 200; ++run) {
        std::vector<int> s{0, 1, 2, 3, 4};
        E::Shuffle(s);
        std::vector<int> sorted = s;
        std::sort(sorted.begin(), sorted.end());
        // Must be an ASSERT and come before the next loop: a value outside 0 to 4 would index past
        // the end of a row of `seen`.
        ASSERT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4}));
        for (size_t i = 0; i < 5; ++i) seen[i][size_t(s[i])] = true;
        EXPECT_TRUE(std::find(list.begin(), list.end(), E::RandomItem(list)) != list.end());
    }
    for (auto& row : seen)
        for (bool b : row) EXPECT_TRUE(b);
    std::vector<int> one{7};
    E::Shuffle(one);
    E::Shuffle(none);
    EXPECT_EQ(one, std::vector<int>{7});
}

TEST(Extensions, LayerMasksAreSignedThirtyTwoBit) {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/extensions-layers"}};
    SceneObject* o = engine.scene().Create({.name = "L"});
    // The layer is a bit position: layer 3 is 1 << 3 = 8, so mask 4 does not hold it. Layer 31 is
    // the sign bit of an int32_t and counts as outside even for mask -1, which has every bit set.
    const struct {
        int layer;
        int32_t mask;
        bool in;
    } cases[] = {{0, 1, true},    {3, 8, true},           {3, 4, false}, {30, 1 << 30, true},
                 {31, -1, false}, {31, INT32_MIN, false}, {0, 0, false}};
    for (const auto& c : cases) {
        o->layer = c.layer;
        EXPECT_EQ(E::IsInLayerMask(*o, c.mask), c.in) << c.layer << " " << c.mask;
    }
}

TEST_F(ExtensionsFixture, RendererVisibilityAndWorldBounds) {
    SceneObject* camObj = scene.Create({.name = "Cam"});
    Camera* cam = camObj->AddComponent<Camera>();
    SceneObject* root = scene.Create({.name = "Root"});
    SceneObject* front = scene.Create({.name = "Front", .parent = &root->transform(), .localPosition = {0, 0, 10}});
    SceneObject* back = scene.Create({.name = "Back", .parent = &root->transform(), .localPosition = {0, 0, -10}});
    auto* rFront = front->AddComponent<MeshRenderer>();
    auto* rBack = back->AddComponent<MeshRenderer>();
    back->SetActive(false);  // inactive renderers still count for the bounds

    // A null renderer counts as not visible. The camera stands at the origin looking along +z, so
    // Front at z 10 is in view, while Back is behind it and also inactive.
    EXPECT_FALSE(E::IsRendererVisible(*cam, nullptr));
    EXPECT_TRUE(E::IsRendererVisible(*cam, rFront));
    EXPECT_FALSE(E::IsRendererVisible(*cam, rBack));

    Bounds b;
    ASSERT_TRUE(E::GetWorldBound(*root, b));
    ExpectNear(b.min(), {-0.5f, -0.5f, -10.5f});
    ExpectNear(b.max(), {0.5f, 0.5f, 10.5f});
    // With no renderer on the object or below it, the call returns false and leaves the output
    // bounds as they were, so the return value has to be checked before the bounds are used.
    Bounds untouched{{7, 7, 7}, {1, 1, 1}};
    EXPECT_FALSE(E::GetWorldBound(*camObj, untouched));
    ExpectNear(untouched.center, {7, 7, 7});
}

TEST_F(ExtensionsFixture, CopyComponentCopiesTheAuthoredFieldsOnly) {
    SceneObject* from = scene.Create({.name = "From"});
    SceneObject* to = scene.Create({.name = "To"});
    SceneObject* other = scene.Create({.name = "Other"});
    auto* src = from->AddComponent<Sample>();
    src->count = 4;
    src->label = "crate";
    src->tint = {0.5f, 0.25f, 1, 1};
    src->names = {"a", "b", "c"};
    src->stats.level = 7;
    src->stats.speeds = {1.5f, 2.5f};
    src->target = other;
    src->notAuthored = 99;

    Sample* copy = E::CopyComponent(*to, *src);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(to->GetComponent<Sample>(), copy);
    EXPECT_EQ(copy->count, 4);
    EXPECT_EQ(copy->label, "crate");
    EXPECT_EQ(copy->tint, src->tint);
    EXPECT_EQ(copy->names, src->names);
    EXPECT_EQ(copy->stats.level, 7);
    EXPECT_EQ(copy->stats.speeds, src->stats.speeds);
    EXPECT_EQ(copy->target.Get(), other);
    EXPECT_EQ(copy->notAuthored, 0);

    // A shorter list on the source shrinks nothing it should not: a second copy is independent.
    src->names.clear();
    // The second call adds another Sample to `to` and does not overwrite the first, so `copy`
    // keeps its three names.
    Sample* again = E::CopyComponent(*to, *src);
    EXPECT_TRUE(again->names.empty());
    EXPECT_EQ(copy->names.size(), 3u);
}

TEST_F(ExtensionsFixture, DelayWaitsRealTimeAndThenFollowsTheSequence) {
    SceneObject* o = scene.Create({.name = "Timer"});
    auto* host = o->AddComponent<Host>();
    double firedAt = -1;
    Time::SetTimeScale(0.f);  // game time stands still; the delay is in real time
    E::Delay(
        *host, [&] { firedAt = Time::realtimeSinceStartup(); }, 0.5f);
    // At 60 steps a second, 29 steps come to 0.483 s, just short of the delay, and 31 come to
    // 0.517 s. The tolerance below is one and a half steps.
    engine.Step(29);
    EXPECT_LT(firedAt, 0);
    engine.Step(2);
    EXPECT_NEAR(firedAt, 0.5, 1.5 / 60);
    Time::SetTimeScale(1.f);

    std::vector<std::string> order;
    // A coroutine lambda reaches its captures through the closure object, so `inner` has to
    // outlive the task it returns; calling a temporary lambda would leave them dangling after the
    // first wait.
    auto inner = [&]() -> Task {
        order.push_back("start");
        co_await Wait(0.25f);
        order.push_back("end");
    };
    E::Then(*host, inner(), [&] { order.push_back("then"); });
    EXPECT_EQ(order, std::vector<std::string>{"start"});
    engine.RunFor(0.4);
    EXPECT_EQ(order, (std::vector<std::string>{"start", "end", "then"}));

    // A sequence with no wait: `run` follows at once.
    auto instant = [&]() -> Task {
        order.push_back("instant");
        co_return;
    };
    E::Then(*host, instant(), [&] { order.push_back("after"); });
    EXPECT_EQ(order.back(), "after");

    // The owner's death ends both.
    bool late = false;
    E::Delay(
        *host, [&] { late = true; }, 0.1f);
    // The owner goes before the 0.1 s have passed; the 0.5 s run afterwards would be ample for the
    // callback to fire if it were not tied to the owner.
    scene.Destroy(o);
    engine.RunFor(0.5);
    EXPECT_FALSE(late);
}

// ---- physics, navigation and UI helpers ----------------------------------------------------
TEST_F(ExtensionsFixture, ThrowGivesTheBodyTheLaunchVelocityAndItLandsOnTheTarget) {
    SceneObject* ball = scene.Create({.name = "Ball"});
    auto* body = ball->AddComponent<Rigidbody>();
    E::Throw2D(*ball, {0, 0, 10}, 5);
    // The last argument acts as the peak height. At gravity 9.81, an upward speed of 9.9045 rises
    // 9.9045^2 / 19.62 = 5 and the flight lasts 2 * 9.9045 / 9.81 = 2.02 s, in which 4.9523
    // forward covers 10.
    ExpectNear(body->velocity, {0, 9.9045f, 4.9523f}, 1e-3f);

    // Flown by the physics step, it comes down next to the target.
    float landedZ = -1;
    // The ball starts at height 0, so the first second is skipped to avoid taking the launch for a
    // landing. 200 steps are about 3.3 s, longer than the flight; without a landing, landedZ stays
    // -1 and fails the check.
    for (int i = 0; i < 200 && landedZ < 0; ++i) {
        engine.Step(1);
        if (Time::time() > 1.0 && ball->transform().position().y <= 0.01f) landedZ = ball->transform().position().z;
    }
    EXPECT_NEAR(landedZ, 10.f, 0.25f);

    SceneObject* crate = scene.Create({.name = "Crate", .localPosition = {1, 0, 0}});
    auto* crateBody = crate->AddComponent<Rigidbody>();
    E::Throw3D(*crate, {7, 0, 9}, 5);
    EXPECT_NEAR(crateBody->velocity.x / crateBody->velocity.z, 6.f / 9.f, 1e-4f);

    SceneObject* noBody = scene.Create({.name = "NoBody"});
    E::Throw2D(*noBody, {0, 0, 10}, 5);  // nothing to throw: no effect, no crash
    E::Throw3D(*noBody, {0, 0, 10}, 5);
    // Another object's body, measured from this one: the launch velocity adds to what it had.
    const Vec3 before = crateBody->velocity;
    E::Throw(*noBody, *crateBody, {1, 0, 4}, 2);
    ExpectNear(crateBody->velocity - before, MathsAndPhysics::GetThrowForceFromAtoB({0, 0, 0}, {1, 0, 4}, 2), 1e-4f);
}

TEST_F(ExtensionsFixture, MoveOnPathArrivesFacingAlongTheCurve) {
    SceneObject* o = scene.Create({.name = "Mover"});
    int done = 0;
    E::MoveOnPath(*o, {{0, 0, 5}, {5, 0, 5}}, 1.f, [&] { ++done; });
    engine.RunFor(0.3);
    EXPECT_GT(o->transform().forward().z, 0.5f) << "heading up the first leg";
    EXPECT_NEAR(o->transform().up().y, 1.f, 1e-3f);
    engine.RunFor(0.8);
    ExpectNear(o->transform().position(), {5, 0, 5}, 1e-3f);
    EXPECT_GT(o->transform().forward().x, 0.9f) << "facing along the last leg";
    EXPECT_EQ(done, 1);

    SceneObject* gone = scene.Create({.name = "Gone"});
    E::MoveOnPath(*gone, {{0, 0, 5}}, 1.f, [&] { ++done; });
    // The mover dies 0.2 s into a 1 s path, and the later 1.2 s run past the moment its callback
    // was due. `done` therefore still holds the 1 from the first mover.
    engine.RunFor(0.2);
    scene.Destroy(gone);
    engine.RunFor(1.2);
    EXPECT_EQ(done, 1) << "a mover that died never completes";
}

TEST_F(ExtensionsFixture, PathRemainingDistanceIsMinusOneUntilThereIsAPath) {
    SceneObject* o = scene.Create({.name = "Agent"});
    auto* agent = o->AddComponent<NavAgent>();
    // Keeps the agent in place, so the step that computes the path does not also shorten it. The
    // expected distance is then the full sqrt(3 * 3 + 4 * 4) = 5.
    agent->updatePosition = false;
    EXPECT_EQ(E::GetPathRemainingDistance(*agent), -1.f) << "no path yet";
    ASSERT_TRUE(agent->SetDestination({3, 0, 4}));
    EXPECT_EQ(E::GetPathRemainingDistance(*agent), -1.f) << "still being computed";
    engine.Step(1);
    EXPECT_NEAR(E::GetPathRemainingDistance(*agent), 5.f, 1e-3f);
}

TEST_F(ExtensionsFixture, MousePositionHitsTheColliderUnderThePointer) {
    SceneObject* camObj = scene.Create({.name = "Cam", .localPosition = {0, 10, -10}});
    camObj->transform().LookAt({0, 0, 0});
    Camera* cam = camObj->AddComponent<Camera>();
    SceneObject* floor = scene.Create({.name = "Floor", .layer = 3});
    floor->AddComponent<BoxCollider>()->size = {20, 1, 20};

    ExpectNear(E::MousePosition(*cam, kAllLayers), {0, 0, 0});  // no mouse pointer
    Input::PointerDown(Input::kMouseId, {540, 960});
    engine.Step(1);
    // The camera looks down at 45 degrees from {0, 10, -10}, and the expected point lies on its
    // centre line: dropping 9.5 to the box top at y 0.5 also carries the ray 9.5 forward, from z
    // -10 to -0.5.
    const Vec3 p = E::MousePosition(*cam, kAllLayers);
    EXPECT_NEAR(p.x, 0, 1e-2f);
    EXPECT_NEAR(p.y, 0.5f, 1e-2f);  // the top of the box
    EXPECT_NEAR(p.z, -0.5f, 1e-2f);
    ExpectNear(E::MousePosition(*cam, ~(1 << 3)), {0, 0, 0});  // the floor's layer is masked out
    Input::PointerUp(Input::kMouseId, {540, 960});
    engine.Step(1);
}

TEST_F(ExtensionsFixture, SnapToChildPutsTheItemAtTheViewEdge) {
    SceneObject* canvas = scene.Create({.name = "Canvas"});
    canvas->AddComponent<Canvas>();
    SceneObject* view = scene.Create({.name = "View", .parent = &canvas->transform()});
    auto* viewRect = view->AddComponent<RectTransform>();
    viewRect->SetSizeDelta({600, 400});
    auto* scroll = view->AddComponent<ScrollRect>();
    SceneObject* content = scene.Create({.name = "Content", .parent = &view->transform()});
    auto* contentRect = content->AddComponent<RectTransform>();
    contentRect->SetSizeDelta({2000, 1000});  // larger than the view both ways, so no clamping
    contentRect->SetAnchoredPosition({0, 30});
    SceneObject* item = scene.Create({.name = "Item", .parent = &content->transform()});
    auto* itemRect = item->AddComponent<RectTransform>();
    itemRect->SetSizeDelta({200, 100});
    itemRect->SetAnchoredPosition({300, -50});
    scroll->content = contentRect;

    E::SetSnapToChild(*scroll, *contentRect, *itemRect, true);
    // Taking off the item's x of 300 centres it in the view. A further 200, half the view's width
    // less half the item's (300 - 100), puts its left side on the view's left edge at -300.
    EXPECT_NEAR(contentRect->anchoredPosition().x, 0 - 300 - 200, 1e-3f);
    EXPECT_NEAR(contentRect->anchoredPosition().y, 30, 1e-3f) << "the other coordinate is kept";

    contentRect->SetAnchoredPosition({0, 0});
    E::SetSnapToChild(*scroll, *contentRect, *itemRect, false);
    EXPECT_NEAR(contentRect->anchoredPosition().y, 0 + 50 - 100, 1e-3f);
    EXPECT_NEAR(contentRect->anchoredPosition().x, 0, 1e-3f);
}
