#include "game/progression/LevelGoal.h"

#include <algorithm>
#include <cmath>

#include "game/frame/GameManager.h"
#include "game/frame/LevelManager.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "platform/Localization.h"
#include "platform/Prefs.h"
#include "platform/Ui.h"
#include "util/Format.h"

namespace pw {

PW_COMPONENT(LevelGoal);

void LevelGoal::Visit(Fields& f) {
    f("goals", goals);
    f("loopGrowth", loopGrowth);
    f("completeDelay", completeDelay);
    f("goalText", goalText);
    f("progressText", progressText);
    f("progressFill", progressFill);
}

void LevelGoal::Start() {
    LevelManager* lm = LevelManager::Instance();
    if (!lm || goals.empty()) return;
    const int index = std::clamp(lm->GetCurrentLevel(), 0, int(goals.size()) - 1);
    current_ = &goals[size_t(index)];
    shownLevel_ = lm->GetCurrentLevelForUI();
    // Laps of the random loop: the shown number keeps counting past the authored levels.
    const int laps = std::max(0, (shownLevel_ - 1) / int(std::max<size_t>(lm->levelItems.size(), 1)));
    target_ = std::max(1.f, current_->target * (1.f + loopGrowth * float(laps)));
    if (current_->kind == LevelGoalKind::EarnMoney) target_ = std::round(target_);
    else target_ = std::ceil(target_);
    // Progress stored for another level (or none) starts this one from zero.
    const bool mine = Prefs::HasKey(kProgressLevelKey) && Prefs::GetInt(kProgressLevelKey) == shownLevel_;
    const float stored = mine ? Prefs::GetFloat(kProgressKey, 0.f) : 0.f;
    counted_ = std::isfinite(stored) && stored > 0 ? stored : 0.f;
    if (!mine) {
        Prefs::SetInt(kProgressLevelKey, shownLevel_);
        Prefs::SetFloat(kProgressKey, 0.f);
    }
    Refresh();
}

void LevelGoal::Update() {
    if (!current_ || reached_) return;
    // The printer goal follows the roster; the counted goals change only through Count.
    if (current_->kind == LevelGoalKind::OwnPrinters) Refresh();
}

void LevelGoal::ReportIncome(float amount) {
    if (LevelGoal* g = Instance(); g && amount > 0 && std::isfinite(amount)) g->Count(LevelGoalKind::EarnMoney, amount);
}

void LevelGoal::ReportSale() {
    if (LevelGoal* g = Instance()) g->Count(LevelGoalKind::SellProducts, 1.f);
}

void LevelGoal::Count(LevelGoalKind kind, float amount) {
    if (!current_ || reached_ || current_->kind != kind) return;
    // The level reward is paid after the level ended: it belongs to no goal.
    if (GameManager* gm = GameManager::Instance(); gm && gm->isLevelEnd) return;
    counted_ += amount;
    Prefs::SetFloat(kProgressKey, counted_);
    Refresh();
}

int LevelGoal::PrintersOwned() const {
    int n = 0;
    if (PrinterManager* pm = PrinterManager::Instance())
        for (const Ref<Printer>& p : pm->printers)
            if (const Printer* printer = p.Get(); printer && printer->isUnlocked) ++n;
    return n;
}

float LevelGoal::progress() const {
    if (!current_) return 0;
    const float v = current_->kind == LevelGoalKind::OwnPrinters ? float(PrintersOwned()) : counted_;
    return std::min(v, target_);
}

void LevelGoal::Refresh() {
    const float p = progress();
    if (p != lastShown_) {
        lastShown_ = p;
        const bool money = current_->kind == LevelGoalKind::EarnMoney;
        const std::string goal = money ? "$" + FormatF0(target_) : FormatF0(target_);
        if (Text* t = goalText.Get()) {
            std::string s = Localization::GetText(current_->textKey);
            if (const size_t at = s.find("{0}"); at != std::string::npos) s.replace(at, 3, goal);
            t->SetText(s);
        }
        if (Text* t = progressText.Get()) t->SetText((money ? "$" + FormatF0(std::floor(p)) : FormatF0(p)) + " / " + goal);
        if (UiImage* fill = progressFill.Get()) fill->fillAmount = target_ > 0 ? p / target_ : 0.f;
    }
    if (p >= target_ && !reached_) {
        reached_ = true;
        if (GameManager* gm = GameManager::Instance(); gm && !gm->isLevelEnd) gm->StartLevelComplete(completeDelay);
    }
}

}  // namespace pw
