#pragma once
// Every kind of upgrade in one table: its type, the short name used in summaries, the floor zone
// whose panel sells it, that panel's field on the UI manager, whether it has a table per printer
// size, and how a purchase takes effect. The worker's zone dispatch, the upgrade manager, the
// autopilot and the headless summary all read this table, so a new kind is a new `UpgradeTypes`
// value, a row here, and its zone, panel and table in the scene generator.
#include <span>

#include "game/frame/Types.h"
#include "platform/Handle.h"

namespace pw {

class SceneObject;
class UIManager;

struct UpgradeKind {
    UpgradeTypes type;
    const char* name;                    // "printer", "machine", "player"
    const char* zoneTag;                 // the floor zone that opens its panel
    Ref<SceneObject> UIManager::*panel;  // that panel
    bool perPrinterSize;                 // one table (and save entry) per printer size
    void (*apply)();                     // re-reads the upgraded values after a purchase
};

std::span<const UpgradeKind> UpgradeKinds();
// The row of a type, or nullptr for a value outside the table.
const UpgradeKind* FindUpgradeKind(UpgradeTypes type);
// The row whose zone tag `zone` carries, or nullptr.
const UpgradeKind* UpgradeKindOfZone(const SceneObject& zone);
// The panel of a kind in the current scene, or nullptr.
SceneObject* UpgradePanel(const UpgradeKind& kind);

}  // namespace pw
