#include "game/frame/GameData.h"

#include <algorithm>

#include "game/progression/UpgradeManager.h"
#include "platform/Engine.h"
#include "platform/FileIo.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Record.h"

namespace pw {
namespace {

// Every field that could not be read, in one line.
std::string DescribeFieldErrors(const std::vector<std::string>& errors) {
    std::string out;
    for (const auto& e : errors) out += (out.empty() ? "" : "; ") + e;
    return out;
}

// Whether a stored "GameData" value can be read as a record with every field intact. The store
// asks at load, and takes the backup's value instead of one that cannot.
std::string CheckStoredRecord(const PrefsValue& value) {
    if (value.type != PrefsValue::Type::String) return "is not a text";
    GameData parsed;
    const RecordReadResult r = FromJson(value.s, parsed);
    if (!r.parsed) return "does not parse as a record (" + r.error + ")";
    if (!r.fieldErrors.empty()) return "has fields that cannot be read (" + DescribeFieldErrors(r.fieldErrors) + ")";
    return {};
}
PW_PREFS_CHECK(GameData::kKey, CheckStoredRecord);

}  // namespace

void GameData::ResetLevelsForFirstRun() {
    playerSpeedLevel = 1;
    playerCapcityLevel = 1;
    for (auto& e : upgradeDataProperties) {
        e.speedLevel = 1;
        e.capacityLevel = 1;
    }
}

void GameData::GetData() {
    const GameData authored = *this;
    if (!Prefs::HasKey(kKey)) {
        ResetLevelsForFirstRun();
        SetData();
    }
    const std::string text = Prefs::GetString(kKey);
    GameData parsed;
    const RecordReadResult r = FromJson(text, parsed);
    if (!r.parsed) {
        // Keep the unreadable text for a person to look at, then play on from the authored record.
        // Two such starts within one second must not overwrite the first copy.
        const std::string dir = Engine::Get().dataDir();
        const std::string stem = dir + "/GameData.unreadable-" + UtcTimestamp();
        std::string path = stem + ".json";
        for (int n = 2; FileExists(path); ++n) path = stem + "-" + std::to_string(n) + ".json";
        std::string error;
        const bool kept = EnsureDirectory(dir, &error) && WriteFileAtomic(path, text, &error);
        Log::Error("GameData: the stored record does not parse (" + r.error + "); " +
                   (kept ? "kept as " + path : "could not keep it (" + error + ")") +
                   "; starting from the authored record");
        *this = authored;
        ResetLevelsForFirstRun();
        SetData();
        return;
    }
    if (!r.fieldErrors.empty())
        Log::Error("GameData: " + DescribeFieldErrors(r.fieldErrors) + "; " +
                   (r.fieldErrors.size() == 1 ? "that field keeps its default" : "those fields keep their defaults"));
    playerSpeedLevel = parsed.playerSpeedLevel;
    playerCapcityLevel = parsed.playerCapcityLevel;
    upgradeDataProperties = std::move(parsed.upgradeDataProperties);
    printerDataProperties = std::move(parsed.printerDataProperties);
    completedTutorials = std::move(parsed.completedTutorials);

    // Levels count from 1; a stored level below that (a hand-edited save) would show its row as
    // maxed out for good. Higher levels are left to the tables, which read them as their last one.
    bool changed = false;
    for (auto& e : upgradeDataProperties) {
        if (e.speedLevel >= 1 && e.capacityLevel >= 1) continue;
        Log::Error("GameData: an upgrade level below 1 (speed " + std::to_string(e.speedLevel) + ", capacity " +
                   std::to_string(e.capacityLevel) + "); raised to 1");
        e.speedLevel = std::max(e.speedLevel, 1);
        e.capacityLevel = std::max(e.capacityLevel, 1);
        changed = true;
    }

    // A scene that gained printers or upgrade tables since the record was stored: add the new
    // entries from the authored record, keep every stored one as it is.
    for (const auto& a : authored.upgradeDataProperties) {
        if (FindUpgrade(a.type, a.printerSize)) continue;
        UpgradeDataProperties e = a;
        e.speedLevel = 1;
        e.capacityLevel = 1;
        upgradeDataProperties.push_back(e);
        changed = true;
    }
    for (const auto& p : authored.printerDataProperties) {
        if (FindPrinter(p.id)) continue;
        printerDataProperties.push_back(p);
        changed = true;
    }
    if (changed) SetData();
}

void GameData::SetData() {
    // Stored on every change all through play: the text is built in one buffer that stays.
    static std::string text;
    ToJson(*this, text);
    Prefs::SetString(kKey, text);
    if (UpgradeManager* u = UpgradeManager::Instance()) u->SetLevelData();
}

UpgradeDataProperties* GameData::FindUpgrade(UpgradeTypes type, PartSize size) {
    for (auto& e : upgradeDataProperties) {
        if (e.type != type) continue;
        if (type == UpgradeTypes::Printer && e.printerSize != size) continue;
        return &e;
    }
    return nullptr;
}

PrinterDataProperties* GameData::FindPrinter(int id) {
    for (auto& p : printerDataProperties)
        if (p.id == id) return &p;
    return nullptr;
}

bool GameData::IsTutorialCompleted(std::string_view name) const {
    for (const auto& n : completedTutorials)
        if (n == name) return true;
    return false;
}

}  // namespace pw
