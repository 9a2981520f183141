// Reloads from the plan: after the first reload (which reads the text) a reload copies the
// pristine plan, and must build exactly what reading the file builds, in the same order, with
// every reference pointing at the new objects.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/Engine.h"

using namespace pw;

namespace {

std::vector<std::string>& Awakes() {
    static std::vector<std::string> a;
    return a;
}

class Probe final : public Component {
public:
    int n = 0;
    std::string label;
    std::vector<float> values;
    Ref<SceneObject> other;
    Ref<Probe> peer;
    Ref<SceneObject> tmpl;
    Binding click;
    void Visit(Fields& f) override {
        f("n", n);
        f("label", label);
        f("values", values);
        f("other", other);
        f("peer", peer);
        f("tmpl", tmpl);
        f("click", click);
    }
    // Awake changes an authored field: a plan taken after it, not before, would carry the change
    // into every later copy and show as a second mark.
    void Awake() override {
        Awakes().push_back(gameObject().name);
        values.push_back(-1.f);
    }
    void Poke() { ++pokes; }
    int pokes = 0;  // run-time state, not authored
};
PW_COMPONENT(Probe);
PW_METHOD(Probe, Poke);

class Marker final : public Component {
public:
    int id = 0;
    void Visit(Fields& f) override { f("id", id); }
};
PW_COMPONENT(Marker);

// A path of names from the root, for references in dumps (handles differ between loads).
std::string PathOf(const SceneObject* o) {
    if (!o) return "<none>";
    std::string p = o->name;
    for (const Transform* t = o->transform().parent(); t; t = t->parent()) p = t->gameObject().name + "/" + p;
    return p;
}

// Every authored field and reference of a component, as text.
class Dump final : public Fields {
public:
    Dump() : Fields(Mode::Inspect) {}
    std::ostringstream out;
    void Scalar(const char* n, bool& v) override { out << N(n) << v << ' '; }
    void Scalar(const char* n, int32_t& v) override { out << N(n) << v << ' '; }
    void Scalar(const char* n, int64_t& v) override { out << N(n) << v << ' '; }
    void Scalar(const char* n, float& v) override { out << N(n) << v << ' '; }
    void Scalar(const char* n, double& v) override { out << N(n) << v << ' '; }
    void Scalar(const char* n, std::string& v) override { out << N(n) << '"' << v << "\" "; }
    void Scalar(const char* n, Vec2& v) override { out << N(n) << v.x << ',' << v.y << ' '; }
    void Scalar(const char* n, Vec3& v) override { out << N(n) << v.x << ',' << v.y << ',' << v.z << ' '; }
    void Scalar(const char* n, Vec4& v) override {
        out << N(n) << v.x << ',' << v.y << ',' << v.z << ',' << v.w << ' ';
    }
    void Scalar(const char* n, Color& v) override {
        out << N(n) << v.r << ',' << v.g << ',' << v.b << ',' << v.a << ' ';
    }
    void Reference(const char* n, Handle& h, RefKind) override {
        Object* o = Resolve(h);
        const SceneObject* so = dynamic_cast<SceneObject*>(o);
        if (auto* c = dynamic_cast<Component*>(o)) so = &c->gameObject();
        out << N(n) << PathOf(so) << ' ';
    }
    void Bind(const char* n, Binding& b) override { out << N(n) << PathOf(b.target.Get()) << '.' << b.call << ' '; }
    bool BeginRecord(const char* n) override {
        out << N(n) << "{ ";
        return true;
    }
    void EndRecord() override { out << "} "; }
    bool BeginList(const char* n, size_t& size) override {
        out << N(n) << '[' << size << "] ";
        return true;
    }
    void EndList() override { out << "] "; }

private:
    static std::string N(const char* n) { return n ? std::string(n) + "=" : std::string(); }
};

void DumpObject(const SceneObject& o, std::string& out) {
    const Vec3 p = o.transform().localPosition();
    out += PathOf(&o) + " tag=" + o.tag + " layer=" + std::to_string(o.layer) +
           " self=" + std::to_string(o.activeSelf()) + " live=" + std::to_string(o.activeInHierarchy()) + " at " +
           std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + "\n";
    for (auto& c : o.components()) {
        Dump d;
        c->Visit(d);
        out += "  " + std::string(c->typeName()) + (c->enabled() ? "" : " (disabled)") + ": " + d.out.str() + "\n";
    }
    for (const Transform* ch : o.transform().children()) DumpObject(ch->gameObject(), out);
}

// The scene apart from survivors, plus the order the per-type index gives.
std::string DumpScene(Scene& scene) {
    std::string out;
    for (const Transform* r : scene.roots())
        if (!r->gameObject().dontDestroyOnLoad) DumpObject(r->gameObject(), out);
    std::vector<Probe*> probes;
    scene.FindAll(probes);
    out += "index:";
    for (Probe* p : probes) out += " " + PathOf(&p->gameObject());
    if (Probe* first = scene.FindFirst<Probe>()) out += "\nfirst: " + PathOf(&first->gameObject());
    return out + "\n";
}

constexpr const char* kScene = R"({
  "templates": [
    {"name": "Crate", "tag": "Box", "components": [
       {"type": "Probe", "n": 7, "label": "a label longer than the short string buffer", "values": [1, 2, 3],
        "other": "Lid", "tmpl": "Crate"}],
     "children": [{"name": "Lid", "position": [0, 1, 0], "components": [{"type": "Marker", "id": 4}]}]}
  ],
  "objects": [
    {"name": "Desk", "components": [{"type": "Probe", "n": 1, "peer": "Shelf", "tmpl": "Crate",
                                     "click": {"target": "Shelf", "call": "Poke"}}],
     "children": [
       {"name": "Drawer", "active": false, "components": [{"type": "Probe", "n": 2, "other": "Desk"}]},
       {"name": "Stock", "prefab": "Crate", "position": [3, 0, 0],
        "components": [{"type": "Probe", "n": 9, "other": "Shelf"}, {"type": "Marker", "id": 5}],
        "children": [{"name": "Tag", "components": [{"type": "Probe", "n": 3, "other": "Stock/Lid"}]}]}
     ]},
    {"name": "Shelf", "layer": 3, "components": [{"type": "Probe", "n": 4, "other": "Desk/Stock", "peer": "Desk",
                                                  "enabled": false}]}
  ]
})";

struct ScenePlanFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/scene-plan-test"}};
    Scene& scene = engine.scene();

    // What play does to a level: changed fields, a destroyed object, a new one, a move.
    void Play() {
        engine.RunFrame(0.02f);
        Probe* desk = scene.Find("Desk")->GetComponent<Probe>();
        desk->n = 100;
        desk->label = "changed";
        desk->values.push_back(5);
        desk->pokes = 3;
        scene.Destroy(scene.Find("Tag"));
        SceneObject* extra =
            scene.Instantiate(*scene.FindTemplate("Crate"), {.parent = &scene.Find("Shelf")->transform()});
        extra->name = "Extra";
        scene.Find("Stock")->transform().SetParent(&scene.Find("Shelf")->transform());
        engine.RunFrame(0.02f);
    }
    void Reload() {
        scene.RequestReload();
        engine.RunFrame(0.02f);
    }
};

TEST_F(ScenePlanFixture, AReloadFromThePlanBuildsWhatReadingTheFileBuildsInTheSameOrder) {
    ASSERT_TRUE(engine.LoadSceneText(kScene, "plan.json"));
    SceneObject* keeper = scene.Create({.name = "Keeper"});
    keeper->dontDestroyOnLoad = true;
    const std::string loaded = DumpScene(scene);
    const std::vector<std::string> firstAwakes = Awakes();
    const uint64_t loads = scene.loadCount();

    // The first reload reads the text; the next ones copy the plan.
    for (int reload = 1; reload <= 3; ++reload) {
        SCOPED_TRACE("reload " + std::to_string(reload));
        Play();
        Awakes().clear();
        Reload();
        EXPECT_EQ(scene.loadCount(), loads + uint64_t(reload));
        EXPECT_EQ(DumpScene(scene), loaded);
        EXPECT_EQ(Awakes(), firstAwakes);
        EXPECT_EQ(scene.Find("Desk")->GetComponent<Probe>()->pokes, 0);
        EXPECT_EQ(scene.Find("Extra"), nullptr);
        EXPECT_TRUE(keeper->IsAlive());
    }
}

// A copy of a template made now, as the scene's own copies behave: references inside the copy
// (its child, its own root) point into the copy.
void ExpectACopyRemapsInsideItself(Scene& scene) {
    SceneObject* copy = scene.Instantiate(*scene.FindTemplate("Crate"));
    EXPECT_EQ(copy->GetComponent<Probe>()->other.Get(), &copy->transform().GetChild(0)->gameObject());
    EXPECT_EQ(copy->GetComponent<Probe>()->tmpl.Get(), copy);
    scene.Destroy(copy);
}

TEST_F(ScenePlanFixture, ReferencesAndBindingsOfAPlanCopyPointAtTheNewObjects) {
    ASSERT_TRUE(engine.LoadSceneText(kScene, "plan.json"));
    {
        SCOPED_TRACE("as loaded");
        ExpectACopyRemapsInsideItself(scene);
    }
    for (int i = 0; i < 2; ++i) {
        Play();
        Reload();
    }
    Ref<SceneObject> oldDesk = scene.Find("Desk");
    Play();
    Reload();
    EXPECT_FALSE(oldDesk.IsAlive());  // the previous level's objects read as destroyed

    Probe* desk = scene.Find("Desk")->GetComponent<Probe>();
    SceneObject* shelf = scene.Find("Shelf");
    ASSERT_NE(shelf, nullptr);
    EXPECT_EQ(desk->peer.Get(), shelf->GetComponent<Probe>());
    EXPECT_EQ(desk->tmpl.Get(), scene.FindTemplate("Crate"));
    EXPECT_EQ(desk->click.target.Get(), shelf);
    EXPECT_TRUE(desk->click.Invoke());
    EXPECT_EQ(shelf->GetComponent<Probe>()->pokes, 1);

    // The templates are the scene's again: the desk's reference reaches the new template, and a
    // copy of it remaps inside itself as one of the loaded scene did.
    SCOPED_TRACE("from the plan");
    ExpectACopyRemapsInsideItself(scene);
}

TEST_F(ScenePlanFixture, LoadingAnotherTextDropsThePlanOfThePreviousOne) {
    ASSERT_TRUE(engine.LoadSceneText(kScene, "plan.json"));
    Reload();
    Reload();  // from the plan
    scene.Clear();
    ASSERT_TRUE(engine.LoadSceneText(R"({"objects": [{"name": "Other", "components": [{"type": "Marker", "id": 8}]}]})",
                                     "other.json"));
    for (int i = 0; i < 2; ++i) {
        Reload();
        EXPECT_NE(scene.Find("Other"), nullptr);
        EXPECT_EQ(scene.Find("Desk"), nullptr);
    }
}

}  // namespace
