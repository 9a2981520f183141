/*
 * Flies a coin to a counter in a scene loaded from JSON and checks the copies in flight, the
 * landing place and the completion reports. A report travels from the mover's OnComplete, bound by
 * name in the scene text, to Wallet::Arrived, which appends the engine time to gArrivals for the
 * tests to read. Time moves only when a test runs the engine, so each expectation is tied to a
 * moment on that clock. The text counter test at the end borrows the same fixture for its engine
 * and scene.
 */
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "presentation/TextCounter.h"
#include "presentation/UIMover.h"

using namespace pw;

namespace {
// One entry per report: the size tells how many came and the values tell when.
std::vector<double> gArrivals;

class Wallet final : public Component {
public:
    void Arrived() { gArrivals.push_back(Time::time()); }
};
// Registers the type and its method under the names that the scene text uses; "Wallet" and
// "Arrived" in kScene depend on both lines.
PW_COMPONENT(Wallet);
PW_METHOD(Wallet, Arrived);

// With three objects, a 0.2 s delay and a 2 s flight, copies leave at 0, 0.2 and 0.4 s and land at
// 2.0, 2.2 and 2.4 s.
constexpr const char* kScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Coin", "components": [
      {"type": "RectTransform", "anchoredPosition": [-300, -500]},
      {"type": "UIMover", "targetRectTransform": "Canvas/Counter", "isSingleMode": false,
       "totalObjectCount": 3, "delayBetweenToMove": 0.2, "flyDuration": 2,
       "OnComplete": {"target": "Wallet", "call": "Arrived"}}]},
    {"name": "Counter", "components": [{"type": "RectTransform", "anchoredPosition": [400, 800]}]}]},
  {"name": "Wallet", "components": [{"type": "Wallet"}]}]})";

struct MoverFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/uimover-test"}};
    Scene& scene = engine.scene();
    void SetUp() override {
        // The list is global and outlives each fixture, so reports from an earlier test would
        // otherwise be counted.
        gArrivals.clear();
        ASSERT_TRUE(engine.LoadSceneText(kScene, "uimover.json"));
        engine.Step(1);
    }
    // Burst copies carry the name "Coin" too, so this relies on Find giving the original, as does
    // the exclusion in Copies().
    SceneObject* Coin() { return scene.Find("Coin"); }
    UIMover* Mover() { return Coin()->GetComponent<UIMover>(); }
    Vec3 CounterPosition() { return scene.Find("Counter")->transform().position(); }
    // Copies of the coin: children of the canvas named like it, other than the coin itself.
    int Copies() {
        int n = 0;
        for (Transform* t : scene.Find("Canvas")->transform().children())
            if (t->gameObject().name == "Coin" && &t->gameObject() != Coin() && t->gameObject().IsAlive()) ++n;
        return n;
    }
    // Takes an absolute engine time, so calls must go forward. The remainder is worked out from
    // the current time, which keeps frame rounding from adding up over a series of calls.
    void RunTo(double seconds) { engine.RunFor(seconds - Time::time()); }
};
}  // namespace

TEST_F(MoverFixture, BurstLaunchesCopiesApartAndCompletesOnceAfterTheLast) {
    const double start = Time::time();
    Mover()->Fly();
    EXPECT_EQ(Copies(), 1);
    EXPECT_TRUE(Mover()->destroyCloneAfterComplete) << "a burst always destroys its copies";
    const struct {
        double at;
        // At 0.3 s two copies have left; at 2.1 s the first of three has landed and two remain.
        // The sample times keep 0.1 s away from every launch and landing.
        int copies;
    } timeline[] = {{0.1, 1}, {0.3, 2}, {0.5, 3}, {1.9, 3}, {2.1, 2}, {2.3, 1}, {2.5, 0}};
    for (const auto& p : timeline) {
        RunTo(start + p.at);
        EXPECT_EQ(Copies(), p.copies) << "at " << p.at;
    }
    EXPECT_TRUE(gArrivals.empty());
    // Runs well past the expected report, so a size of 1 also rules out one report per copy.
    RunTo(start + 3.5);
    ASSERT_EQ(gArrivals.size(), 1u);
    // The report comes about 0.4 s after the last landing at 2.4 s. The tolerance is one and a
    // half frames of 1/60 s, or 0.025 s.
    EXPECT_NEAR(gArrivals[0] - start, 2.8, 1.5 / 60);
    for (Transform* t : scene.Find("Canvas")->transform().children())
        EXPECT_TRUE(&t->gameObject() == Coin() || t->gameObject().GetComponent<UIMover>() == nullptr);
    EXPECT_NE(Coin(), nullptr) << "the widget itself stays";
}

TEST_F(MoverFixture, SingleModeFliesTheWidgetItselfOrACopy) {
    UIMover* mover = Mover();
    mover->isSingleMode = true;
    int codeListeners = 0;
    mover->AddCompleteListener([&] { ++codeListeners; });
    const Vec3 home = Coin()->transform().position();

    mover->Fly();
    // Half of the 2 s flight, so nothing may have been reported yet; the next run takes it to 2.1
    // s.
    engine.RunFor(1.0);
    EXPECT_TRUE(gArrivals.empty());
    engine.RunFor(1.1);
    ASSERT_EQ(gArrivals.size(), 1u);
    EXPECT_EQ(codeListeners, 1);
    const Vec3 landed = Coin()->transform().position();
    EXPECT_NEAR(landed.x, CounterPosition().x, 1e-2f);
    EXPECT_NEAR(landed.y, CounterPosition().y, 1e-2f);
    EXPECT_TRUE(Coin()->IsAlive()) << "not destroyed";

    // Cloning: a copy (a child of the widget, without a mover) flies; the widget stays put.
    Coin()->transform().SetPosition(home);
    mover->cloneThisObject = true;
    mover->Fly();
    ASSERT_EQ(Coin()->transform().childCount(), 1);
    SceneObject* copy = &Coin()->transform().GetChild(0)->gameObject();
    EXPECT_EQ(copy->GetComponent<UIMover>(), nullptr);
    engine.RunFor(2.1);
    EXPECT_EQ(gArrivals.size(), 2u);
    EXPECT_NEAR(Coin()->transform().position().x, home.x, 1e-3f);
    EXPECT_NEAR(copy->transform().position().x, CounterPosition().x, 1e-2f);

    mover->destroyCloneAfterComplete = true;
    mover->Fly();
    // The first copy was kept and is still child 0, so the new one is child 1. A Ref turns false
    // once its object is destroyed, where a plain pointer could not be tested.
    Ref<SceneObject> second = &Coin()->transform().GetChild(1)->gameObject();
    engine.RunFor(2.1);
    EXPECT_FALSE(second) << "destroyed on arrival";
    EXPECT_EQ(gArrivals.size(), 3u);
}

TEST_F(MoverFixture, AFlightWithoutATargetDoesNothing) {
    UIMover* mover = Mover();
    mover->isSingleMode = true;
    mover->targetRectTransform.Reset();
    const Vec3 home = Coin()->transform().position();
    mover->Fly();
    // Longer than the 2 s flight, so a late move or report would show.
    engine.RunFor(2.5);
    EXPECT_TRUE(gArrivals.empty());
    EXPECT_EQ(Coin()->transform().position(), home);
}

// ---- text counters -----------------------------------------------------------------------------
TEST_F(MoverFixture, CountersShowTheStartAtOnceAndTheEndValueLast) {
    SceneObject* o = scene.Create({.name = "Labels"});
    Text* a = o->AddComponent<Text>();
    SceneObject* o2 = scene.Create({.name = "Labels2"});
    Text* b = o2->AddComponent<Text>();
    SceneObject* o3 = scene.Create({.name = "Labels3"});
    Text* c = o3->AddComponent<Text>();
    SceneObject* o4 = scene.Create({.name = "Labels4"});
    Text* d = o4->AddComponent<Text>();

    TextCounter::CountInt(*a, 0, 100, 1.f);
    TextCounter::CountFloat(*b, 0.f, 2.5f, 1.f);
    // The end value does not fit in 32 bits, so a count narrowed to int would show a wrong number.
    TextCounter::CountLong(*c, 0, 5000000000LL, 1.f, [](int64_t v) { return "$" + std::to_string(v); });
    TextCounter::CountDouble(*d, 0.0, 0.1, 1.f);
    // No frame has run since the calls, so the start values must be written by the calls
    // themselves.
    EXPECT_EQ(a->text(), "0");
    EXPECT_EQ(b->text(), "0");
    EXPECT_EQ(c->text(), "$0");
    EXPECT_EQ(d->text(), "0");
    engine.RunFor(0.5);
    const int mid = std::stoi(a->text());
    // Only strict bounds at half time, so the test does not fix the shape of the curve.
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 100);
    engine.RunFor(0.6);
    EXPECT_EQ(a->text(), "100");
    EXPECT_EQ(b->text(), "2.5");
    EXPECT_EQ(c->text(), "$5000000000");
    EXPECT_EQ(d->text(), "0.1");

    // Counting down with a converter; a text that dies mid-count is left alone.
    TextCounter::CountInt(*a, 10, 0, 1.f, [](int v) { return std::to_string(v) + " left"; });
    EXPECT_EQ(a->text(), "10 left");
    TextCounter::CountFloat(*b, 0.f, 1.f, 1.f);
    engine.RunFor(0.3);
    // The count on this text still has 0.7 s to go. The 0.8 s run below passes its end, so both
    // its steps and its final write meet a destroyed text.
    scene.Destroy(o2);
    engine.RunFor(0.8);
    EXPECT_EQ(a->text(), "0 left");
}
