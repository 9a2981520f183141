/*
 * Holds the constant table of upgrade kinds and the lookups over it. A caller finds a row by type
 * or by the tag on a floor zone, then uses it to reach the kind's panel or to run its apply
 * function, which has the live components set their properties again. Rows are handed out as
 * pointers into the table, so callers may keep them.
 */
#include "game/progression/UpgradeKinds.h"

#include <array>

#include "game/frame/UIManager.h"
#include "game/production/MaterialProductor.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "game/worker/PlayerController.h"

namespace pw {

namespace {
void ApplyPrinters() {
    if (PrinterManager* pm = PrinterManager::Instance())
        for (auto& r : pm->printers)
            if (Printer* p = r.Get()) p->SetProperties();
}
void ApplyMachine() {
    if (MaterialProductor* m = MaterialProductor::Instance()) m->SetProperties();
}
void ApplyPlayer() {
    if (PlayerController* pc = PlayerController::Instance()) pc->SetProperties();
}

const std::array<UpgradeKind, 3> kKinds = {{
    {UpgradeTypes::Printer, "printer", "PrinterUpgradeArea", &UIManager::printerUpgradePanel, true, ApplyPrinters},
    {UpgradeTypes::Machine, "machine", "MachineUpgradeArea", &UIManager::machineUpgradePanel, false, ApplyMachine},
    {UpgradeTypes::Player, "player", "PlayerUpgradeArea", &UIManager::playerUpgradePanel, false, ApplyPlayer},
}};
}  // namespace

std::span<const UpgradeKind> UpgradeKinds() { return kKinds; }

const UpgradeKind* FindUpgradeKind(UpgradeTypes type) {
    for (const UpgradeKind& k : kKinds)
        if (k.type == type) return &k;
    return nullptr;
}

const UpgradeKind* UpgradeKindOfZone(const SceneObject& zone) {
    for (const UpgradeKind& k : kKinds)
        if (zone.CompareTag(k.zoneTag)) return &k;
    return nullptr;
}

SceneObject* UpgradePanel(const UpgradeKind& kind) {
    UIManager* ui = UIManager::Instance();
    // The row stores a pointer to member, so the panel is looked up on the present UIManager at
    // each call.
    return ui ? (ui->*kind.panel).Get() : nullptr;
}

}  // namespace pw
