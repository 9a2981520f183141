#pragma once
// The goal of each level: sell so many products, own so many printers, or earn so much money.
// The HUD shows a short text and a progress bar; reaching the goal starts the level-complete flow
// (GameManager.StartLevelComplete), whose panel's "Next" loads the next level with its goal.
//
// Progress of the counted goals (sales, earnings) is kept under its own preference keys, tagged
// with the shown level number it belongs to, so a restart or a kill resumes it and a new level
// starts from zero. The printer goal counts the printers owned right now; it stores only that it
// was met (kPrinterGoalMet), so a kill before the level advances finds it as it was.
#include <string>
#include <vector>

#include "game/frame/Singleton.h"

namespace pw {

class Text;
class UiImage;

enum class LevelGoalKind : int { SellProducts = 0, OwnPrinters = 1, EarnMoney = 2 };
PW_ENUM_NAMES(LevelGoalKind, SellProducts, OwnPrinters, EarnMoney)

struct LevelGoalItem {
    LevelGoalKind kind = LevelGoalKind::SellProducts;
    float target = 1;     // products, printers or money
    std::string textKey;  // localised text with "{0}" for the target, e.g. "Sell {0} products"
    void Visit(Fields& f) {
        f("kind", kind);
        f("target", target);
        f("textKey", textKey);
    }
};

class LevelGoal final : public Singleton<LevelGoal> {
public:
    static constexpr const char* kProgressKey = "LevelGoalProgress";
    static constexpr const char* kProgressLevelKey = "LevelGoalLevel";
    static constexpr float kPrinterGoalMet = -1.f;  // the progress stored once a printer goal is met

    std::vector<LevelGoalItem> goals;  // one per level, in LevelManager's order
    // Levels played after the last one (the random loop) ask for more: the target grows by this
    // fraction for each lap past the authored levels.
    float loopGrowth = 0.5f;
    float completeDelay = 1.0f;  // seconds of game time between reaching the goal and the panel
    Ref<Text> goalText;
    Ref<Text> progressText;
    Ref<UiImage> progressFill;  // a filled image; fillAmount is the progress
    // The goal's box steps aside while `yieldTo` shows (the tutorial's hint band, which takes the
    // same place at the top of the screen): shown when `yieldTo` is inactive or scaled to nothing.
    Ref<SceneObject> box;
    Ref<SceneObject> yieldTo;

    void Visit(Fields& f) override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

    // Income and sales as they happen (the wallet and the sales desk report them). Ignored when
    // there is no goal object, after the level has ended, and for kinds that do not count them.
    static void ReportIncome(float amount);
    static void ReportSale();

    // The goal of this level, or nullptr before Start or with no goals authored.
    const LevelGoalItem* current() const {
        return current_ >= 0 && size_t(current_) < goals.size() ? &goals[size_t(current_)] : nullptr;
    }
    float target() const { return target_; }
    float progress() const;  // in the goal's unit, never above the target
    bool reached() const { return reached_; }

private:
    void Count(LevelGoalKind kind, float amount);
    void OnLevelComplete();
    void Refresh();
    int PrintersOwned() const;

    int current_ = -1;  // index into goals (not a pointer: goals may be reassigned)
    float target_ = 0;
    float counted_ = 0;  // sales or earnings so far in this level
    int shownLevel_ = 0;
    float lastShown_ = -1;
    bool reached_ = false;
    // The goal line as last written and what it was written from: it is built again only when
    // one of those changes, not at every sale; the texts are built in buffers kept between sales.
    std::string goal_, goalLine_, progressLine_, goalLanguage_, goalKey_;
    float goalTarget_ = -1;
    bool goalMoney_ = false;
};

}  // namespace pw
