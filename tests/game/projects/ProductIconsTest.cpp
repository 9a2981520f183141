// Product icons drawn from the product models: what is drawn, under which name the picture is
// kept, and the authored icon where nothing can be drawn.
#include "ProjectsFixture.h"

#include "game/projects/ProductIcons.h"
#include "platform/Image.h"
#include "platform/ModelSnapshot.h"
#include "platform/Render.h"

using namespace pw;
using namespace pw::test;

namespace {

// A stand-in for the GPU: notes what it was asked to draw and gives a 2 × 2 picture, or nothing.
struct FakeSnapshots {
    int calls = 0;
    bool fail = false;
    std::vector<std::pair<std::string, Vec3>> meshes;  // node name, position relative to the root
    Vec3 rootAt{0.f};

    void Install() {
        ModelSnapshot::SetRenderer([this](SceneObject& root, const SnapshotDesc&) -> std::optional<Image> {
            ++calls;
            rootAt = root.transform().position();
            meshes.clear();
            std::vector<MeshRenderer*> rs;
            root.GetComponentsInChildren(rs);
            for (MeshRenderer* r : rs) meshes.push_back({r->gameObject().name, r->transform().position() - rootAt});
            if (fail) return std::nullopt;
            return Image(2, 2);
        });
    }
};

struct IconsFixture : ProjectsFixture {
    FakeSnapshots gpu;
    IconsFixture() { ProductIcons::Forget(); }
    ~IconsFixture() override {
        ModelSnapshot::SetRenderer({});
        ProductIcons::Forget();
    }
};

}  // namespace

TEST_F(IconsFixture, EachProductIsDrawnOnceAfterTheFirstFrameFromItsPlacementPointsFarFromTheScene) {
    gpu.Install();
    Load();
    SceneObject* cardList = Find("ButtonList");
    cardList->SetActive(false);  // the project panel is closed at start, as in the game
    engine.Step(1);              // the product manager starts
    EXPECT_EQ(gpu.calls, 0) << "the first frame waits for no picture";
    engine.Step(1);
    EXPECT_EQ(gpu.calls, 1) << "one picture a frame after it";
    engine.Step(5);
    EXPECT_EQ(gpu.calls, 3) << "one picture per catalogue product";

    Product* stool = Catalogue("Stool");
    ASSERT_NE(stool, nullptr);
    const std::string& sprite = ProductIcons::SpriteFor(*stool);
    EXPECT_EQ(sprite, ProductIcons::RenderedName("Stool"));
    EXPECT_NE(sprite, stool->productIcon);
    EXPECT_NE(Image::LoadResource(sprite), nullptr) << "the picture is an image resource of that name";
    EXPECT_EQ(gpu.calls, 3) << "asked again, nothing is drawn again";

    // Draw the stool alone to see what was drawn: its four silhouettes where they stand on it,
    // turned as the product is, at the staging point.
    ProductIcons::Forget();
    ProductIcons::SpriteFor(*stool);
    ASSERT_EQ(gpu.meshes.size(), 4u);
    ExpectNear(gpu.rootAt, SnapshotDesc::kStagingPoint);
    for (const auto& [name, at] : gpu.meshes) {
        Transform* slot = stool->transform().Find(name);
        ASSERT_NE(slot, nullptr) << name;
        ExpectNear(at, slot->position() - stool->transform().position());
    }
    engine.Step(1);
    EXPECT_EQ(Find("ProductIconModel"), nullptr) << "the model drawn is taken down";

    // The cards show the drawn picture.
    cardList->SetActive(true);
    PrinterManager::Instance()->AddSize(PartSize::S);
    engine.Step(1);
    int cards = 0;
    for (auto& b : pm->productButtons()) {
        if (!b || !b->product() || b->product()->productName != "Stool") continue;
        EXPECT_EQ(b->productImage->sprite, ProductIcons::RenderedName("Stool"));
        ++cards;
    }
    EXPECT_EQ(cards, 1);
}

TEST_F(IconsFixture, WithoutAGpuOrWhenDrawingFailsTheAuthoredIconStays) {
    Load();
    engine.Step(1);
    Product* stool = Catalogue("Stool");
    EXPECT_EQ(ProductIcons::SpriteFor(*stool), "stool.png") << "headless: nothing to draw with";

    gpu.fail = true;
    gpu.Install();
    EXPECT_EQ(ProductIcons::SpriteFor(*stool), "stool.png");
    EXPECT_EQ(gpu.calls, 1);
    EXPECT_EQ(ProductIcons::SpriteFor(*stool), "stool.png");
    EXPECT_EQ(gpu.calls, 1) << "a product that cannot be drawn is not tried on every request";
}
