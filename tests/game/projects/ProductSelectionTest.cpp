// The project catalogue: which products can be chosen, how the panel lists them, what choosing
// does, and the select-project area of the desk.
#include "ProjectsFixture.h"

#include "platform/Tweens.h"

using namespace pw;
using namespace pw::test;

namespace {

struct AvailabilityCase {
    PartSize product;
    std::vector<PartSize> printers;
    bool available;
    const char* text;
};

const AvailabilityCase kAvailability[] = {
    {PartSize::S, {PartSize::S}, true, "printer required"},
    {PartSize::M, {PartSize::S}, false, "medium, printer required"},
    {PartSize::L, {PartSize::S}, false, "medium, large, printer required"},
    {PartSize::M, {}, false, "small, medium, printer required"},
    {PartSize::S, {}, false, "small, printer required"},
    {PartSize::L, {PartSize::L, PartSize::M}, false, "small, printer required"},
    {PartSize::L, {PartSize::L, PartSize::S, PartSize::M}, true, "printer required"},
    {PartSize::M, {PartSize::M, PartSize::S}, true, "printer required"},
    // A larger printer alone does not make up for a missing smaller one.
    {PartSize::M, {PartSize::L, PartSize::S}, false, "medium, printer required"},
};

TEST(ProductAvailability, NeedsEveryPrinterSizeUpToTheProductsOwn) {
    for (const AvailabilityCase& c : kAvailability) {
        SCOPED_TRACE(::testing::Message() << "product " << int(c.product) << ", printers " << c.printers.size());
        EXPECT_EQ(ProductButton::IsAvailable(c.product, c.printers), c.available);
        EXPECT_EQ(ProductButton::RequireText(c.product, c.printers), c.text);
    }
}

struct SelectionFixture : ProjectsFixture {
    ProductButton* ButtonFor(const char* productName) {
        for (auto& b : pm->productButtons())
            if (b && b->product() && b->product()->productName == productName) return b.Get();
        return nullptr;
    }
    bool Shown(const Ref<SceneObject>& o) { return o && o->activeSelf(); }
};

TEST_F(SelectionFixture, ButtonLooksFollowThePrinterSizesAndTheTutorial) {
    Load();
    PrinterManager::Instance()->AddSize(PartSize::S);
    engine.Step(1);  // the buttons start: their look is decided now
    TutorialManager* tm = TutorialManager::Instance();
    ASSERT_EQ(pm->productButtons().size(), 3u);
    EXPECT_EQ(LiveChildren("ButtonList"), 3);

    ProductButton* stool = ButtonFor("Stool");
    ProductButton* table = ButtonFor("Table");
    ProductButton* crane = ButtonFor("Crane");
    ASSERT_TRUE(stool && table && crane);
    EXPECT_EQ(stool->buttonName->text(), "Stool");
    EXPECT_EQ(stool->productImage->sprite, "stool.png");
    EXPECT_TRUE(Shown(stool->button));
    EXPECT_FALSE(Shown(stool->require));
    EXPECT_FALSE(Shown(table->button));
    EXPECT_TRUE(Shown(table->require));
    EXPECT_EQ(table->requireText->text(), "medium, printer required");
    EXPECT_EQ(crane->requireText->text(), "medium, large, printer required");
    EXPECT_FALSE(Shown(stool->finishTheProject));
    EXPECT_FALSE(Shown(stool->tutorialHand)) << "the hand shows only during the selection step";

    // A printer bought while the panel is open changes nothing until the list is built again;
    // with the tutorial at the selection step, available products point the hand at themselves.
    PrinterManager::Instance()->AddSize(PartSize::M);
    tm->OpenTutorial("select_project");
    engine.Step(1);
    EXPECT_FALSE(Shown(ButtonFor("Table")->button));
    pm->SpawnAllProductButtons();
    engine.Step(1);
    EXPECT_TRUE(Shown(ButtonFor("Table")->button));
    EXPECT_TRUE(Shown(ButtonFor("Table")->tutorialHand));
    EXPECT_TRUE(Shown(ButtonFor("Stool")->tutorialHand));
    EXPECT_FALSE(Shown(ButtonFor("Crane")->tutorialHand));
    EXPECT_EQ(LiveChildren("ButtonList"), 3) << "the old copies are gone";
}

TEST_F(SelectionFixture, CategoryButtonsListOneSizeAndHighlightIt) {
    Load();
    engine.Step(1);
    ASSERT_TRUE(Get<Button>("CatM")->Click());
    ASSERT_EQ(pm->productButtons().size(), 1u);
    EXPECT_EQ(pm->productButtons()[0]->product()->productName, "Table");
    struct Look {
        const char* button;
        const char* text;
        Color color;
        float alpha;
    };
    const Color on{1, 1, 0, 1}, off{0.5f, 0.5f, 0.5f, 1};
    for (const Look& l :
         {Look{"CatS", "CatSText", off, 0.f}, Look{"CatM", "CatMText", on, 1.f}, Look{"CatL", "CatLText", off, 0.f}}) {
        SCOPED_TRACE(l.button);
        EXPECT_EQ(Get<Text>(l.text)->color, l.color);
        EXPECT_EQ(Get<UiImage>(l.button)->color.a, l.alpha);
        EXPECT_EQ(Get<UiImage>(l.button)->color.r, 1.f) << "only the alpha changes";
    }

    // Opening the panel again lists the whole catalogue and keeps the highlight.
    pm->SpawnAllProductButtons();
    engine.Step(1);
    ASSERT_EQ(pm->productButtons().size(), 3u);
    EXPECT_EQ(Get<Text>("CatMText")->color, on);
    EXPECT_EQ(LiveChildren("ButtonList"), 3);

    // A category index without a button clears the highlight and lists nothing.
    pm->SpawnProductButtons(7);
    EXPECT_TRUE(pm->productButtons().empty());
    EXPECT_EQ(Get<Text>("CatMText")->color, off);
}

TEST_F(SelectionFixture, ChoosingStartsTheProjectAtTheMergeArea) {
    Load();
    PrinterManager::Instance()->AddSize(PartSize::S);
    TutorialManager* tm = TutorialManager::Instance();
    engine.Step(1);
    tm->OpenTutorial("select_project");
    ProductButton* stool = ButtonFor("Stool");
    ASSERT_TRUE(stool->button->GetComponent<Button>()->Click());

    Product* copy = pm->currentProduct();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, Catalogue("Stool")) << "the project is a copy";
    EXPECT_EQ(copy->transform().parent(), &Find("MergeArea")->transform());
    ExpectNear(copy->transform().position(), Vec3(5, 0, 2));
    ExpectNear(copy->transform().eulerAngles(), Vec3(0, 30, 0));  // the template's own rotation
    ASSERT_EQ(pm->remainingPartProperties().size(), 4u) << "the list is there in the same frame";
    EXPECT_EQ(pm->remainingPartProperties()[2].name, "C");
    EXPECT_EQ(pm->remainingPartProperties()[2].uI->partIcon->sprite, "c.png");
    EXPECT_EQ(tm->currentTutorialName(), "go_to_material_productor");
    EXPECT_TRUE(GameManager::Instance()->gameData.IsTutorialCompleted("select_project"));

    // At its start the copy prices itself and turns its placement points into silhouettes.
    engine.Step(1);
    EXPECT_FLOAT_EQ(copy->price(), 60.f);
    for (const auto& ref : copy->productPartPlacementReferences) {
        ASSERT_TRUE(ref.point);
        EXPECT_TRUE(ref.point->transform().IsChildOf(&copy->transform())) << "points are the copy's own";
        for (const Material& m : ref.point->GetComponent<MeshRenderer>()->materials()) {
            EXPECT_EQ(m.shader(), "Transparent");
            EXPECT_EQ(m.renderQueue(), 3000);
            EXPECT_EQ(m.GetInt("_SrcBlend"), 1);
            EXPECT_EQ(m.GetInt("_DstBlend"), 10);
            EXPECT_EQ(m.GetInt("_ZWrite"), 1);
            EXPECT_TRUE(m.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
            EXPECT_FALSE(m.IsKeywordEnabled("_ALPHABLEND_ON"));
            EXPECT_FLOAT_EQ(m.color().a, 0.3f);
        }
    }
    const Color slotA = copy->productPartPlacementReferences[0].point->GetComponent<MeshRenderer>()->material().color();
    EXPECT_EQ(Color(slotA.r, slotA.g, slotA.b, 1), Color(1, 128.f / 255.f, 0, 1)) << "the colour is kept";

    // While the project runs every button says so and no click starts another one.
    pm->SpawnAllProductButtons();
    engine.Step(1);
    for (auto& b : pm->productButtons()) {
        EXPECT_TRUE(Shown(b->finishTheProject));
        EXPECT_FALSE(Shown(b->button));
        EXPECT_FALSE(Shown(b->require));
    }
    ButtonFor("Stool")->OnClick();
    EXPECT_EQ(pm->currentProduct(), copy);
    EXPECT_EQ(Find("MergeArea")->transform().childCount(), 1);
}

TEST_F(SelectionFixture, SelectAreaPulsesOnlyWhileNoProjectIsChosen) {
    Load();
    PrinterManager::Instance()->AddSize(PartSize::S);
    engine.Step(1);
    SceneObject* area = Find("SelectArea");
    SceneObject* mark = Get<ProjectDesk>("Desk")->selectProjectAreaExclamationMark.Get();
    EXPECT_TRUE(mark->activeSelf());
    float biggest = 0;
    for (int i = 0; i < 30; ++i) {  // half a second: one whole pulse and the start of the next
        engine.Step(1);
        biggest = std::max(biggest, area->transform().localScale().x);
    }
    EXPECT_NEAR(biggest, 1.1f, 0.01f);

    ButtonFor("Stool")->OnClick();
    engine.Step(1);
    EXPECT_FALSE(mark->activeSelf());
    // A pulse that was running plays to its end, which is scale one; no new one starts.
    engine.RunFor(0.45);
    EXPECT_EQ(area->transform().localScale(), Vec3(1.f));
    engine.RunFor(0.5);
    EXPECT_EQ(area->transform().localScale(), Vec3(1.f));

    // After the sale the pulse and the mark come back in the next frame.
    pm->SellProduct();
    engine.Step(1);
    EXPECT_TRUE(mark->activeSelf());
    engine.RunFor(0.1);
    EXPECT_GT(area->transform().localScale().x, 1.01f);
}

}  // namespace
