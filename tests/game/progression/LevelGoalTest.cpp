// Level goals: the HUD text and bar, reaching a goal starts the level-complete flow once, "Next"
// plays the next level with its own goal, and progress survives a restart but not a new level.
#include "game/GameFixture.h"
#include "game/progression/LevelGoal.h"
#include "game/projects/ProductManager.h"
#include "support/SceneBuilder.h"

using namespace pw;
using namespace pw::test;

namespace {

// Level 1: sell 2 products; level 2: own 3 printers; level 3: earn $50.
std::string GoalScene() {
    // Starts from the shared game scene and only adds objects to it. The LevelGoal refers to its
    // text, bar, box and hint by object name, so each name in its settings needs an object of the
    // same name below.
    SceneBuilder b(kGameScene);
    b.ObjectBefore("Env1", "Goals")
        .With("LevelGoal", {{"completeDelay", 0.5},
                            {"loopGrowth", 0.5},
                            {"goalText", "GoalText"},
                            {"progressText", "GoalProgress"},
                            {"progressFill", "GoalFill"},
                            {"box", "GoalBox"},
                            {"yieldTo", "Hint"},
                            {"goals", SceneJson::array({
                                          {{"kind", 0}, {"target", 2}, {"textKey", "Sell {0} products"}},
                                          {{"kind", 1}, {"target", 3}, {"textKey", "Own {0} printers"}},
                                          {{"kind", 2}, {"target", 50}, {"textKey", "Earn {0}"}},
                                      })}});
    b.ObjectBefore("Env1", "GoalText").With("Text");
    b.ObjectBefore("Env1", "GoalProgress").With("Text");
    b.ObjectBefore("Env1", "GoalFill").With("UiImage");
    b.ObjectBefore("Env1", "GoalBox");
    // Starts at zero scale, which counts as no hint, so the goal box is visible in each test that
    // leaves the hint alone.
    b.ObjectBefore("Env1", "Hint").Scale(0, 0, 0);
    return b.Text();
}

// The constructor only sets the scene text; a test can still change it, or write saved values,
// before Start. The accessors look the instance up on each call, so they stay usable after a
// Reload or Restart has replaced the objects.
struct LevelGoalFixture : GameFixture {
    LevelGoalFixture() { sceneText = GoalScene(); }
    LevelGoal* Goal() { return LevelGoal::Instance(); }
    GameManager* Game() { return GameManager::Instance(); }
    float Fill() { return Get<UiImage>("GoalFill")->fillAmount; }
};

TEST_F(LevelGoalFixture, ReachingTheGoalCompletesTheLevelOncePaysOnceAndNextShowsTheNextGoal) {
    Start();
    EXPECT_EQ(TextOf("GoalText"), "Sell 2 products");
    EXPECT_EQ(TextOf("GoalProgress"), "0 / 2");
    LevelGoal::ReportSale();
    EXPECT_EQ(TextOf("GoalProgress"), "1 / 2");
    EXPECT_FLOAT_EQ(Fill(), 0.5f);
    EXPECT_FALSE(Goal()->reached());

    LevelGoal::ReportSale();
    EXPECT_TRUE(Goal()->reached());
    // Two runs of 0.3 s straddle the 0.5 s completeDelay: the first ends at 0.3 s, still inside
    // it, the second at 0.6 s, past it.
    engine->RunFor(0.3);
    EXPECT_FALSE(Game()->isLevelComplete()) << "the flow waits for its delay";
    engine->RunFor(0.3);
    EXPECT_TRUE(Game()->isLevelComplete());
    // The shown level moves on at completion, before the reload, so loading the scene again is
    // enough to enter level 2.
    EXPECT_EQ(Prefs::GetInt("CurrentLevelForUI"), 2);
    EXPECT_FLOAT_EQ(Wallet(), 100.f) << "the level's reward";

    // Sales after the end, and the reward itself, count for nothing and start nothing again.
    LevelGoal::ReportSale();
    LevelGoal::ReportIncome(500);
    engine->RunFor(1.0);
    EXPECT_FLOAT_EQ(Wallet(), 100.f);
    EXPECT_EQ(Prefs::GetInt("CurrentLevelForUI"), 2);

    Reload();
    EXPECT_TRUE(Active("Env2"));
    EXPECT_EQ(TextOf("GoalText"), "Own 3 printers");
    EXPECT_EQ(TextOf("GoalProgress"), "1 / 3") << "the printer goal counts the printers owned now";
    EXPECT_FALSE(Goal()->reached());
}

TEST_F(LevelGoalFixture, ThePrinterGoalFollowsPurchasesAndTheMoneyGoalShowsDollars) {
    // CurrentLevel picks which goal is played and CurrentLevelForUI is the number shown. They are
    // equal here and differ once the levels loop.
    Prefs::SetInt("CurrentLevel", 2);
    Prefs::SetInt("CurrentLevelForUI", 2);
    Start();
    // The flags are set directly and nothing is reported: with the printer owned from the start
    // that makes three, and the goal has to notice it by itself within the next step.
    for (const char* name : {"PrinterM1", "PrinterM2"}) Get<Printer>(name)->isUnlocked = true;
    engine->Step(1);
    EXPECT_TRUE(Goal()->reached());
    engine->RunFor(0.6);
    EXPECT_TRUE(Game()->isLevelComplete());

    Reload();
    EXPECT_EQ(TextOf("GoalText"), "Earn $50");
    EXPECT_EQ(TextOf("GoalProgress"), "$0 / $50");
    // The fraction is dropped, not rounded: 20.6 reads as $20.
    LevelGoal::ReportIncome(20.6f);
    EXPECT_EQ(TextOf("GoalProgress"), "$20 / $50");
    // Added to the sum, a NaN would turn the progress into NaN for good, and no later income could
    // bring it back.
    LevelGoal::ReportIncome(std::numeric_limits<float>::quiet_NaN());
    LevelGoal::ReportIncome(-30);
    EXPECT_EQ(TextOf("GoalProgress"), "$20 / $50") << "no income from nothing";
}

TEST_F(LevelGoalFixture, ProgressSurvivesARestartAndANewLevelStartsFromZero) {
    Start();
    LevelGoal::ReportSale();
    // The count is in Prefs straight after the report, before the test calls Save.
    EXPECT_FLOAT_EQ(Prefs::GetFloat(LevelGoal::kProgressKey), 1.f);
    Prefs::Save();
    Restart();
    EXPECT_EQ(TextOf("GoalProgress"), "1 / 2");

    // Progress tagged with another level belongs to it, not to this one.
    Prefs::SetInt(LevelGoal::kProgressLevelKey, 7);
    // Five is above this level's target of 2, so if the level tag were ignored the goal would be
    // reached at once, not merely show a wrong number.
    Prefs::SetFloat(LevelGoal::kProgressKey, 5.f);
    Prefs::Save();
    Restart();
    EXPECT_EQ(TextOf("GoalProgress"), "0 / 2");
    EXPECT_FALSE(Goal()->reached());
}

TEST_F(LevelGoalFixture, AGoalReachedJustBeforeAKillCompletesAtTheNextStart) {
    // The kill came inside the delay: the count was stored, the level was not yet advanced.
    Prefs::SetInt(LevelGoal::kProgressLevelKey, 1);
    // Two is the full target of level 1, and the tag names that same level, so the count is taken
    // over and the delay runs again from the start.
    Prefs::SetFloat(LevelGoal::kProgressKey, 2.f);
    Prefs::Save();
    Start();
    EXPECT_TRUE(Goal()->reached());
    engine->RunFor(0.6);
    EXPECT_TRUE(Game()->isLevelComplete());
    EXPECT_EQ(Prefs::GetInt("CurrentLevelForUI"), 2);
}

TEST_F(LevelGoalFixture, LevelsOfTheRandomLoopAskForMore) {
    // Shown level 4 is the first lap after the three authored levels.
    Prefs::SetInt("CurrentLevel", 1);
    Prefs::SetInt("CurrentLevelForUI", 4);
    Prefs::SetInt("LoopLevels", 1);
    Start();
    ASSERT_NE(Goal()->current(), nullptr);
    EXPECT_EQ(Goal()->current()->kind, LevelGoalKind::SellProducts);
    EXPECT_FLOAT_EQ(Goal()->target(), 3.f) << "2 x 1.5, rounded up";
}

TEST_F(LevelGoalFixture, MoneyLeftOnTheStackWhenTheLevelEndsIsPaidAndNotLostToNext) {
    SceneBuilder b(sceneText);
    // Builds on the goal scene already in sceneText, so the LevelGoal stays and the sales side
    // gets a place to stack money.
    b.ObjectBefore("Env1", "Sales").With("ProductManager", {{"moneyStackStartPoint", "StackStart"}});
    b.ObjectBefore("Env1", "StackStart");
    sceneText = b.Text();
    Start();
    LevelGoal::ReportSale();
    // Stacked between the two sales, so the money is still uncollected when the second sale
    // reaches the goal. The wallet then gets 100 + 40 = 140.
    ProductManager::Instance()->CreateMoneyStack(40);  // the last sale's pay: four pieces on the stack
    LevelGoal::ReportSale();
    engine->RunFor(0.6);
    ASSERT_TRUE(Game()->isLevelComplete());
    EXPECT_FLOAT_EQ(Wallet(), 140.f) << "the reward and the pay that lay on the stack";
    EXPECT_TRUE(ProductManager::Instance()->moneys().empty());
    Reload();
    EXPECT_FLOAT_EQ(Wallet(), 140.f);
}

TEST_F(LevelGoalFixture, APrinterGoalOfTheLoopNeverAsksForMorePrintersThanTheFloorHas) {
    // Shown level 7 is the second lap: "own 3" grows to 6, but the floor has 4 printers.
    Prefs::SetInt("CurrentLevel", 2);
    Prefs::SetInt("CurrentLevelForUI", 7);
    Prefs::SetInt("LoopLevels", 1);
    Start();
    ASSERT_NE(Goal()->current(), nullptr);
    EXPECT_EQ(Goal()->current()->kind, LevelGoalKind::OwnPrinters);
    // The target is held at the floor's four printers; left at 6 it could never be met and the
    // level could not end.
    EXPECT_FLOAT_EQ(Goal()->target(), 4.f);
    for (const char* name : {"PrinterM1", "PrinterM2", "PrinterL"}) Get<Printer>(name)->isUnlocked = true;
    engine->RunFor(0.6);
    EXPECT_TRUE(Goal()->reached()) << "every printer bought meets the goal";
    EXPECT_TRUE(Game()->isLevelComplete());
}

TEST_F(LevelGoalFixture, APrinterGoalOfTheLoopMetOnArrivalAsksForSalesInsteadOfPayingForNothing) {
    // The first start only provides game data to edit; the unlocks and level numbers set below
    // take effect at the Reload.
    Start();
    for (PrinterDataProperties& p : Game()->gameData.printerDataProperties) p.isUnlocked = true;
    Game()->gameData.SetData();
    // Shown level 4, the first lap, draws the printer level with every printer already owned.
    Prefs::SetInt("CurrentLevel", 2);
    Prefs::SetInt("CurrentLevelForUI", 4);
    Prefs::SetInt("LoopLevels", 1);
    Reload();
    ASSERT_NE(Goal()->current(), nullptr);
    EXPECT_EQ(Goal()->current()->kind, LevelGoalKind::SellProducts);
    // The same target as the sales level gets on the first lap: 2 x 1.5 = 3.
    EXPECT_FLOAT_EQ(Goal()->target(), 3.f);
    // Twice the delay, so a completion started on arrival would have shown by now.
    engine->RunFor(1.0);
    EXPECT_FALSE(Game()->isLevelComplete());
    EXPECT_FLOAT_EQ(Wallet(), 0.f) << "no reward without play";
}

TEST_F(LevelGoalFixture, APrinterGoalOfTheLoopMetJustBeforeAKillStaysAPrinterGoal) {
    Start();
    // On the first lap "own 3" grows to 4.5, which the floor limits to 4. Leaving out id 4 gives
    // three owned, one short of the goal.
    for (PrinterDataProperties& p : Game()->gameData.printerDataProperties) p.isUnlocked = p.id != 4;
    Game()->gameData.SetData();
    Prefs::SetInt("CurrentLevel", 2);
    Prefs::SetInt("CurrentLevelForUI", 4);
    Prefs::SetInt("LoopLevels", 1);
    Reload();
    ASSERT_EQ(Goal()->current()->kind, LevelGoalKind::OwnPrinters) << "three of four owned: one to buy";
    // The last printer is bought; the program is killed inside the delay, before the level advanced.
    Get<Printer>("PrinterL")->isUnlocked = true;
    // The flag above serves the running level; the saved data must say the same, or the restart
    // would load the last printer as still locked.
    for (PrinterDataProperties& p : Game()->gameData.printerDataProperties) p.isUnlocked = true;
    Game()->gameData.SetData();
    engine->Step(1);
    ASSERT_TRUE(Goal()->reached());
    Prefs::Save();
    Restart();
    // All printers are owned at this load, just as in the test above that switches to sales. The
    // printer count alone therefore cannot decide the switch: a goal already being played must be
    // kept.
    EXPECT_EQ(Goal()->current()->kind, LevelGoalKind::OwnPrinters);
    EXPECT_TRUE(Goal()->reached());
    engine->RunFor(0.6);
    EXPECT_TRUE(Game()->isLevelComplete()) << "the completion earned before the kill";
    EXPECT_EQ(Prefs::GetInt("CurrentLevelForUI"), 5);
}

TEST_F(LevelGoalFixture, TheGoalBoxStepsAsideWhileTheHintShows) {
    Start();
    EXPECT_TRUE(Active("GoalBox")) << "no hint: the goal shows";
    FindAny("Hint")->transform().SetLocalScale(Vec3(1.f));
    engine->Step(1);
    EXPECT_FALSE(Active("GoalBox"));
    // The scale stays at 1 here, so only the active flag can bring the box back.
    FindAny("Hint")->SetActive(false);
    engine->Step(1);
    EXPECT_TRUE(Active("GoalBox")) << "an inactive hint takes no room";
}

TEST_F(LevelGoalFixture, ASceneWithoutGoalsIgnoresReports) {
    // Replaces the goal scene set by the fixture. The static report calls then have no LevelGoal
    // to reach and must neither fail nor store progress.
    sceneText = kGameScene;
    Start();
    LevelGoal::ReportSale();
    LevelGoal::ReportIncome(10);
    engine->RunFor(1.0);
    EXPECT_FALSE(Game()->isLevelComplete());
    EXPECT_FALSE(Prefs::HasKey(LevelGoal::kProgressKey));
}

}  // namespace
