// The tutorial steps: what opening and closing show and hide, the record of completed steps and
// its effect across reloads and restarts, and a switched-off tutorial.
#include "game/GameFixture.h"
#include "support/SceneBuilder.h"

using namespace pw;
using namespace pw::test;

namespace {

using Names = std::vector<std::string>;

struct TutorialFixture : GameFixture {
    TutorialManager* tm() { return TutorialManager::Instance(); }
    float PanelScale() { return FindAny("TutorialPanel")->transform().localScale().x; }
    PlayerController* worker() { return PlayerController::Instance(); }
    Names Completed() { return Data().completedTutorials; }
};

TEST_F(TutorialFixture, TheFirstStepOpensAtStartWithItsPanelGuidesAndArrow) {
    Start();
    EXPECT_EQ(tm()->currentTutorialName(), "go_to_select_project");
    EXPECT_EQ(TextOf("TutorialText"), "Walk to the desk");
    EXPECT_TRUE(Active("DeskMarker"));
    EXPECT_TRUE(worker()->showArrow());
    EXPECT_EQ(worker()->arrowTarget(), Find("DeskSpot"));
    EXPECT_TRUE(Active("Arrow"));
    engine->RunFor(0.25);
    EXPECT_FLOAT_EQ(PanelScale(), 1.f);
    EXPECT_TRUE(Completed().empty()) << "opening records nothing";
}

// Closing a step and opening the next in the same step: the later panel tween decides, so the
// panel ends up shown with the next step's text.
TEST_F(TutorialFixture, ClosingAndOpeningTheNextInOneStepLeavesTheNextOneShown) {
    Start();
    engine->RunFor(0.25);
    tm()->CloseTutorial("go_to_select_project");
    tm()->OpenTutorial("select_project");
    EXPECT_EQ(tm()->currentTutorialName(), "select_project");
    EXPECT_EQ(TextOf("TutorialText"), "Pick a project");
    EXPECT_FALSE(Active("DeskMarker"));
    EXPECT_FALSE(worker()->showArrow()) << "the closed step's arrow is hidden; the next has none";
    EXPECT_FALSE(Active("Arrow"));
    engine->RunFor(0.3);
    EXPECT_FLOAT_EQ(PanelScale(), 1.f);
    EXPECT_EQ(Completed(), Names{"go_to_select_project"});
    EXPECT_NE(Prefs::GetString("GameData").find(R"("completedTutorials":["go_to_select_project"])"), std::string::npos);

    tm()->CloseTutorial("select_project");
    EXPECT_EQ(tm()->currentTutorialName(), " ");
    engine->RunFor(0.3);
    EXPECT_FLOAT_EQ(PanelScale(), 0.f);
}

// The chain as the game drives it, recorded in the order of completion; completed steps never
// open again, after a reload or a restart either.
TEST_F(TutorialFixture, TheWholeChainIsRecordedInOrderAndNeverOpensAgain) {
    Start();
    const char* chain[] = {"go_to_select_project", "select_project",    "go_to_material_productor",
                           "go_to_printer",        "take_product_part", "go_to_merge_area",
                           "sell_product"};
    for (size_t i = 0; i < 7; ++i) {
        if (i > 0) tm()->OpenTutorial(chain[i]);
        EXPECT_EQ(tm()->currentTutorialName(), chain[i]);
        tm()->CloseTutorial(chain[i]);
    }
    const Names all(std::begin(chain), std::end(chain));
    EXPECT_EQ(Completed(), all);
    EXPECT_TRUE(tm()->AllCompleted());
    for (const char* name : chain) {
        tm()->OpenTutorial(name);
        EXPECT_EQ(tm()->currentTutorialName(), " ") << name;
        tm()->CloseTutorial(name);
    }
    EXPECT_EQ(Completed(), all) << "closing a completed step records it only once";

    Reload();
    EXPECT_EQ(tm()->currentTutorialName(), "") << "the start-up step is completed";
    EXPECT_FALSE(Active("DeskMarker"));
    Restart();
    EXPECT_EQ(tm()->currentTutorialName(), "");
    tm()->OpenTutorial("take_product_part");
    EXPECT_EQ(tm()->currentTutorialName(), "");
    EXPECT_EQ(Completed(), all);
}

// A step need not be open or current to be closed; a skipped one stays open to its next opener.
TEST_F(TutorialFixture, ClosingRecordsAnyStepAndASkippedStepOpensLater) {
    Start();
    tm()->CloseTutorial("go_to_printer");  // never opened
    EXPECT_EQ(Completed(), Names{"go_to_printer"});
    EXPECT_EQ(tm()->currentTutorialName(), " ");
    tm()->OpenTutorial("go_to_printer");
    EXPECT_EQ(tm()->currentTutorialName(), " ");
    tm()->OpenTutorial("go_to_material_productor");
    tm()->OpenTutorial("go_to_material_productor");  // opened again: the opening runs once more
    EXPECT_EQ(tm()->currentTutorialName(), "go_to_material_productor");
    EXPECT_TRUE(Active("MachineMarker"));
    EXPECT_EQ(worker()->arrowTarget(), Find("MachineSpot"));
    EXPECT_EQ(Completed(), Names{"go_to_printer"});
}

TEST_F(TutorialFixture, AStepWithoutDescriptionLeavesThePanelAsItIs) {
    Start();
    tm()->CloseTutorial("go_to_select_project");
    engine->RunFor(0.3);
    ASSERT_FLOAT_EQ(PanelScale(), 0.f);
    tm()->OpenTutorial("take_product_part");
    engine->RunFor(0.3);
    EXPECT_EQ(tm()->currentTutorialName(), "take_product_part");
    EXPECT_FLOAT_EQ(PanelScale(), 0.f);
    EXPECT_EQ(TextOf("TutorialText"), "Walk to the desk") << "the last description stays";
}

// A name the scene has no step for opens nothing and records nothing, so a later scene that adds
// the step still shows it.
TEST_F(TutorialFixture, ANameWithoutAStepChangesNothing) {
    Start();
    tm()->OpenTutorial("dance");
    EXPECT_EQ(tm()->currentTutorialName(), "go_to_select_project");
    tm()->CloseTutorial("dance");
    EXPECT_EQ(tm()->currentTutorialName(), "go_to_select_project");
    EXPECT_TRUE(Completed().empty());
    EXPECT_TRUE(Active("DeskMarker"));
}

TEST_F(TutorialFixture, ASwitchedOffTutorialOpensAndRecordsNothing) {
    SceneBuilder b(kGameScene);
    b.BaseComponent("Managers", "TutorialManager")["enableTutorial"] = false;
    Start(b.Text());
    engine->RunFor(0.3);
    EXPECT_EQ(tm()->currentTutorialName(), "");
    EXPECT_FLOAT_EQ(PanelScale(), 0.f);
    EXPECT_FALSE(Active("DeskMarker"));
    EXPECT_FALSE(worker()->showArrow());
    tm()->OpenTutorial("select_project");
    tm()->CloseTutorial("select_project");
    EXPECT_EQ(tm()->currentTutorialName(), "");
    EXPECT_TRUE(Completed().empty());
}

}  // namespace
