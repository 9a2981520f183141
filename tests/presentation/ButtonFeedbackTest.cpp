/*
 * Drives buttons through pointer events and checks the scale and the graphics that result. Each
 * test sets up a button, activates it, then uses Press and Release, which also run engine time so
 * that the pop has settled when the scale is read. The expected numbers rest on one rule: a
 * pressed scale is 0.85 of the rest scale. Device settings come from the shared gProfile, which a
 * test may change midway and the base fixture resets before the next one.
 */
#include <gtest/gtest.h>

#include "presentation/PresentationFixture.h"

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Ui.h"
#include "presentation/ActiveSetter.h"
#include "presentation/ButtonPopAnim.h"
#include "presentation/ResponsiveAdapters.h"
#include "presentation/ScreenProfile.h"

using namespace pw;

namespace {
using testfixture::gProfile;

struct ButtonFixture : testfixture::PresentationFixture {
    // A 100 × 100 button in the middle of the screen. Made inactive, so that the caller's
    // settings are in place before its components wake up on activation.
    SceneObject* MakeButton(float restScale) {
        SceneObject* b = scene.Create(
            {.name = "Button", .parent = &canvas->transform(), .localScale = Vec3(restScale), .active = false});
        b->AddComponent<RectTransform>();
        b->AddComponent<UiImage>();
        b->AddComponent<Button>();
        b->AddComponent<ButtonPopAnim>();
        return b;
    }
    // (540, 960) is the centre of the 1080 × 1920 canvas, where the button sits. The pointer stays
    // down afterwards, so a Release has to follow before the next Press.
    void Press() {
        Input::PointerDown(1, {540, 960});
        engine.RunFor(0.2);
    }
    // Uses the same pointer id as Press, so that it ends that touch.
    void Release() {
        Input::PointerUp(1, {540, 960});
        engine.RunFor(0.2);
    }
    // Reading x alone is enough, because these tests give a node the same scale on its three axes.
    static float ScaleOf(SceneObject* o) { return o->transform().localScale().x; }
};
}  // namespace

TEST_F(ButtonFixture, PressShrinksToThePopScaleOfTheRestScaleAndReleaseRestoresIt) {
    SceneObject* b = MakeButton(1.2f);
    b->SetActive(true);
    Press();
    // 1.2 × 0.85 = 1.02: the pop is relative to the rest scale, not a fixed 0.85.
    EXPECT_NEAR(ScaleOf(b), 1.02f, 1e-4f);
    Release();
    EXPECT_NEAR(ScaleOf(b), 1.2f, 1e-4f);

    // Forced to one: the rest scale is 1 whatever the node had, and it applies when shown.
    SceneObject* forced = MakeButton(1.2f);
    forced->name = "Forced";
    forced->GetComponent<ButtonPopAnim>()->isScaleForcedToOne = true;
    // Both buttons cover the centre of the screen, so the first is hidden to leave the press to
    // the second.
    b->SetActive(false);
    forced->SetActive(true);
    EXPECT_NEAR(ScaleOf(forced), 1.f, 1e-6f);
    Press();
    EXPECT_NEAR(ScaleOf(forced), 0.85f, 1e-4f);
    Release();
}

TEST_F(ButtonFixture, PopAnimScalesItsTargetWhenOneIsSet) {
    SceneObject* b = MakeButton(1.f);
    SceneObject* icon = scene.Create({.name = "Icon", .parent = &b->transform(), .localScale = Vec3(2.f)});
    b->GetComponent<ButtonPopAnim>()->target = icon;
    b->SetActive(true);
    Press();
    // The pop works on the target's own rest scale, 2 × 0.85 = 1.7, while the button that took the
    // press keeps its 1.
    EXPECT_NEAR(ScaleOf(icon), 1.7f, 1e-4f);
    EXPECT_NEAR(ScaleOf(b), 1.f, 1e-6f);
    Release();
    EXPECT_NEAR(ScaleOf(icon), 2.f, 1e-4f);
}

TEST_F(ButtonFixture, ActiveSetterGreysOutAndRestores) {
    SceneObject* b = MakeButton(1.f);
    Text* label = b->AddComponent<Text>();
    auto* setter = b->AddComponent<ActiveSetter>();
    // Greying replaces the label's whole colour, not just its alpha, so the setter needs this
    // value to bring the label back. The image has no such field here and returns to white.
    setter->defaultColor = {0.2f, 0.4f, 0.6f, 1};
    b->SetActive(true);

    setter->SetState(false);
    EXPECT_FALSE(b->GetComponent<Button>()->interactable);
    EXPECT_EQ(b->GetComponent<UiImage>()->color, Color(1, 1, 1, 0.5f));
    EXPECT_FALSE(b->GetComponent<UiImage>()->raycastTarget);
    EXPECT_EQ(label->color, Color(1, 1, 1, 0.5f));
    EXPECT_FALSE(b->GetComponent<ButtonPopAnim>()->enabled());
    Press();  // a switched-off button gives no feedback
    EXPECT_NEAR(ScaleOf(b), 1.f, 1e-6f);
    Release();

    setter->SetState(true);
    EXPECT_TRUE(b->GetComponent<Button>()->interactable);
    EXPECT_EQ(b->GetComponent<UiImage>()->color, Color::White());
    EXPECT_TRUE(b->GetComponent<UiImage>()->raycastTarget);
    EXPECT_EQ(label->color, setter->defaultColor);
    EXPECT_TRUE(b->GetComponent<ButtonPopAnim>()->enabled());
    Press();
    EXPECT_NEAR(ScaleOf(b), 0.85f, 1e-4f);
    Release();

    // The greyed colour is the profile's.
    gProfile.halfOpacityColor = {0.5f, 0.5f, 0.5f, 0.3f};
    // The fixture's profile source returns gProfile as it stands when called, so the new colour
    // shows at the next SetState.
    setter->SetState(false);
    EXPECT_EQ(label->color, gProfile.halfOpacityColor);

    // Parts that are missing are skipped; a copied button drives its own parts.
    SceneObject* bare = scene.Create({.name = "Bare"});
    // Has no expectation of its own: it passes if SetState returns with no button, image, label or
    // pop on the node.
    bare->AddComponent<ActiveSetter>()->SetState(false);
    // The original is switched off at this point. Switching the copy on must leave it off, which
    // would fail if the copied setter still pointed at the original's parts.
    SceneObject* copy = scene.Instantiate(*b);
    copy->GetComponent<ActiveSetter>()->SetState(true);
    EXPECT_TRUE(copy->GetComponent<Button>()->interactable);
    EXPECT_FALSE(b->GetComponent<Button>()->interactable);
}

TEST_F(ButtonFixture, TabletScaleRebasesThePressFeedbackOnlyOnTablets) {
    for (bool tablet : {false, true}) {
        gProfile.isTablet = tablet;
        SceneObject* b = MakeButton(1.f);
        b->AddComponent<ResponsiveTabletScale>();
        b->SetActive(true);
        engine.Step(1);  // Start
        EXPECT_NEAR(ScaleOf(b), tablet ? 0.85f : 1.f, 1e-6f) << tablet;
        EXPECT_NEAR(b->GetComponent<ButtonPopAnim>()->scaleDefault().x, tablet ? 0.85f : 1.f, 1e-6f);
        Press();
        // The tablet factor and the press factor multiply: 0.85 × 0.85 = 0.7225. This needs the
        // pop's default scale to be rebased too, or the release would bring the button back to 1.
        EXPECT_NEAR(ScaleOf(b), tablet ? 0.7225f : 0.85f, 1e-4f) << tablet;
        Release();
        EXPECT_NEAR(ScaleOf(b), tablet ? 0.85f : 1.f, 1e-4f) << tablet;
        scene.Destroy(b);
        engine.Step(1);
    }
}
