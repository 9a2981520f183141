#pragma once
// The save record: upgrade levels, printer purchases and completed tutorial steps, stored as one
// compact JSON text under "GameData". The live record is GameManager::gameData; every writer
// changes entries in place and calls SetData, which stores the whole record and refreshes the
// upgrade tables.
#include <string>
#include <string_view>
#include <vector>

#include "game/frame/Types.h"
#include "platform/Fields.h"

namespace pw {

struct UpgradeDataProperties {
    UpgradeTypes type = UpgradeTypes::Printer;
    PartSize printerSize = PartSize::S;  // Printer entries only
    int speedLevel = 1;                  // levels count from 1
    int capacityLevel = 1;

    void Visit(Fields& f) {
        f("type", type);
        f("printerSize", printerSize);
        f("speedLevel", speedLevel);
        f("capacityLevel", capacityLevel);
    }
};

struct PrinterDataProperties {
    int id = 0;
    float price = 0;  // still to be paid
    bool isUnlocked = false;
    bool isSetted = false;  // initialised from the printer's authored price

    void Visit(Fields& f) {
        f("id", id);
        f("price", price);
        f("isUnlocked", isUnlocked);
        f("isSetted", isSetted);
    }
};

class GameData {
public:
    static constexpr const char* kKey = "GameData";

    int playerSpeedLevel = 0;
    int playerCapcityLevel = 0;  // the stored key keeps this spelling
    std::vector<UpgradeDataProperties> upgradeDataProperties;
    std::vector<PrinterDataProperties> printerDataProperties;
    std::vector<std::string> completedTutorials;

    void Visit(Fields& f) {
        f("playerSpeedLevel", playerSpeedLevel);
        f("playerCapcityLevel", playerCapcityLevel);
        f("upgradeDataProperties", upgradeDataProperties);
        f("printerDataProperties", printerDataProperties);
        f("completedTutorials", completedTutorials);
    }

    // Loads the stored record into this one (the authored record is the first-run default).
    // A stored record lacking entries that the authored one has gets them added; a stored text
    // that does not parse is kept aside in the data folder, reported, and replaced.
    void GetData();
    // Stores the whole record under "GameData" and refreshes the upgrade tables.
    void SetData();

    // First-match lookups of the live lists; nullptr when the record has no such entry.
    UpgradeDataProperties* FindUpgrade(UpgradeTypes type, PartSize size = PartSize::S);
    PrinterDataProperties* FindPrinter(int id);
    bool IsTutorialCompleted(std::string_view name) const;

private:
    void ResetLevelsForFirstRun();
};

}  // namespace pw
