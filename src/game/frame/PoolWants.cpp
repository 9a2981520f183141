/*
 * Builds a list of template and copy-count pairs by reading the scene's managers, and changes none
 * of them. Each manager is optional: when one is absent, the wants that depend on it are left out
 * and the rest still come back. Every count goes through one merging helper, so a template appears
 * at most once however many sources ask for it.
 */
#include "game/frame/PoolWants.h"

#include <algorithm>

#include "game/frame/MoneyManager.h"
#include "game/production/MaterialProductor.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "game/production/ProductPart.h"
#include "game/progression/HelperManager.h"
#include "game/progression/UpgradeManager.h"
#include "game/projects/Product.h"
#include "game/projects/ProductManager.h"

namespace pw {

namespace {
// The largest value is searched for rather than read from the last level, so the table need not be
// sorted. A null or empty table gives 0, as do values that are all negative.
int TopCapacity(const UpgradeProperties* table) {
    if (!table) return 0;
    int most = 0;
    for (int v : table->capacityLevelValues) most = std::max(most, v);
    return most;
}

void Add(std::vector<ObjectPool::Want>& wants, const SceneObject* tmpl, int copies) {
    if (!tmpl || copies <= 0) return;
    for (ObjectPool::Want& w : wants)
        if (w.tmpl == tmpl) {
            // Requests for one template are not summed: asking for 4 and then 6 leaves 6.
            w.copies = std::max(w.copies, copies);
            return;
        }
    wants.push_back({tmpl, copies});
}
}  // namespace

std::vector<ObjectPool::Want> LevelPoolWants(Scene& scene, int leastPerProduct) {
    std::vector<ObjectPool::Want> wants;
    if (ProductManager* pm = ProductManager::Instance()) {
        if (MoneyManager* mm = MoneyManager::Instance()) Add(wants, mm->moneyPiece.Get(), 2 * pm->DearestSalePieces());
        // The remaining-parts list: an entry per part of the longest product.
        size_t mostParts = 0;
        for (const Ref<Product>& r : pm->products)
            if (const Product* p = r.Get()) mostParts = std::max(mostParts, p->productPartsToPrint.size());
        if (RemainingPartUI* entry = pm->remainingPartUI.Get()) Add(wants, &entry->gameObject(), int(mostParts));
        // The maximum over all products must be known before the next loop adds anything, since
        // every product gets the same count.
        int perProduct = std::max(leastPerProduct, 0);
        for (const Ref<Product>& r : pm->products)
            if (const Product* p = r.Get())
                perProduct = std::max(perProduct, ObjectPool::Peak(scene, p->gameObject().name));
        for (const Ref<Product>& r : pm->products) {
            const Product* p = r.Get();
            if (!p || perProduct == 0) continue;
            Add(wants, &p->gameObject(), perProduct);
            for (const Ref<ProductPart>& part : p->productPartsToPrint) {
                const ProductPart* pp = part.Get();
                if (!pp) continue;
                // The count includes the part itself, so it is at least 1. With perProduct 2, a
                // template listed three times asks for 6 on each of its three visits, and Add
                // keeps it at 6.
                const auto same = std::count_if(p->productPartsToPrint.begin(), p->productPartsToPrint.end(),
                                                [pp](const Ref<ProductPart>& o) { return o.Get() == pp; });
                Add(wants, &pp->gameObject(), perProduct * int(same));
            }
        }
    }
    UpgradeManager* um = UpgradeManager::Instance();
    HelperManager* hm = HelperManager::Instance();
    if (MaterialProductor* mp = MaterialProductor::Instance(); mp && um) {
        // Holders fill at the same time, so their capacities are summed here.
        int blocks =
            TopCapacity(um->FindTable(UpgradeTypes::Machine)) + TopCapacity(um->FindTable(UpgradeTypes::Player));
        if (hm) blocks += hm->maxHelpers() * TopCapacity(&hm->upgrade);
        if (PrinterManager* printers = PrinterManager::Instance())
            for (const Ref<Printer>& r : printers->printers)
                if (const Printer* p = r.Get())
                    blocks += TopCapacity(um->FindTable(UpgradeTypes::Printer, p->printerSize));
        Add(wants, mp->materialObj.Get(), blocks);
    }
    if (hm) Add(wants, hm->helperPrefab.Get(), hm->maxHelpers());
    return wants;
}

}  // namespace pw
