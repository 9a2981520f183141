// The printing side of a part: hidden at creation, revealed from the bottom up at the printer's
// speed, completed once.
#include <gtest/gtest.h>

#include "game/production/Printer.h"
#include "game/production/ProductPart.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Render.h"

using namespace pw;

namespace {

// Part "Gear": two materials that start at different heights, and a third one without settings.
const char* kScene = R"({
"templates": [
  {"name": "Gear", "components": [
     {"type": "MeshRenderer", "mesh": "box", "materials": ["Default", "Default", "Default"]},
     {"type": "ProductPart", "partName": "Gear", "obscuringMaxY": 1.0, "materialObscuringSettings": [
        {"index": 0, "startClippingCentre": [0.25, -1.0, 0.5]},
        {"index": 1, "startClippingCentre": [0, -0.5, 0]},
        {"index": 7, "startClippingCentre": [0, 50, 0]}]}]},
  {"name": "Twin", "components": [
     {"type": "MeshRenderer", "mesh": "box", "materials": ["Default", "Default"]},
     {"type": "ProductPart", "partName": "Twin", "obscuringMaxY": 0.09, "materialObscuringSettings": [
        {"index": 0, "startClippingCentre": [0, 0, 0]}, {"index": 1, "startClippingCentre": [0, 0, 0]}]}]},
  {"name": "Wrapper", "components": [
     {"type": "MeshRenderer", "mesh": "box"},
     {"type": "ProductPart", "partName": "W", "isParent": true, "materialObscuringSettings": [
        {"index": 0, "startClippingCentre": [0, -3, 0]}]}],
   "children": [{"name": "Inner", "components": [
     {"type": "MeshRenderer", "mesh": "box"},
     {"type": "ProductPart", "partName": "W", "materialObscuringSettings": [{"index": 0, "startClippingCentre": [0, -2, 0]}]}]}]}
],
"objects": []})";

// The scene holds templates but no objects, so each test makes its own copies. Printing is driven
// by direct OnPrint calls, which keeps the number of steps exact; the wrapper test lets engine
// time run instead.
struct ProductPartFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/product-part"}};
    Printer* printer = nullptr;

    void SetUp() override {
        Log::SetEcho(false);
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, so the
        // log echo, a setting that outlives the fixture, is switched back on either way.
        ASSERT_TRUE(engine.LoadSceneText(kScene, "part.json"));
        // A bare printer that only reports: disabled before its first frame, so it never prints
        // on its own.
        printer = engine.scene().Create({.name = "Printer"})->AddComponent<Printer>();
        printer->SetEnabled(false);
        printer->SetPrintSpeed(1.f);
    }
    void TearDown() override { Log::SetEcho(true); }

    // Links part and printer in both directions: the part reports its completion to the printer,
    // and the printer's slot must hold the part for that report to move it to
    // completedProductPart. The name must be a template of kScene.
    ProductPart* Make(const char* name) {
        SceneObject* copy = engine.scene().Instantiate(*engine.scene().FindTemplate(name));
        ProductPart* p = copy->GetComponent<ProductPart>();
        p->SetPrinter(printer);
        printer->SetPrintingPart(p);
        return p;
    }
    static Vec4 Clip(ProductPart* p, size_t i) { return (*p->mats())[i].GetVector("_ClippingCentre"); }
};

TEST_F(ProductPartFixture, RevealRisesAtThePrintSpeedAndCompletesOnce) {
    const Vec4 assetDefault = MaterialLibrary::Instantiate("Default").GetVector("_ClippingCentre");
    ProductPart* gear = Make("Gear");
    ASSERT_NE(gear->mats(), nullptr);
    EXPECT_EQ(Clip(gear, 0), Vec4(0.25f, -1.f, 0.5f, 0.f)) << "hidden at creation";
    EXPECT_EQ(Clip(gear, 1), Vec4(0.f, -0.5f, 0.f, 0.f));
    EXPECT_EQ(Clip(gear, 2), assetDefault) << "no settings: the asset's value";

    for (int i = 0; i < 10; ++i) gear->OnPrint();  // 10 steps of 0.02 s at 1 unit/s
    // Each material rises from its own start by 10 * 0.02 * 1 = 0.2, so -1.0 becomes -0.8 and -0.5
    // becomes -0.3.
    EXPECT_NEAR(Clip(gear, 0).y, -0.8f, 1e-5f);
    EXPECT_NEAR(Clip(gear, 1).y, -0.3f, 1e-5f);
    EXPECT_FALSE(gear->isPrintDone());

    // The first material to reach 1.0 completes the print: the one that started highest (the
    // third keeps its asset's start height).
    const float highestStart = std::max(-0.5f, assetDefault.y);
    int steps = 10;
    // The count goes on from the ten steps above, and the cap of 400 ends the loop if the part
    // never completes.
    while (!gear->isPrintDone() && steps < 400) {
        gear->OnPrint();
        ++steps;
    }
    // If the asset starts no higher than -0.5, this is 1.5 / 0.02 = 75 steps. One step of slack
    // allows for float rounding at the limit.
    EXPECT_NEAR(steps, (1.f - highestStart) / 0.02f, 1.f);
    EXPECT_EQ(printer->completedProductPart(), gear);
    EXPECT_FALSE(printer->productPart());
    // Completion lifts every material, also those still short of the limit: material 0 starts 0.5
    // below material 1 and cannot have reached 1.0 by itself.
    for (size_t i = 0; i < 3; ++i) EXPECT_GE(Clip(gear, i).y, 100.f) << i;
    EXPECT_FLOAT_EQ(Clip(gear, 0).x, 0.25f) << "x and z are carried unchanged";
    EXPECT_FLOAT_EQ(Clip(gear, 0).z, 0.5f);

    // Further steps report nothing more (a second report would empty the printer's slot).
    gear->OnPrint();
    EXPECT_EQ(printer->completedProductPart(), gear);
}

TEST_F(ProductPartFixture, SeveralMaterialsPassingTogetherReportOnce) {
    ProductPart* twin = Make("Twin");
    // Both materials start at 0 with a limit of 0.09: four steps reach 0.08 and the fifth 0.10, so
    // both cross within one OnPrint call, where a report per material would make two.
    for (int i = 0; i < 5; ++i) twin->OnPrint();
    EXPECT_TRUE(twin->isPrintDone());
    EXPECT_EQ(printer->completedProductPart(), twin);
    EXPECT_GE(Clip(twin, 0).y, 100.f);
    EXPECT_GE(Clip(twin, 1).y, 100.f);
}

TEST_F(ProductPartFixture, AWrapperHandsOverToItsFirstChild) {
    SceneObject* copy = engine.scene().Instantiate(*engine.scene().FindTemplate("Wrapper"));
    ProductPart* wrapper = copy->GetComponent<ProductPart>();
    ProductPart* inner = copy->transform().GetChild(0)->gameObject().GetComponent<ProductPart>();
    const Vec4 assetDefault = MaterialLibrary::Instantiate("Default").GetVector("_ClippingCentre");
    // The wrapper has isParent set and keeps the asset's value although its settings say -3, while
    // the child takes its own -2.
    EXPECT_EQ(copy->GetComponent<MeshRenderer>()->material().GetVector("_ClippingCentre"), assetDefault)
        << "the wrapper is not hidden";
    EXPECT_FLOAT_EQ(inner->mats()->front().GetVector("_ClippingCentre").y, -2.f);

    // The wrapper stays for a moment after the handover: the checks at 0.03 s and 0.08 s lie on
    // either side of the removal.
    EXPECT_EQ(wrapper->SetChildToMainProductPart(), inner);
    Ref<ProductPart> wrapperRef = wrapper;
    engine.RunFor(0.03);
    EXPECT_TRUE(wrapperRef);
    engine.RunFor(0.05);
    EXPECT_FALSE(wrapperRef) << "removed 0.05 s later";
    EXPECT_TRUE(copy->IsAlive()) << "only the component goes";
    EXPECT_NE(inner->gameObject().GetComponent<ProductPart>(), nullptr);
}

}  // namespace
