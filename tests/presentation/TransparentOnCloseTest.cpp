/*
 * Checks that the graphics registered with a fader drop to alpha 0.2 while its object is inside a
 * trigger volume and return to 1 when it leaves. The volume's TransperentTrigger links the two,
 * using FindFader to get the fader from an object's components. The graphics sit on objects of
 * their own and are reached only through the fader's lists, so moving the walker is what starts
 * each fade. Contacts and fades advance only as the engine is stepped, hence a run after each
 * move.
 */
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Ui.h"
#include "presentation/TransparentOnClose.h"

using namespace pw;

namespace {
// `scene` refers into `engine`, so it must be declared after it.
struct FadeFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/transparent-test"}};
    Scene& scene = engine.scene();
};
}  // namespace

TEST_F(FadeFixture, EverythingFadesWhileTheObjectStandsInTheTriggerVolume) {
    // The zone: a trigger volume that tells faders what enters it.
    SceneObject* zone = scene.Create({.name = "Zone", .localPosition = {10, 0, 0}});
    zone->AddComponent<BoxCollider>()->isTrigger = true;
    zone->AddComponent<TransperentTrigger>();

    // The fader: a moving object with a label, a rich label, an image and a two-material mesh.
    SceneObject* walker = scene.Create({.name = "Walker"});
    walker->AddComponent<BoxCollider>();
    // Kinematic, so the walker stays where SetPosition puts it and no force or gravity carries it
    // off.
    walker->AddComponent<Rigidbody>()->isKinematic = true;
    auto* fader = walker->AddComponent<AbstractTranparentOnClose>();
    SceneObject* labels = scene.Create({.name = "Labels"});
    Text* text = labels->AddComponent<Text>();
    text->color = {1, 0, 0, 1};
    SceneObject* rich = scene.Create({.name = "Rich"});
    Text* richText = rich->AddComponent<Text>();
    SceneObject* pic = scene.Create({.name = "Pic"});
    UiImage* image = pic->AddComponent<UiImage>();
    SceneObject* body = scene.Create({.name = "Body"});
    auto* mesh = body->AddComponent<MeshRenderer>();
    // The renderer already holds one material, so this push makes index 1 valid.
    mesh->materials().push_back(Material());
    mesh->materials()[0].SetColor({0, 1, 0, 1});
    mesh->materials()[1].SetColor({0, 0, 1, 1});
    fader->TextToMakeTransparent.push_back(text);
    fader->TMPTextToMakeTransparent.push_back(richText);
    fader->AddImageToMakeTransparent(image);
    fader->AddRendererToMakeTransparent(mesh);

    engine.Step(3);
    EXPECT_EQ(text->color.a, 1.f);

    walker->transform().SetPosition({10, 0, 0});
    engine.RunFor(0.2);  // the enter report, then the 0.1 s fade
    EXPECT_EQ(text->color, Color(1, 0, 0, 0.2f)) << "only alpha changes";
    EXPECT_NEAR(richText->color.a, 0.2f, 1e-6f);
    EXPECT_NEAR(image->color.a, 0.2f, 1e-6f);
    // The two materials have different colours, so a fade that wrote one material's colour into
    // the other would fail here.
    EXPECT_EQ(mesh->materials()[0].color(), Color(0, 1, 0, 0.2f));
    EXPECT_EQ(mesh->materials()[1].color(), Color(0, 0, 1, 0.2f));

    engine.RunFor(0.5);  // staying inside changes nothing
    EXPECT_NEAR(text->color.a, 0.2f, 1e-6f);

    walker->transform().SetPosition({0, 0, 0});
    engine.RunFor(0.2);
    EXPECT_EQ(text->color, Color(1, 0, 0, 1));
    EXPECT_NEAR(richText->color.a, 1.f, 1e-6f);
    EXPECT_NEAR(image->color.a, 1.f, 1e-6f);
    EXPECT_EQ(mesh->materials()[1].color(), Color(0, 0, 1, 1));

    // A graphic that dies during a fade is skipped, and an object without a fader is ignored.
    walker->transform().SetPosition({10, 0, 0});
    engine.Step(2);
    // `text` must not be read after this. The image's alpha at the end shows that the fade went on
    // for the remaining graphics.
    scene.Destroy(labels);
    // Created already inside the zone with a collider and a body, so the trigger meets an object
    // for which FindFader gives null.
    SceneObject* stranger = scene.Create({.name = "Stranger", .localPosition = {10, 0, 0}});
    stranger->AddComponent<BoxCollider>();
    stranger->AddComponent<Rigidbody>()->isKinematic = true;
    engine.RunFor(0.3);
    EXPECT_NEAR(image->color.a, 0.2f, 1e-6f);
}

TEST(TransperentTrigger, FindsTheFaderAmongTheComponents) {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/transparent-find"}};
    SceneObject* o = engine.scene().Create({.name = "O"});
    EXPECT_EQ(TransperentTrigger::FindFader(*o), nullptr);
    // A collider goes in first, so the search has to pass over a component that is no fader.
    o->AddComponent<BoxCollider>();
    auto* fader = o->AddComponent<AbstractTranparentOnClose>();
    EXPECT_EQ(TransperentTrigger::FindFader(*o), static_cast<ITranparentOnClose*>(fader));
    // The 0.2 s runs in the test above rely on this default: they must outlast the contact report
    // and the whole fade.
    EXPECT_FLOAT_EQ(fader->alphaTransitionDuration(), 0.1f);
}
