// The feedback around actions on the shipped factory: a collected piece's HUD coin lands on the
// money counter as the wallet is credited, and the counter pops; the wallet and the save are what
// the game alone makes of it; a sale's floater shows the price; every object an effect moves
// (a bought printer's body, a block's arc, the product's punch) ends where it started.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/App.h"
#include "game/frame/Effects.h"
#include "game/frame/MoneyManager.h"
#include "game/frame/UIManager.h"
#include "game/production/Printer.h"
#include "game/projects/Product.h"
#include "game/projects/ProductManager.h"
#include "game/worker/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Particles.h"
#include "platform/Prefs.h"
#include "platform/Render.h"
#include "platform/Screen.h"
#include "platform/Ui.h"
#include "util/Format.h"

using namespace pw;

namespace {
// Runs the app's default scene instead of a small text scene, so the tests take positions, prices
// and printers from the live objects and do not assume authored values. `fx` is null until SetUp
// has loaded the scene.
struct EffectsFixture : ::testing::Test {
    std::unique_ptr<Engine> engine;
    Effects* fx = nullptr;
    void SetUp() override {
        // Set before the engine and the scene exist, so that the HUD is laid out for one known
        // size from the start. The size is shared by the process, hence the Reset in TearDown.
        Screen::Set(390, 844, 160.f);
        // The process id keeps apart two runs of the same test at the same time.
        engine = std::make_unique<Engine>(
            EngineConfig{.dataDir = ::testing::TempDir() + "/effects-" + std::to_string(getpid()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name()});
        ASSERT_TRUE(engine->LoadScene(DefaultScenePath()).ok);
        engine->Step(2);
        fx = Effects::Instance();
        ASSERT_NE(fx, nullptr);
    }
    void TearDown() override { Screen::Reset(); }

    // The flyers are reused objects that are inactive while idle, so an active one is a coin in
    // flight. Gives the first such coin, or null when none flies.
    RectTransform* ActiveFlyer() const {
        for (const Ref<RectTransform>& r : fx->coinFlyers)
            if (r && r->gameObject().activeSelf()) return r.Get();
        return nullptr;
    }
    // Dividing the screen position by the canvas scale gives canvas units, which can be compared
    // with a flyer's anchoredPosition: at a scale of 2, a centre at pixel (300, 80) becomes (150,
    // 40).
    Vec2 Counter() const {
        return fx->moneyCounter->ScreenRect().center() / fx->moneyCounter->rootCanvas()->scaleFactor();
    }
};
}  // namespace

TEST_F(EffectsFixture, TheHudCoinLandsOnTheCounterAsTheWalletIsCreditedAndNothingElseChanges) {
    MoneyManager* mm = MoneyManager::Instance();
    const Vec3 worker = PlayerController::Instance()->transform().position();
    const float before = mm->GetTotalMoney();
    const std::string save = Prefs::GetString("GameData");
    // A value of 13 leaves whole numbers between the old and the new total, which the check of the
    // rolling counter needs.
    Money* piece = mm->CreateMoney(worker + Vec3(2, 0, 1), Quat(1, 0, 0, 0), nullptr, 13.f);
    ASSERT_NE(piece, nullptr);
    engine->Step(10);
    piece->StartAnimation();

    RectTransform* flyer = nullptr;
    Vec2 flightStart{0.f};
    float biggestBox = 0;
    int creditFrame = -1;
    // Runs single frames and stops on the very frame of the credit, so the checks below see the
    // coin and the counter at that moment. The limit of 120 frames, two seconds, ends the loop if
    // no credit comes.
    for (int frame = 0; frame < 120 && creditFrame < 0; ++frame) {
        engine->RunFrame(1.f / 60.f);
        // Only the first sighting is recorded. It comes after a frame has run, so the coin may
        // already have moved a little; the distance check of 50 leaves room for that.
        if (RectTransform* f = ActiveFlyer(); f && !flyer) {
            flyer = f;
            flightStart = f->anchoredPosition();
        }
        if (mm->GetTotalMoney() != before) creditFrame = frame;
    }
    ASSERT_GE(creditFrame, 0) << "the piece was never credited";
    ASSERT_NE(flyer, nullptr) << "no HUD coin flew";
    EXPECT_GT(glm::length(flightStart - Counter()), 50.f) << "the coin started at the counter";
    EXPECT_FALSE(flyer->gameObject().activeSelf()) << "the coin is still flying after the credit";
    EXPECT_LT(glm::length(flyer->anchoredPosition() - Counter()), 1.f) << "the coin did not end at the counter";
    // The counter pops and rolls up through the values in between to the wallet's own text.
    const Text* counter = UIManager::Instance()->totalMoneyText.Get();
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->text(), FormatF0(before)) << "the roll starts from the old value, not a flash of the new";
    bool between = false;
    for (int frame = 0; frame < 30; ++frame) {
        engine->RunFrame(1.f / 60.f);
        // The largest scale over all frames is kept, because the pop is over by the end of the
        // loop, where the scale must be back at 1.
        biggestBox = std::max(biggestBox, fx->moneyCounterBox->transform().localScale().x);
        const float shown = std::stof(counter->text());
        // Both bounds are strict: going from 100 to 113, only texts from 101 to 112 count, so a
        // counter that jumps straight to 113 leaves this false.
        between |= shown > before && shown < before + 13.f;
    }
    EXPECT_GT(biggestBox, 1.02f) << "the counter did not pop";
    EXPECT_FLOAT_EQ(fx->moneyCounterBox->transform().localScale().x, 1.f);
    EXPECT_TRUE(between) << "the counter jumped instead of rolling up";
    EXPECT_EQ(counter->text(), FormatF0(before + 13.f));

    EXPECT_FLOAT_EQ(mm->GetTotalMoney(), before + 13.f);
    // The wallet is stored under a key of its own, so collecting money must leave the GameData
    // text exactly as it was.
    EXPECT_EQ(Prefs::GetString("GameData"), save);
}

TEST_F(EffectsFixture, ASaleFloatsItsPriceAndTheSoldCardShowsTheProduct) {
    // A sale that pays nothing (under 10) shows neither coins nor a price.
    Effects::Sale(Vec3(2.6f, 0, -12.2f), 9.f);
    // Checked before the paying sale below, while no floater or coin from another sale can be
    // present.
    for (const Ref<Text>& t : fx->saleFloaters) EXPECT_FALSE(t->gameObject().activeSelf());
    EXPECT_EQ(fx->saleCoins->liveCount(), 0);

    Effects::Sale(Vec3(2.6f, 0, -12.2f), 26.f);
    EXPECT_GT(fx->saleCoins->liveCount(), 0);
    Text* floater = nullptr;
    for (const Ref<Text>& t : fx->saleFloaters)
        if (t && t->gameObject().activeSelf()) floater = t.Get();
    ASSERT_NE(floater, nullptr);
    EXPECT_EQ(floater->text(), "+$26");
    const float y0 = floater->GetComponent<RectTransform>()->anchoredPosition().y;
    engine->Step(30);
    EXPECT_GT(floater->GetComponent<RectTransform>()->anchoredPosition().y, y0 + 50.f) << "it rises";
    engine->Step(60);
    EXPECT_FALSE(floater->gameObject().activeSelf()) << "and goes away";

    ProductManager* pm = ProductManager::Instance();
    ASSERT_FALSE(pm->products.empty());
    const Product& product = *pm->products[0];
    ASSERT_FALSE(product.productIcon.empty());
    Effects::SoldPanel(product);
    EXPECT_EQ(fx->soldIcon->sprite, product.productIcon);
    // Read with no frame in between, so the price has to be hidden by the call itself and not by a
    // later step of the animation.
    EXPECT_EQ(fx->soldPrice->transform().localScale().x, 0.f) << "the price waits for the card";
    engine->Step(60);
    EXPECT_LT(std::abs(fx->soldPrice->transform().localScale().x - 1.f), 1e-5f) << "then pops in to full size";
}

TEST_F(EffectsFixture, EveryObjectAnEffectMovesEndsWhereItStarted) {
    Printer* locked = nullptr;
    std::vector<Printer*> printers;
    engine->scene().FindAll(printers, false);
    // The last locked printer in the list is kept; which one it is does not matter.
    for (Printer* p : printers)
        if (!p->isUnlocked) locked = p;
    ASSERT_NE(locked, nullptr);
    // Taken before the effect starts, in the order of `meshes`, so that index i below compares
    // each mesh with its own rest position.
    std::vector<Vec3> before;
    for (const Ref<MeshRenderer>& m : locked->meshes) before.push_back(m->transform().localPosition());
    Effects::PrinterUnlocked(*locked);
    engine->Step(6);
    EXPECT_GT(locked->meshes[0]->transform().localPosition().y, before[0].y + 0.5f) << "the body drops in from above";

    SceneObject* block = engine->scene().Create({.name = "Block"});
    // The mesh rests at a height of 0.1 and not 0, so an effect that put it back at the origin
    // instead of its own place would be caught.
    SceneObject* mesh =
        engine->scene().Create({.name = "Mesh", .parent = &block->transform(), .localPosition = {0, 0.1f, 0}});
    Effects::BlockArc(*block, 0.2f);
    engine->Step(6);
    EXPECT_GT(mesh->transform().localPosition().y, 0.4f) << "the block's mesh arcs up";

    // Long enough for both effects to end before the rest positions are compared.
    engine->Step(90);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_LT(glm::length(locked->meshes[i]->transform().localPosition() - before[i]), 1e-5f) << i;
    EXPECT_LT(glm::length(mesh->transform().localPosition() - Vec3(0, 0.1f, 0)), 1e-5f);
    // Compared exactly, unlike the mesh: the arc moves the child mesh, and the block's own
    // transform must not be touched.
    EXPECT_EQ(block->transform().localPosition(), Vec3(0.f));
}
