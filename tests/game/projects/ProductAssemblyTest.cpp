// Assembling the product on the merge area: the remaining-parts list, the placement flight and
// the completion.
#include "ProjectsFixture.h"

using namespace pw;
using namespace pw::test;

namespace {

// Follows a product from spawning to completion, stepping the engine to see what happens at once
// and what waits for a flight to end. Placing a part ticks its list entry, hides the silhouette
// and starts a flight of half a second; the landing then removes the placement reference. When no
// reference is left, the product is complete and a customer is called. StartProject() must come
// first, as it loads the scene and lets the manager start before spawning.
struct AssemblyFixture : ProjectsFixture {
    Product* StartProject(const char* name) {
        Load();
        engine.Step(1);
        pm->SpawnProduct(Catalogue(name));
        engine.Step(1);  // the copy starts: price and silhouettes
        return pm->currentProduct();
    }
    // Landed parts drop out of this list and the later ones move up, so an index is good only
    // until the next landing. Tests fetch the points or positions they need before placing parts.
    SceneObject* Point(Product* p, size_t i) { return p->productPartPlacementReferences[i].point.Get(); }
};

TEST_F(AssemblyFixture, APlacedPartIsTickedOffAtOnceAndFliesIntoItsSilhouette) {
    Product* product = StartProject("Stool");
    ASSERT_NE(product, nullptr);
    SceneObject* slot = Point(product, 0);
    const Vec3 target = slot->transform().position();
    const Vec3 from = target + Vec3(4, 0, -2);  // same height, so the arc's top is its midpoint
    ProductPart* part = PrintedPart("PartA", from);
    engine.Step(1);

    part->PlaceThePart(product);
    const auto& list = pm->remainingPartProperties();
    EXPECT_TRUE(list[0].isDone);
    EXPECT_FALSE(list[1].isDone);
    EXPECT_EQ(list[0].uI->GetComponent<UiImage>()->sprite, "merged.png") << "the background changes";
    EXPECT_EQ(list[0].uI->partIcon->sprite, "a.png") << "the icon stays";
    EXPECT_EQ(list[1].uI->GetComponent<UiImage>()->sprite, "open.png");
    EXPECT_FALSE(slot->GetComponent<MeshRenderer>()->enabled()) << "the silhouette vanishes at once";
    EXPECT_EQ(part->transform().parent(), &product->transform());
    // Changing the parent must not move the part: the flight begins where it was put down.
    ExpectNear(part->transform().position(), from);

    float top = -1;
    double t = 0;
    // Thirty frames of 1/60 s make up the flight. The small margin keeps rounding in the sum from
    // adding a 31st.
    while (t < 0.5 - 1e-6) {
        engine.Step(1);
        t += 1.0 / 60;
        top = std::max(top, part->transform().position().y);
        // Covers frames 1 to 29, the last at about 0.483 s, and leaves out the landing frame, in
        // which the reference goes.
        if (t < 0.49) {
            EXPECT_EQ(product->productPartPlacementReferences.size(), 4u) << "removed only at the end";
        }
    }
    ExpectNear(part->transform().position(), target);
    ExpectNear(part->transform().localEulerAngles(), slot->transform().localEulerAngles(), 0.05f);
    // The arc rises 1.5 above the straight path, and with both ends at one height its top is
    // target.y + 1.5.
    EXPECT_NEAR(top, target.y + 1.5f, 0.05f);
    ASSERT_EQ(product->productPartPlacementReferences.size(), 3u);
    EXPECT_EQ(product->productPartPlacementReferences[0].name, "B");

    // The landing wobble: a 0.2 s punch of the scale that ends where it began.
    float wobble = 0;
    // Six frames are 0.1 s, half of the punch, long enough to catch the scale away from 1.
    for (int i = 0; i < 6; ++i) {
        engine.Step(1);
        wobble = std::max(wobble, std::abs(part->transform().localScale().x - 1.f));
    }
    EXPECT_GT(wobble, 0.02f);
    engine.RunFor(0.2);
    ExpectNear(part->transform().localScale(), Vec3(1.f));
    EXPECT_FALSE(product->isComplete());
}

TEST_F(AssemblyFixture, TheProductCompletesWhenTheLastFlightLands) {
    Product* product = StartProject("Stool");
    EXPECT_FLOAT_EQ(product->price(), 60.f) << "10 + 15 + 15 + 20";
    const char* parts[] = {"PartA", "PartB", "PartC", "PartD"};
    std::vector<ProductPart*> printed;
    for (int i = 0; i < 4; ++i) printed.push_back(PrintedPart(parts[i], Vec3(float(i), 0, -3)));
    engine.Step(1);
    // Cleared after the setup, so the final comparison sees only lines logged during the assembly.
    Log::Clear();
    for (int i = 0; i < 3; ++i) printed[size_t(i)]->PlaceThePart(product);
    // The last part starts 0.25 s after the others, so they land at about 0.5 s and it lands at
    // about 0.75 s. The checks fall between, at 0.55 s, and after, at 0.8 s.
    engine.RunFor(0.25);
    printed[3]->PlaceThePart(product);
    EXPECT_FALSE(product->isComplete()) << "put down is not landed";
    for (const auto& e : pm->remainingPartProperties()) EXPECT_TRUE(e.isDone) << e.name;

    engine.RunFor(0.3);  // the first three have landed, the last one is still in the air
    EXPECT_EQ(product->productPartPlacementReferences.size(), 1u);
    EXPECT_FALSE(product->isComplete());
    EXPECT_FALSE(CustomerManager::Instance()->currentCustomer());
    engine.RunFor(0.25);
    EXPECT_TRUE(product->isComplete());
    EXPECT_TRUE(product->productPartPlacementReferences.empty());
    EXPECT_TRUE(CustomerManager::Instance()->currentCustomer()) << "a customer is called";
    // Another second of frames would show a completion that is reported again.
    engine.RunFor(1.0);
    EXPECT_EQ(InfoLines(), std::vector<std::string>{"PRODUCT COMPLETE!!!"}) << "logged once, and nothing else";
}

TEST_F(AssemblyFixture, PartsOfOneNameFillTheirPlacesInOrder) {
    Product* table = StartProject("Table");
    ASSERT_EQ(pm->remainingPartProperties().size(), 2u);
    // Both positions are read now, because once the first leg has landed the second place has
    // moved to index 0.
    const Vec3 first = Point(table, 0)->transform().position();
    const Vec3 second = Point(table, 1)->transform().position();
    ProductPart* leg1 = PrintedPart("Leg", Vec3(0, 0, -4));
    ProductPart* leg2 = PrintedPart("Leg", Vec3(0, 0, -5));
    engine.Step(1);

    leg1->PlaceThePart(table);
    EXPECT_TRUE(pm->remainingPartProperties()[0].isDone);
    EXPECT_FALSE(pm->remainingPartProperties()[1].isDone);
    // Longer than the 0.5 s flight, so the first leg's place is gone from the list before the
    // second leg is put down.
    engine.RunFor(0.6);
    leg2->PlaceThePart(table);
    EXPECT_TRUE(pm->remainingPartProperties()[1].isDone);
    engine.RunFor(0.6);
    ExpectNear(leg1->transform().position(), first);
    ExpectNear(leg2->transform().position(), second);
    EXPECT_TRUE(table->isComplete());
}

TEST_F(AssemblyFixture, PlacementsWithoutAnOpenPlaceOrProductChangeNothingElse) {
    Product* table = StartProject("Table");
    ProductPart* stray = PrintedPart("PartA", Vec3(1, 0, -4));  // no place named "A" on a table
    ProductPart* orphan = PrintedPart("Leg", Vec3(2, 0, -4));
    engine.Step(1);
    stray->PlaceThePart(table);
    orphan->PlaceThePart(nullptr);
    // Long enough for a flight to have finished, so an unchanged position means that none was
    // started.
    engine.RunFor(0.7);
    EXPECT_EQ(table->productPartPlacementReferences.size(), 2u);
    EXPECT_FALSE(pm->remainingPartProperties()[0].isDone);
    EXPECT_FALSE(table->isComplete());
    ExpectNear(stray->transform().position(), Vec3(1, 0, -4));
    EXPECT_EQ(stray->transform().parent(), &table->transform()) << "the worker has let go of it";
    // Without a product there is nothing to attach to, so the part ends up with no parent.
    EXPECT_EQ(orphan->transform().parent(), nullptr);
}

TEST_F(AssemblyFixture, ANewListReplacesTheOldOne) {
    StartProject("Stool");
    EXPECT_EQ(LiveChildren("RemainingList"), 4);
    // Ticks an entry of the old list by name, without a part, so that a mark carried over into the
    // next list would show.
    pm->UpdateRemainigParts("A");
    pm->AbandonProject();
    pm->SpawnProduct(Catalogue("Table"));
    // The new list is complete as soon as the product is spawned; no frame has to pass first.
    ASSERT_EQ(pm->remainingPartProperties().size(), 2u);
    EXPECT_EQ(pm->remainingPartProperties()[0].name, "Leg");
    EXPECT_FALSE(pm->remainingPartProperties()[0].isDone);
    engine.Step(1);
    EXPECT_EQ(LiveChildren("RemainingList"), 2);

    // The next list takes the names and entries given back, longer than the last: each entry
    // still names and shows its own part.
    pm->AbandonProject();
    Product* stool = Catalogue("Stool");
    pm->SpawnProduct(stool);
    const auto& list = pm->remainingPartProperties();
    // Four entries after a list of two: more are needed than the last list gave back, so reused
    // and additional entries are checked together.
    ASSERT_EQ(list.size(), stool->productPartsToPrint.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const ProductPart* part = stool->productPartsToPrint[i].Get();
        EXPECT_EQ(list[i].name, part->partName) << i;
        EXPECT_FALSE(list[i].isDone) << i;
        // Stops the test before the next line reads the icon through a missing entry.
        ASSERT_TRUE(list[i].uI && list[i].uI->partIcon) << i;
        EXPECT_EQ(list[i].uI->partIcon->sprite, part->icon) << i;
    }
    engine.Step(1);
    EXPECT_EQ(LiveChildren("RemainingList"), 4);
    pm->ClearRemainingParts();
    EXPECT_TRUE(pm->remainingPartProperties().empty());
    EXPECT_EQ(LiveChildren("RemainingList"), 0) << "destroyed objects read as gone at once";
}

}  // namespace
