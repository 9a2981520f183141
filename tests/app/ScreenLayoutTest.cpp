// The shipped factory scene on screens of different shapes: what the first screen shows, where the
// hint sits, and that labels and the HUD never overlap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "app/App.h"
#include "game/frame/GameManager.h"
#include "game/frame/MoneyManager.h"
#include "game/frame/UIManager.h"
#include "game/frame/WorldLabel.h"
#include "game/production/ProductPart.h"
#include "game/progression/GuideMarker.h"
#include "game/projects/Product.h"
#include "game/projects/ProductManager.h"
#include "game/worker/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Localization.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/Screen.h"
#include "platform/Ui.h"

using namespace pw;

namespace {
// One screen shape the suite runs on, in pixels. The name ends up in three places: the test's own
// name, its failure messages and its data directory.
struct ScreenSize {
    const char* name;
    int width, height;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter
// in failure messages. Without it the struct would appear as a dump of raw bytes.
void PrintTo(const ScreenSize& s, std::ostream* os) { *os << s.name; }

// Portrait phones and landscape desktops are both covered, because the camera framing and the HUD
// depend on the aspect ratio. The name 9x19_5 uses an underscore since GoogleTest accepts only
// letters, digits and underscores in the names of parameterised tests.
const ScreenSize kScreens[] = {
    {"9x16", 1080, 1920},   {"9x19_5", 1080, 2340}, {"9x21", 1080, 2520},
    {"phone390", 390, 844}, {"16x10", 1280, 800},   {"16x9", 1920, 1080},
};

// Each test gets its own engine with the shipped factory loaded on the screen size given by the
// parameter. The engine lives in a pointer so that SetUp can build it after the screen size is set
// and TearDown can destroy it before the size is reset.
struct ShippedScene : ::testing::TestWithParam<ScreenSize> {
    std::unique_ptr<Engine> engine;
    void SetUp() override {
        // The size goes in before the engine exists, so that loading the scene and the first steps
        // already see this shape.
        Screen::Set(GetParam().width, GetParam().height, 400);
        // The process id and the screen name keep the data directories apart, so variants running
        // side by side in separate processes do not share a store.
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = ::testing::TempDir() + "/screen-layout-" +
                                                                  std::to_string(getpid()) + GetParam().name});
        engine->System<WorldLabelSystem>().SetActive(true);  // placed as in a drawn run
        const LoadResult r = engine->LoadScene(DefaultScenePath());
        // A failed load is fatal here, and GoogleTest then skips the test body, so the tests can
        // rely on a loaded scene.
        ASSERT_TRUE(r.ok) << r.error;
        engine->Step(2);
    }
    void TearDown() override {
        // The engine goes first, so nothing in it sees the size change during teardown. The screen
        // is static state that outlives the engine; left alone, it would carry this shape into the
        // next test.
        engine.reset();
        Screen::Reset();
    }
    // A root object by name, or a descendant by "Root/Child/..." path.
    SceneObject* Find(std::string_view path) {
        // Without a slash, substr(0, npos) yields the whole path and the root itself is returned.
        // For "Canvas/TutorialPanel/TutorialText" the root is "Canvas" and the rest,
        // "TutorialPanel/TutorialText", is looked up below it. A missing root or descendant gives
        // null.
        const size_t slash = path.find('/');
        SceneObject* root = engine->scene().Find(path.substr(0, slash));
        if (!root || slash == std::string_view::npos) return root;
        Transform* t = root->transform().Find(path.substr(slash + 1));
        return t ? &t->gameObject() : nullptr;
    }

    // The screen rectangle (viewport units 0..1) of every mesh under `o`.
    static bool ViewportBounds(const Camera& cam, SceneObject& o, Vec2& lo, Vec2& hi) {
        std::vector<MeshRenderer*> rs;
        o.GetComponentsInChildren(rs);
        // The rectangle starts inside out, so the first projected corner replaces both limits.
        lo = Vec2(1e9f);
        hi = Vec2(-1e9f);
        bool any = false;
        for (MeshRenderer* r : rs) {
            if (!r->isDrawn()) continue;
            const Bounds b = r->bounds();
            // The three low bits of i pick the minimum or maximum on x, y and z, which visits all
            // eight corners of the box. For example, i = 5 is binary 101: maximum x, minimum y,
            // maximum z.
            for (int i = 0; i < 8; ++i) {
                const Vec3 w{(i & 1) ? b.max().x : b.min().x, (i & 2) ? b.max().y : b.min().y,
                             (i & 4) ? b.max().z : b.min().z};
                const Vec3 v = cam.WorldToViewportPoint(w);
                // A point at or behind the camera plane has no meaningful projection, so one such
                // corner rejects the whole object. The limits are then only partly gathered, and
                // callers must use them only after a true result.
                if (v.z <= 0) return false;
                lo = glm::min(lo, Vec2(v));
                hi = glm::max(hi, Vec2(v));
                any = true;
            }
        }
        // The result is also false when nothing under the object is drawn; the limits then still
        // hold their inside-out start values.
        return any;
    }
};
}  // namespace

TEST_P(ShippedScene, AtStartEveryStationIsInsideTheViewWithAMarginAndTheWorkerInTheMiddle) {
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    // The margin is a fraction of the viewport: 2 % is about 22 pixels across a width of 1080.
    const float margin = 0.02f;
    for (const char* station : {"ProjectDesk", "MaterialMachine", "Printer1", "MergeTable", "SalesDesk"}) {
        SceneObject* o = Find(station);
        ASSERT_NE(o, nullptr) << station;
        Vec2 lo, hi;
        ASSERT_TRUE(ViewportBounds(*cam, *o, lo, hi)) << station << " is behind the camera";
        EXPECT_GE(lo.x, margin) << station;
        EXPECT_GE(lo.y, margin) << station;
        EXPECT_LE(hi.x, 1 - margin) << station;
        EXPECT_LE(hi.y, 1 - margin) << station;
    }
    SceneObject* worker = Find("Worker");
    ASSERT_NE(worker, nullptr);
    // The point measured is one unit above the worker's origin rather than its feet. The same
    // offset is used after each move below, so the heights can be compared.
    const Vec3 w = cam->WorldToViewportPoint(worker->transform().position() + Vec3(0, 1, 0));
    EXPECT_GT(w.y, 0.25f);
    EXPECT_LT(w.y, 0.75f);
    // The floor reaches near the bottom, where the thumb steers: on tall phones the spare height
    // goes to the top, behind the HUD, rather than to a band of lawn under the floor.
    {
        const Bounds floor = Find("Floor")->GetComponent<MeshRenderer>()->bounds();
        // The near edge of the floor is its smallest z. It is projected at the worker's own
        // viewport x taken as a world x, on the top surface of the floor.
        const Vec3 nearEdge = cam->WorldToViewportPoint({w.x, floor.max().y, floor.min().z});
        EXPECT_LT(nearEdge.y, 0.22f) << "a band of background under the floor";
    }

    // Walking keeps the worker in the middle band: the rig follows it in depth; sideways it holds
    // still where the floor's whole width is in view, so no background opens at the sides.
    const Vec3 camAtStart = cam->transform().position();
    worker->transform().SetPosition(worker->transform().position() + Vec3(4, 0, -4));
    // The worker is moved in one jump, so the rig gets 120 steps to catch up before anything is
    // measured.
    engine->Step(120);
    const Vec3 w2 = cam->WorldToViewportPoint(worker->transform().position() + Vec3(0, 1, 0));
    EXPECT_NEAR(w2.y, w.y, 0.05f);
    EXPECT_GT(w2.x, 0.1f);
    EXPECT_LT(w2.x, 0.9f);
    const Bounds floorBounds = Find("Floor")->GetComponent<MeshRenderer>()->bounds();
    const Vec3 side =
        cam->WorldToViewportPoint({floorBounds.min().x, floorBounds.max().y, worker->transform().position().z});
    // An unchanged x means the rig held still sideways, and there is nothing more to check. If it
    // did move, the floor's left edge at the worker's depth must lie at or beyond the left side of
    // the view, where viewport x is 0.
    if (cam->transform().position().x != camAtStart.x) {
        EXPECT_LE(side.x, 0.f) << "moved sideways only while the floor fills the side";
    }

    // At the far wall the rig stops short of showing a wide band of background past the floor.
    worker->transform().SetPosition({0, 0, 13});
    engine->Step(200);
    const Bounds floor = Find("Floor")->GetComponent<MeshRenderer>()->bounds();
    // The far edge is the floor's largest z. Viewport y grows upwards, so a value above 0.74
    // leaves at most about a quarter of the height for the background beyond it.
    const Vec3 farEdge = cam->WorldToViewportPoint({0, floor.max().y, floor.max().z});
    EXPECT_GT(farEdge.y, 0.74f) << "the floor reaches the top quarter of the screen";
    const Vec3 w3 = cam->WorldToViewportPoint(worker->transform().position() + Vec3(0, 1, 0));
    EXPECT_LT(w3.y, 0.95f) << "the worker stays in view";
}

TEST_P(ShippedScene, AResizeReframesAtOnce) {
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    // Turn the screen the other way round; the next fixed step frames for the new shape.
    Screen::Set(GetParam().height, GetParam().width, 400);
    // A single step is the point of the test: a camera that eased towards the new framing over
    // several steps would still be off here. The bounds are the bare viewport, without the margin
    // asked for at the start.
    engine->Step(1);
    for (const char* station : {"ProjectDesk", "MaterialMachine", "Printer1", "MergeTable", "SalesDesk"}) {
        Vec2 lo, hi;
        ASSERT_TRUE(ViewportBounds(*cam, *Find(station), lo, hi)) << station;
        EXPECT_GE(lo.x, 0.f) << station;
        EXPECT_LE(hi.x, 1.f) << station;
        EXPECT_GE(lo.y, 0.f) << station;
        EXPECT_LE(hi.y, 1.f) << station;
    }
}

TEST_P(ShippedScene, TheHintBandCoversNoStationItCouldName) {
    engine->Step(60);  // the hint's pop-in has finished
    SceneObject* panel = Find("Canvas/TutorialPanel");
    ASSERT_NE(panel, nullptr);
    // The scale shows two things at once: the panel is not collapsed, and its pop-in is over, so
    // the rectangle read next is the final one.
    ASSERT_NEAR(panel->transform().localScale().x, 1.f, 1e-3f) << "the first step's hint is shown";
    const UiRect hint = panel->GetComponent<RectTransform>()->ScreenRect();
    const float w = float(Screen::width()), h = float(Screen::height());
    EXPECT_GE(hint.min.x, 0.f);
    EXPECT_LE(hint.max.x, w);
    // Screen y grows upwards, so min.y is the lower edge of the band. It must lie above 60 % of
    // the height, for example above 1152 on a screen 1920 high.
    EXPECT_GT(hint.min.y, h * 0.6f) << "a band at the top";
    Text* text = Find("Canvas/TutorialPanel/TutorialText")->GetComponent<Text>();
    EXPECT_TRUE(text->wrap) << "the hint wraps on a narrow phone";
    Camera* cam = Camera::main();
    const auto expectClear = [&](const char* when) {
        // The rectangle is read again on each call, because the band has moved by the time of the
        // second call.
        const UiRect band = panel->GetComponent<RectTransform>()->ScreenRect();
        for (const char* station : {"ProjectDesk", "MaterialMachine", "Printer1", "MergeTable", "SalesDesk"}) {
            Vec2 lo, hi;
            ASSERT_TRUE(ViewportBounds(*cam, *Find(station), lo, hi)) << station << when;
            // Station bounds are viewport fractions while UI rectangles are pixels, hence the
            // factor h: a station top at 0.7 on a screen 1920 high is at pixel 1344.
            EXPECT_LT(hi.y * h, band.min.y) << station << " reaches under the hint" << when;
        }
    };
    expectClear("");
    // A task bar or notch appears at the top: the band moves down with the safe area and the
    // camera frames again in the next step, so the band still covers no station.
    Screen::SetSafeInsets({.left = 0, .top = int(h * 0.08f), .right = 0, .bottom = 0});
    engine->Step(1);
    expectClear(" after the safe area grew at the top");
}

namespace {
// Two rectangles are apart if they are separated along at least one axis. Shared edges count as
// apart: x ranges 0..10 and 10..20 do not overlap.
bool Disjoint(const UiRect& a, const UiRect& b) {
    return a.max.x <= b.min.x || b.max.x <= a.min.x || a.max.y <= b.min.y || b.max.y <= a.min.y;
}
using NamedRects = std::vector<std::pair<std::string, UiRect>>;

// The screen rectangles of the HUD's corners and the hint band.
NamedRects HudRects(ShippedScene& s) {
    NamedRects hud;
    for (const char* path : {"Canvas/GamePlayPanel/MoneyBox", "Canvas/GamePlayPanel/LevelText",
                             "Canvas/GamePlayPanel/SettingsButton", "Canvas/TutorialPanel"}) {
        SceneObject* o = s.Find(path);
        // This check is not fatal because the fatal GoogleTest macros need a function returning
        // void. A missing element is reported and left out, and the others are still compared.
        EXPECT_NE(o, nullptr) << path;
        if (o) hud.push_back({path, o->GetComponent<RectTransform>()->ScreenRect()});
    }
    return hud;
}

// The screen rectangles of the world labels placed in the last frame.
NamedRects PlacedLabels(Engine& engine) {
    std::vector<WorldLabel*> labels;
    engine.scene().FindAll(labels, false);
    NamedRects shown;
    for (WorldLabel* l : labels) {
        // A label that was not placed has no current position on the screen, so its rectangle
        // would say nothing about what is visible.
        if (!l->placed()) continue;
        // The rectangle comes from the label's first child, which holds the visible content, while
        // the name comes from the label itself so that a failure points to the right object.
        Transform* content = l->transform().firstChild();
        EXPECT_NE(content, nullptr);
        if (content)
            shown.push_back({l->gameObject().name, content->gameObject().GetComponent<RectTransform>()->ScreenRect()});
    }
    return shown;
}

// Labels pairwise apart, with clear space between them (tags that touch read as one), and apart
// from the HUD; `when` names the moment in a failure.
void ExpectApart(const NamedRects& shown, const NamedRects& hud, const std::string& when) {
    // The gap scales with the longer side of the screen: 0.4 % of 1920 is 7.68 pixels, and of 844
    // about 3.4.
    const float gap = 0.004f * float(std::max(Screen::width(), Screen::height()));
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            // Only one label of the pair is widened, so the required distance is the gap once, not
            // twice. Starting j at i + 1 checks each pair a single time.
            UiRect wider = shown[i].second;
            wider.min -= Vec2(gap);
            wider.max += Vec2(gap);
            EXPECT_TRUE(Disjoint(wider, shown[j].second))
                << shown[i].first << " meets " << shown[j].first << " or nearly " << when;
        }
        // The HUD is compared with the label's real rectangle, so a label may come right up to a
        // HUD element but not overlap it.
        for (const auto& [name, r] : hud)
            EXPECT_TRUE(Disjoint(shown[i].second, r)) << shown[i].first << " meets " << name << " " << when;
    }
}
}  // namespace

TEST_P(ShippedScene, VisibleWorldLabelsAndTheHudNeverOverlap) {
    engine->Step(60);
    const NamedRects hud = HudRects(*this);
    for (const auto& [path, r] : hud) {
        EXPECT_GE(r.min.x, 0.f) << path;
        EXPECT_LE(r.max.x, float(Screen::width())) << path << " runs off the screen";
        EXPECT_LE(r.max.y, float(Screen::height())) << path;
    }
    for (size_t i = 0; i < hud.size(); ++i)
        for (size_t j = i + 1; j < hud.size(); ++j)
            EXPECT_TRUE(Disjoint(hud[i].second, hud[j].second)) << hud[i].first << " meets " << hud[j].first;
    const NamedRects shown = PlacedLabels(*engine);
    // This also keeps the next check from passing emptily: with no labels placed there would be no
    // pairs to compare.
    EXPECT_GE(shown.size(), 3u) << "the price tags of the locked printers show";
    ExpectApart(shown, hud, "at start");
}

TEST_P(ShippedScene, WorldLabelsStayApartWhileTheCameraFollowsTheWorker) {
    // The worker stands at each station and between the printer rows; the rig follows, and the
    // tags change size and place every frame on the way.
    SceneObject* worker = Find("Worker");
    ASSERT_NE(worker, nullptr);
    ExpectApart(PlacedLabels(*engine), HudRects(*this), "on the first frames");
    const Vec3 stops[] = {{-9, 0, 0}, {0, 0, 2}, {0, 0, 7}, {5, 0, 7}, {-5, 0, 12}, {7, 0, -9}, {0, 0, -7}};
    for (const Vec3& at : stops) {
        worker->transform().SetPosition(at);
        // Stepping one frame at a time and checking after each catches overlaps that last only
        // while the camera travels. A check at the end of each stop would miss them.
        for (int frame = 0; frame < 40; ++frame) {
            engine->Step(1);
            std::ostringstream when;
            when << "with the worker at " << at.x << "," << at.z << " after " << frame + 1 << " frames";
            ExpectApart(PlacedLabels(*engine), HudRects(*this), when.str());
        }
    }
}

TEST_P(ShippedScene, AnOpenPanelLeavesTheHintBandClearAndStaysOnTheScreen) {
    engine->Step(60);  // the hint has popped in
    UIManager* ui = UIManager::Instance();
    ASSERT_NE(ui, nullptr);
    // The hint's rectangle is taken once, before any panel opens, and serves as the fixed limit
    // for all four panels.
    const UiRect hint = Find("Canvas/TutorialPanel")->GetComponent<RectTransform>()->ScreenRect();
    ASSERT_GT(hint.height(), 1.f);
    for (SceneObject* panel : {ui->productSelectPanel.Get(), ui->printerUpgradePanel.Get(),
                               ui->machineUpgradePanel.Get(), ui->playerUpgradePanel.Get()}) {
        ASSERT_NE(panel, nullptr);
        // A panel that was shifted from wherever it last stood, instead of from its authored
        // place, would drift further with each opening and could fail on the second round.
        for (int twice = 0; twice < 2; ++twice) {  // a second opening starts from the authored place
            ui->OpenPanel(panel);
            engine->Step(60);  // the pop-in has settled
            const UiRect r = panel->GetComponent<RectTransform>()->ScreenRect();
            EXPECT_LE(r.max.y, hint.min.y) << panel->name << " covers the hint band";
            EXPECT_GE(r.min.y, 0.f) << panel->name;
            EXPECT_GE(r.min.x, 0.f) << panel->name;
            EXPECT_LE(r.max.x, float(Screen::width())) << panel->name;
            // A panel may be scaled down to fit under the hint, but not below 60 %, or the
            // position checks could be met by an unreadably small one.
            EXPECT_GT(panel->transform().localScale().y, 0.6f) << panel->name << " is still a panel to read";
            // Closing and stepping once puts the panel away before the next opening, so each one
            // is measured on its own.
            ui->ClosePanel(panel);
            engine->Step(1);
        }
    }
}

TEST_P(ShippedScene, TheGuideMarksTheTargetPulsesItsPadAndPointsFromTheEdgeWhenItIsOutOfView) {
    GuideMarker* guide = GuideMarker::Instance();
    ASSERT_NE(guide, nullptr);
    SceneObject* desk = Find("ProjectDesk/Desk");
    ASSERT_EQ(guide->currentTarget(), desk) << "the first step points at the project desk";
    SceneObject* pad = Find("ProductSelectArea/Marker");
    float widest = 0, narrowest = 1e9f;
    // The pulse is judged by its extremes over 120 steps, since a single frame could fall at any
    // phase. The widest must exceed the narrowest by 5 %: with a narrowest scale of 1.0, more than
    // 1.05.
    for (int i = 0; i < 120; ++i) {
        engine->Step(1);
        widest = std::max(widest, pad->transform().localScale().x);
        narrowest = std::min(narrowest, pad->transform().localScale().x);
    }
    EXPECT_GT(widest, narrowest * 1.05f) << "the pad pulses";
    Camera* cam = Camera::main();
    SceneObject* over = Find("Canvas/TargetArrow");
    ASSERT_TRUE(over->activeInHierarchy());
    const Vec3 deskOnScreen = cam->WorldToScreenPoint(desk->transform().position());
    const UiRect arrow = over->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_LT(arrow.min.x, deskOnScreen.x) << "over the desk";
    EXPECT_GT(arrow.max.x, deskOnScreen.x) << "over the desk";
    EXPECT_GT(arrow.min.y, deskOnScreen.y) << "above it";
    EXPECT_GT(arrow.width(), Screen::width() * 0.05f) << "large enough to see";
    EXPECT_FALSE(guide->edgeArrowShown()) << "the desk is well inside the view";

    // A target far behind the right edge: the edge arrow shows at the right edge, pointing right.
    SceneObject* far = engine->scene().Create({.name = "FarTarget", .localPosition = {60, 0, 0}});
    // One frame only: the arrow must already be in place in the frame that first shows it.
    PlayerController::Instance()->OpenTutorialArrow(far);
    engine->Step(1);
    // The narrowest scale seen during the pulse serves as the rest size, so the pad must swell
    // from its rest size and not shrink below it by more than the 1 % allowed here.
    EXPECT_NEAR(pad->transform().localScale().x, narrowest, narrowest * 0.01f) << "the old pad is back at rest";
    ASSERT_TRUE(guide->edgeArrowShown());
    const UiRect edge = Find("Canvas/EdgeArrow")->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_GT(edge.center().x, Screen::width() * 0.75f);
    EXPECT_LE(edge.max.x, float(Screen::width()));
    EXPECT_GE(edge.min.y, 0.f);
}

TEST_P(ShippedScene, TheLongestPartListFitsOnTheScreenBesideTheHud) {
    ProductManager* pm = ProductManager::Instance();
    ASSERT_NE(pm, nullptr);
    Product* longest = nullptr;
    // Empty references are skipped, and on a tie the earlier product stays, because only a
    // strictly longer list replaces it.
    for (const Ref<Product>& p : pm->products)
        if (Product* prod = p.Get())
            if (!longest || prod->productPartsToPrint.size() > longest->productPartsToPrint.size()) longest = prod;
    ASSERT_NE(longest, nullptr);
    ASSERT_GE(longest->productPartsToPrint.size(), 5u) << "the catalogue's longest list";
    pm->SpawnProduct(longest);
    engine->Step(2);
    // There must be one entry for each part to print; otherwise the loop below could pass while
    // leaving some entries unchecked.
    ASSERT_EQ(pm->remainingPartProperties().size(), longest->productPartsToPrint.size());
    const float w = float(Screen::width()), h = float(Screen::height());
    const UiRect money = Find("Canvas/GamePlayPanel/MoneyBox")->GetComponent<RectTransform>()->ScreenRect();
    const UiRect goal = Find("Canvas/GamePlayPanel/GoalBox")->GetComponent<RectTransform>()->ScreenRect();
    for (const RemainingPartProperties& e : pm->remainingPartProperties()) {
        ASSERT_NE(e.uI.Get(), nullptr);
        const UiRect r = e.uI->GetComponent<RectTransform>()->ScreenRect();
        EXPECT_GE(r.min.x, 0.f) << e.name;
        EXPECT_LE(r.max.x, w) << e.name << " runs off the right edge";
        EXPECT_GE(r.min.y, 0.f) << e.name;
        EXPECT_LE(r.max.y, h) << e.name;
        EXPECT_TRUE(Disjoint(r, money)) << e.name << " covers the wallet";
        EXPECT_TRUE(Disjoint(r, goal)) << e.name << " covers the level goal";
    }
}

TEST_P(ShippedScene, FullHandsAtTheMachineSayWhyNoBlocksAreTaken) {
    PlayerController* pc = PlayerController::Instance();
    SceneObject* partObject = engine->scene().Create({.name = "HeldPart"});
    // The held part is what fills the worker's hands. It is a bare object made for this test, so
    // no printing has to happen first.
    pc->SetCarriedProductPart(partObject->AddComponent<ProductPart>());
    SceneObject* worker = Find("Worker");
    SceneObject* machine = Find("MaterialMachine");
    worker->transform().SetPosition(machine->transform().position() + Vec3(1.6f, 0, 0));
    engine->Step(10);
    GuideMarker* guide = GuideMarker::Instance();
    ASSERT_TRUE(guide->noticeShown());
    Text* notice = Find("Canvas/Notice")->GetComponent<Text>();
    EXPECT_TRUE(notice->gameObject().activeInHierarchy());
    EXPECT_EQ(notice->text(), Localization::GetText("hint.handsfull"));
    // Both sides of the previous comparison would match if the lookup fell back to the key for a
    // missing text, so the key itself is ruled out separately.
    EXPECT_NE(notice->text(), "hint.handsfull") << "a localised text, not the key";
    EXPECT_TRUE(pc->carriedMaterials().empty()) << "no blocks taken";
}

INSTANTIATE_TEST_SUITE_P(Screens, ShippedScene, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpgradePanel, AnUnaffordableButtonIsGreyedAndAPressOnlyShakesItAndSaysWhatIsMissing) {
    // This test runs outside the fixture, on one narrow phone size, so it sets the screen itself
    // and must undo that at the end in the same order as TearDown.
    Screen::Set(390, 844, 400);
    auto engine = std::make_unique<Engine>(
        EngineConfig{.dataDir = ::testing::TempDir() + "/upgrade-denied-" + std::to_string(getpid())});
    ASSERT_TRUE(engine->LoadScene(DefaultScenePath()).ok);
    engine->Step(2);
    UIManager* ui = UIManager::Instance();
    ASSERT_NE(ui, nullptr);
    ui->OpenPanel(ui->machineUpgradePanel.Get());
    // The panel has to settle first, because the button's position is taken below as the home it
    // must return to.
    engine->Step(40);
    Transform* row = ui->machineUpgradePanel->transform().Find("Speed");
    ASSERT_NE(row, nullptr);
    Button* buy = row->Find("Buy")->gameObject().GetComponent<Button>();
    Text* price = row->Find("Buy/Price")->gameObject().GetComponent<Text>();
    RectTransform* rt = buy->GetComponent<RectTransform>();
    ASSERT_FALSE(buy->IsInteractable()) << "an empty wallet cannot pay: the button is greyed";
    const std::string priceText = price->text();
    const Vec2 home = rt->anchoredPosition();
    const float money = MoneyManager::Instance()->GetTotalMoney();
    const int level = GameManager::Instance()->gameData.FindUpgrade(UpgradeTypes::Machine)->speedLevel;

    // The press is handed straight to the button, without a pointer on the screen. It must reach
    // the button even though it is not interactable, since the refusal is what gets tested.
    buy->OnPointerDown(PointerEventData{});
    float moved = 0;
    for (int i = 0; i < 10; ++i) {
        engine->Step(1);
        // The largest offset over ten steps is kept because a shake swings back through the home
        // position, where a single sample could read zero.
        moved = std::max(moved, std::abs(rt->anchoredPosition().x - home.x));
    }
    EXPECT_GT(moved, 3.f) << "the button shakes";
    EXPECT_EQ(rt->anchoredPosition().y, home.y);
    EXPECT_NE(price->text(), priceText);
    // With an empty wallet the missing amount equals the price. The search text is the price with
    // its first character replaced by a dollar sign, and it may stand anywhere in the new label.
    EXPECT_NE(price->text().find('$' + priceText.substr(1)), std::string::npos)
        << "the missing amount (all of the price) is shown: " << price->text();
    EXPECT_EQ(MoneyManager::Instance()->GetTotalMoney(), money);
    EXPECT_EQ(GameManager::Instance()->gameData.FindUpgrade(UpgradeTypes::Machine)->speedLevel, level);

    engine->Step(120);
    // The comparison is exact, so the shake has to end by restoring the original position;
    // stopping close to it is not enough.
    EXPECT_EQ(rt->anchoredPosition(), home) << "back at rest";
    EXPECT_EQ(price->text(), priceText) << "the price again";
    engine.reset();
    Screen::Reset();
}
