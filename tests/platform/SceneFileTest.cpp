// The scene loader on broken and hostile files, and the per-type index through teardown.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/Engine.h"

using namespace pw;

namespace {

// The members cover the value kinds that the wrong-type cases aim at: a float, a 64-bit integer
// and a vector, each with its own range check. The tests on order and matching use n as the
// identity of an instance.
class Tally final : public Component {
public:
    int n = 0;
    float f = 0;
    int64_t big = 0;
    Vec3 v{};
    // The strings given here are the JSON keys, and they also end the paths in the expected
    // errors, as in "(Tally).big". Renaming one breaks those cases.
    void Visit(Fields& fields) override {
        fields("n", n);
        fields("f", f);
        fields("big", big);
        fields("v", v);
    }
    void Start() override { ++starts; }
    // Shared by all instances and not reset by the fixture, so a test that reads it has to zero it
    // first.
    static inline int starts = 0;
};
PW_COMPONENT(Tally);

// Serves as a reference to be remapped in the copy test, and as an entry of another type between
// the Tally entries in the matching test.
class Link final : public Component {
public:
    Ref<SceneObject> other;
    void Visit(Fields& fields) override { fields("other", other); }
};
PW_COMPONENT(Link);

struct SceneFileFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/scene-file-test"}};
};

// Nested(1) gives one object with an empty children list; each further level puts one more object
// inside the last. Depth is therefore the number of objects as well as the number of levels.
std::string Nested(int depth) {
    std::string s = R"({"objects": [)";
    for (int i = 0; i < depth; ++i) s += R"({"name": "N", "children": [)";
    for (int i = 0; i < depth; ++i) s += "]}";
    return s + "]}";
}

// Returns the n values in the order FindAll reports them, so one comparison checks both which
// instances are indexed and their order.
std::vector<int> Tallies(Scene& scene) {
    std::vector<Tally*> all;
    scene.FindAll(all);
    std::vector<int> ns;
    for (Tally* t : all) ns.push_back(t->n);
    return ns;
}
}  // namespace

TEST_F(SceneFileFixture, EveryWrongTypeIsOneLineNamingTheFieldAndLeavesNothingBehind) {
    // The raw control byte after the long name makes the JSON itself invalid, with a token of
    // 100000 characters that the error must not quote whole.
    const std::string hugeBadToken = R"({"objects": [{"name": ")" + std::string(100000, 'a') + "\x01\"}]}";
    // The numbers sit just past a type's range. 4294967301 is 2^32 + 5, so cutting it to 32 bits
    // would pass as layer 5; 1e19 exceeds the largest int64_t, about 9.22e18; 1e39 is a valid
    // double but exceeds the largest float, about 3.4e38.
    struct Case {
        std::string text;
        const char* fragment;
    } cases[] = {
        {R"({"objects": [{"name": 7}]})", "t.json: objects[0](?).name: expected a text"},
        {R"({"objects": [{"name": ["a", "b"]}]})", "objects[0](?).name: expected a text"},
        {R"({"objects": [{"name": "P", "children": [{"name": {"x": 1}}]}]})",
         "children[0](Object).name: expected a text"},
        {R"({"templates": [{"name": null}], "objects": []})", "templates[0](?).name: expected a text"},
        {R"({"objects": [{"name": "A", "prefab": 3}]})",
         "objects[0](A).prefab: expected the name of a template, not a number"},
        {R"({"objects": [{"name": "A", "tag": 3}]})", "objects[0](A).tag: expected a text"},
        {R"({"objects": [{"name": "A", "position": "here"}]})", "objects[0](A).position: expected 3 numbers"},
        {R"({"objects": [{"name": "A", "active": "yes"}]})", "objects[0](A).active: expected true or false"},
        {R"({"objects": [{"name": "A", "children": {"name": "B"}}]})", "objects[0](A).children: expected a list"},
        {R"({"objects": [{"name": "A", "components": [{"type": 5}]}]})", "objects[0](A).components[0]: expected"},
        {R"({"objects": [{"name": "A", "layer": 1e20}]})", "objects[0](A).layer: expected an integer from"},
        {R"({"objects": [{"name": "A", "layer": 4294967301}]})", "objects[0](A).layer: expected an integer from"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Tally", "f": 1e300}]}]})",
         "(Tally).f: expected a number within"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Tally", "big": 1e19}]}]})",
         "(Tally).big: expected an integer that fits"},
        {R"({"objects": [{"name": "A", "scale": 1e39}]})",
         "objects[0](A).scale: expected a number within a float's range"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Tally", "v": [1, 2, -1e40]}]}]})",
         "(Tally).v: expected 3 numbers within a float's range"},
        {"[1, 2]", "t.json: (top): expected an object"},
        {hugeBadToken, "t.json: "},
        {R"({"objects": [{"name": "A", "a\nb\u0001": 1}]})", "objects[0](A).a\\nb\\x01: unknown field"},
        {R"({"objects": [{"name": "A", ")" + std::string(5000, 'k') + R"(": 1}]})", "objects[0](A).kkkk"},
        {R"({"objects": [{"name": ")" + std::string(5000, 'n') + R"(", "tag": 1}]})", "objects[0](nnnn"},
    };
    for (const Case& c : cases) {
        const LoadResult r = engine.LoadSceneText(c.text, "t.json");
        EXPECT_FALSE(r.ok) << c.text.substr(0, 200);
        EXPECT_NE(r.error.find(c.fragment), std::string::npos) << c.text.substr(0, 200) << "\n"
                                                               << r.error.substr(0, 500);
        // One key decodes to text with a real line break and a control byte; the message has to
        // show them escaped to stay on one line.
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
        // Names and keys of 5000 characters must be cut for this bound to hold.
        EXPECT_LE(r.error.size(), 400u) << "not a short line: " << r.error.substr(0, 500);
        // One engine runs every case, so an object left by a failed load would also spoil the
        // cases after it.
        EXPECT_EQ(engine.scene().objectCount(), 0u) << c.text.substr(0, 200);
    }
}

// Loading goes on past the first error: the bad tag of B and the unknown type in C are in later
// objects, yet they are counted.
TEST_F(SceneFileFixture, AFileWithSeveralErrorsIsReportedAsTheFirstAndHowManyMore) {
    const LoadResult r = engine.LoadSceneText(
        R"({"objects": [{"name": 1}, {"name": "B", "tag": 2}, {"name": "C", "components": [{"type": "Nope"}]}]})",
        "t.json");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "t.json: objects[0](?).name: expected a text (and 2 more)");
}

TEST_F(SceneFileFixture, NestingBeyondTheLimitIsRefusedWithoutOverflowingTheStack) {
    // Far deeper than any native stack takes recursively, and deep enough for the JSON itself.
    const LoadResult deep = engine.LoadSceneText(Nested(100000), "deep.json");
    EXPECT_FALSE(deep.ok);
    EXPECT_NE(deep.error.find("nested deeper than 100 levels"), std::string::npos) << deep.error.substr(0, 300);
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(deep.error.rfind("deep.json: objects[0](N)", 0), 0u) << deep.error.substr(0, 300);
    // Each level adds ".children[0](N)" to a path, 15 characters, so a hundred levels written out
    // would pass 1500.
    EXPECT_LE(deep.error.size(), 400u);
    EXPECT_EQ(engine.scene().objectCount(), 0u);

    // A chain of templates, each holding an instance of the one before, nests as deep.
    std::string chain = R"({"templates": [{"name": "T0"})";
    // T0 is one level deep and each Ti one deeper than the template it holds, so T99 has 100
    // levels and T100 is the first to exceed the limit. The text itself stays shallow: only
    // counting the levels of the copied template finds this.
    for (int i = 1; i < 150; ++i)
        chain += R"(, {"name": "T)" + std::to_string(i) + R"(", "children": [{"prefab": "T)" + std::to_string(i - 1) +
                 R"("}]})";
    chain += R"(], "objects": [{"prefab": "T149"}]})";
    const LoadResult chained = engine.LoadSceneText(chain, "chain.json");
    EXPECT_FALSE(chained.ok);
    EXPECT_EQ(chained.error.rfind("chain.json: templates[100](T100).children[0](Object).prefab: nested deeper than 100 "
                                  "levels with template 'T99'",
                                  0),
              0u)
        << chained.error;
    EXPECT_EQ(engine.scene().objectCount(), 0u);

    // At the limit the file loads whole.
    const LoadResult ok = engine.LoadSceneText(Nested(100), "ok.json");
    // An assert, since the count below means nothing after a failed load.
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(engine.scene().objectCount(), 100u + 1u);  // and the templates' root
}

TEST_F(SceneFileFixture, ThePerTypeIndexKeepsCreationOrderThroughDestroysAndNewObjects) {
    Scene& scene = engine.scene();
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 6; ++i) {
        objects.push_back(scene.Create({.name = "T" + std::to_string(i)}));
        objects.back()->AddComponent<Tally>()->n = i;
    }
    // Zeroed before the step, because Start runs in the step and not in AddComponent.
    Tally::starts = 0;
    scene.Destroy(objects[1]);
    // Removes only the component, whereas the line above removes a whole object; the index must
    // drop the entry either way.
    scene.Destroy(objects[4]->GetComponent<Tally>());
    engine.Step(1);
    // Destroyed before their first frame: their Start never runs; the four others' does.
    EXPECT_EQ(Tally::starts, 4);
    EXPECT_EQ(Tallies(scene), (std::vector<int>{0, 2, 3, 5}));

    // Removed within a frame, then more made in the same frame: still in creation order.
    scene.Destroy(objects[0]);
    scene.Create({.name = "T6"})->AddComponent<Tally>()->n = 6;
    // Read before the next step: the destroyed entry is already gone and the new one comes last.
    EXPECT_EQ(Tallies(scene), (std::vector<int>{2, 3, 5, 6}));
    engine.Step(1);
    EXPECT_EQ(Tallies(scene), (std::vector<int>{2, 3, 5, 6}));
    EXPECT_EQ(scene.FindFirst<Tally>()->n, 2);

    scene.Clear();
    EXPECT_EQ(scene.objectCount(), 0u);
    EXPECT_EQ(scene.FindFirst<Tally>(), nullptr);
}

TEST_F(SceneFileFixture, ABigCopyRemapsEveryReferenceInsideItAndKeepsThoseOutside) {
    // Enough objects that the copy's handle map is searched sorted rather than linearly.
    Scene& scene = engine.scene();
    SceneObject* outside = scene.Create({.name = "Outside"});
    SceneObject* original = scene.Create({.name = "P"});
    std::vector<SceneObject*> kids;
    for (int i = 0; i < 200; ++i) {
        kids.push_back(scene.Create({.name = "C" + std::to_string(i), .parent = &original->transform()}));
        // Child 0 points outside the tree and each other child at the sibling before it, so both
        // kinds of reference are in one copy.
        kids.back()->AddComponent<Link>()->other = i == 0 ? outside : kids[size_t(i) - 1];
    }
    SceneObject* copy = scene.Instantiate(*original);
    const auto& copied = copy->transform().children();
    ASSERT_EQ(copied.size(), 200u);
    EXPECT_EQ(copied[0]->gameObject().GetComponent<Link>()->other.Get(), outside);
    // A reference that was not remapped would still point at the original's child, which has the
    // same name; comparing addresses tells them apart.
    for (size_t i = 1; i < copied.size(); ++i)
        EXPECT_EQ(copied[i]->gameObject().GetComponent<Link>()->other.Get(), &copied[i - 1]->gameObject()) << i;
}

TEST_F(SceneFileFixture, SeveralComponentsOfOneTypeEachGetTheirOwnEntry) {
    std::string text = R"({"objects": [{"name": "A", "components": [)";
    for (int i = 0; i < 3000; ++i)
        text += std::string(i ? "," : "") + R"({"type": "Tally", "n": )" + std::to_string(i) + "}";
    // The last Tally of A follows a Link, so its place in the component list, 3001, differs from
    // its place among the Tally entries, 3000.
    text += R"(, {"type": "Link"}, {"type": "Tally", "n": 3000}]},)";
    // A few, among entries of other types (objects this small are matched without maps).
    text += R"({"name": "B", "components": [{"type": "Tally", "n": 7}, {"type": "Link"}, {"type": "Tally", "n": 8},
                                            {"type": "Link"}, {"type": "Tally", "n": 9}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(text, "t.json"));
    for (const auto& [name, first, count] : {std::tuple{"A", 0, 3001}, std::tuple{"B", 7, 3}}) {
        std::vector<Tally*> tallies;
        engine.scene().Find(name)->GetComponents(tallies);
        ASSERT_EQ(tallies.size(), size_t(count)) << name;
        // An entry applied to the wrong instance, or twice to the same one, breaks the run of
        // values: B must read 7, 8, 9.
        for (size_t i = 0; i < tallies.size(); ++i) EXPECT_EQ(tallies[i]->n, first + int(i)) << name;
    }
}

TEST_F(SceneFileFixture, AnObjectWithTooManyFieldsIsRefusedBeforeItTakesQuadraticTime) {
    std::string text = R"({"objects": [{"name": "A", "components": [{"type": "Tally")";
    for (int i = 0; i < 200000; ++i) text += ", \"k" + std::to_string(i) + "\": 0";
    text += "}]}]}";
    const LoadResult r = engine.LoadSceneText(text, "t.json");
    EXPECT_FALSE(r.ok);
    // The whole message is compared: it is the limit that stops the load, not the unknown keys,
    // which would be reported with a path.
    EXPECT_EQ(r.error, "t.json: an object has more than 1000 fields");
    EXPECT_EQ(engine.scene().objectCount(), 0u);
}

// The count is of one object's own keys: strings with quotes, colons and braces in them, arrays
// of strings and nested objects add nothing to it, and the limit itself is allowed.
TEST_F(SceneFileFixture, TheFieldLimitCountsOnlyTheObjectsOwnKeys) {
    // The "type" key counts as a field, so the loop starts at 1: three fields are type, k1 and k2.
    // The value is pasted in as raw JSON and need not be valid.
    auto object = [](int fields, const std::string& value) {
        std::string t = R"({"objects": [{"name": "A", "components": [{"type": "Tally")";
        for (int i = 1; i < fields; ++i) t += ", \"k" + std::to_string(i) + "\": " + value;
        return t + "}]}]}";
    };
    const struct {
        int fields;
        std::string value;
        // Concerns the field limit only. Keys such as k1 are unknown to Tally, so a case marked
        // false may still fail to load for another reason.
        bool refused;
    } cases[] = {
        {1000, "0", false},
        {1001, "0", true},
        {1000, R"("a \": {b}, \"c\": [d")", false},
        {1000, R"(["x", "y": 1])", false},  // invalid, but not for its fields
        {1000, R"({"n": {"m": 1}, "o": ["p", {"q": 2}]})", false},
        {1001, R"({"n": 1})", true},
    };
    for (const auto& c : cases) {
        const LoadResult r = engine.LoadSceneText(object(c.fields, c.value), "t.json");
        // In the case of strings with quotes, each value holds two colons, so counting every colon
        // in the component would give 1 + 999 + 1998 = 2998 and refuse an object of exactly 1000
        // fields.
        EXPECT_EQ(r.error.find("more than 1000 fields") != std::string::npos, c.refused)
            << c.fields << " fields of " << c.value << ": " << r.error;
    }
}
