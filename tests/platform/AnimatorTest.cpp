/*
 * Checks how an Animator stores named parameters: typed setters write them, typed getters read
 * them back, and a version number tells whether anything changed. The parameters come from code in
 * some tests and from scene text in another. The fixture gives every test its own Engine, so no
 * parameter carries over from one test to the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/Animator.h"
#include "platform/Engine.h"
#include "support/AllocationCounter.h"

using namespace pw;

namespace {
struct AnimatorFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/animator-test"}};
};
}  // namespace

TEST_F(AnimatorFixture, ParametersKeepTheirTypeAndMissingOnesReadAsDefaults) {
    auto* a = engine.scene().Create({.name = "Worker"})->AddComponent<Animator>();
    EXPECT_FALSE(a->HasParameter("Move"));
    EXPECT_FALSE(a->GetBool("Move"));
    EXPECT_EQ(a->GetFloat("MoveSpeed"), 0.f);
    EXPECT_EQ(a->GetInteger("CarrySize"), 0);

    a->SetBool("Move", true);
    a->SetFloat("MoveSpeed", 0.5f);
    a->SetInteger("CarrySize", 3);
    EXPECT_TRUE(a->GetBool("Move"));
    EXPECT_FLOAT_EQ(a->GetFloat("MoveSpeed"), 0.5f);
    EXPECT_EQ(a->GetInteger("CarrySize"), 3);
    EXPECT_TRUE(a->HasParameter("CarrySize"));
    // Read as another type: that type's default, never a reinterpretation.
    EXPECT_EQ(a->GetFloat("Move"), 0.f);
    EXPECT_EQ(a->GetInteger("MoveSpeed"), 0);
    EXPECT_FALSE(a->GetBool("CarrySize"));
    // The last write decides the type.
    a->SetFloat("Move", 0.25f);
    EXPECT_FALSE(a->GetBool("Move"));
    EXPECT_FLOAT_EQ(a->GetFloat("Move"), 0.25f);
    // `Move` was written as a bool and then as a float, yet it counts once: a name has one entry,
    // whose type is replaced.
    EXPECT_EQ(a->parameters.size(), 3u);

    // The version moves only on real changes.
    const uint32_t v = a->version();
    a->SetInteger("CarrySize", 3);
    EXPECT_EQ(a->version(), v);
    a->SetInteger("CarrySize", 2);
    EXPECT_NE(a->version(), v);
}

TEST_F(AnimatorFixture, DefaultsComeFromTheSceneAndCopiesAreIndependent) {
    const char* scene = R"({"objects": [{"name": "Customer", "components": [{"type": "Animator", "parameters": [
        {"name": "Move", "type": 0, "value": 1}, {"name": "MoveSpeed", "type": 1, "value": 0.75},
        {"name": "CarrySize", "type": 2, "value": 2}]}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(scene, "animator.json"));
    auto* a = engine.scene().Find("Customer")->GetComponent<Animator>();
    EXPECT_TRUE(a->GetBool("Move"));
    EXPECT_FLOAT_EQ(a->GetFloat("MoveSpeed"), 0.75f);
    EXPECT_EQ(a->GetInteger("CarrySize"), 2);

    SceneObject* copy = engine.scene().Instantiate(a->gameObject());
    // The write goes to the copy alone; the original must still read the 2 it got from the scene.
    copy->GetComponent<Animator>()->SetInteger("CarrySize", 0);
    EXPECT_EQ(a->GetInteger("CarrySize"), 2);
}

TEST_F(AnimatorFixture, SettingKnownNamesAllocatesNothing) {
    auto* a = engine.scene().Create({.name = "Worker"})->AddComponent<Animator>();
    // The first write of a name may allocate its entry, so all three are written before the
    // counter is read.
    a->SetBool("Move", false);
    a->SetFloat("MoveSpeed", 0.f);
    a->SetInteger("CarrySize", 0);
    const long before = pw::AllocationCounter::Total();
    for (int i = 0; i < 1000; ++i) {
        a->SetBool("Move", i % 2 == 0);
        // The values keep changing from one pass to the next, so the result covers real writes and
        // not only repeated ones.
        a->SetFloat("MoveSpeed", float(i) / 1000.f);
        a->SetInteger("CarrySize", i % 4);
        (void)a->GetFloat("MoveSpeed");
    }
    EXPECT_EQ(pw::AllocationCounter::Total() - before, 0);
}
