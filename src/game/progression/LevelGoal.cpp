#include "game/progression/LevelGoal.h"

#include <algorithm>
#include <cmath>

#include "game/frame/GameManager.h"
#include "game/frame/LevelManager.h"
#include "game/frame/MoneyManager.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "game/projects/ProductManager.h"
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
    f("box", box);
    f("yieldTo", yieldTo);
}

void LevelGoal::Start() {
    if (GameManager* gm = GameManager::Instance()) gm->OnLevelComplete().Add(this, &LevelGoal::OnLevelComplete);
    LevelManager* lm = LevelManager::Instance();
    if (!lm || goals.empty()) return;
    const int index = std::clamp(lm->GetCurrentLevel(), 0, int(goals.size()) - 1);
    current_ = index;
    shownLevel_ = lm->GetCurrentLevelForUI();
    // Laps of the random loop: the shown number keeps counting past the authored levels.
    const int laps = std::max(0, (shownLevel_ - 1) / int(std::max<size_t>(lm->levelItems.size(), 1)));
    const PrinterManager* pm = PrinterManager::Instance();
    int roster = 0;  // printers that exist, bought or not
    if (pm)
        for (const Ref<Printer>& p : pm->printers) roster += p ? 1 : 0;
    auto targetOf = [&](const LevelGoalItem& item) {
        float t = std::max(1.f, item.target * (1.f + loopGrowth * float(laps)));
        t = item.kind == LevelGoalKind::EarnMoney ? std::round(t) : std::ceil(t);
        // Growth must not ask for more printers than the floor has, or the level could never end.
        if (item.kind == LevelGoalKind::OwnPrinters && roster > 0) t = std::min(t, float(roster));
        return t;
    };
    target_ = targetOf(*current());
    // Progress stored for another level (or none) starts this one from zero.
    const bool mine = Prefs::HasKey(kProgressLevelKey) && Prefs::GetInt(kProgressLevelKey) == shownLevel_;
    const float stored = mine ? Prefs::GetFloat(kProgressKey, 0.f) : 0.f;
    // A lap's printer goal already met on arrival would pay its reward for nothing, every time the
    // loop draws it: with nothing left to buy, the level asks for sales instead. One met during
    // this level (and killed before the level advanced) stays what it was.
    const bool printerGoalMet = stored == kPrinterGoalMet;
    if (laps > 0 && current()->kind == LevelGoalKind::OwnPrinters && !printerGoalMet &&
        float(PrintersOwned()) >= target_) {
        const auto sell = std::find_if(goals.begin(), goals.end(),
                                       [](const LevelGoalItem& g) { return g.kind == LevelGoalKind::SellProducts; });
        if (sell != goals.end()) {
            current_ = int(sell - goals.begin());
            target_ = targetOf(*current());
        }
    }
    counted_ = std::isfinite(stored) && stored > 0 ? stored : 0.f;
    if (!mine) {
        Prefs::SetInt(kProgressLevelKey, shownLevel_);
        Prefs::SetFloat(kProgressKey, 0.f);
    }
    Refresh();
}

void LevelGoal::Update() {
    if (SceneObject* b = box.Get()) {
        const SceneObject* hint = yieldTo.Get();
        const bool hintShown = hint && hint->activeInHierarchy() && hint->transform().localScale().x > 0.01f;
        if (b->activeSelf() == hintShown) b->SetActive(!hintShown);
    }
    if (!current() || reached_) return;
    // The printer goal follows the roster; the counted goals change only through Count.
    if (current()->kind == LevelGoalKind::OwnPrinters) Refresh();
}

void LevelGoal::OnDisable() {
    if (GameManager* gm = GameManager::Instance()) gm->OnLevelComplete().Remove(this, &LevelGoal::OnLevelComplete);
}

// The money of the last sales often still lies on the stack when the level ends; the result
// panel's "Next" reloads the scene and would drop it. It is paid into the wallet now (it belongs
// to no goal any more: the level has ended).
void LevelGoal::OnLevelComplete() {
    ProductManager* pm = ProductManager::Instance();
    MoneyManager* mm = MoneyManager::Instance();
    if (!pm || !mm) return;
    float uncollected = 0;
    for (const Ref<Money>& r : pm->TakeLaidMoneys())
        if (Money* m = r.Get(); m && !m->isAnimationStarted() && std::isfinite(m->amount) && m->amount > 0) {
            uncollected += m->amount;
            scene().Destroy(&m->gameObject());
        }
    if (uncollected > 0) mm->SetMoney(uncollected);
}

void LevelGoal::ReportIncome(float amount) {
    if (LevelGoal* g = Instance(); g && amount > 0 && std::isfinite(amount)) g->Count(LevelGoalKind::EarnMoney, amount);
}

void LevelGoal::ReportSale() {
    if (LevelGoal* g = Instance()) g->Count(LevelGoalKind::SellProducts, 1.f);
}

void LevelGoal::Count(LevelGoalKind kind, float amount) {
    if (!current() || reached_ || current()->kind != kind) return;
    // The level reward is paid after the level ended: it belongs to no goal.
    if (GameManager* gm = GameManager::Instance(); gm && gm->isLevelEnd()) return;
    counted_ += amount;
    Prefs::SetFloat(kProgressKey, counted_);
    Refresh();
}

// A printer bought in an earlier level reads its state from the save record in its own Start,
// which may come after this one: the record counts too.
int LevelGoal::PrintersOwned() const {
    int n = 0;
    GameManager* gm = GameManager::Instance();
    if (PrinterManager* pm = PrinterManager::Instance())
        for (const Ref<Printer>& p : pm->printers)
            if (const Printer* printer = p.Get()) {
                const PrinterDataProperties* entry = gm ? gm->gameData.FindPrinter(printer->id) : nullptr;
                if (printer->isUnlocked || (entry && entry->isSetted && entry->isUnlocked)) ++n;
            }
    return n;
}

float LevelGoal::progress() const {
    if (!current()) return 0;
    const float v = current()->kind == LevelGoalKind::OwnPrinters ? float(PrintersOwned()) : counted_;
    return std::min(v, target_);
}

void LevelGoal::Refresh() {
    const float p = progress();
    if (p != lastShown_) {
        lastShown_ = p;
        const bool money = current()->kind == LevelGoalKind::EarnMoney;
        const std::string& language = Localization::CurrentLanguage();
        if (goalTarget_ != target_ || goalMoney_ != money || goalKey_ != current()->textKey ||
            goalLanguage_ != language) {
            goalTarget_ = target_;
            goalMoney_ = money;
            goalKey_ = current()->textKey;
            goalLanguage_ = language;
            goal_.assign(money ? "$" : "");
            goal_ += FormatF0(target_);
            goalLine_ = FillPlaceholder(Localization::GetText(current()->textKey), goal_);
        }
        if (Text* t = goalText.Get()) t->SetText(goalLine_);
        progressLine_.assign(money ? "$" : "");
        progressLine_ += FormatF0(money ? std::floor(p) : p);
        progressLine_ += " / ";
        progressLine_ += goal_;
        if (Text* t = progressText.Get()) t->SetText(progressLine_);
        if (UiImage* fill = progressFill.Get()) fill->fillAmount = target_ > 0 ? p / target_ : 0.f;
    }
    if (p >= target_ && !reached_) {
        reached_ = true;
        if (current()->kind == LevelGoalKind::OwnPrinters) Prefs::SetFloat(kProgressKey, kPrinterGoalMet);
        if (GameManager* gm = GameManager::Instance(); gm && !gm->isLevelEnd()) gm->StartLevelComplete(completeDelay);
    }
}

}  // namespace pw
