#include "game/progression/UpgradeManager.h"

#include "game/frame/GameManager.h"

namespace pw {

PW_COMPONENT(UpgradeManager);

namespace {
template <class V>
V ValueAt(const std::vector<V>& values, int level) {
    if (values.empty()) return V{};
    const int i = std::clamp(level, 1, int(values.size())) - 1;
    return values[size_t(i)];
}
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
    UpdateUI();
}

void UpgradeManager::SetLevelData() {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    for (auto& table : upgradeProperties) {
        UpgradeDataProperties* entry = nullptr;
        switch (table.upgradeType) {
            case UpgradeTypes::Printer: entry = gm->gameData.FindUpgrade(UpgradeTypes::Printer, table.printerSize); break;
            case UpgradeTypes::Machine: entry = gm->gameData.FindUpgrade(UpgradeTypes::Machine); break;
            case UpgradeTypes::Player: entry = gm->gameData.FindUpgrade(UpgradeTypes::Player); break;
            default: break;
        }
        if (!entry) continue;
        table.speedLevel = entry->speedLevel;
        table.capacityLevel = entry->capacityLevel;
    }
}

UpgradeProperties* UpgradeManager::FindTable(UpgradeTypes type, PartSize size) {
    for (auto& t : upgradeProperties) {
        if (t.upgradeType != type) continue;
        if (type == UpgradeTypes::Printer && t.printerSize != size) continue;
        return &t;
    }
    return nullptr;
}

void UpgradeManager::UpdateUI() {
    // The upgrade panels arrive with the widget tree; until then there is nothing to refresh.
}

}  // namespace pw
