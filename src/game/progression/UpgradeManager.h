#pragma once
// The upgrade tables: per printer size, for the material machine and for the worker, the value of
// each speed and capacity level and the price of each next level. The current levels live in the
// save record; the tables mirror them (SetLevelData after every save).
#include <vector>

#include "platform/Tweens.h"

#include "game/frame/Singleton.h"
#include "game/frame/Types.h"

namespace pw {

class Button;
class Text;

struct PlacementPointsProperties {
    std::vector<Ref<SceneObject>> points;  // block positions of one tray layer
    Ref<SceneObject> trayModel;            // the tray shown at this capacity level

    void Visit(Fields& f) {
        f("points", points);
        f("trayModel", trayModel);
    }
};

struct UpgradeProperties {
    UpgradeTypes upgradeType = UpgradeTypes::Printer;
    bool isPrinterUpgrade = true;   // derived: upgradeType == Printer
    bool isMachineUpgrade = false;  // derived: upgradeType != Printer
    PartSize printerSize = PartSize::S;

    std::vector<int> capacityLevelValues;      // capacity at level 1, 2, ...
    std::vector<float> capacityUpgradePrices;  // [i]: price from level i+1 to i+2
    int capacityLevel = 1;

    std::vector<float> speedLevelValues;
    std::vector<float> speedUpgradePrices;
    int speedLevel = 1;

    std::vector<PlacementPointsProperties> placementPoints;  // Machine table: one per capacity level

    // Upgrade-panel widgets of the two rows.
    Ref<Button> capacityUpgradeButton;
    Ref<Text> capacityUpgradePriceText, capacityUpgradeFromText, capacityUpgradeToText;
    Ref<Button> speedUpgradeButton;
    Ref<Text> speedUpgradePriceText, speedUpgradeFromText, speedUpgradeToText;

    void Visit(Fields& f);
    void UpdateDerivedFlags() {
        isPrinterUpgrade = upgradeType == UpgradeTypes::Printer;
        isMachineUpgrade = upgradeType != UpgradeTypes::Printer;
    }

    // Highest levels (the lengths of the value lists, at least 1).
    int MaxCapacityLevel() const { return capacityLevelValues.empty() ? 1 : int(capacityLevelValues.size()); }
    int MaxSpeedLevel() const { return speedLevelValues.empty() ? 1 : int(speedLevelValues.size()); }
    // The value at a level; a level past the list reads its last value, an empty list reads 0.
    int CapacityAt(int level) const;
    float SpeedAt(int level) const;
    // Price of going from `level` to level + 1; negative when there is no next level or no price.
    float CapacityPriceAt(int level) const;
    float SpeedPriceAt(int level) const;
    // The placement points of a capacity level, or nullptr.
    const PlacementPointsProperties* PlacementAt(int level) const;
};

// Shows a table's two panel rows: values from and to, the next price or "MAX", and whether the
// buy button can be pressed with `money`.
void RefreshUpgradeRows(const UpgradeProperties& table, float money);

class UpgradeManager final : public Singleton<UpgradeManager> {
public:
    std::vector<UpgradeProperties> upgradeProperties;
    std::vector<Ref<Button>> printerUpgradeCategoryButtons;  // one per printer size, at its index
    std::vector<Ref<SceneObject>> printerUpgradeRowGroups;   // the rows of each printer size, shown by category
    Color printerUpgradeCategoryButtonSelectedTextColor = Color::White();
    Color printerUpgradeCategoryButtonNonSelectedTextColor = {0.6f, 0.6f, 0.6f, 1.f};
    float deniedMessageSeconds = 1.2f;

    void Visit(Fields& f) override;
    void Start() override;

    // Copies the saved levels into the tables.
    void SetLevelData();
    // First table of this kind (and printer size, for printers), or nullptr.
    UpgradeProperties* FindTable(UpgradeTypes type, PartSize size = PartSize::S);
    // Refreshes the upgrade panels' texts and affordability (after every wallet change).
    void UpdateUI();
    void SetPrinterCategoryButtons(int _size);

    // Purchases, bound to the panels' buttons. A purchase that the wallet cannot pay or that
    // would pass the highest level does nothing (the buttons are greyed out then anyway).
    // A press on a greyed button only shakes it and shows, for deniedMessageSeconds, how much
    // money is missing ("upgrade.missing", with {0} for the amount) or the highest-level text.
    void UpgradePrinterSpeed(int _printerSize);
    void UpgradePrinterCapacity(int _printerSize);
    void UpgradeMachineSpeed();
    void UpgradeMachineCapacity();
    void UpgradePlayerSpeed();
    void UpgradePlayerCapacity();
    // Any kind without a table per printer size, by its `UpgradeTypes` value (an unknown value
    // buys nothing): a new kind's buttons need no method of their own.
    void UpgradeSpeed(int type);
    void UpgradeCapacity(int type);

    // What a press on a greyed upgrade button does (Start wires it to each button's onBlockedPress).
    void DeniedPress(size_t table, bool speed);

private:
    struct DeniedFeedback {
        Ref<Button> button;
        Vec2 home{0.f};  // the button's anchored position at rest
        Tween shake, message;
    };
    bool Buy(UpgradeTypes type, PartSize size, bool speed);
    std::vector<DeniedFeedback> denied_;  // [2 * table + speed], built at start
    void Apply(UpgradeTypes type);
};

}  // namespace pw
