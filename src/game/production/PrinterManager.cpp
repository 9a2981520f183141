#include "game/production/PrinterManager.h"

#include "game/production/Printer.h"

namespace pw {

PW_COMPONENT(PrinterManager);
PW_METHOD(PrinterManager, OnProductSold);

void PrinterManager::Visit(Fields& f) { f("printers", printers); }

void PrinterManager::Start() {
    sizesCanProduct_.reserve(3);  // one entry per part size at most
    SetSizes();
}

Task PrinterManager::FillSizes() {
    // By then every printer has loaded its saved purchase state in its own Start.
    co_await Wait(0.1f);
    for (auto& r : printers)
        if (Printer* p = r.Get(); p && p->isUnlocked) AddSize(p->printerSize);
}

void PrinterManager::AddSize(PartSize size) {
    if (!CanProduce(size)) sizesCanProduct_.push_back(size);
}

bool PrinterManager::CanProduce(PartSize size) const {
    for (PartSize s : sizesCanProduct_)
        if (s == size) return true;
    return false;
}

void PrinterManager::OnProductSold() {
    // Locked printers are set to black too; only empty references are skipped.
    for (auto& r : printers)
        if (Printer* p = r.Get()) p->SetWorkStateLight({0, 0, 0, 1});
}

}  // namespace pw
