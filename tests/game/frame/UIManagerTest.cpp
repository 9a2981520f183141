// The HUD: level and wallet texts, the result panels after real-time delays, and the pop-in of
// the in-world panels.
#include "game/GameFixture.h"
#include "platform/Ease.h"

using namespace pw;
using namespace pw::test;

namespace {

struct HudFixture : GameFixture {
    UIManager* ui() { return UIManager::Instance(); }
    float ScaleOf(const char* name) { return FindAny(name)->transform().localScale().x; }
};

TEST_F(HudFixture, EveryLevelTextShowsTheLevelForDisplayAndTheWalletHasNoDecimals) {
    Prefs::SetInt("CurrentLevelForUI", 3);
    Prefs::SetInt("CurrentLevel", 2);
    Prefs::SetFloat("TotalMoney", 1234.4f);
    Start();
    EXPECT_EQ(TextOf("LevelTextTop"), "Level 3");
    EXPECT_EQ(TextOf("LevelTextResult"), "Level 3");
    EXPECT_EQ(TextOf("MoneyText"), "1234");
}

TEST_F(HudFixture, LevelStartShowsTheGameplayPanel) {
    Start();
    EXPECT_FALSE(Active("GamePlayPanel"));
    GameManager::Instance()->StartLevel();
    EXPECT_TRUE(Active("GamePlayPanel"));
}

// 1 s after the event the gameplay panel goes, 0.5 s later the result panel comes, in real time:
// a paused game (time scale 0) shows it all the same.
TEST_F(HudFixture, TheResultPanelsFollowTheirEventsInRealTimeAlsoWhenPaused) {
    struct Case {
        bool complete;
        const char* panel;
        const char* other;
    } cases[] = {{true, "LevelCompletePanel", "LevelFailPanel"}, {false, "LevelFailPanel", "LevelCompletePanel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        engine.reset();
        std::filesystem::remove_all(dataDir);
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = dataDir});
        Start();
        GameManager* gm = GameManager::Instance();
        gm->StartLevel();
        Time::SetTimeScale(0);
        if (c.complete)
            gm->OnLevelComplete().Raise();
        else
            gm->OnLevelFail().Raise();
        engine->Step(59);  // 0.983 s
        EXPECT_TRUE(Active("GamePlayPanel"));
        engine->Step(1);  // 1.0 s
        EXPECT_FALSE(Active("GamePlayPanel"));
        EXPECT_FALSE(Active(c.panel));
        engine->Step(29);  // 1.483 s
        EXPECT_FALSE(Active(c.panel));
        engine->Step(1);  // 1.5 s
        EXPECT_TRUE(Active(c.panel));
        EXPECT_FALSE(Active(c.other));
        EXPECT_FLOAT_EQ(Time::timeScale(), 0.f);
    }
}

TEST_F(HudFixture, OpeningAPanelPopsItInAndOpeningItAgainRestartsFromZero) {
    Start();
    SceneObject* panel = FindAny("MachineUpgradePanel");
    ui()->OpenPanel(panel);
    EXPECT_TRUE(panel->activeInHierarchy());
    EXPECT_FLOAT_EQ(ScaleOf("MachineUpgradePanel"), 0.f);
    engine->Step(18);  // 0.3 s
    EXPECT_GT(ScaleOf("MachineUpgradePanel"), 0.5f);
    ui()->OpenPanel(panel);
    EXPECT_FLOAT_EQ(ScaleOf("MachineUpgradePanel"), 0.f);
    engine->Step(12);  // 0.2 s of the new pop-in
    EXPECT_NEAR(ScaleOf("MachineUpgradePanel"), Evaluate(Ease::OutBounce, 0.5f), 1e-3f);
    engine->Step(12);
    EXPECT_FLOAT_EQ(ScaleOf("MachineUpgradePanel"), 1.f);
}

TEST_F(HudFixture, ClosingAPanelHidesItAtOnceAlsoThroughASceneBinding) {
    Start();
    SceneObject* panel = FindAny("ProductSelectPanel");
    ui()->OpenPanel(panel);
    engine->Step(30);
    ASSERT_TRUE(Ui::Click(*Get<Button>("CloseSelect")));
    EXPECT_FALSE(panel->activeSelf());
    ui()->OpenPanel(panel);
    ui()->ClosePanel(panel);
    EXPECT_FALSE(panel->activeSelf());
    ui()->OpenPanel(nullptr);  // a missing panel reference is skipped
    ui()->ClosePanel(nullptr);
}

}  // namespace
