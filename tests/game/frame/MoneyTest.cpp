// The wallet and the money pieces: signed changes with the HUD text, the start grant, and the
// collection sequence of a piece that credits its amount only once it has shrunk away.
#include <cmath>

#include "game/GameFixture.h"
#include "game/frame/ObjectPool.h"
#include "platform/Random.h"
#include "support/SceneBuilder.h"

using namespace pw;
using namespace pw::test;

namespace {

struct MoneyFixture : GameFixture {
    MoneyManager* mm() { return MoneyManager::Instance(); }
    Money* Piece(Vec3 at, float amount) {
        const Quat none(1, 0, 0, 0);
        return mm()->CreateMoney(at, none, nullptr, amount);
    }
};

TEST_F(MoneyFixture, SignedChangesStoreTheExactSumAndShowItWithoutDecimals) {
    Start();
    EXPECT_FLOAT_EQ(Wallet(), 0.f);
    EXPECT_FALSE(Prefs::HasKey("TotalMoney"));
    EXPECT_EQ(TextOf("MoneyText"), "0");
    struct Step {
        float change;
        float stored;
        const char* shown;
    } steps[] = {{12.6f, 12.6f, "13"}, {-12.6f, 0.f, "0"}, {1234.4f, 1234.4f, "1234"},
                 {-1234.f, 0.4f, "0"}, {0.1f, 0.5f, "1"},  {-100.5f, -100.f, "-100"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.change);
        mm()->SetMoney(s.change);
        EXPECT_NEAR(Prefs::GetFloat("TotalMoney", -1), s.stored, 1e-4f);
        EXPECT_EQ(TextOf("MoneyText"), s.shown);
    }
}

TEST_F(MoneyFixture, TheStartGrantIsAddedAtEveryLoadAndTheWalletPersists) {
    SceneBuilder b(sceneText);
    b.BaseComponent("Managers", "MoneyManager")["addMoney"] = 1000;
    sceneText = b.Text();
    Start();
    EXPECT_FLOAT_EQ(Wallet(), 1000.f);
    mm()->SetMoney(-250.f);
    Reload();
    EXPECT_FLOAT_EQ(Wallet(), 1750.f);
    Restart();
    EXPECT_FLOAT_EQ(Wallet(), 2750.f);
    EXPECT_EQ(TextOf("MoneyText"), "2750");
}

TEST_F(MoneyFixture, AfterAReloadThePoolHoldsAsManyPiecesAsAnEarlierLevelHadOutAndNoMore) {
    Start();
    auto parked = [&] { return ObjectPool::ParkedCount(scene(), *mm()->moneyPiece); };
    EXPECT_EQ(parked(), 0) << "nothing is known before the first level ends";
    for (int i = 0; i < 3; ++i) Piece({float(i), 0, 0}, 1.f);
    Reload();
    EXPECT_EQ(parked(), 3);
    // The level needs four at once: three were made already, the fourth is new.
    const size_t objects = scene().objectCount();
    std::vector<Money*> out;
    for (int i = 0; i < 4; ++i) out.push_back(Piece({float(i), 0, 2}, 2.5f));
    EXPECT_EQ(parked(), 0);
    EXPECT_GT(scene().objectCount(), objects) << "only the fourth piece is a new object";
    // A piece made ahead is placed and grows in as a new one does.
    ExpectNear(out[0]->transform().position(), Vec3(0, 0, 2));
    EXPECT_FLOAT_EQ(out[0]->amount, 2.5f);
    EXPECT_TRUE(out[0]->gameObject().activeInHierarchy());
    engine->RunFor(0.2);
    ExpectNear(out[0]->transform().localScale(), mm()->moneyPiece->transform().localScale());
    // The largest level counts: one needing fewer does not lower what the next one gets.
    Reload();
    EXPECT_EQ(parked(), 4);
    Piece({0, 0, 0}, 1.f);
    Reload();
    EXPECT_EQ(parked(), 4);
    // A new run of the program starts from nothing.
    Restart();
    EXPECT_EQ(parked(), 0);
}

TEST_F(MoneyFixture, CreateMoneyPlacesAPieceThatGrowsIn) {
    Start();
    SceneObject* parent = scene().Create({.name = "Stack", .localPosition = {1, 0, 1}});
    const Quat turned = QuatFromEuler({0, 30, 0});
    Money* m = mm()->CreateMoney({2, 0.5f, 3}, turned, &parent->transform(), 7.5f);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(&m->gameObject(), FindAny("Cash")) << "a copy, not the template";
    EXPECT_FLOAT_EQ(m->amount, 7.5f);
    EXPECT_EQ(m->transform().parent(), &parent->transform());
    ExpectNear(m->transform().position(), {2, 0.5f, 3});
    ExpectNear(m->transform().eulerAngles(), {0, 30, 0}, 0.01f);
    ExpectNear(m->transform().localScale(), Vec3(0.f));
    engine->RunFor(0.12);
    ExpectNear(m->transform().localScale(), Vec3(1.f));
    EXPECT_FLOAT_EQ(Wallet(), 0.f) << "a piece in the stack is not in the wallet";
}

// Six pieces of 10 credit 60 in six steps, each updating the HUD, none before 0.35 s and all
// within 1.05 s; a second StartAnimation on a piece changes nothing.
TEST_F(MoneyFixture, CollectedPiecesCreditOnceEachWhenTheyHaveShrunkAway) {
    Start();
    std::vector<Ref<Money>> pieces;
    for (int i = 0; i < 6; ++i) pieces.push_back(Piece({float(i) * 0.5f, 0, 0}, 10));
    engine->RunFor(0.2);
    for (auto& p : pieces) p->StartAnimation();
    for (auto& p : pieces) p->StartAnimation();
    std::vector<float> steps;
    double firstAt = -1, lastAt = -1;
    float seen = 0;
    for (int frame = 1; frame <= 90; ++frame) {
        engine->Step(1);
        if (Wallet() != seen) {
            const double at = frame / 60.0;
            if (firstAt < 0) firstAt = at;
            lastAt = at;
            steps.push_back(Wallet() - seen);
            seen = Wallet();
            EXPECT_EQ(TextOf("MoneyText"), std::to_string(int(std::lround(seen))));
        }
    }
    EXPECT_FLOAT_EQ(Wallet(), 60.f);
    float sum = 0;
    for (float s : steps) {
        EXPECT_EQ(std::fmod(s, 10.f), 0.f) << "pieces credit whole, never in parts";
        sum += s;
    }
    EXPECT_FLOAT_EQ(sum, 60.f);
    EXPECT_GE(firstAt, 0.35 - 1e-6);
    EXPECT_LE(lastAt, 1.05 + 1.0 / 60.0);
    for (auto& p : pieces) EXPECT_FALSE(p.IsAlive()) << "a credited piece is destroyed";
}

// A credited piece is kept for the next payment: the next piece is that same object, placed and
// growing in like a new copy, and as fresh as one; nothing that held the old piece sees it again.
TEST_F(MoneyFixture, ACreditedPieceIsReusedForTheNextPaymentAsIfNew) {
    Start();
    Ref<Money> first = Piece({0, 0, 0}, 10);
    SceneObject* object = &first->gameObject();
    engine->RunFor(0.2);
    first->StartAnimation();
    engine->RunFor(1.2);
    ASSERT_FLOAT_EQ(Wallet(), 10.f);
    EXPECT_FALSE(first.IsAlive());
    const size_t objects = scene().objectCount();

    SceneObject* parent = scene().Create({.name = "Stack", .localPosition = {1, 0, 1}});
    Money* again = mm()->CreateMoney({2, 0.5f, 3}, QuatFromEuler({0, 30, 0}), &parent->transform(), 5.f);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(&again->gameObject(), object) << "the parked piece, not a new copy";
    EXPECT_EQ(scene().objectCount(), objects + 1) << "only the Stack object is new";
    EXPECT_FALSE(first.IsAlive()) << "old references stay empty";
    EXPECT_TRUE(again->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(again->amount, 5.f);
    EXPECT_FALSE(again->isAnimationStarted());
    EXPECT_FALSE(again->canGoToTarget());
    EXPECT_FALSE(again->credited());
    EXPECT_EQ(again->transform().parent(), &parent->transform());
    ExpectNear(again->transform().position(), {2, 0.5f, 3});
    ExpectNear(again->transform().eulerAngles(), {0, 30, 0}, 0.01f);
    ExpectNear(again->transform().localScale(), Vec3(0.f));
    engine->RunFor(0.12);
    ExpectNear(again->transform().localScale(), Vec3(1.f));
    again->StartAnimation();
    engine->RunFor(1.2);
    EXPECT_FLOAT_EQ(Wallet(), 15.f) << "credited once more, with its new amount";
}

// The draws: jump x, y, z; spin x, y, z; flight x, y, z; then the flight's duration d. The piece
// jumps by the first three at once and is credited 1.75 d after the start.
TEST_F(MoneyFixture, TheSequenceDrawsItsRandomNumbersInItsOrder) {
    Start();
    Money* m = Piece({0, 0, 0}, 5);
    engine->RunFor(0.2);
    Random::Seed(99);
    const Vec3 jump{Random::Range(-1.f, 1.f), Random::Range(0.f, 1.f), Random::Range(-1.f, 1.f)};
    for (int i = 0; i < 6; ++i) (void)Random::Range(0.f, 1.f);
    const float d = Random::Range(0.2f, 0.6f);
    Random::Seed(99);
    m->StartAnimation();
    ExpectNear(m->transform().position(), jump, 1e-5f);
    double creditedAt = -1;
    for (int frame = 1; frame <= 70 && creditedAt < 0; ++frame) {
        engine->Step(1);
        if (Wallet() > 0) creditedAt = frame / 60.0;
    }
    EXPECT_GE(creditedAt, 1.75 * d - 1e-4);
    EXPECT_LT(creditedAt, 1.75 * d + 1.0 / 60.0 + 1e-4);
}

TEST_F(MoneyFixture, AfterItsJumpAPieceHomesInAboveTheWorker) {
    Start();
    Money* m = Piece({0, 0, 0}, 5);
    engine->RunFor(0.2);
    m->StartAnimation();
    while (!m->canGoToTarget()) engine->Step(1);
    const Vec3 goal = Find("Worker")->transform().position() + Vec3(0, 1, 0);
    const float before = glm::length(m->transform().position() - goal);
    engine->Step(6);
    const float after = glm::length(m->transform().position() - goal);
    // speed 10 per second closes 1/6 of the gap per frame: (5/6)^6 of it remains.
    EXPECT_NEAR(after / before, std::pow(5.f / 6.f, 6.f), 0.02f);
}

TEST_F(MoneyFixture, WithoutAPieceTemplateNothingIsCreated) {
    SceneBuilder b(kGameScene);
    b.BaseComponent("Managers", "MoneyManager").erase("moneyPiece");
    Start(b.Text());
    EXPECT_EQ(Piece({0, 0, 0}, 5), nullptr);
}

}  // namespace
