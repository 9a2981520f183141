/*
 * Sells upgrade levels and keeps the upgrade panels in step with the save and the wallet. Start
 * copies the saved levels into the tables, wires the refused-press feedback and draws the rows.
 * The public purchase methods go through Buy, which checks the price against the wallet, raises
 * the level in the save entry, charges and applies the effect. The save entry is the authority;
 * the levels in the tables are copies that the rows and DeniedPress read, so SetLevelData has to
 * run before UpdateUI for a new level to show.
 */
#include "game/progression/UpgradeManager.h"

#include "game/frame/Effects.h"
#include "game/frame/Feedback.h"
#include "game/frame/GameManager.h"
#include "game/frame/MoneyManager.h"
#include "game/progression/UpgradeKinds.h"
#include "game/worker/PlayerController.h"
#include "platform/Localization.h"
#include "platform/Ui.h"
#include "util/Format.h"

namespace pw {

PW_COMPONENT(UpgradeManager);
PW_METHOD(UpgradeManager, SetPrinterCategoryButtons);
PW_METHOD(UpgradeManager, UpgradePrinterSpeed);
PW_METHOD(UpgradeManager, UpgradePrinterCapacity);
PW_METHOD(UpgradeManager, UpgradeMachineSpeed);
PW_METHOD(UpgradeManager, UpgradeMachineCapacity);
PW_METHOD(UpgradeManager, UpgradePlayerSpeed);
PW_METHOD(UpgradeManager, UpgradePlayerCapacity);
PW_METHOD(UpgradeManager, UpgradeSpeed);
PW_METHOD(UpgradeManager, UpgradeCapacity);

void UpgradeProperties::Visit(Fields& f) {
    if (f.mode() == Fields::Mode::Write) UpdateDerivedFlags();
    f("upgradeType", upgradeType);
    f("printerSize", printerSize);
    f("capacityLevelValues", capacityLevelValues);
    f("capacityUpgradePrices", capacityUpgradePrices);
    f("capacityUpgradeButton", capacityUpgradeButton);
    f("capacityUpgradePriceText", capacityUpgradePriceText);
    f("capacityUpgradeFromText", capacityUpgradeFromText);
    f("capacityUpgradeToText", capacityUpgradeToText);
    f("speedLevelValues", speedLevelValues);
    f("speedUpgradePrices", speedUpgradePrices);
    f("speedUpgradeButton", speedUpgradeButton);
    f("speedUpgradePriceText", speedUpgradePriceText);
    f("speedUpgradeFromText", speedUpgradeFromText);
    f("speedUpgradeToText", speedUpgradeToText);
    f("placementPoints", placementPoints);
    // The flags are not visited themselves, so they can only be rebuilt once upgradeType has been
    // read. The current levels are not visited either; SetLevelData fills them.
    if (f.IsReading()) UpdateDerivedFlags();
}

void UpgradeManager::Visit(Fields& f) {
    f("upgradeProperties", upgradeProperties);
    f("printerUpgradeCategoryButtons", printerUpgradeCategoryButtons);
    f("printerUpgradeRowGroups", printerUpgradeRowGroups);
    f("printerUpgradeCategoryButtonSelectedTextColor", printerUpgradeCategoryButtonSelectedTextColor);
    f("printerUpgradeCategoryButtonNonSelectedTextColor", printerUpgradeCategoryButtonNonSelectedTextColor);
    f("deniedMessageSeconds", deniedMessageSeconds);
}

namespace {
// Levels count from 1, the list from 0. With three values, level 2 reads index 1, level 5 is
// clamped to 3 and reads index 2, and level 0 reads index 0. The empty case returns first because
// clamp needs an upper bound of at least 1.
template <class V>
V ValueAt(const std::vector<V>& values, int level) {
    if (values.empty()) return V{};
    const int i = std::clamp(level, 1, int(values.size())) - 1;
    return values[size_t(i)];
}
// Returns -1 when there is nothing to buy, which Buy and DeniedPress test as a price below 0. With
// three levels and prices 10 and 25, level 2 costs 25 and level 3 gives -1. The test for a level
// below 1 comes first, so the cast to size_t does not see a negative number.
float PriceAt(const std::vector<float>& prices, int level, int maxLevel) {
    if (level < 1 || level >= maxLevel || size_t(level - 1) >= prices.size()) return -1.f;
    return prices[size_t(level - 1)];
}
}  // namespace

int UpgradeProperties::CapacityAt(int level) const { return ValueAt(capacityLevelValues, level); }
float UpgradeProperties::SpeedAt(int level) const { return ValueAt(speedLevelValues, level); }
float UpgradeProperties::CapacityPriceAt(int level) const {
    return PriceAt(capacityUpgradePrices, level, MaxCapacityLevel());
}
float UpgradeProperties::SpeedPriceAt(int level) const { return PriceAt(speedUpgradePrices, level, MaxSpeedLevel()); }

const PlacementPointsProperties* UpgradeProperties::PlacementAt(int level) const {
    if (placementPoints.empty()) return nullptr;
    const int i = std::clamp(level, 1, int(placementPoints.size())) - 1;
    return &placementPoints[size_t(i)];
}

void UpgradeManager::Start() {
    SetLevelData();
    denied_.assign(upgradeProperties.size() * 2, {});
    for (size_t i = 0; i < upgradeProperties.size(); ++i)
        for (int speed = 0; speed < 2; ++speed) {
            const Ref<Button>& r =
                speed ? upgradeProperties[i].speedUpgradeButton : upgradeProperties[i].capacityUpgradeButton;
            Button* b = r.Get();
            if (!b) continue;
            DeniedFeedback& d = denied_[2 * i + size_t(speed)];
            d.button = r;
            // The rest position is stored once here; read during a shake it would be an offset
            // one, and repeated presses would make the button drift.
            if (RectTransform* rt = b->GetComponent<RectTransform>()) d.home = rt->anchoredPosition();
            // Captures the table's index, not its address, so upgradeProperties must keep its
            // order from here on. The speed button of table 1 uses slot 2 * 1 + 1 = 3.
            b->onBlockedPress.AddListener([this, i, speed] { DeniedPress(i, speed != 0); });
        }
    UpdateUI();
    SetPrinterCategoryButtons(0);
}

void UpgradeManager::SetLevelData() {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    for (auto& table : upgradeProperties) {
        const UpgradeKind* kind = FindUpgradeKind(table.upgradeType);
        if (!kind) continue;
        // Kinds without a table per size are looked up under PartSize::S, the size their purchase
        // methods pass to Buy, so printerSize is ignored for them. A table without a save entry
        // keeps its present levels.
        UpgradeDataProperties* entry =
            gm->gameData.FindUpgrade(table.upgradeType, kind->perPrinterSize ? table.printerSize : PartSize::S);
        if (!entry) continue;
        table.speedLevel = entry->speedLevel;
        table.capacityLevel = entry->capacityLevel;
    }
}

UpgradeProperties* UpgradeManager::FindTable(UpgradeTypes type, PartSize size) {
    for (auto& t : upgradeProperties) {
        if (t.upgradeType != type) continue;
        if (const UpgradeKind* k = FindUpgradeKind(type); k && k->perPrinterSize && t.printerSize != size) continue;
        return &t;
    }
    return nullptr;
}

namespace {
void SetText(const Ref<Text>& t, const std::string& s) {
    if (Text* text = t.Get()) text->SetText(s);
}
// One panel row. Capacity values print as integers, speeds and prices in the general format.
template <class V, class Fmt>
void RefreshRow(int level, const std::vector<V>& values, const std::vector<float>& prices, float money,
                const Ref<Button>& button, const Ref<Text>& from, const Ref<Text>& to, const Ref<Text>& price,
                Fmt format) {
    if (values.empty()) return;
    const int n = int(values.size());
    const int l = std::clamp(level, 1, n);
    // The same conditions as in PriceAt, so the row and the purchase agree. With three values and
    // two prices, level 2 shows values[1] to values[2] at prices[1], and level 3 shows MAX. A
    // level whose price is missing from the list also shows MAX.
    const bool hasNext = level < n && size_t(level - 1) < prices.size() && level >= 1;
    SetText(from, format(values[size_t(l - 1)]));
    if (hasNext) {
        const float p = prices[size_t(level - 1)];
        SetText(to, format(values[size_t(level)]));
        SetText(price, "$" + FormatDisplay(p));
        if (Button* b = button.Get()) b->interactable = p <= money;
    } else {
        SetText(to, format(values[size_t(l - 1)]));
        SetText(price, "MAX");
        if (Button* b = button.Get()) b->interactable = false;
    }
}
}  // namespace

void RefreshUpgradeRows(const UpgradeProperties& t, float money) {
    RefreshRow(t.capacityLevel, t.capacityLevelValues, t.capacityUpgradePrices, money, t.capacityUpgradeButton,
               t.capacityUpgradeFromText, t.capacityUpgradeToText, t.capacityUpgradePriceText,
               [](int v) { return std::to_string(v); });
    // Speeds in the player's terms: the machine as blocks per second (its values are seconds
    // between blocks), everything else as a share of its first level's speed.
    const float base = t.speedLevelValues.empty() ? 1.f : t.speedLevelValues.front();
    // A machine interval of 1.5 s gives round(66.7) / 100 = 0.67 per second; for another kind
    // whose first speed is 2, a speed of 2.5 gives 125%. A divisor of zero or less is shown as 0.
    const bool interval = t.upgradeType == UpgradeTypes::Machine;
    RefreshRow(t.speedLevel, t.speedLevelValues, t.speedUpgradePrices, money, t.speedUpgradeButton,
               t.speedUpgradeFromText, t.speedUpgradeToText, t.speedUpgradePriceText, [base, interval](float v) {
                   if (interval) return FormatDisplay(v > 0 ? std::round(100.0 / v) / 100.0 : 0.0) + "/s";
                   return FormatDisplay(base > 0 ? std::round(100.0 * v / base) : 0.0) + "%";
               });
}

void UpgradeManager::UpdateUI() {
    MoneyManager* mm = MoneyManager::Instance();
    const float money = mm ? mm->GetTotalMoney() : 0.f;
    for (auto& t : upgradeProperties) RefreshUpgradeRows(t, money);
}

void UpgradeManager::DeniedPress(size_t table, bool speed) {
    if (table >= upgradeProperties.size() || 2 * table + 1 >= denied_.size()) return;
    DeniedFeedback& d = denied_[2 * table + (speed ? 1 : 0)];
    Button* b = d.button.Get();
    if (!b) return;
    // A side-to-side shake that dies out and ends where it began (no random draw: a refused press
    // must leave the game's random sequence alone too).
    if (RectTransform* rt = b->GetComponent<RectTransform>()) {
        d.shake.Kill();
        // The callback holds a handle and resolves it at each step, since the button may be gone
        // before the shake ends.
        Ref<RectTransform> ref = rt;
        const Vec2 home = d.home;
        // t runs from 0 to 1 in 0.4 s and 25.13 is about 8 pi, so the button makes four full
        // swings. The factor (1 - t) shrinks them: the first peak, near t = 0.06, is about 17
        // units, and at t = 1 the offset is exactly 0.
        d.shake = Tweens::Get()
                      .Float(
                          0.f, 1.f, 0.4f,
                          [ref, home](float t) {
                              if (RectTransform* r = ref.Get())
                                  r->SetAnchoredPosition(home + Vec2(18.f * std::sin(t * 25.13f) * (1.f - t), 0.f));
                          },
                          b->gameObject().handle())
                      .Realtime();
    }
    const UpgradeProperties& t = upgradeProperties[table];
    const int level = speed ? t.speedLevel : t.capacityLevel;
    const float price = speed ? t.SpeedPriceAt(level) : t.CapacityPriceAt(level);
    MoneyManager* mm = MoneyManager::Instance();
    const float money = mm ? mm->GetTotalMoney() : 0.f;
    if (price < 0 || price <= money) return;  // the highest level already says so
    std::string text =
        Localization::HasText("upgrade.missing") ? Localization::GetText("upgrade.missing") : "Need ${0}";
    // Rounded up so that the amount named is enough: a price of 50 with 37.75 in the wallet lacks
    // 12.25 and shows 13, where 12 would fall short.
    text = FillPlaceholder(std::move(text), FormatDisplay(std::ceil(double(price) - double(money))));
    SetText(speed ? t.speedUpgradePriceText : t.capacityUpgradePriceText, text);
    // Without this, the timer of an earlier press would run out first and wipe the new message
    // early.
    d.message.Kill();
    // Serves as a timer: its step does nothing, and UpdateUI at the end writes the price back over
    // the message.
    d.message = Tweens::Get()
                    .Float(
                        0.f, 1.f, deniedMessageSeconds, [](float) {}, handle())
                    .Realtime()
                    .OnComplete([this] { UpdateUI(); });
}

// _size is used as a list index, so a value outside the lists hides all the row groups and leaves
// every tab unselected.
void UpgradeManager::SetPrinterCategoryButtons(int _size) {
    // The printer panel shows the rows of the chosen size only.
    for (size_t i = 0; i < printerUpgradeRowGroups.size(); ++i)
        if (SceneObject* g = printerUpgradeRowGroups[i].Get()) g->SetActive(int(i) == _size);
    for (size_t i = 0; i < printerUpgradeCategoryButtons.size(); ++i) {
        Button* b = printerUpgradeCategoryButtons[i].Get();
        if (!b) continue;
        const bool selected = int(i) == _size;
        // The chosen tab: its colour shown, a little larger; the others bare and smaller.
        if (UiImage* img = b->GetComponent<UiImage>()) {
            Color c = img->color;
            c.a = selected ? 1.f : 0.f;
            img->color = c;
        }
        b->transform().SetLocalScale(Vec3(selected ? 1.08f : 0.92f));
        if (Transform* first = b->transform().firstChild())
            if (Text* t = first->gameObject().GetComponent<Text>())
                t->color = selected ? printerUpgradeCategoryButtonSelectedTextColor
                                    : printerUpgradeCategoryButtonNonSelectedTextColor;
    }
}

// The lookups and checks come before the first change, so a refused purchase leaves level and
// wallet as they were.
bool UpgradeManager::Buy(UpgradeTypes type, PartSize size, bool speed) {
    GameManager* gm = GameManager::Instance();
    MoneyManager* mm = MoneyManager::Instance();
    UpgradeProperties* table = FindTable(type, size);
    UpgradeDataProperties* entry = gm ? gm->gameData.FindUpgrade(type, size) : nullptr;
    if (!table || !entry || !mm) return false;
    // A reference into the save record, so ++level below changes the record itself. The price is
    // taken from this level, not from the table's copy, which may lag behind.
    int& level = speed ? entry->speedLevel : entry->capacityLevel;
    const float price = speed ? table->SpeedPriceAt(level) : table->CapacityPriceAt(level);
    // The greyed-out button is the first guard; this one keeps a click that slips past it (or a
    // binding called from elsewhere) from passing the last level or spending money not there.
    if (price < 0 || price > mm->GetTotalMoney()) return false;
    ++level;
    gm->gameData.SetData();
    mm->SetMoney(-price);
    Feedback::Sound("upgrade");
    if (PlayerController* pc = PlayerController::Instance()) Effects::Purchase(pc->transform().position());
    // Comes after the level is raised, since the apply functions re-read the upgraded values.
    Apply(type);
    return true;
}

void UpgradeManager::Apply(UpgradeTypes type) {
    if (const UpgradeKind* k = FindUpgradeKind(type)) k->apply();
}

// An integer for a size that has no table makes FindTable return nullptr, and Buy then does
// nothing.
void UpgradeManager::UpgradePrinterSpeed(int s) { Buy(UpgradeTypes::Printer, PartSize(s), true); }
void UpgradeManager::UpgradePrinterCapacity(int s) { Buy(UpgradeTypes::Printer, PartSize(s), false); }
void UpgradeManager::UpgradeMachineSpeed() { Buy(UpgradeTypes::Machine, PartSize::S, true); }
void UpgradeManager::UpgradeMachineCapacity() { Buy(UpgradeTypes::Machine, PartSize::S, false); }
void UpgradeManager::UpgradePlayerSpeed() { Buy(UpgradeTypes::Player, PartSize::S, true); }
void UpgradeManager::UpgradePlayerCapacity() { Buy(UpgradeTypes::Player, PartSize::S, false); }
// Kinds with a table per size are turned away, because the type alone does not say which size to
// buy.
void UpgradeManager::UpgradeSpeed(int type) {
    if (const UpgradeKind* k = FindUpgradeKind(UpgradeTypes(type)); k && !k->perPrinterSize)
        Buy(k->type, PartSize::S, true);
}
void UpgradeManager::UpgradeCapacity(int type) {
    if (const UpgradeKind* k = FindUpgradeKind(UpgradeTypes(type)); k && !k->perPrinterSize)
        Buy(k->type, PartSize::S, false);
}

}  // namespace pw
