// The sales desk: the sold panel, the customer's visit, the sell area and selling single parts.
#include <set>

#include "ProjectsFixture.h"
#include "game/frame/GameManager.h"
#include "game/frame/ObjectPool.h"

using namespace pw;
using namespace pw::test;

namespace {

// Each test starts with the scene loaded and one frame run, so the scene's objects have started.
// Completing a project is what calls a customer in, so most tests get theirs through
// CompleteProject.
struct SalesFixture : ProjectsFixture {
    // Starts a project of `name` and lands every one of its parts.
    Product* CompleteProject(const char* name) {
        pm->SpawnProduct(Catalogue(name));
        engine.Step(1);
        Product* product = pm->currentProduct();
        std::vector<ProductPart*> parts;
        for (auto& t : product->productPartsToPrint)
            parts.push_back(PrintedPart(t->gameObject().name.c_str(), Vec3(0, 0, -3)));
        // This frame lets the new parts start before they are placed; the 0.55 s after placing
        // gives them time to land, which is what completes the product.
        engine.Step(1);
        for (ProductPart* p : parts) p->PlaceThePart(product);
        engine.RunFor(0.55);
        // A gtest ASSERT needs a function returning void, so this helper can only EXPECT; the
        // caller gets the product back even if it is not complete.
        EXPECT_TRUE(product->isComplete());
        return product;
    }
    Customer* Current() { return CustomerManager::Instance()->currentCustomer(); }
    void SetUp() override {
        Load();
        engine.Step(1);
    }
};

TEST_F(SalesFixture, SoldPanelShowsTheDollarPriceForTwoSeconds) {
    // The text has no padding and no exponent: 12.5 gets no trailing zero, 0.1f shows no float
    // residue, and 1234567 does not become the 1.23457e+06 of default stream formatting.
    struct Case {
        float price;
        const char* text;
    } cases[] = {{60, "$60"}, {12.5f, "$12.5"}, {12.6f, "$12.6"}, {0.1f, "$0.1"}, {1234567, "$1234567"}};
    SceneObject* panel = Find("SoldPanel");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        pm->OpenSoldPanel(c.price);
        EXPECT_EQ(Get<Text>("SoldPrice")->text(), c.text);
        // The checks fall 0.32, 1.92 and 2.24 s after opening: fully grown, still full size,
        // shrunk away. The last one also means that the next price starts from a closed panel.
        engine.RunFor(0.32);
        ExpectNear(panel->transform().localScale(), Vec3(1.f));
        engine.RunFor(1.6);
        ExpectNear(panel->transform().localScale(), Vec3(1.f));
        engine.RunFor(0.32);
        ExpectNear(panel->transform().localScale(), Vec3(0.f));
    }
}

TEST_F(SalesFixture, NoTwoCustomersInARowShareALookAndEveryLookComes) {
    CustomerManager* cm = CustomerManager::Instance();
    // No model has index -1, so the first customer may have any look.
    int previous = -1;
    std::set<int> seen;
    // With the previous look barred, two of the three remain for each draw. If both are equally
    // likely, the chance that 30 visits miss a look is about 1 in 268 million.
    for (int i = 0; i < 30; ++i) {
        cm->SpawnCustomer();
        engine.Step(1);  // Start picks the look
        Customer* c = Current();
        ASSERT_NE(c, nullptr);
        int look = -1, active = 0;
        for (size_t m = 0; m < c->models.size(); ++m)
            if (c->models[m]->activeSelf()) look = int(m), ++active;
        ASSERT_EQ(active, 1);
        EXPECT_NE(look, previous) << "customer " << i;
        seen.insert(look);
        previous = look;
        // The manager lets go of the customer before its object is destroyed, so no current
        // customer is left when the next one is spawned.
        cm->CustomerLeft(c);
        engine.scene().Destroy(&c->gameObject());
        engine.Step(1);
    }
    EXPECT_EQ(seen.size(), 3u) << "the draw still reaches every look";
}

// Uses the base fixture, which loads nothing by itself, so the edited text is the first scene this
// test loads.
TEST_F(ProjectsFixture, EveryLookIsBuiltOnTheTemplateAtLoadSoShowingALookCreatesNothing) {
    std::string text = kProjectsScene;
    for (const char* look : {"LookA", "LookB", "LookC"}) {
        const std::string plain = std::string("{\"name\": \"") + look + "\"}";
        const size_t at = text.find(plain);
        // The search needs the exact spelling used in kProjectsScene. If an entry there changes,
        // the test stops here instead of running with looks that have no character.
        ASSERT_NE(at, std::string::npos) << look;
        text.replace(
            at, plain.size(),
            std::string("{\"name\": \"") + look + "\", \"components\": [{\"type\": \"ProceduralCharacter\"}]}");
    }
    Load(text);
    engine.Step(1);
    CustomerManager* cm = CustomerManager::Instance();
    // These models belong to the template, not to a spawned customer: a rig that is already here
    // gets copied along with every customer.
    for (const auto& m : cm->customer->models) EXPECT_NE(m->transform().Find("CharacterRig"), nullptr) << m->name;
    cm->SpawnCustomer();
    engine.Step(1);
    Customer* c = cm->currentCustomer();
    ASSERT_NE(c, nullptr);
    // The spare copies of the level's products are made in the frames after the load.
    for (int i = 0; i < 600 && !GameManager::Instance()->poolsWarm(); ++i) engine.Step(1);
    // Counted after the pools are warm, because the spare copies would raise the number too. The
    // wait above ends after 600 frames at the latest.
    const size_t objects = engine.scene().objectCount();
    for (const auto& shown : c->models) {
        SCOPED_TRACE(shown->name);
        // Shows one look at a time and gives it a frame, in which a missing rig would have to be
        // built and would raise the object count.
        for (const auto& m : c->models) m->SetActive(m == shown);
        engine.Step(1);
        EXPECT_EQ(engine.scene().objectCount(), objects) << "the copy carried the rig";
        const ProceduralCharacter* pc = shown->GetComponent<ProceduralCharacter>();
        ASSERT_NE(pc, nullptr);
        ASSERT_NE(pc->body(), nullptr);
        // The copied component has to point into its own hierarchy; a body still pointing at the
        // template's rig would fail here.
        EXPECT_TRUE(pc->body()->IsChildOf(&shown->transform())) << "posing its own copy of the rig";
        EXPECT_TRUE(pc->body()->gameObject().activeInHierarchy());
    }
}

TEST_F(SalesFixture, ACustomerWalksInWhenTheProductCompletesAndLeavesWithIt) {
    Product* product = CompleteProject("Stool");
    Customer* customer = Current();
    ASSERT_NE(customer, nullptr);
    Animator* anim = customer->GetComponent<Animator>();
    int looks = 0;
    for (auto& m : customer->models) looks += m->activeSelf() ? 1 : 0;
    EXPECT_EQ(looks, 1) << "exactly one look";

    // Walking in: 1 s from the door (0, 0, 9) to the counter (0, 0, 3).
    engine.Step(1);
    EXPECT_TRUE(anim->GetBool("Move"));
    // About halfway through the walk. The wide bounds ask only that the customer is on its way,
    // whatever the easing.
    engine.RunFor(0.5);
    const float z = customer->transform().position().z;
    EXPECT_GT(z, 3.1f);
    EXPECT_LT(z, 8.9f);
    engine.RunFor(0.7);
    ExpectNear(customer->transform().position(), Vec3(0, 0, 3));
    EXPECT_FALSE(anim->GetBool("Move"));
    // It then faces the world point (0, 0, 1) from the counter: along -z.
    ExpectNear(customer->transform().forward(), Vec3(0, 0, -1), 0.01f);

    // Turn the customer a little so that the way out differs from the way in.
    customer->transform().SetEulerAngles({0, 225, 0});
    // Read before the sale, because the sale turns the customer. At yaw 225 forward is about
    // (-0.71, 0, -0.71), which puts the exit near (14.1, 0, 14.1).
    const Vec3 facing = customer->transform().forward();
    pm->SellProduct();
    EXPECT_FALSE(pm->currentProduct());
    EXPECT_EQ(Current(), nullptr) << "released at the sale";
    EXPECT_TRUE(pm->remainingPartProperties().empty());
    EXPECT_EQ(anim->GetInteger("CarrySize"), 1);
    // The parent changes within the sale itself, while the local pose is checked 0.25 s later,
    // once the product has settled in the hands.
    EXPECT_EQ(product->transform().parent(), &customer->carryPoint->transform());
    engine.RunFor(0.25);
    ExpectNear(product->transform().localPosition(), Vec3(0, 0.5f, 0.25f));
    ExpectNear(product->transform().localEulerAngles(), Vec3(0, 90, 0), 0.05f);
    ExpectNear(customer->transform().position(), Vec3(0, 0, 3));  // it waits 1 s

    engine.RunFor(0.9);  // 1.15 s after the sale: turned round, walking out
    // A half turn from 225 would end at 45, and the exit lies at a yaw of about 52, so the
    // expected 180 follows neither the old facing nor the direction of the walk.
    ExpectNear(customer->transform().eulerAngles(), Vec3(0, 180, 0), 0.05f);
    EXPECT_TRUE(anim->GetBool("Move"));
    const Vec3 exit = -20.f * facing;  // a world point, not relative to the customer
    // The Refs turn empty when customer and product go, but the raw pointers do not. Each later
    // stretch of time is therefore followed by an ASSERT on the Ref before customer is used again.
    Ref<Customer> leaving = customer;
    Ref<Product> carried = product;
    engine.RunFor(2.0);
    ASSERT_TRUE(leaving);
    const Vec3 halfway = customer->transform().position();
    EXPECT_GT(glm::length(halfway - Vec3(0, 0, 3)), 5.f);
    EXPECT_GT(glm::length(halfway - exit), 1.f);
    // The stops add up to 3.15, 5.85 and 6.15 s after the sale: on the way, at the exit, gone.
    engine.RunFor(2.7);
    ASSERT_TRUE(leaving);
    ExpectNear(customer->transform().position(), exit, 0.1f);
    engine.RunFor(0.3);
    EXPECT_FALSE(leaving) << "vanished at the exit";
    EXPECT_FALSE(carried) << "with the product";
}

TEST_F(SalesFixture, TheExitIsTwentyUnitsFromTheOriginOppositeTheFacing) {
    CompleteProject("Crane");
    // The walk to the counter must be over first, or it could still move the customer after the
    // pose set below.
    engine.RunFor(1.2);
    Customer* customer = Current();
    // This position tells two readings apart: -20 times +x is (-20, 0, 0), while an exit measured
    // from the customer would be (-16, 0, 4).
    customer->transform().SetPosition({4, 0, 4});
    customer->transform().SetEulerAngles({0, 90, 0});  // facing +x
    pm->SellProduct();
    // At 5.9 s after the sale the customer is about to vanish but still there, so the pointer can
    // be read.
    engine.RunFor(1.0 + 4.9);
    ExpectNear(customer->transform().position(), Vec3(-20, 0, 0), 0.2f);
}

TEST_F(SalesFixture, ANewProductCallsANewCustomerWhileTheLastOneLeaves) {
    CompleteProject("Crane");
    Ref<Customer> first = Current();
    engine.RunFor(1.2);
    pm->SellProduct();
    // With the time CompleteProject takes, about 2.1 s pass since the sale, well short of the
    // roughly 6 s a customer needs to leave. The first copy is still in use, so the new customer
    // has to be another object.
    engine.RunFor(1.5);
    CompleteProject("Crane");
    ASSERT_TRUE(first) << "still walking out";
    ASSERT_NE(Current(), nullptr);
    EXPECT_NE(Current(), first.Get());
}

// A customer who walked out is parked, product destroyed, and the next sale's customer is that
// copy starting anew: a fresh look, empty hands, walking in from the door as a new copy does.
TEST_F(SalesFixture, ACustomerWhoLeftComesBackFromThePoolAsANewOne) {
    CustomerManager* cm = CustomerManager::Instance();
    const SceneObject& tmpl = cm->customer->gameObject();
    const Product* stool = Catalogue("Stool");
    SceneObject *first = nullptr, *firstProduct = nullptr;
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE(visit);
        // The product: parked with the customer, and taken again as a new copy of its template.
        pm->SpawnProduct(Catalogue("Stool"));
        Product* fresh = pm->currentProduct();
        ASSERT_NE(fresh, nullptr);
        // The first visit records the object, and later visits must get the same address back. The
        // product reaches the pool by two ways: given by hand below, and carried out by the
        // customer.
        if (visit == 0) {
            firstProduct = &fresh->gameObject();
        } else {
            EXPECT_EQ(&fresh->gameObject(), firstProduct) << "the parked product, not a new one";
            EXPECT_FALSE(fresh->isComplete());
            EXPECT_TRUE(fresh->printedPartsCopy().empty());
            EXPECT_EQ(fresh->productPartsToPrint.size(), stool->productPartsToPrint.size());
            // The loop below reads every placement point, so the list must first be back at the
            // template's full length after a visit that filled it.
            ASSERT_EQ(fresh->productPartPlacementReferences.size(), stool->productPartPlacementReferences.size());
            for (const auto& place : fresh->productPartPlacementReferences) {
                ASSERT_TRUE(place.point) << place.name;
                EXPECT_EQ(&place.point->transform().parent()->gameObject(), firstProduct) << "a node of this copy";
                if (auto* r = place.point->GetComponent<MeshRenderer>()) {
                    EXPECT_TRUE(r->enabled()) << place.name;
                }
            }
        }
        engine.Step(1);
        float parts = 0;
        // Summed from the template's parts. A reused copy that added to its old price would read
        // 120 for the stool instead of 60.
        for (auto& t : stool->productPartsToPrint) parts += t->price;
        EXPECT_FLOAT_EQ(fresh->price(), parts) << "priced once at its start";
        // Ends the project but leaves the product object alive, so it can be parked by hand;
        // CompleteProject then takes it out again.
        pm->AbandonProject();
        ObjectPool::Give(&fresh->gameObject());

        Product* product = CompleteProject("Stool");
        Customer* c = Current();
        ASSERT_NE(c, nullptr);
        if (visit == 0)
            first = &c->gameObject();
        else
            EXPECT_EQ(&c->gameObject(), first) << "the parked copy, not a new one";
        EXPECT_EQ(ObjectPool::ParkedCount(engine.scene(), tmpl), 0);
        Animator* anim = c->GetComponent<Animator>();
        engine.Step(1);  // its Start runs again
        int looks = 0;
        for (auto& m : c->models) looks += m->activeSelf() ? 1 : 0;
        EXPECT_EQ(looks, 1);
        EXPECT_TRUE(anim->GetBool("Move"));
        EXPECT_EQ(anim->GetInteger("CarrySize"), 0);
        EXPECT_EQ(c->carryPoint->transform().children().size(), 0u);
        engine.RunFor(1.2);
        ExpectNear(c->transform().position(), Vec3(0, 0, 3));
        EXPECT_FALSE(anim->GetBool("Move"));
        ExpectNear(c->transform().forward(), Vec3(0, 0, -1), 0.01f);

        Ref<Customer> leaving = c;
        Ref<Product> carried = product;
        pm->SellProduct();
        // Covers the one-second wait and the walk out. Parking empties the Refs although the
        // object lives on, so the raw pointer first can still be asked whether the parked copy is
        // inactive.
        engine.RunFor(1.0 + 5.2);
        EXPECT_FALSE(leaving) << "gone at the exit, to whatever held it";
        EXPECT_FALSE(carried) << "with the product";
        EXPECT_EQ(ObjectPool::ParkedCount(engine.scene(), tmpl), 1);
        EXPECT_FALSE(first->activeSelf());
    }
}

// The remaining-parts list of the longest product takes its entries from the pool after a reload,
// though the level before listed a shorter one.
TEST_F(SalesFixture, AfterAReloadTheLongestRemainingPartsListComesFromThePool) {
    pm->SpawnProduct(Catalogue("Table"));  // two parts
    engine.Step(1);
    GameManager::Instance()->NextLevel();
    engine.Step(2);
    // NextLevel loads the scene again, so the manager has to be fetched anew.
    pm = ProductManager::Instance();
    Scene& scene = engine.scene();
    Product* longest = nullptr;
    for (const Ref<Product>& r : pm->products)
        if (!longest || r->productPartsToPrint.size() > longest->productPartsToPrint.size()) longest = r.Get();
    ASSERT_NE(longest, nullptr);
    ASSERT_NE(pm->remainingPartUI.Get(), nullptr);
    const SceneObject& entry = pm->remainingPartUI->gameObject();
    const int parts = int(longest->productPartsToPrint.size());
    // The number parked follows the longest product, not the last list shown: the stool has 4
    // parts, so 4 entries wait although the table needed 2.
    EXPECT_EQ(ObjectPool::ParkedCount(scene, entry), parts);
    pm->SpawnProduct(longest);
    ASSERT_EQ(pm->remainingPartProperties().size(), size_t(parts));
    EXPECT_EQ(ObjectPool::ParkedCount(scene, entry), 0) << "every entry is a parked one";
}

// A product that no level has made yet is made ahead at a reload, with its parts, as many as the
// most of any product a level had out: taken, it is what a new copy of its template is.
TEST_F(SalesFixture, AfterAReloadAProductNoLevelMadeYetComesFromThePoolAsANewCopyWould) {
    pm->SpawnProduct(Catalogue("Stool"));
    engine.Step(1);
    GameManager::Instance()->NextLevel();
    engine.Step(2);
    pm = ProductManager::Instance();
    Scene& scene = engine.scene();
    const Product* crane = Catalogue("Crane");
    ASSERT_NE(crane, nullptr);
    // Crane and table were not spawned before the reload, so these copies were made ahead. Parts
    // are counted by the most that a single product needs, not by the sum over products: two legs
    // for the table, but one PartA although several products use it.
    EXPECT_EQ(ObjectPool::ParkedCount(scene, crane->gameObject()), 1);
    EXPECT_EQ(ObjectPool::ParkedCount(scene, Catalogue("Table")->gameObject()), 1);
    EXPECT_EQ(ObjectPool::ParkedCount(scene, *scene.FindTemplate("Leg")), 2) << "the table has two legs";
    EXPECT_EQ(ObjectPool::ParkedCount(scene, *scene.FindTemplate("PartA")), 1) << "one in each product";

    // The count includes parked objects, so taking one leaves it unchanged, while a new copy of
    // the product or of its list entry would raise it.
    const size_t objects = scene.objectCount();
    pm->SpawnProduct(Catalogue("Crane"));
    Product* pooled = pm->currentProduct();
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(scene.objectCount(), objects) << "the parked copy, not a new one";
    EXPECT_EQ(ObjectPool::ParkedCount(scene, crane->gameObject()), 0);
    const Vec3 away(30, 0, 0);
    // Made straight from the template, past the pool, as the yardstick for the pooled copy.
    Product* fresh = scene.Instantiate(crane->gameObject(), {.position = &away})->GetComponent<Product>();
    engine.Step(1);  // both start
    for (Product* p : {pooled, fresh}) {
        SCOPED_TRACE(p == pooled ? "pooled" : "fresh");
        EXPECT_FALSE(p->isComplete());
        EXPECT_TRUE(p->gameObject().activeInHierarchy());
        EXPECT_FLOAT_EQ(p->price(), 10.f);
        ASSERT_EQ(p->productPartsToPrint.size(), 1u);
        // Two kinds of reference behave differently in a copy: the part to print stays the shared
        // template, while the placement point must lead to a node inside the copy itself.
        EXPECT_EQ(p->productPartsToPrint[0].Get(), crane->productPartsToPrint[0].Get()) << "the part template";
        ASSERT_EQ(p->productPartPlacementReferences.size(), 1u);
        SceneObject* hook = p->productPartPlacementReferences[0].point.Get();
        ASSERT_NE(hook, nullptr);
        EXPECT_EQ(&hook->transform().parent()->gameObject(), &p->gameObject()) << "a node of this copy";
    }
    // The silhouette that Start gives the placement points is the same on both.
    const Material& a = pooled->productPartPlacementReferences[0].point->GetComponent<MeshRenderer>()->material();
    const Material& b = fresh->productPartPlacementReferences[0].point->GetComponent<MeshRenderer>()->material();
    EXPECT_EQ(a.shader(), b.shader());
    EXPECT_EQ(a.renderQueue(), b.renderQueue());
    // The loop indexes both materials by one count, so the counts must match first. The keyword
    // check after it rules out two untouched materials that merely equal each other.
    ASSERT_EQ(a.keywordCount(), b.keywordCount());
    for (size_t i = 0; i < a.keywordCount(); ++i) EXPECT_EQ(a.keyword(i), b.keyword(i));
    EXPECT_TRUE(a.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
    EXPECT_EQ(a.color().a, b.color().a);
}

TEST_F(SalesFixture, SellAreaShowsOnlyWhenThereIsSomethingToSell) {
    SceneObject* area = Get<ProjectDesk>("Desk")->sellArea.Get();
    engine.Step(2);
    EXPECT_FALSE(area->activeSelf()) << "no project";
    pm->SpawnProduct(Catalogue("Crane"));
    engine.Step(2);
    EXPECT_FALSE(area->activeSelf()) << "an unfinished project with empty hands";
    // Ends the unfinished project, so that CompleteProject can start its own.
    pm->AbandonProject();
    CompleteProject("Crane");
    engine.Step(1);
    EXPECT_TRUE(area->activeSelf()) << "a complete product";
    pm->SellProduct();
    engine.Step(1);
    EXPECT_FALSE(area->activeSelf());
}

TEST_F(SalesFixture, SellAreaShowsWhileTheWorkerCarriesAPart) {
    // Replaces the scene that SetUp loaded, so the desk and the worker are looked up after this.
    Load(WithWorker());
    engine.Step(1);
    SceneObject* area = Get<ProjectDesk>("Desk")->sellArea.Get();
    PlayerController* worker = PlayerController::Instance();
    ASSERT_NE(worker, nullptr);
    pm->SpawnProduct(Catalogue("Stool"));
    engine.Step(2);
    EXPECT_FALSE(area->activeSelf());
    // The stool stays unfinished throughout, so the carried part alone can make the area show.
    // Placing it empties the hands but leaves three of the four parts open.
    worker->SetCarriedProductPart(PrintedPart("PartA", Vec3(0, 0, -3)));
    engine.Step(1);
    EXPECT_TRUE(area->activeSelf());
    worker->PlaceCarriedProductPart();
    engine.Step(1);
    EXPECT_FALSE(area->activeSelf()) << "hidden again in the next frame";
}

TEST_F(SalesFixture, ASinglePartPaysItsPriceWithoutPanelOrCustomer) {
    pm->SpawnProduct(Catalogue("Stool"));
    engine.Step(1);
    ProductPart* part = PrintedPart("PartD", Vec3(0, 0, -3));
    part->price = 40;
    pm->SellProductPart(part);
    engine.RunFor(0.5);
    // The 40 is paid as 4 moneys of 10. An opened panel would stand at full scale by now, so a
    // scale of zero shows that the sale did not open it.
    EXPECT_EQ(pm->moneys().size(), 4u);
    EXPECT_FLOAT_EQ(pm->moneys()[0]->amount, 10.f);
    ExpectNear(Find("SoldPanel")->transform().localScale(), Vec3(0.f));
    EXPECT_EQ(Current(), nullptr);
    EXPECT_TRUE(pm->currentProduct()) << "the project goes on";
}

TEST_F(SalesFixture, ASaleWithNoCustomerEndsTheProjectAndRemovesTheProduct) {
    Product* product = CompleteProject("Crane");
    Ref<Product> ref = product;
    // The object goes without a CustomerLeft call, so the sale meets a customer that no longer
    // exists. With no one to carry the product, it must be gone when SellProduct returns, before
    // another frame runs.
    engine.scene().Destroy(&Current()->gameObject());
    pm->SellProduct();
    EXPECT_FALSE(pm->currentProduct());
    EXPECT_FALSE(ref);
    engine.RunFor(1.0);
    // The crane's price of 10 comes as a single money.
    EXPECT_EQ(pm->moneys().size(), 1u) << "the sale is paid all the same";
}

}  // namespace
