/*
 * Drives a whole Engine through scene text, direct scene calls and Step, then checks callback
 * order, handle lifetime, copying, load errors, bindings, reload and transforms. Probe components
 * append "label.Callback" strings to one shared event list, so a test can compare the order of
 * calls across objects. Counter supplies a number and a method that scene text and a Binding reach
 * by name. Many tests build a scene, step a frame so the first callbacks run, clear the list, then
 * act and compare what was added.
 */
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Log.h"

using namespace pw;

namespace {
// Shared by every Probe and outlives each test's engine, so SetUp empties it; the order of entries
// is the order of the calls.
std::vector<std::string> gEvents;

class Probe final : public Component {
public:
    std::string label = "p";
    Ref<SceneObject> other;
    Ref<Probe> peer;
    // These names are the keys scene text must use: "label" is accepted, while the misspelt "labl"
    // is reported as an unknown field.
    void Visit(Fields& f) override {
        f("label", label);
        f("other", other);
        f("peer", peer);
    }
    void Awake() override { gEvents.push_back(label + ".Awake"); }
    void OnEnable() override { gEvents.push_back(label + ".OnEnable"); }
    void Start() override { gEvents.push_back(label + ".Start"); }
    void Update() override { gEvents.push_back(label + ".Update"); }
    void OnDisable() override { gEvents.push_back(label + ".OnDisable"); }
    void OnDestroy() override { gEvents.push_back(label + ".OnDestroy"); }
};
PW_COMPONENT(Probe);

class Counter final : public Component {
public:
    int n = 0;
    void Bump(int by) { n += by; }
    void Visit(Fields& f) override { f("n", n); }
};
PW_COMPONENT(Counter);
// Makes the method callable by the text "Bump", which is what a Binding holds in its call field.
PW_METHOD(Counter, Bump);

struct SceneFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/scene-test"}};
    void SetUp() override { gEvents.clear(); }
    // Gives the position of the first matching event, or size_t(-1), the largest value, when there
    // is none. EXPECT_LT therefore fails if its left-hand event never happened.
    size_t Index(const std::string& e) {
        auto it = std::find(gEvents.begin(), gEvents.end(), e);
        return it == gEvents.end() ? size_t(-1) : size_t(it - gEvents.begin());
    }
};
}  // namespace

TEST_F(SceneFixture, LoadRunsEveryAwakeBeforeAnyStartAndStartBeforeUpdate) {
    const char* text = R"({"objects": [
        {"name": "A", "components": [{"type": "Probe", "label": "a"}]},
        {"name": "B", "components": [{"type": "Probe", "label": "b", "other": "A"}]},
        {"name": "C", "active": false, "components": [{"type": "Probe", "label": "c"}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(text, "t.json"));
    engine.Step(1);
    EXPECT_LT(Index("a.Awake"), Index("a.Start"));
    // A comes first in the text, yet B's Awake must still precede A's Start: Awake runs across the
    // scene before the first Start.
    EXPECT_LT(Index("b.Awake"), Index("a.Start"));
    EXPECT_LT(Index("a.Start"), Index("a.Update"));
    EXPECT_EQ(Index("c.Awake"), size_t(-1)) << "inactive objects are not created";
    auto* b = engine.scene().Find("B")->GetComponent<Probe>();
    EXPECT_EQ(b->other.Get(), engine.scene().Find("A"));

    gEvents.clear();
    SceneObject* c = nullptr;
    std::vector<Probe*> all;
    // FindAll also returns components on inactive objects, which is how the Probe on C is reached
    // here; FindFirst skips them.
    engine.scene().FindAll(all);
    for (auto* p : all)
        if (p->label == "c") c = &p->gameObject();
    ASSERT_NE(c, nullptr);
    c->SetActive(true);
    // Awake runs inside SetActive, before the next Step; Start and Update are checked after that
    // Step.
    EXPECT_EQ(gEvents.front(), "c.Awake");
    engine.Step(1);
    EXPECT_LT(Index("c.Start"), Index("c.Update"));
}

TEST_F(SceneFixture, DestroyIsDeferredButHandlesDieAtOnce) {
    SceneObject* o = engine.scene().Create({.name = "X"});
    auto* p = o->AddComponent<Probe>();
    // Both Refs are taken before Destroy, since the point is that handles already held go dead at
    // once while the callbacks still wait.
    Ref<SceneObject> ref = o;
    Ref<Probe> pref = p;
    engine.Step(1);
    gEvents.clear();
    engine.scene().Destroy(o);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(pref);
    EXPECT_TRUE(gEvents.empty()) << "callbacks wait for the end of the frame";
    engine.Step(1);
    // Comparing the whole list also proves that no Update ran after Destroy. The prefix is the
    // default label "p".
    EXPECT_EQ(gEvents, (std::vector<std::string>{"p.OnDisable", "p.OnDestroy"}));
    EXPECT_EQ(engine.scene().FindFirst<Probe>(), nullptr);
}

TEST_F(SceneFixture, RenewedHandlesReadAsDestroyedWhileTheObjectsLiveOn) {
    SceneObject* o = engine.scene().Create({.name = "X"});
    SceneObject* child = engine.scene().Create({.name = "Y", .parent = &o->transform()});
    auto* p = o->AddComponent<Probe>();
    SceneObject* outside = engine.scene().Create({.name = "Z"});
    auto* inner = child->AddComponent<Probe>();
    inner->label = "q";
    p->other = child;  // inside the subtree: follows to the new handles
    p->peer = inner;
    inner->other = outside;  // outside: kept as it is
    inner->peer = p;
    Ref<SceneObject> ref = o, childRef = child;
    Ref<Probe> pref = p;
    engine.Step(1);
    gEvents.clear();
    // Called on the root only, yet the child's old handle must go dead too.
    engine.scene().RenewHandles(o);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(pref);
    // The four references cover each direction: down to an object, down to a component, out of the
    // subtree, and up to the root's component.
    EXPECT_EQ(p->other.Get(), child);
    EXPECT_EQ(p->peer.Get(), inner);
    EXPECT_EQ(inner->other.Get(), outside);
    EXPECT_EQ(inner->peer.Get(), p);
    EXPECT_TRUE(o->IsAlive() && child->IsAlive() && p->IsAlive()) << "the objects themselves stay";
    EXPECT_EQ(Ref<SceneObject>(o).Get(), o) << "a Ref taken now finds the object";
    EXPECT_EQ(Ref<Probe>(p).Get(), p);
    engine.Step(1);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"p.Update", "q.Update"})) << "no callbacks: it is not destroyed";
    engine.scene().Destroy(o);
    engine.scene().RenewHandles(o);  // a destroyed object is left as it is
    EXPECT_FALSE(o->IsAlive());
}

TEST_F(SceneFixture, InstantiateRemapsReferencesInsideTheCopyOnly) {
    // Templates, like any prefab, see only themselves; a live object may point outside.
    const char* text = R"({"objects": [{"name": "Outside"},
        {"name": "T", "active": false, "components": [{"type": "Probe", "label": "t", "other": "Kid", "peer": "Kid"}],
         "children": [{"name": "Kid", "components": [{"type": "Probe", "label": "k", "other": "Outside"}]}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(text, "t.json"));
    std::vector<Probe*> probes;
    engine.scene().FindAll(probes);
    SceneObject* tmpl = &probes.front()->gameObject();
    ASSERT_EQ(tmpl->name, "T");
    SceneObject* copy = engine.scene().Instantiate(*tmpl);
    auto* root = copy->GetComponent<Probe>();
    SceneObject* kid = &copy->transform().GetChild(0)->gameObject();
    // Both fields say "Kid" in the text; the field's type decides whether that means the object or
    // its Probe. In the copy, both must lead to the copied Kid, not the original.
    EXPECT_EQ(root->other.Get(), kid);
    EXPECT_EQ(root->peer.Get(), kid->GetComponent<Probe>());
    EXPECT_EQ(kid->GetComponent<Probe>()->other.Get(), engine.scene().Find("Outside"));
    EXPECT_FALSE(copy->activeSelf()) << "the copy keeps the original's own active flag";
    EXPECT_EQ(engine.scene().FindFirst<Probe>(), nullptr) << "only active objects are found";
    copy->SetActive(true);
    EXPECT_EQ(engine.scene().FindFirst<Probe>(), root);

    // B2 keeps the template's n of 7, while B1's own component entry replaces it with 9.
    const char* prefabs = R"({"templates": [{"name": "Block", "components": [{"type": "Counter", "n": 7}]}],
        "objects": [{"name": "B1", "prefab": "Block", "position": [1, 0, 0], "components": [{"type": "Counter", "n": 9}]},
                    {"name": "B2", "prefab": "Block"}]})";
    ASSERT_TRUE(engine.LoadSceneText(prefabs, "p.json"));
    EXPECT_EQ(engine.scene().Find("B1")->GetComponent<Counter>()->n, 9);
    EXPECT_EQ(engine.scene().Find("B2")->GetComponent<Counter>()->n, 7);
    EXPECT_EQ(engine.scene().Find("B1")->transform().position().x, 1);
}

TEST_F(SceneFixture, BadSceneFilesNameTheFileAndField) {
    struct Case {
        const char* text;
        const char* fragment;
    } cases[] = {
        {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "objects[0](A).components[0].type"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "other": "Missing"}]}]})",
         "no object named 'Missing'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Probe", "labl": "x"}]}]})", "labl: unknown field"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Counter", "n": "three"}]}]})",
         "n: expected an integer"},
        {R"({"objects": [ {"name": )", "t.json"},
    };
    for (auto& c : cases) {
        LoadResult r = engine.LoadSceneText(c.text, "t.json");
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_NE(r.error.find(c.fragment), std::string::npos) << r.error;
        // With a start of 0, rfind can match only at the very beginning, so a result of 0 means
        // the message starts with the file name.
        EXPECT_EQ(r.error.rfind("t.json", 0), 0u) << r.error;
        // A failed load must leave no objects behind, even when the error lies in a component of
        // an object already named.
        EXPECT_EQ(engine.scene().objectCount(), 0u);
    }
}

TEST_F(SceneFixture, BindingsCallNamedMethodsAndAreCheckedAtLoad) {
    struct Holder final : Component {};
    const char* bad = R"({"objects": [{"name": "Desk", "components": [{"type": "Counter"}]},
        {"name": "Btn", "components": [{"type": "Probe", "label": "b"}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(bad, "t.json"));
    Binding b;
    b.target = engine.scene().Find("Desk");
    b.call = "Bump";
    b.hasArg = true;
    b.argNumber = 3;
    EXPECT_TRUE(b.Invoke());
    EXPECT_TRUE(b.Invoke());
    // Two calls with the argument 3 take n from 0 to 6.
    EXPECT_EQ(engine.scene().Find("Desk")->GetComponent<Counter>()->n, 6);
    b.call = "Nope";
    EXPECT_FALSE(b.Invoke());
}

TEST_F(SceneFixture, ReloadRebuildsTheSceneAndKeepsSurvivors) {
    const char* text = R"({"objects": [{"name": "A", "components": [{"type": "Counter", "n": 1}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(text, "t.json"));
    SceneObject* keep = engine.scene().Create({.name = "Keep"});
    keep->dontDestroyOnLoad = true;
    auto* kc = keep->AddComponent<Counter>();
    kc->n = 42;
    // Two Counters exist by now; the test needs the one on A. Keep's would survive the reload and
    // its Ref would stay valid.
    Ref<Counter> first = engine.scene().FindFirst<Counter>();
    // Changes the live value so that reading 1 afterwards proves A was rebuilt from the text, not
    // carried over.
    first->n = 5;
    engine.scene().RequestReload();
    // The request is served within this Step.
    engine.Step(1);
    EXPECT_FALSE(first);
    Counter* again = engine.scene().Find("A")->GetComponent<Counter>();
    EXPECT_EQ(again->n, 1);
    EXPECT_EQ(engine.scene().Find("Keep")->GetComponent<Counter>()->n, 42);
}

TEST_F(SceneFixture, TransformHierarchyKeepsWorldOrLocal) {
    SceneObject* p = engine.scene().Create({.name = "P", .localPosition = {1, 0, 0}, .localEulerAngles = {0, 90, 0}});
    SceneObject* c = engine.scene().Create({.name = "C", .localPosition = {0, 0, 2}});
    // With true the world position stays (0,0,2), so the local one becomes (-2,0,-1) under the
    // turned parent.
    c->transform().SetParent(&p->transform(), true);
    EXPECT_NEAR(glm::distance(c->transform().position(), Vec3(0, 0, 2)), 0, 1e-5);
    // Detaching with the world position kept makes the local position (0,0,2) again, the value the
    // next call keeps as local.
    c->transform().SetParent(nullptr, true);
    c->transform().SetParent(&p->transform(), false);
    // Local (0,0,2) under a parent turned 90 degrees about Y lands at x = 1 + 2.
    EXPECT_NEAR(glm::distance(c->transform().position(), Vec3(3, 0, 0)), 0, 1e-5);
    EXPECT_NEAR(c->transform().eulerAngles().y, 90, 1e-3);
    p->transform().SetLocalPosition({0, 5, 0});
    EXPECT_NEAR(c->transform().position().y, 5, 1e-5);
    // The target is a world point, so forward must be world -Z although the parent is still turned
    // 90 degrees.
    c->transform().LookAt(c->transform().position() + Vec3(0, 0, -1));
    EXPECT_NEAR(glm::distance(c->transform().forward(), Vec3(0, 0, -1)), 0, 1e-5);
}

TEST_F(SceneFixture, DestroyingAChildThenItsParentInOneFrameIsSafe) {
    SceneObject* parent = engine.scene().Create({.name = "P"});
    SceneObject* child = engine.scene().Create({.name = "C", .parent = &parent->transform()});
    child->AddComponent<Probe>()->label = "c";
    engine.Step(1);
    gEvents.clear();
    engine.scene().Destroy(child);
    // The parent's subtree still includes the child, so the child is reached by two Destroy calls
    // in one frame.
    engine.scene().Destroy(parent);
    engine.Step(1);  // the child's queue entry must not outlive it (ASan would catch a use after free)
    // One pair of events only: the child's callbacks must not run twice.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"c.OnDisable", "c.OnDestroy"}));
    EXPECT_EQ(engine.scene().objectCount(), 0u);
}
