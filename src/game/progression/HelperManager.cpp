/*
 * Keeps the hired helpers as a paid progression that survives restarts. Start restores the count
 * and levels from Prefs, spawns the workers and credits time away; each purchase then goes through
 * Spend, stores the new value, passes it to the workers and refreshes the panel. For the workers
 * it also adds up how many blocks the printers still lack, less what other helpers have already
 * claimed. A wall-clock stamp, rewritten at intervals while there are helpers, is what the next
 * Start measures the absence from. Earnings wait in pending_ until they are collected.
 */
#include "game/progression/HelperManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "game/frame/Feedback.h"
#include "game/frame/MoneyManager.h"
#include "game/frame/ObjectPool.h"
#include "game/frame/UIManager.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "game/worker/HelperWorker.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/Ui.h"
#include "util/Format.h"
#include "util/UtilScript.h"

namespace pw {

PW_COMPONENT(HelperManager);
PW_METHOD(HelperManager, HireHelper);
PW_METHOD(HelperManager, UpgradeHelperSpeed);
PW_METHOD(HelperManager, UpgradeHelperCapacity);
PW_METHOD(HelperManager, CollectAwayEarnings);

// Returned by reference, so assigning to the result replaces the clock for StoreClock and
// CheckAway alike. Whatever is put there must count in seconds, since CheckAway compares
// differences with awayMinSeconds.
std::function<int64_t()>& HelperManager::WallClock() {
    static std::function<int64_t()> clock = [] { return UtilScript::Timestamp() / 1000; };
    return clock;
}

void HelperManager::Visit(Fields& f) {
    f("helperPrefab", helperPrefab);
    f("spawnPoint", spawnPoint);
    f("machinePoint", machinePoint);
    f("hirePrices", hirePrices);
    f("upgrade", upgrade);
    f("panel", panel);
    f("hireButton", hireButton);
    f("hirePriceText", hirePriceText);
    f("hireCountText", hireCountText);
    f("awayIncomePerHelperMinute", awayIncomePerHelperMinute);
    f("awayRateFraction", awayRateFraction);
    f("awayMinSeconds", awayMinSeconds);
    f("awayCapSeconds", awayCapSeconds);
    f("clockWriteInterval", clockWriteInterval);
    f("awayPanel", awayPanel);
    f("awayText", awayText);
    f("awayTextKey", awayTextKey);
}

void HelperManager::Awake() {
    if (!Register()) return;
    helpers_.reserve(hirePrices.size());
    // The rig goes on the template, so that a helper hired in play is a copy carrying it (a
    // rig built in a copy's Awake is a burst of allocations in the frame of the hire).
    if (SceneObject* tmpl = helperPrefab.Get()) {
        std::vector<ProceduralCharacter*> rigs;
        tmpl->GetComponentsInChildren(rigs, true);
        for (ProceduralCharacter* rig : rigs) rig->BuildRig();
    }
}

// The order matters: Spawn gives each worker its speed and capacity from the levels, and CheckAway
// computes earnings from the count and the speed level, so all three values must be restored
// first.
void HelperManager::Start() {
    // Stored levels are clamped to the tables, so an edited file or a shorter table cannot break play.
    count_ = std::clamp(Prefs::GetInt(kCountKey, 0), 0, maxHelpers());
    // Levels count from 1. std::clamp needs its lower bound not above the upper one, so the level
    // tables must yield a maximum of at least 1.
    upgrade.speedLevel = std::clamp(Prefs::GetInt(kSpeedLevelKey, 1), 1, upgrade.MaxSpeedLevel());
    upgrade.capacityLevel = std::clamp(Prefs::GetInt(kCapacityLevelKey, 1), 1, upgrade.MaxCapacityLevel());
    for (int i = 0; i < count_; ++i) Spawn();
    CheckAway();
    RefreshPanel();
}

void HelperManager::Update() {
    if (count_ > 0) {
        clockTimer_ += Time::unscaledDeltaTime();
        // StoreClock also resets the timer. When play ends between two writes, the time since the
        // last write counts as time away.
        if (clockTimer_ >= clockWriteInterval) StoreClock();
    }
}

// The count is the index of the next price: with one helper hired, hirePrices[1] is due. The -1
// for a full roster is refused by Spend and shown as MAX by RefreshPanel.
float HelperManager::HirePrice() const { return count_ < maxHelpers() ? hirePrices[size_t(count_)] : -1.f; }

// Neither changes nor stores count_, so Start can call it to restore helpers and HireHelper to add
// one. The place comes from the list size: the third helper stands 1.8 units along x from the
// spawn point.
void HelperManager::Spawn() {
    SceneObject* tmpl = helperPrefab.Get();
    if (!tmpl) return;
    Vec3 pos = spawnPoint ? spawnPoint->transform().position() : Vec3(0.f);
    // Side by side, so that two helpers never start inside each other.
    pos.x += 0.9f * float(helpers_.size());
    // From the pool, which a reload fills with a copy per place in the hire table.
    SceneObject* copy = ObjectPool::Take(scene(), *tmpl, {.parent = nullptr, .position = &pos});
    HelperWorker* h = copy ? copy->GetComponent<HelperWorker>() : nullptr;
    if (!h) return;
    h->SetProperties(helperSpeed(), helperCapacity());
    helpers_.push_back(h);
}

void HelperManager::ApplyToHelpers() {
    for (const Ref<HelperWorker>& r : helpers_)
        if (HelperWorker* h = r.Get()) h->SetProperties(helperSpeed(), helperCapacity());
}

bool HelperManager::Spend(float price) {
    MoneyManager* mm = MoneyManager::Instance();
    // Pressing a greyed button, or a call from elsewhere, never spends money that is not there.
    if (!mm || price < 0 || price > mm->GetTotalMoney()) return false;
    // SetMoney takes a change, not a new total, hence the minus sign.
    mm->SetMoney(-price);
    Feedback::Sound("purchase");
    return true;
}

// The price must be read before the count goes up, or the helper after this one would be charged.
void HelperManager::HireHelper() {
    if (!Spend(HirePrice())) return;
    ++count_;
    Prefs::SetInt(kCountKey, count_);
    Spawn();
    // Update writes no stamp while there are no helpers, so the first hire writes one at once;
    // otherwise an absence starting before the next interval would have no fresh stamp to be
    // measured from.
    if (count_ == 1) StoreClock();
    RefreshPanel();
}

void HelperManager::UpgradeHelperSpeed() {
    if (!Spend(upgrade.SpeedPriceAt(upgrade.speedLevel))) return;
    ++upgrade.speedLevel;
    Prefs::SetInt(kSpeedLevelKey, upgrade.speedLevel);
    // Spawn only sets the properties of new workers; those already at work need the raised level
    // passed on here.
    ApplyToHelpers();
    RefreshPanel();
}

void HelperManager::UpgradeHelperCapacity() {
    if (!Spend(upgrade.CapacityPriceAt(upgrade.capacityLevel))) return;
    ++upgrade.capacityLevel;
    Prefs::SetInt(kCapacityLevelKey, upgrade.capacityLevel);
    ApplyToHelpers();
    RefreshPanel();
}

void HelperManager::RefreshPanel() {
    MoneyManager* mm = MoneyManager::Instance();
    const float money = mm ? mm->GetTotalMoney() : 0.f;
    RefreshUpgradeRows(upgrade, money);
    const float price = HirePrice();
    if (Text* t = hirePriceText.Get()) t->SetText(price < 0 ? "MAX" : "$" + FormatGeneral(price));
    if (Text* t = hireCountText.Get()) t->SetText(std::to_string(count_) + " / " + std::to_string(maxHelpers()));
    // Mirrors the test in Spend, so a full roster or too little money greys the button.
    if (Button* b = hireButton.Get()) b->interactable = price >= 0 && price <= money;
}

// The asking helper passes itself as `except`, so that its own load does not reduce what it may
// still bring.
int HelperManager::PromisedTo(const Printer& printer, const HelperWorker* except) const {
    int n = 0;
    for (const Ref<HelperWorker>& r : helpers_)
        if (const HelperWorker* h = r.Get(); h && h != except) n += h->PromisedTo(printer);
    return n;
}

// A printer with capacity 10 that holds 4 and is promised 3 adds 3; another helper holding 2 at
// the machine then leaves 1. The floor of zero per printer stops an overpromised printer from
// cancelling the need of another.
int HelperManager::BlocksWanted(const HelperWorker* except) const {
    int wanted = 0;
    if (PrinterManager* pm = PrinterManager::Instance())
        for (const Ref<Printer>& r : pm->printers)
            if (const Printer* p = r.Get(); p && p->isUnlocked)
                wanted += std::max(0, p->materialCapacity() - p->materialCount() - PromisedTo(*p, except));
    // Blocks another helper holds at the machine have no printer yet but will fill one: two
    // helpers taking side by side would otherwise both take for the same empty slots.
    for (const Ref<HelperWorker>& r : helpers_)
        if (const HelperWorker* h = r.Get(); h && h != except)
            if (h->state() == HelperState::ToMachine || h->state() == HelperState::Taking) wanted -= h->carried();
    return std::max(0, wanted);
}

Vec3 HelperManager::MachineStandPoint() const {
    return machinePoint ? machinePoint->transform().position() : Vec3(0.f);
}

// Earnings grow with time, head count and speed relative to level 1: 600 s at 5 per helper minute
// with 2 helpers at 1.5 times the first speed give 10 * 5 * 2 * 1.5 = 150. The negated comparison
// also turns away NaN.
float HelperManager::AwayEarnings(double seconds) const {
    if (count_ <= 0 || !(seconds > 0)) return 0.f;
    const float first = upgrade.SpeedAt(1);
    const float speedFactor = first > 0 ? helperSpeed() / first : 1.f;
    return float(seconds / 60.0) * awayIncomePerHelperMinute * float(count_) * speedFactor;
}

void HelperManager::StoreClock() {
    clockTimer_ = 0;
    char text[24];
    // to_chars writes no terminator, so the length comes from `end`. 24 characters hold any 64-bit
    // value, sign included.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, WallClock()());
    if (ec == std::errc()) Prefs::SetString(kAwayClockKey, std::string_view(text, size_t(end - text)));
}

// Uncollected earnings are loaded first and new ones added to them, so leaving the panel
// unanswered loses nothing.
void HelperManager::CheckAway() {
    const float stored = Prefs::GetFloat(kAwayPendingKey, 0.f);
    pending_ = std::isfinite(stored) && stored > 0 ? stored : 0.f;
    if (count_ > 0) {
        const std::string text = Prefs::GetString(kAwayClockKey);
        int64_t then = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), then);
        // The whole text must parse as a positive number; "12x" is refused because characters
        // remain after the digits.
        const bool readable = !text.empty() && ec == std::errc() && ptr == text.data() + text.size() && then > 0;
        const int64_t now = WallClock()();
        // A clock that went backwards, a short pause or no reading at all credit nothing.
        if (readable && now - then >= int64_t(awayMinSeconds)) {
            // Time beyond the cap earns nothing: with a cap of 7200 s, an absence of 10000 s
            // counts as 7200. The fraction is applied afterwards and the result rounded down to
            // whole money.
            const double away = std::min(double(now - then), double(awayCapSeconds));
            const float earned = std::floor(AwayEarnings(away) * awayRateFraction);
            if (earned > 0) {
                pending_ += earned;
                Log::Info("helpers earned " + FormatF0(earned) + " in " + FormatF0(away) + " s away");
            }
        }
        // Stamped even when nothing was credited, and only after the old stamp was read, so the
        // same absence is never counted twice.
        StoreClock();
    }
    Prefs::SetFloat(kAwayPendingKey, pending_);
    if (pending_ <= 0) return;
    if (Text* t = awayText.Get()) {
        t->SetText(FillPlaceholder(Localization::GetText(awayTextKey), "$" + FormatF0(pending_)));
    }
    if (UIManager* ui = UIManager::Instance(); ui && awayPanel)
        ui->OpenPanel(awayPanel.Get());
    else if (SceneObject* p = awayPanel.Get())
        p->SetActive(true);
}

void HelperManager::CollectAwayEarnings() {
    if (pending_ > 0)
        if (MoneyManager* mm = MoneyManager::Instance()) {
            mm->SetMoney(pending_);
            Feedback::Sound("coin");
        }
    // Cleared in memory and in Prefs, so neither a second press nor the next start pays the same
    // sum again.
    pending_ = 0;
    Prefs::SetFloat(kAwayPendingKey, 0.f);
    if (SceneObject* p = awayPanel.Get()) p->SetActive(false);
}

}  // namespace pw
