#pragma once
// The roster of printers and the part sizes the bought ones can print (the project desk asks it
// which projects can be started).
#include <vector>

#include "game/frame/Singleton.h"
#include "game/frame/Types.h"

namespace pw {

class Printer;

class PrinterManager final : public Singleton<PrinterManager> {
public:
    std::vector<Ref<Printer>> printers;

    void Visit(Fields& f) override;
    void Start() override;

    void SetSizes() { StartSequence(FillSizes()); }
    void AddSize(PartSize size);
    bool CanProduce(PartSize size) const;
    void OnProductSold();

    // Each size at most once, in the order it became available (runtime state: never in the file).
    const std::vector<PartSize>& sizesCanProduct() const { return sizesCanProduct_; }

private:
    std::vector<PartSize> sizesCanProduct_;
    Task FillSizes();
};

}  // namespace pw
