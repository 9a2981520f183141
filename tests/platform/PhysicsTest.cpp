/*
 * Drives small scenes in fixed steps of 0.02 seconds and checks the character movement, trigger
 * reports, ray and overlap queries and rigid bodies that come out. Recorder components append what
 * their objects hear to one global list, gReports, which Count and the ordering checks read
 * afterwards, while Walker moves a controller from inside the fixed step. The fixture gives each
 * test an empty list and log, but tests that play several cases in one engine clear the scene
 * between them, and the list where they count reports. Reports appear once a step has run, so the
 * pattern is to change, step, then read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "support/SceneBuilder.h"

using namespace pw;
using pw::test::SceneBuilder;
using pw::test::SceneNode;

namespace {

// One handler call. A pair gives two entries when both objects carry a Recorder, one from each
// side. The names are copied, so an entry can still be read after its objects have been destroyed.
struct Report {
    uint64_t step;
    std::string who;    // the object that heard it
    std::string what;   // Enter, Stay, Exit
    std::string other;  // the other collider's object
};
// Entries stand in the order in which the handlers ran, and several tests compare that order. The
// list is global and outlives each engine, so whoever counts must clear it first.
std::vector<Report> gReports;

// Inside a handler the running step is already counted: reports from an engine's first fixed step
// carry 1. Outside a step, the next one will therefore be FixedStep() + 1.
uint64_t FixedStep() { return Engine::Get().time().fixedStepCount; }

// Writes down every trigger report its object hears.
class Recorder final : public Component {
public:
    void OnTriggerEnter(Collider& o) override { Add("Enter", o); }
    void OnTriggerStay(Collider& o) override { Add("Stay", o); }
    void OnTriggerExit(Collider& o) override { Add("Exit", o); }

private:
    void Add(const char* what, Collider& o) {
        // The names are read when the report arrives, so a test that renames its objects has to do
        // so before the first step that can report.
        gReports.push_back({FixedStep(), gameObject().name, what, o.gameObject().name});
    }
};
PW_COMPONENT(Recorder);

// Walks its character controller by a fixed displacement every fixed step.
class Walker final : public Component {
public:
    Vec3 step{0.f};
    // Exposes the field under the name "step", which is how the scene texts in these tests set it.
    void Visit(Fields& f) override { f("step", step); }
    void FixedUpdate() override {
        // Move is asked for again in every fixed step, so free travel is step times the number of
        // fixed steps, however many of them a frame holds. Without a controller the component does
        // nothing.
        if (auto* cc = GetComponent<CharacterController>()) cc->Move(step);
    }
};
PW_COMPONENT(Walker);

// An empty `other` matches any partner; `who` and `what` must match exactly. The count covers all
// entries since gReports was last cleared, so it adds up over several visits.
int Count(const std::string& who, const std::string& what, const std::string& other = "") {
    int n = 0;
    for (auto& r : gReports)
        if (r.who == who && r.what == what && (other.empty() || r.other == other)) ++n;
    return n;
}

// scene refers into engine, so engine must stay declared first. One engine serves the whole test,
// and its step counter runs on across the cases of a test unless the test resets it.
struct PhysicsFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/physics-test"}};
    Scene& scene = engine.scene();
    // The captured log is cleared because one test counts the lines that name a bad collider;
    // lines left over from an earlier test would spoil such a count.
    void SetUp() override {
        gReports.clear();
        Log::SetEcho(false);
        Log::Clear();
    }
    // One frame of exactly one fixed step.
    void StepOnce(int n = 1) { engine.Step(n, 0.02f); }

    // The solid controller hears no triggers by itself, so the worker also carries a trigger
    // sphere, and that sphere is what pairs with zones. Changing triggerRadius moves the step of
    // enter and exit but not where walls stop the worker.
    SceneObject* Worker(Vec3 at, float triggerRadius = 0.3f) {
        SceneObject* w = scene.Create({.name = "Worker", .localPosition = at});
        w->AddComponent<CharacterController>()->height = 2.f;
        auto* t = w->AddComponent<SphereCollider>();
        t->isTrigger = true;
        t->radius = triggerRadius;
        w->AddComponent<Recorder>();
        return w;
    }
    // With the default size a zone reaches one unit to either side of its centre in x and z. It
    // has no controller or body, so it counts as still and does not pair with other zones.
    SceneObject* Zone(const std::string& name, Vec3 at, Vec3 size = {2, 1, 2}) {
        SceneObject* z = scene.Create({.name = name, .localPosition = at});
        auto* b = z->AddComponent<BoxCollider>();
        b->isTrigger = true;
        b->size = size;
        z->AddComponent<Recorder>();
        return z;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Character movement

TEST_F(PhysicsFixture, CharacterStopsAtWallsAndSlidesAlongThem) {
    // Every wall below has the same footprint on the plane: x in [1.9, 2.1], z in [-10, 10],
    // authored straight, turned by yaw, or thin through the object's scale.
    struct Case {
        // Shown through SCOPED_TRACE, so a failure inside the shared loop tells which case it
        // belongs to.
        const char* name;
        SceneNode wall;
        Vec3 step;  // displacement per fixed step
        int steps;
        float wantX, wantZ;
    };
    const SceneNode straight = SceneNode("Wall").At(2, 0, 0).With("BoxCollider", {{"size", {0.2, 2, 20}}});
    // Turned by 90°, local +z points along world +x: the offset centre lands at x = 2.
    const SceneNode turned =
        SceneNode("Wall").Rotation(0, 90, 0).With("BoxCollider", {{"size", {20, 2, 0.2}}, {"center", {0, 0, 2}}});
    // The scale multiplies the authored size: 2 × 0.1 = 0.2 wide and 10 × 2 = 20 long, the same
    // footprint as the straight wall.
    const SceneNode scaled = SceneNode("Wall").At(2, 0, 0).Scale(0.1, 1, 2).With("BoxCollider", {{"size", {2, 2, 10}}});
    // The controller (radius 0.5) rests against the wall's face at x = 1.9.
    const Case cases[] = {
        {"head-on", straight, {0.1f, 0, 0}, 40, 1.4f, 0.f},
        {"diagonal slides the full tangential part", straight, {0.1f, 0, 0.1f}, 40, 1.4f, 4.f},
        {"turned wall", turned, {0.1f, 0, 0.1f}, 40, 1.4f, 4.f},
        {"scaled wall", scaled, {0.1f, 0, -0.1f}, 40, 1.4f, -4.f},
        {"too fast to stop in one step, never through", straight, {1.5f, 0, 0}, 10, 1.4f, 0.f},
        {"moving away is free", straight, {-0.1f, 0, 0}, 10, -1.f, 0.f},
    };
    // Free travel would carry the 0.1 walkers to x = 4 in 40 steps, well past the wall. The fast
    // one covers 1.5 a step and would stand at x = 3 after two, beyond the far face at 2.1, so a
    // test of end positions alone could let it through.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneBuilder b;
        b.Add(c.wall);
        b.Object("Worker")
            .At(0, 0.5, 0)
            .With("CharacterController", {{"radius", 0.5}, {"height", 2}})
            .With("Walker", {{"step", {c.step.x, c.step.y, c.step.z}}});
        const std::string text = b.Text();
        ASSERT_TRUE(engine.LoadSceneText(text, "walls.json"));
        SceneObject* w = scene.Find("Worker");
        StepOnce(c.steps);
        const Vec3 p = w->transform().position();
        EXPECT_NEAR(p.x, c.wantX, 0.03f);
        // The tolerance is much tighter than for x: a small gap to the wall is allowed, but
        // sliding must not lose any of the movement along it.
        EXPECT_NEAR(p.z, c.wantZ, 1e-3f);
        EXPECT_FLOAT_EQ(p.y, 0.5f) << "the height is the game's";
        scene.Clear();
    }
}

TEST_F(PhysicsFixture, ControllerReportsItsResolvedVelocityAndMovesHeightFreely) {
    SceneObject* wall = scene.Create({.name = "Wall", .localPosition = {1, 0, 0}});
    wall->AddComponent<BoxCollider>()->size = {0.2f, 2, 20};
    SceneObject* w = scene.Create({.name = "W"});
    auto* cc = w->AddComponent<CharacterController>();
    cc->radius = 0.4f;
    StepOnce();
    // The wall's near face is at x = 0.9, so a controller of radius 0.4 rests at 0.5. Ten moves of
    // 0.05 take it there and the other ten press against the wall.
    for (int i = 0; i < 20; ++i) {
        cc->Move({0.05f, 0.01f, 0.05f});
        StepOnce();
    }
    // Velocity is the displacement that was really made, divided by the step of 0.02 s: 0.05 /
    // 0.02 = 2.5 along z and 0.01 / 0.02 = 0.5 upwards, but about 0 in x, where the wall took the
    // movement.
    const Vec3 v = cc->velocity();
    EXPECT_NEAR(v.x, 0.f, 0.05f) << "pressed against the wall";
    EXPECT_NEAR(v.z, 2.5f, 1e-3f);
    EXPECT_NEAR(v.y, 0.5f, 1e-3f);
    EXPECT_NEAR(w->transform().position().y, 0.2f, 1e-4f);
    EXPECT_TRUE(cc->isGrounded());

    // A teleport through the transform is taken as is, walls or not.
    w->transform().SetPosition({5, 0, 0});
    // The teleport jumped over the wall, from about x = 0.5 to 5. The next move must start from
    // the new place and give 5.1, neither pulled back nor measured from where the controller stood
    // before.
    cc->Move({0.1f, 0, 0});
    StepOnce();
    EXPECT_NEAR(w->transform().position().x, 5.1f, 1e-4f);

    // Nothing is applied while the controller is disabled, and nothing piles up.
    cc->Move({1, 0, 0});
    // The move of 1 is still waiting when the controller is switched off. It has to be dropped,
    // not kept for later: after enabling again, a kept move would show as x = 6.1.
    cc->SetEnabled(false);
    StepOnce();
    cc->SetEnabled(true);
    StepOnce();
    EXPECT_NEAR(w->transform().position().x, 5.1f, 1e-4f);
}

TEST_F(PhysicsFixture, TriggersNeverBlockAndStillObjectsPassThroughEachOther) {
    Zone("Zone", {2, 0, 0});
    SceneObject* w = Worker({0, 0, 0});
    auto* walker = w->AddComponent<Walker>();
    walker->step = {0.1f, 0, 0};
    // The zone spans x from 1 to 3 and the worker's sphere has radius 0.3, so they overlap from
    // about 0.7 to 3.3. The walk from 0 to 4 holds both the enter and the exit.
    StepOnce(40);
    EXPECT_NEAR(w->transform().position().x, 4.f, 1e-3f);
    EXPECT_EQ(Count("Worker", "Enter", "Zone"), 1);
    EXPECT_EQ(Count("Worker", "Exit", "Zone"), 1);
}

// ---------------------------------------------------------------------------------------------
// Trigger reports

TEST_F(PhysicsFixture, EnterStayExitComeOncePerStepWithStaysFromTheStepAfterEnter) {
    SceneObject* zone = Zone("Zone", {0, 0, 0});
    SceneObject* w = Worker({10, 0, 0});
    // A step with the two far apart brings both into the world without a report, so that
    // everything recorded later comes from the moves below.
    StepOnce();
    EXPECT_TRUE(gReports.empty());

    // The worker is moved between steps, so the overlap can first be noticed in the step after the
    // present one.
    const uint64_t first = FixedStep() + 1;
    w->transform().SetPosition({0.5f, 0, 0});
    const int kSteps = 10;
    StepOnce(kSteps);
    // The exit belongs to the first of these three steps; the other two must stay silent, or the
    // full comparison below finds extra entries.
    w->transform().SetPosition({10, 0, 0});
    StepOnce(3);

    for (const char* side : {"Worker", "Zone"}) {
        SCOPED_TRACE(side);
        const char* other = std::string(side) == "Worker" ? "Zone" : "Worker";
        EXPECT_EQ(Count(side, "Enter", other), 1);
        EXPECT_EQ(Count(side, "Stay", other), kSteps - 1);
        EXPECT_EQ(Count(side, "Exit", other), 1);
    }
    // Per step and in order: enter on the first overlapping step, one stay per later step, exit on
    // the first step apart; the zone (created first, lower id) hears each report first.
    std::vector<std::string> want;
    // Eleven steps are expected: an enter, nine stays and an exit. With two hearers that makes 22
    // entries, compared as one list so that a wrong order fails as well as a wrong count.
    for (int i = 0; i < kSteps + 1; ++i) {
        const char* what = i == 0 ? "Enter" : i == kSteps ? "Exit" : "Stay";
        want.push_back(std::to_string(first + uint64_t(i)) + " Zone " + what);
        want.push_back(std::to_string(first + uint64_t(i)) + " Worker " + what);
    }
    std::vector<std::string> got;
    for (auto& r : gReports) got.push_back(std::to_string(r.step) + " " + r.who + " " + r.what);
    EXPECT_EQ(got, want);

    // Several fixed steps in one frame give one report each.
    gReports.clear();
    // The pair has already had its exit, so coming back counts as a new visit with a new enter.
    w->transform().SetPosition({0, 0, 0});
    engine.Step(1, 0.1f);  // five fixed steps
    EXPECT_EQ(Count("Worker", "Enter"), 1);
    EXPECT_EQ(Count("Worker", "Stay"), 4);
    (void)zone;
}

TEST_F(PhysicsFixture, ControllersDoNotReportAndStillPairsNeverDo) {
    // A controller alone (no trigger volume) hears nothing; two still triggers that overlap, or a
    // still trigger over a still wall, report nothing either.
    SceneObject* w = scene.Create({.name = "Worker"});
    w->AddComponent<CharacterController>();
    w->AddComponent<Recorder>();
    Zone("ZoneA", {0, 0, 0});
    Zone("ZoneB", {0.5f, 0, 0});
    SceneObject* wall = scene.Create({.name = "Wall", .localPosition = {-0.5f, 0, 0}});
    wall->AddComponent<BoxCollider>();
    wall->AddComponent<Recorder>();
    StepOnce(3);
    EXPECT_TRUE(gReports.empty());

    // A kinematic rigid body makes the wall a mover: now it meets the zones.
    wall->AddComponent<Rigidbody>()->isKinematic = true;
    // The body is added to a collider that is already in the world, and one step must be enough to
    // notice it. The wall's centre at x = -0.5 lies on the edge of ZoneB, which spans -0.5 to 1.5,
    // and inside ZoneA. The zones overlap each other as before, but still have no mover between
    // them.
    StepOnce();
    EXPECT_EQ(Count("Wall", "Enter", "ZoneA"), 1);
    EXPECT_EQ(Count("Wall", "Enter", "ZoneB"), 1);
    EXPECT_EQ(Count("ZoneA", "Enter", "ZoneB"), 0);
    EXPECT_EQ(Count("Worker", "Enter"), 0);
}

TEST_F(PhysicsFixture, ExitComesWhenEitherSideIsDisabledDeactivatedOrDestroyed) {
    // The acts are plain function pointers, so their lambdas cannot capture anything and get the
    // scene and both objects as arguments. undo may be null where reenters is false, as it is then
    // not called.
    struct Case {
        const char* name;
        void (*act)(Scene&, SceneObject* worker, SceneObject* zone);
        bool workerHears, zoneHears;  // who is still there to hear the exit
        bool reenters;                // undoing the act brings an enter back
        void (*undo)(Scene&, SceneObject* worker, SceneObject* zone);
    };
    const Case cases[] = {
        {"zone collider disabled",
         [](Scene&, SceneObject*, SceneObject* z) { z->GetComponent<BoxCollider>()->SetEnabled(false); }, true, true,
         true, [](Scene&, SceneObject*, SceneObject* z) { z->GetComponent<BoxCollider>()->SetEnabled(true); }},
        {"worker trigger disabled",
         [](Scene&, SceneObject* w, SceneObject*) { w->GetComponent<SphereCollider>()->SetEnabled(false); }, true, true,
         true, [](Scene&, SceneObject* w, SceneObject*) { w->GetComponent<SphereCollider>()->SetEnabled(true); }},
        {"worker deactivated", [](Scene&, SceneObject* w, SceneObject*) { w->SetActive(false); }, false, true, true,
         [](Scene&, SceneObject* w, SceneObject*) { w->SetActive(true); }},
        {"zone's parent deactivated",
         [](Scene&, SceneObject*, SceneObject* z) { z->transform().parent()->gameObject().SetActive(false); }, true,
         false, true,
         [](Scene&, SceneObject*, SceneObject* z) { z->transform().parent()->gameObject().SetActive(true); }},
        {"zone destroyed", [](Scene& s, SceneObject*, SceneObject* z) { s.Destroy(z); }, true, false, false, nullptr},
        {"worker destroyed", [](Scene& s, SceneObject* w, SceneObject*) { s.Destroy(w); }, false, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gReports.clear();
        // The zone hangs under a holder so that one case can switch it off through its parent. The
        // other cases run with the same arrangement.
        SceneObject* holder = scene.Create({.name = "Holder"});
        SceneObject* zone = Zone("Zone", {0, 0, 0});
        zone->transform().SetParent(&holder->transform());
        SceneObject* w = Worker({0.5f, 0, 0});
        StepOnce(3);
        // Asserted, since without an enter there could be no exit and the checks below would say
        // nothing about the act.
        ASSERT_EQ(Count("Worker", "Enter"), 1);
        c.act(scene, w, zone);
        StepOnce();  // a destroy is carried out at the end of this frame
        EXPECT_EQ(Count("Worker", "Exit", "Zone"), c.workerHears ? 1 : 0);
        EXPECT_EQ(Count("Zone", "Exit", "Worker"), c.zoneHears ? 1 : 0);
        // Taken after the step that brings the exit. If the pair were still remembered, the three
        // steps that follow would add stays to this number.
        const int staysBefore = Count("Worker", "Stay") + Count("Zone", "Stay");
        StepOnce(3);
        EXPECT_EQ(Count("Worker", "Stay") + Count("Zone", "Stay"), staysBefore) << "no report after the exit";
        // Still the same totals after three more steps: a removed collider must not give its exit
        // a second time.
        EXPECT_EQ(Count("Worker", "Exit") + Count("Zone", "Exit"), int(c.workerHears) + int(c.zoneHears));
        if (c.reenters) {
            c.undo(scene, w, zone);
            StepOnce();
            // The list was not cleared since the first visit, so that enter is counted too and the
            // total is 2.
            EXPECT_EQ(Count("Worker", "Enter", "Zone"), 2) << "a second visit";
            EXPECT_EQ(Count("Zone", "Enter", "Worker"), 2);
        }
        // The next case uses the same names again. Objects left standing would overlap the new
        // ones and add their reports to its counts.
        scene.Clear();
    }
}

TEST_F(PhysicsFixture, DestroyedColliderLeavesAtTheNextFixedStepOfTheSameFrame) {
    // Destroyed from a handler, with more fixed steps to run in this frame: the survivor hears its
    // exit in the very next step, not only when the frame ends.
    class Destroyer final : public Component {
    public:
        // Destroys its own object from inside the handler. Recorder was added to the worker before
        // this component, and the checks below expect the worker's own stay to be recorded as
        // well.
        void OnTriggerStay(Collider& other) override {
            if (other.gameObject().name == "Zone") scene().Destroy(&gameObject());
        }
    };
    // The class is local to the test, so it is registered by hand under its own name. The static
    // runs the registration once per process, even when the test is repeated.
    static const int reg = detail::RegisterComponent<Destroyer>("PhysicsTestDestroyer");
    (void)reg;
    Zone("Zone", {0, 0, 0});
    SceneObject* w = Worker({0.5f, 0, 0});
    w->AddComponent<Destroyer>();
    engine.Step(1, 0.1f);  // five fixed steps
    // Both sides enter in step 1 and both stay in step 2, which makes four entries; the fifth is
    // the zone's exit in step 3. The last two of the five steps add nothing.
    ASSERT_EQ(gReports.size(), 5u);
    EXPECT_EQ(gReports[3].who + " " + gReports[3].what, "Worker Stay");
    EXPECT_EQ(gReports[4].who + " " + gReports[4].what + " " + gReports[4].other, "Zone Exit Worker");
    EXPECT_EQ(gReports[4].step, gReports[3].step + 1);
}

TEST_F(PhysicsFixture, ManyCollidersDestroyedTogetherAllLeaveAtTheNextStepAndTheRestStay) {
    // Colliders and whole objects destroyed in a mixed order, then one frame of two fixed steps:
    // every destroyed one gives its exit in the first step, once; the kept ones go on staying.
    std::vector<SceneObject*> zones;
    // The centres run from x = 0 to 1.4 and each zone reaches one unit either way, so all eight
    // cover the worker at 0.5.
    for (int k = 0; k < 8; ++k) zones.push_back(Zone("Z" + std::to_string(k), {0.2f * float(k), 0, 0}));
    Worker({0.5f, 0, 0});
    StepOnce(2);
    ASSERT_EQ(Count("Worker", "Enter"), 8);
    const int kept[] = {3, 6};
    // Zones 4, 0 and 2 lose just their collider while 1, 7 and 5 go as whole objects, in an order
    // that follows neither their creation nor its reverse. Removing several entries in one go must
    // not skip one or take a kept zone with it.
    scene.Destroy(zones[4]->GetComponent<BoxCollider>());
    scene.Destroy(zones[1]);
    scene.Destroy(zones[0]->GetComponent<BoxCollider>());
    scene.Destroy(zones[7]);
    scene.Destroy(zones[2]->GetComponent<BoxCollider>());
    scene.Destroy(zones[5]);
    gReports.clear();
    // One frame of 0.04 s runs two fixed steps. The six exits belong to the first, while the two
    // kept zones give a stay in both, hence the count of 2 for each below.
    engine.Step(1, 0.04f);
    EXPECT_EQ(Count("Worker", "Exit"), 6);
    for (auto& r : gReports)
        if (r.what == "Exit") {
            EXPECT_EQ(r.step, gReports.front().step) << r.who << " hears " << r.other << " late";
        }
    for (int k : kept) EXPECT_EQ(Count("Worker", "Stay", "Z" + std::to_string(k)), 2);
    StepOnce();
    EXPECT_EQ(Count("Worker", "Exit"), 6) << "no exit twice";
    // Two kept zones over three steps since the list was cleared: 2 × 3 = 6.
    EXPECT_EQ(Count("Worker", "Stay"), 6) << "only the kept zones are still there";
}

TEST_F(PhysicsFixture, ReportsComeInCreationOrderExitsFirstAndReplayExactly) {
    // Builds the same scene from nothing and returns the worker's reports with their step numbers.
    // It is run twice, so anything that leaked from the first run would show up in the second.
    auto run = [](Engine& e) {
        gReports.clear();
        Scene& s = e.scene();
        // Objects made in one order, colliders in another: the colliders' order decides.
        SceneObject* objs[3];
        const char* names[3] = {"Z0", "Z1", "Z2"};
        for (int i = 0; i < 3; ++i) {
            objs[i] = s.Create({.name = names[i], .localPosition = {float(i) * 0.3f, 0, 0}});
            objs[i]->AddComponent<Recorder>();
        }
        // The colliders' order 2, 0, 1 differs from both the objects' order and their places along
        // x, so the expected list can be met only by sorting on collider creation.
        for (int i : {2, 0, 1}) {
            auto* b = objs[i]->AddComponent<BoxCollider>();
            b->isTrigger = true;
            b->size = {1, 1, 1};
        }
        SceneObject* far = s.Create({.name = "Far", .localPosition = {20, 0, 0}});
        far->AddComponent<Recorder>();
        auto* fb = far->AddComponent<BoxCollider>();
        fb->isTrigger = true;
        SceneObject* w = s.Create({.name = "Worker", .localPosition = {0.3f, 0, 0}});
        w->AddComponent<CharacterController>()->radius = 0.2f;
        w->AddComponent<SphereCollider>()->isTrigger = true;
        w->AddComponent<Recorder>();
        e.Step(2, 0.02f);
        // Leaving and arriving fall into one step on purpose, to show that the exits are delivered
        // before the enter.
        w->transform().SetPosition({20, 0, 0});  // leaves the three, enters Far, in one step
        e.Step(1, 0.02f);
        std::vector<std::string> log;
        for (auto& r : gReports)
            if (r.who == "Worker") log.push_back(std::to_string(r.step) + " " + r.what + " " + r.other);
        return log;
    };
    const std::vector<std::string> first = run(engine);
    const std::vector<std::string> want = {
        "1 Enter Z2", "1 Enter Z0", "1 Enter Z1",  // creation order of the colliders
        "2 Stay Z2",  "2 Stay Z0",  "2 Stay Z1",   "3 Exit Z2",
        "3 Exit Z0",  "3 Exit Z1",  "3 Enter Far",  // exits before enters
    };
    EXPECT_EQ(first, want);
    scene.Clear();
    // The log holds absolute step numbers, so the counter has to start again from zero for the two
    // runs to be comparable.
    engine.time().fixedStepCount = 0;
    EXPECT_EQ(run(engine), first);
}

TEST_F(PhysicsFixture, ReportsAreTheSameWhetherFewOrManyBodiesMove) {
    // Two walkers cross a zone and each other (both carry trigger volumes, so they also pair with
    // each other); `idle` more movers stand far away. The reports of the scene's named objects
    // must not depend on how many movers there are.
    auto play = [&](int idle) {
        gReports.clear();
        Zone("Zone", {0, 0, 0});
        // The step counter runs on from one play to the next. Numbers relative to this start make
        // the two logs comparable.
        const uint64_t start = FixedStep();
        SceneObject* a = Worker({-3, 0, 0}, 0.8f);  // volumes reach past the solid controllers
        // Renamed before the first step, because both walkers begin as "Worker" and reports carry
        // the name at the time they are made.
        a->name = "A";
        a->AddComponent<Walker>()->step = {0.1f, 0, 0};
        SceneObject* b = Worker({3, 0, 0.2f}, 0.8f);
        b->name = "B";
        b->AddComponent<Walker>()->step = {-0.1f, 0, 0};
        for (int k = 0; k < idle; ++k) {
            // The idle movers are three units apart and 50 away from the crossing, so they touch
            // neither the walkers nor the zone. Being kinematic makes them count as movers: 42 in
            // the second play against 2 in the first. They have no Recorder.
            SceneObject* o = scene.Create({.name = "Idle", .localPosition = {float(k) * 3.f, 0, 50}});
            o->AddComponent<SphereCollider>()->isTrigger = true;
            o->AddComponent<Rigidbody>()->isKinematic = true;
        }
        // At 0.1 a step, 70 steps are 7 units, enough to carry each walker from 3 units on one
        // side to beyond the zone on the other. With a volume of radius 0.8, A meets the zone from
        // about x = -1.8 to 1.8.
        StepOnce(70);
        std::vector<std::string> log;
        for (auto& r : gReports)
            log.push_back(std::to_string(r.step - start) + " " + r.who + " " + r.what + " " + r.other);
        scene.Clear();
        return log;
    };
    const std::vector<std::string> few = play(0);
    // Count still sees the first play's reports here: play clears the list when it starts, not
    // when it ends. These checks must stay above the second call.
    EXPECT_EQ(Count("A", "Enter", "B"), 1) << "the two moving volumes paired";
    EXPECT_EQ(Count("A", "Enter", "Zone"), 1);
    EXPECT_EQ(Count("B", "Exit", "Zone"), 1);
    EXPECT_EQ(play(40), few);
}

TEST_F(PhysicsFixture, AStayHandlerThatDestroysTheWalkerTurnsTheOtherStaysIntoExits) {
    class Killer final : public Component {
    public:
        // Destroys whatever object it is told about, in the middle of the delivery of that step's
        // stays.
        void OnTriggerStay(Collider& other) override { scene().Destroy(&other.gameObject()); }
    };
    static const int reg = detail::RegisterComponent<Killer>("PhysicsTestKiller");
    (void)reg;
    // A has to be created before B, because reports come in the order of creation. With B first, B
    // would already have heard its stay when the worker was destroyed.
    SceneObject* a = Zone("A", {0, 0, 0});
    a->AddComponent<Killer>();
    Zone("B", {0.2f, 0, 0});
    Worker({0.1f, 0, 0});
    StepOnce(2);
    // Step 2: A hears its stay and destroys the worker; the worker's pending stays die with it, and
    // B hears its exit instead of a stay.
    EXPECT_EQ(Count("A", "Stay"), 1);
    EXPECT_EQ(Count("B", "Stay"), 0);
    EXPECT_EQ(Count("B", "Exit", "Worker"), 1);
    EXPECT_EQ(Count("A", "Exit", "Worker"), 1);
    EXPECT_EQ(Count("Worker", "Stay"), 0) << "a destroyed object hears nothing";
}

TEST_F(PhysicsFixture, MovedStillTriggersAreSyncedFromTheirTransforms) {
    struct Case {
        const char* name;
        // moveIn must bring the zone over the origin, where the worker stands, and moveOut must
        // take it off again. Each changes the zone in a different way, without telling the physics
        // about it.
        void (*moveIn)(SceneObject* zone, SceneObject* holder);
        void (*moveOut)(SceneObject* zone, SceneObject* holder);
    };
    const Case cases[] = {
        {"set by code",
         [](SceneObject* z, SceneObject*) {
             z->transform().SetPosition({0, 0, 0});
         },
         [](SceneObject* z, SceneObject*) {
             z->transform().SetPosition({-9, 0, 0});
         }},
        {"parent moved",
         [](SceneObject*, SceneObject* h) {
             // The zone keeps its local x of 9, so a holder at -9 puts it at 0, and one at -18
             // puts it at -9.
             h->transform().SetPosition({-9, 0, 0});
         },
         [](SceneObject*, SceneObject* h) {
             h->transform().SetPosition({-18, 0, 0});
         }},
        {"re-parented keeping the local place",
         [](SceneObject* z, SceneObject*) { z->transform().SetParent(&z->scene().Find("Anchor")->transform(), false); },
         [](SceneObject* z, SceneObject*) { z->transform().SetParent(nullptr, false); }},
        {"scaled up",
         [](SceneObject* z, SceneObject*) {
             // The box of width 2 becomes 40 wide and spans -11 to 29 around its centre at x = 9,
             // so it covers the worker without having moved.
             z->transform().SetLocalScale({20, 1, 20});
         },
         [](SceneObject* z, SceneObject*) {
             z->transform().SetLocalScale({1, 1, 1});
         }},
        {"resized by code",
         [](SceneObject* z, SceneObject*) {
             // Width 20 around x = 9 spans -1 to 19, which takes in the origin. The field is
             // written directly, so the change must be found by looking at the collider.
             z->GetComponent<BoxCollider>()->size = {20, 1, 20};
         },
         [](SceneObject* z, SceneObject*) {
             z->GetComponent<BoxCollider>()->size = {2, 1, 2};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gReports.clear();
        // The anchor serves the case that changes parents: its -9 plus the zone's local 9 gives 0.
        // Without a parent the same local place is x = 9 again, out of reach.
        scene.Create({.name = "Anchor", .localPosition = {-9, 0, 0}});
        SceneObject* holder = scene.Create({.name = "Holder", .localPosition = {0, 0, 0}});
        SceneObject* zone = Zone("Zone", {9, 0, 0});
        zone->transform().SetParent(&holder->transform(), false);
        Worker({0, 0, 0});
        StepOnce(2);
        // The zone starts from x = 8 to 10, out of reach of the worker. An early report would mean
        // that the case proves nothing about the move.
        ASSERT_TRUE(gReports.empty());
        c.moveIn(zone, holder);
        // One step must be enough: the zone's new place has to be read before this step looks for
        // pairs, or the enter would come too late for the check.
        StepOnce();
        EXPECT_EQ(Count("Worker", "Enter", "Zone"), 1);
        c.moveOut(zone, holder);
        StepOnce();
        EXPECT_EQ(Count("Worker", "Exit", "Zone"), 1);
        scene.Clear();
    }
}

TEST_F(PhysicsFixture, ReportsReachTheMoverObjectOfAChildTriggerVolume) {
    SceneObject* w = scene.Create({.name = "Worker", .localPosition = {5, 0, 0}});
    w->AddComponent<CharacterController>();
    w->AddComponent<Recorder>();
    // The volume has no controller or body of its own. It counts as moving because its parent
    // does, which is also why the parent hears its reports.
    SceneObject* volume = scene.Create({.name = "Volume", .parent = &w->transform()});
    volume->AddComponent<SphereCollider>()->isTrigger = true;
    volume->AddComponent<Recorder>();
    Zone("Zone", {0, 0, 0});  // x in [-1, 1]
    // Uses up fixed step 1 while all stand still, so the first walking step is step 2 and the 12th
    // is step 13.
    StepOnce();
    w->AddComponent<Walker>()->step = {-0.3f, 0, 0};
    StepOnce(20);
    // The volume (radius 0.5) rides along in the same step as its walker: it first reaches the
    // zone at x = 5 - 12 × 0.3 = 1.4, in the 12th walking step (fixed step 13).
    ASSERT_EQ(Count("Volume", "Enter", "Zone"), 1);
    for (auto& r : gReports)
        if (r.who == "Volume" && r.what == "Enter") {
            EXPECT_EQ(r.step, 13u);
        }
    // The worker's own object has no trigger, so this enter came from its child. The zone, on the
    // other side, is told of the child's collider and not of the worker.
    EXPECT_EQ(Count("Worker", "Enter", "Zone"), 1);
    EXPECT_EQ(Count("Zone", "Enter", "Volume"), 1);
    EXPECT_EQ(Count("Worker", "Stay", "Zone"), Count("Volume", "Stay", "Zone"));
    // 20 steps of 0.3 from x = 5 end at -1. A volume that blocked its own walker, or a zone that
    // acted as a wall, would have stopped it short.
    EXPECT_NEAR(w->transform().position().x, -1.f, 1e-3f) << "its own trigger never blocks it";
}

// ---------------------------------------------------------------------------------------------
// Queries

TEST_F(PhysicsFixture, RaycastsHitPrismsOfTheMaskedLayersOnly) {
    // A fills x from 4.5 to 5.5 and height 0 to 2, on layer 3. B spans x from 7.5 to 8.5 and
    // height 0 to 1. C lies along x, from -2 to 2 around z = 6. The expected distances follow from
    // these faces.
    const char* text = R"({"objects": [
        {"name": "A", "layer": 3, "position": [5, 1, 0], "components": [{"type": "BoxCollider", "size": [1, 2, 1]}]},
        {"name": "B", "position": [8, 0, 0], "components": [{"type": "SphereCollider", "radius": 0.5, "center": [0, 0.5, 0]}]},
        {"name": "T", "position": [2, 0, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]},
        {"name": "C", "position": [0, 0, 6], "components": [
            {"type": "CapsuleCollider", "radius": 0.5, "height": 4, "direction": 0}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(text, "rays.json"));
    // Each layer is one bit in the mask, so this keeps all layers except 3, which is A's.
    const int32_t notA = ~(1 << 3);
    struct Case {
        const char* name;
        Vec3 origin, dir;
        float maxDistance;
        int32_t mask;
        TriggerQuery triggers;
        const char* want;  // nullptr: no hit
        float distance;
        Vec3 normal;
    };
    const float inf = Physics::kInfinity;
    // Distances are in world units whatever the length of the direction. The slanting ray goes
    // from (2, 5) down to A's top at height 2, moving 3 across and 3 down: 3 × √2 = 4.2426. A ray
    // that starts inside A skips it entirely, far face included, and reaches B at 7.5 - 5 = 2.5.
    const Case cases[] = {
        {"nearest solid", {0, 1, 0}, {1, 0, 0}, inf, kAllLayers, TriggerQuery::Ignore, "A", 4.5f, {-1, 0, 0}},
        {"triggers are hit by default",
         {0, 0.2f, 0},
         {1, 0, 0},
         inf,
         kAllLayers,
         TriggerQuery::Collide,
         "T",
         1.5f,
         {-1, 0, 0}},
        {"masked out", {0, 0.5f, 0}, {1, 0, 0}, inf, notA, TriggerQuery::Ignore, "B", 7.5f, {-1, 0, 0}},
        {"too short", {0, 1, 0}, {1, 0, 0}, 4.f, kAllLayers, TriggerQuery::Ignore, nullptr, 0, {}},
        {"over the tops", {0, 2.5f, 0}, {1, 0, 0}, inf, kAllLayers, TriggerQuery::Collide, nullptr, 0, {}},
        {"down onto a top, unnormalised",
         {5, 6, 0},
         {0, -3, 0},
         inf,
         kAllLayers,
         TriggerQuery::Ignore,
         "A",
         4.f,
         {0, 1, 0}},
        {"slanting onto a top", {2, 5, 0}, {3, -3, 0}, inf, kAllLayers, TriggerQuery::Ignore, "A", 4.2426f, {0, 1, 0}},
        {"from inside A it is skipped",
         {5, 1, 0},
         {1, 0, 0},
         inf,
         kAllLayers,
         TriggerQuery::Ignore,
         "B",
         2.5f,
         {-1, 0, 0}},
        {"lying capsule, its round end",
         {-5, 0, 6},
         {1, 0, 0},
         inf,
         kAllLayers,
         TriggerQuery::Ignore,
         "C",
         3.f,
         {-1, 0, 0}},
        {"lying capsule, its side", {0, 0, 0}, {0, 0, 1}, inf, kAllLayers, TriggerQuery::Ignore, "C", 5.5f, {0, 0, -1}},
        {"zero direction", {0, 1, 0}, {0, 0, 0}, inf, kAllLayers, TriggerQuery::Collide, nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        const bool got = Physics::Raycast(c.origin, c.dir, c.maxDistance, c.mask, &hit, c.triggers);
        ASSERT_EQ(got, c.want != nullptr);
        // Without a hit there is nothing to compare. This also keeps the zero direction away from
        // the normalize call below, which cannot handle a vector of length 0.
        if (!got) continue;
        EXPECT_EQ(hit.collider->gameObject().name, c.want);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_NEAR(glm::length(hit.normal - c.normal), 0.f, 1e-3f);
        EXPECT_NEAR(glm::length(hit.point - (c.origin + glm::normalize(c.dir) * c.distance)), 0.f, 1e-3f);
    }

    // The prisms follow their objects at once, without waiting for a step.
    scene.Find("A")->transform().SetPosition({3, 1, 0});
    RaycastHit hit;
    // A's centre is now at x = 3 and its near face at 2.5. No step has run since the move, so the
    // query itself must take up the new transform.
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, Physics::kInfinity, kAllLayers, &hit, TriggerQuery::Ignore));
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
}

TEST_F(PhysicsFixture, OverlapQueriesReturnFootprintsInCreationOrder) {
    const char* text = R"({"objects": [
        {"name": "Far", "position": [10, 0, 0], "components": [{"type": "SphereCollider"}]},
        {"name": "Box", "layer": 2, "position": [1, 0, 0], "rotation": [0, 45, 0],
         "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]},
        {"name": "High", "position": [0, 50, 0], "components": [{"type": "SphereCollider", "isTrigger": true}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(text, "overlap.json"));
    std::vector<Collider*> out = {nullptr, nullptr};  // cleared by the query
    // Joins the names in the order of the results, each followed by a space, so one comparison
    // checks both the members and their order.
    auto names = [&] {
        std::string s;
        for (Collider* c : out) s += c->gameObject().name + " ";
        return s;
    };
    // The box turned by 45° reaches 0.707 from its centre along x.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.35f, out), 2);
    EXPECT_EQ(names(), "Box High ") << "height is ignored";
    // The turned box's nearest corner is at x = 1 - 0.707 = 0.293, so a radius of 0.25 misses it
    // where 0.35 reached it. High is a trigger and drops out through the query mode.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.25f, out, kAllLayers, TriggerQuery::Ignore), 0);
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.35f, out, 1 << 2, TriggerQuery::Ignore), 1);
    // The second argument holds half sizes: the box reaches from z = 2 down to 0.4, just inside
    // Far, whose edge is at 0.5.
    EXPECT_EQ(Physics::OverlapBox({10, 0, 2}, {0.5f, 1, 1.6f}, out), 1);
    EXPECT_EQ(names(), "Far ");
    // The quarter turn swaps the half sizes, so along z the box now reaches 0.5 instead of 1.6. It
    // ends at z = 1.5, a whole unit away from Far.
    EXPECT_EQ(Physics::OverlapBox({10, 0, 2}, {0.5f, 1, 1.6f}, out, QuatFromEuler({0, 90, 0})), 0)
        << "turned, the box no longer reaches";
}

// ---------------------------------------------------------------------------------------------
// Rigid bodies

TEST_F(PhysicsFixture, ThrownBodiesFallToTheFloorCollideOnThePlaneAndStop) {
    SceneObject* wall = scene.Create({.name = "Wall", .localPosition = {3, 0, 0}});
    wall->AddComponent<BoxCollider>()->size = {0.2f, 2, 20};
    SceneObject* ball = scene.Create({.name = "Ball", .localPosition = {0, 2, 0}});
    ball->AddComponent<SphereCollider>()->radius = 0.25f;
    auto* rb = ball->AddComponent<Rigidbody>();
    // VelocityChange sets the speed directly, without regard to mass. One step later gravity has
    // taken its share from the upward 3.
    rb->AddForce({4, 3, 0}, ForceMode::VelocityChange);
    StepOnce();
    EXPECT_NEAR(rb->velocity.y, 3.f + Physics::kGravity * 0.02f, 1e-4f);
    EXPECT_GT(ball->transform().position().y, 2.f);
    StepOnce(150);
    const Vec3 p = ball->transform().position();
    EXPECT_NEAR(p.y, 0.25f, 1e-4f) << "rests on the floor under its collider";
    // The wall's face is at 3 - 0.1 = 2.9, and the ball's centre stays one radius in front of it,
    // at 2.65.
    EXPECT_NEAR(p.x, 2.9f - 0.25f, 0.03f) << "stopped by the wall";
    EXPECT_NEAR(glm::length(rb->velocity), 0.f, 1e-4f) << "floor friction brought it to rest";

    // Impulse and force take the mass into account; a kinematic body ignores its velocity.
    rb->mass = 2;
    rb->AddForce({0, 0, 4}, ForceMode::Impulse);
    // An impulse acts at once, before a step has run: 4 / 2 = 2 units a second.
    EXPECT_NEAR(rb->velocity.z, 2.f, 1e-5f);
    rb->velocity = Vec3(0.f);
    rb->useGravity = false;
    // Lifted off the floor, with gravity off and the velocity cleared, so that neither friction
    // nor a fall mixes with the force measured next.
    ball->transform().SetPosition({0, 5, 0});
    rb->AddForce({0, 0, 100}, ForceMode::Force);
    StepOnce();
    // A force acts through time and needs the step: 100 / 2 × 0.02 = 1 unit a second.
    EXPECT_NEAR(rb->velocity.z, 100.f / 2.f * 0.02f, 1e-4f);
    rb->isKinematic = true;
    const Vec3 before = ball->transform().position();
    // The body still carries the speed of 1 along z from the force. Being kinematic, it must not
    // be moved by it, not even slightly, hence the exact comparison.
    StepOnce(5);
    EXPECT_EQ(ball->transform().position(), before);
}

TEST_F(PhysicsFixture, FrozenAxesHoldABodyAndTheLockShorthandsReplaceTheConstraints) {
    using C = RigidbodyConstraints;
    // Thrown the same way: (4, 3, 2) units/s from (0, 2, 0); where it is after 5 steps (0.1 s).
    struct Case {
        const char* name;
        C constraints;
        bool movesX, movesY, movesZ;
    };
    const Case cases[] = {
        {"free", C::None, true, true, true},
        {"x held", C::FreezePositionX, false, true, true},
        {"height held", C::FreezePositionY, true, false, true},
        {"plane held", C::FreezePositionX | C::FreezePositionZ, false, true, false},
        {"all position held", C::FreezePosition, false, false, false},
        {"rotation only (bodies never turn anyway)", C::FreezeRotation, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* ball = scene.Create({.name = "Ball", .localPosition = {0, 2, 0}});
        ball->AddComponent<SphereCollider>()->radius = 0.25f;
        auto* rb = ball->AddComponent<Rigidbody>();
        rb->constraints = c.constraints;
        rb->AddForce({4, 3, 2}, ForceMode::VelocityChange);
        StepOnce(5);
        const Vec3 p = ball->transform().position();
        // Exact comparisons are meant here: a held axis must keep its starting value to the last
        // bit, while the free ones have gone about 0.4 in x and 0.2 in z after 0.1 s.
        EXPECT_EQ(p.x != 0.f, c.movesX) << p.x;
        EXPECT_EQ(p.y != 2.f, c.movesY) << p.y;
        EXPECT_EQ(p.z != 0.f, c.movesZ) << p.z;
        // Holding an axis also clears its velocity. If speed went on building up, gravity above
        // all, the body would shoot off as soon as the axis was freed.
        if (!c.movesX) {
            EXPECT_EQ(rb->velocity.x, 0.f);
        }
        if (!c.movesY) {
            EXPECT_EQ(rb->velocity.y, 0.f);
        }
        scene.Clear();
    }

    // A body held on the plane, or on every axis, is a wall to a walker.
    for (C held : {C::FreezePositionX | C::FreezePositionZ, C::FreezePosition}) {
        SCOPED_TRACE(int(held));
        // The crate is one unit high with its centre at 0.5, so it already rests on the floor.
        // That keeps its place exact even in the case where its height is free.
        SceneObject* crate = scene.Create({.name = "Crate", .localPosition = {1, 0.5f, 0}});
        crate->AddComponent<BoxCollider>()->size = {1, 1, 1};
        crate->AddComponent<Rigidbody>()->constraints = held;
        SceneObject* w = Worker({-1, 0, 0});
        w->AddComponent<Walker>()->step = {0.1f, 0, 0};
        // Unhindered, 30 steps of 0.1 would take the worker from x = -1 to 2, right through the
        // crate.
        StepOnce(30);
        EXPECT_EQ(crate->transform().position(), Vec3(1, 0.5f, 0));
        EXPECT_NEAR(w->transform().position().x, 0.f, 0.03f) << "stopped by the crate's face at x = 0.5";
        scene.Clear();
    }

    // The shorthands set the whole set; Lock leaves only the position frozen.
    SceneObject* o = scene.Create({.name = "Body"});
    auto* rb = o->AddComponent<Rigidbody>();
    rb->constraints = C::FreezePositionY;
    // The three arguments do not choose axes: the outcome is the whole rotation set, and the
    // height freeze set just before is gone.
    rb->LockRotation(true, false, true);
    EXPECT_EQ(rb->constraints, C::FreezeRotation);
    // A false argument freezes as well: the call puts the position set in place of the rotation
    // set. It must not be read as a way to unlock.
    rb->LockPosition(false);
    EXPECT_EQ(rb->constraints, C::FreezePosition);
    rb->LockRotation(false);
    EXPECT_EQ(rb->constraints, C::FreezeRotation);
    rb->Lock(true);
    EXPECT_EQ(rb->constraints, C::FreezePosition);
}

TEST_F(PhysicsFixture, AClonedBodyIsANewBodyInTheWorld) {
    SceneObject* ball = scene.Create({.name = "Ball", .localPosition = {0, 1, 0}});
    ball->AddComponent<SphereCollider>()->radius = 0.25f;
    auto* rb = ball->AddComponent<Rigidbody>();
    // Without gravity the original has no reason to move, so its position can be compared exactly
    // at the end.
    rb->useGravity = false;
    rb->constraints = RigidbodyConstraints::FreezePositionZ;
    StepOnce();
    // The position is passed by address, so this variable has to live until Instantiate returns.
    const Vec3 at(0, 1, 5);
    SceneObject* copy = scene.Instantiate(*ball, {.position = &at});
    auto* crb = copy->GetComponent<Rigidbody>();
    ASSERT_NE(crb, nullptr);
    EXPECT_EQ(crb->constraints, RigidbodyConstraints::FreezePositionZ) << "authored fields are copied";
    // Pushed along z too, although that axis is frozen. The copy must therefore stay at exactly z
    // = 5, which shows that the copied constraint really works in the new body.
    crb->AddForce({2, 0, 3}, ForceMode::VelocityChange);
    StepOnce(10);
    EXPECT_NEAR(copy->transform().position().x, 2.f * 0.2f, 1e-3f) << "the copy moves by itself";
    EXPECT_EQ(copy->transform().position().z, 5.f);
    EXPECT_EQ(ball->transform().position(), Vec3(0, 1, 0)) << "and the original stays";
}

// ---------------------------------------------------------------------------------------------
// Bad data

TEST_F(PhysicsFixture, BadShapeValuesAreReportedOnceAndUsedSafely) {
    const char* text = R"({"objects": [
        {"name": "Bad", "position": [2, 0, 0], "components": [{"type": "BoxCollider", "size": [-0.2, 2, -20]}]},
        {"name": "Odd", "position": [0, 0, 5], "components": [{"type": "CapsuleCollider", "direction": 7}]},
        {"name": "Flat", "position": [0, 0, -5], "components": [{"type": "BoxCollider", "size": [2, 0, 2], "isTrigger": true}]},
        {"name": "Worker", "components": [
            {"type": "CharacterController", "radius": 0.5},
            {"type": "Walker", "step": [0.1, 0, 0]}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(text, "bad.json"));
    // Runs many steps so that a warning repeated per step would be seen. 30 steps of 0.1 also give
    // the worker enough travel to meet the wall.
    StepOnce(30);
    EXPECT_TRUE(Log::Contains("BoxCollider on 'Bad'"));
    EXPECT_TRUE(Log::Contains("CapsuleCollider on 'Odd'"));
    EXPECT_FALSE(Log::Contains("'Flat'")) << "a flat zone is fine";
    size_t lines = 0;
    // Adds one for each captured line that names the object, so the total shows whether the bad
    // size was reported once or again in later steps.
    for (auto& l : Log::Captured()) lines += l.text.find("'Bad'") != std::string::npos;
    EXPECT_EQ(lines, 1u);
    EXPECT_NEAR(scene.Find("Worker")->transform().position().x, 1.4f, 0.03f) << "the wall blocks as |size|";
    // The odd capsule stands upright.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, Physics::kInfinity, kAllLayers, &hit));
    EXPECT_EQ(hit.collider->gameObject().name, "Odd");
    // Upright, the capsule shows the ray a circle of radius 0.5 around z = 5, so the hit comes at
    // 4.5.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
}

TEST_F(PhysicsFixture, ClonedCollidersAreNewCollidersWithTheirOwnReports) {
    const char* text = R"({"templates": [
            {"name": "ZoneTemplate", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 1, 2]},
                                                     {"type": "Recorder"}]}],
        "objects": [{"name": "Worker", "components": [
            {"type": "CharacterController"}, {"type": "SphereCollider", "isTrigger": true}, {"type": "Recorder"}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(text, "clones.json"));
    SceneObject* tpl = scene.FindTemplate("ZoneTemplate");
    const Vec3 at0(0, 0, 0), at1(0.5f, 0, 0);
    SceneObject* a = scene.Instantiate(*tpl, {.position = &at0});
    SceneObject* b = scene.Instantiate(*tpl, {.position = &at1});
    // The clones are told apart by name in the reports, so they are renamed before the first step.
    a->name = "A";
    b->name = "B";
    // The creation id decides the order of reports, so a clone needs an id of its own and must not
    // take over the template's or share one with the other clone.
    EXPECT_NE(a->GetComponent<BoxCollider>()->creationId(), b->GetComponent<BoxCollider>()->creationId());
    StepOnce();
    EXPECT_EQ(Count("Worker", "Enter", "A"), 1);
    EXPECT_EQ(Count("Worker", "Enter", "B"), 1);
    EXPECT_FALSE(tpl->GetComponent<BoxCollider>()->registered()) << "templates stay out of the world";
}
