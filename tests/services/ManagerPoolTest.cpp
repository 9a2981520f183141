/*
 * Checks how ManagerPool moves items between an active and a parked node and keeps its lists,
 * parent links, active flags and counter in agreement. Load reads a scene and steps one frame
 * before it fetches the manager, and the tests then request items directly, by trigger or by
 * input. The lists are compared as strings of one-letter object names, which makes their order
 * part of each check. Active items are listed from oldest to newest, and requests take from the
 * back of the parked list.
 */
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Physics.h"
#include "services/ManagerPool.h"
#include "services/TestDirs.h"

using namespace pw;

namespace {
// One item under the active node, two parked; the parked node sits apart so that world and local
// positions differ there. "A" authors a defaultPos that start must overwrite.
const char* kScene = R"({"objects": [
  {"name": "Manager", "components": [{"type": "ManagerPool", "activePoolTransform": "Pool/Active",
     "deActivePoolTransform": "Pool/Parked", "poolTranform": "Pool", "concurrentActiveObjectCount": 2}]},
  {"name": "Pool", "children": [
    {"name": "Active", "children": [
      {"name": "A", "components": [{"type": "ItemPool", "defaultPos": [9, 9, 9]}, {"type": "Rigidbody", "useGravity": false}]}]},
    {"name": "Parked", "position": [100, 0, 0], "children": [
      {"name": "B", "active": false, "components": [{"type": "ItemPool"}, {"type": "Rigidbody", "useGravity": false}]},
      {"name": "C", "active": false, "components": [{"type": "ItemPool"}, {"type": "Rigidbody", "useGravity": false}]}]}]}]})";

// The scene owns the manager, so pool stays null until Load has run and must not be used before
// that.
struct ManagerPoolTest : ::testing::Test {
    pw::test::ScopedTempDir dir{"manager-pool"};
    Engine engine{EngineConfig{.dataDir = dir.path}};
    ManagerPool* pool = nullptr;

    // The step comes before the lookup so that the manager and the items have run their start
    // code.
    void Load(const char* text = kScene) {
        ASSERT_TRUE(engine.LoadSceneText(text, "pool.json"));
        engine.Step(1);
        pool = ManagerPool::Instance();
        ASSERT_NE(pool, nullptr);
    }
    // "AC" means that A has been active longer than C. A reference whose object is gone shows as
    // "?" and so fails the comparison.
    static std::string Names(const std::vector<Ref<ItemPool>>& list) {
        std::string s;
        for (const auto& r : list) s += r ? r->gameObject().name : std::string("?");
        return s;
    }
    // Looks items up through their component, since parked ones are inactive and still have to be
    // found. Gives an empty string when the item or its parent is missing.
    std::string ParentOf(const char* name) {
        SceneObject* o = nullptr;
        std::vector<ItemPool*> all;
        engine.scene().FindAll(all);
        for (ItemPool* p : all)
            if (p->gameObject().name == name) o = &p->gameObject();
        return o && o->transform().parent() ? o->transform().parent()->gameObject().name : "";
    }
};
}  // namespace

TEST_F(ManagerPoolTest, RequestsActivateTheLastParkedAndParkTheOldestAtTheLimit) {
    Load();
    EXPECT_EQ(Names(pool->pool()), "ABC");
    EXPECT_EQ(Names(pool->activePool()), "A");
    EXPECT_EQ(Names(pool->deActivePool()), "BC");
    EXPECT_EQ(pool->latestActivatedItem()->gameObject().name, "A");
    // Gives A a speed to lose, so that the zero velocity at the end shows that parking stopped its
    // body.
    pool->activePool()[0]->GetComponent<Rigidbody>()->velocity = {1, 2, 3};

    // Starting from active "A" and parked "BC", the first request takes C. The second takes B and
    // sends A back. The item is chosen before the oldest is parked: in the other order A would be
    // last in the parked list and would be handed straight out again.
    struct Step {
        const char* got;
        const char* active;
        const char* parked;
        int counter;
    } steps[] = {
        {"C", "AC", "B", 2},  // below the limit: nothing parked
        {"B", "CB", "A", 2},  // at the limit: the oldest goes back
        {"A", "BA", "C", 2},  // and from then on every request swaps one
        {"C", "AC", "B", 2},
    };
    for (const Step& s : steps) {
        ItemPool* got = pool->GetNextPool();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->gameObject().name, s.got);
        EXPECT_TRUE(got->gameObject().activeSelf());
        EXPECT_EQ(ParentOf(s.got), "Active");
        EXPECT_EQ(pool->latestActivatedItem(), got);
        EXPECT_EQ(Names(pool->activePool()), s.active);
        EXPECT_EQ(Names(pool->deActivePool()), s.parked);
        EXPECT_EQ(pool->concurrentActiveObjectCounter(), s.counter);
        for (const auto& r : pool->deActivePool()) {
            EXPECT_FALSE(r->gameObject().activeSelf()) << r->gameObject().name;
            EXPECT_EQ(ParentOf(r->gameObject().name.c_str()), "Parked");
        }
        engine.Step(1);  // lets newly active items run their start
    }
    // "A" was parked once: its authored defaultPos did not count, and its body stopped.
    ItemPool* a = pool->activePool()[0].Get();
    ASSERT_EQ(a->gameObject().name, "A");
    EXPECT_EQ(a->defaultPos, Vec3(0.f));
    EXPECT_EQ(a->GetComponent<Rigidbody>()->velocity, Vec3(0.f));
    // Activation places an item at random inside the spread.
    const Vec3 p = pool->activePool()[0]->transform().position();
    EXPECT_LE(std::abs(p.x), 5.f);
    EXPECT_LE(std::abs(p.y), 2.f);
    EXPECT_LE(std::abs(p.z), 5.f);
}

TEST_F(ManagerPoolTest, ParkedItemsRestAtLocalOrigin) {
    Load();
    pool->GetNextPool();
    engine.Step(1);
    // The limit is 2: the first request fills it with A and C, and this one pushes A out. It goes
    // to the back of the parked list, where the next line finds it.
    pool->GetNextPool();  // parks A
    SceneObject& a = pool->deActivePool().back()->gameObject();
    ASSERT_EQ(a.name, "A");
    // Zero in local space is x = 100 in world space, because the parked node stands there.
    // Resetting the world position instead would fail both checks.
    EXPECT_EQ(a.transform().localPosition(), Vec3(0.f));
    EXPECT_EQ(a.transform().position(), Vec3(100, 0, 0));
}

TEST_F(ManagerPoolTest, TriggerChainsItemsAlongNegativeX) {
    Load();
    // A known start replaces any earlier placement. Each trigger puts the next item 360 further
    // along negative x than the latest one and keeps y and z: 10 - 360 = -350, then -350 - 360 =
    // -710.
    pool->latestActivatedItem()->transform().SetPosition({10, 1, 2});
    pool->OnPoolObjectTriggered();
    ItemPool* c = pool->latestActivatedItem();
    ASSERT_EQ(c->gameObject().name, "C");
    EXPECT_NEAR(glm::distance(c->transform().position(), Vec3(-350, 1, 2)), 0, 1e-3);
    // The direction from the origin to an item is its own position, normalised. A dot product of 1
    // with forward means that the two directions agree.
    EXPECT_NEAR(glm::dot(c->transform().forward(), glm::normalize(Vec3(-350, 1, 2))), 1, 1e-5)
        << "faces away from the world origin";
    pool->OnPoolObjectTriggered();
    EXPECT_NEAR(glm::distance(pool->latestActivatedItem()->transform().position(), Vec3(-710, 1, 2)), 0, 1e-3);
    EXPECT_TRUE(Log::Contains("#ManagerPool: OnPoolObjectTriggered"));
}

TEST_F(ManagerPoolTest, SetDefaultsRestoresOneActiveItem) {
    Load();
    // Three requests leave "BA" active and C parked, so the reset has to park B as well as keep A.
    for (int i = 0; i < 3; ++i) pool->GetNextPool();
    pool->SetDefaults();
    EXPECT_EQ(Names(pool->activePool()), "A");
    std::string parked = Names(pool->deActivePool());
    // Sorted because only the set of parked items is fixed here; their order follows the children
    // of the parked node.
    std::sort(parked.begin(), parked.end());
    EXPECT_EQ(parked, "BC") << "in the order they now sit under the parked node";
    EXPECT_EQ(pool->concurrentActiveObjectCounter(), 1);
    EXPECT_EQ(pool->latestActivatedItem()->gameObject().name, "A");
    for (const auto& r : pool->pool())
        EXPECT_EQ(r->gameObject().activeSelf(), r->gameObject().name == "A") << r->gameObject().name;
}

TEST_F(ManagerPoolTest, AnyKeyOrClickInAFrameRequestsOne) {
    Load();
    Log::Clear();
    // The press counts only in the frame where it begins, so the second step, with the key still
    // down, adds nothing.
    Input::KeyDown(Key::Space);
    engine.Step(1);
    EXPECT_EQ(pool->activePool().size(), 2u);
    engine.Step(1);  // held, not pressed again
    EXPECT_EQ(pool->activePool().size(), 2u);
    // The key is released first, so the click alone can cause the next request.
    Input::KeyUp(Key::Space);
    Input::PointerDown(Input::kMouseId, {10, 10});
    engine.Step(1);
    // Three items with a limit of 2 leave one parked. Without parking the oldest, this list would
    // be empty.
    EXPECT_EQ(pool->deActivePool().size(), 1u) << "second request parked the oldest";
    EXPECT_TRUE(Log::Contains("#ManagerPool: GetNextPool"));
}

TEST_F(ManagerPoolTest, SmallPoolsNeverParkAndEmptyRequestsDoNothing) {
    // Two items: the count drops to 1 (pool size - 1). One item: to 0, which never parks.
    Load(R"({"objects": [
      {"name": "Manager", "components": [{"type": "ManagerPool", "activePoolTransform": "Pool/Active",
         "deActivePoolTransform": "Pool/Parked", "poolTranform": "Pool"}]},
      {"name": "Pool", "children": [
        {"name": "Active", "children": [{"name": "A", "components": [{"type": "ItemPool"}]}]},
        {"name": "Parked"}]}]})");
    // The pool holds one item, so the count becomes 1 - 1 = 0.
    EXPECT_EQ(pool->concurrentActiveObjectCount, 0);
    // An empty parked list gives null, and the active list and the latest item stay as they were.
    EXPECT_EQ(pool->GetNextPool(), nullptr) << "nothing parked";
    EXPECT_EQ(Names(pool->activePool()), "A");
    EXPECT_EQ(pool->latestActivatedItem()->gameObject().name, "A");
    // The trigger must also cope when there is no further item to place.
    pool->OnPoolObjectTriggered();
    EXPECT_EQ(Names(pool->activePool()), "A");
}
