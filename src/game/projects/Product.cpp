#include "game/projects/Product.h"

#include "game/frame/Effects.h"
#include "game/projects/CustomerManager.h"
#include "platform/Log.h"
#include "platform/Render.h"

namespace pw {

PW_COMPONENT(Product);

void Product::Visit(Fields& f) {
    f("productName", productName);
    f("productSize", productSize);
    f("productPartPlacementReferences", productPartPlacementReferences);
    f("productPartsToPrint", productPartsToPrint);
    f("productIcon", productIcon);
    f("carryLocalPosition", carryLocalPosition);
    f("carryLocalEuler", carryLocalEuler);
    f("shader", shader);
    f("silhouetteAlpha", silhouetteAlpha);
}

void Product::Start() {
    SetPartsShader();
    SetPrice();
}

void Product::SetPartsShader() {
    for (const ProductPartPlacementReferences& ref : productPartPlacementReferences) {
        SceneObject* point = ref.point.Get();
        MeshRenderer* r = point ? point->GetComponent<MeshRenderer>() : nullptr;
        if (!r) continue;
        for (Material& m : r->materials()) {
            m.SetShader(shader);
            m.SetInt("_SrcBlend", int(BlendFactor::One));
            m.SetInt("_DstBlend", int(BlendFactor::OneMinusSrcAlpha));
            m.SetInt("_ZWrite", 1);
            m.DisableKeyword("_ALPHATEST_ON");
            m.DisableKeyword("_ALPHABLEND_ON");
            m.EnableKeyword("_ALPHAPREMULTIPLY_ON");
            m.SetRenderQueue(RenderQueue::kTransparent);
            Color c = m.color();
            c.a = silhouetteAlpha;
            m.SetColor(c);
        }
    }
}

void Product::SetPrice() {
    for (const Ref<ProductPart>& part : productPartsToPrint)
        if (const ProductPart* p = part.Get()) price_ += p->price;
}

void Product::OnProductComplete() {
    isComplete_ = true;
    if (CustomerManager* cm = CustomerManager::Instance()) cm->SpawnCustomer();
    Log::Info("PRODUCT COMPLETE!!!");
    Effects::ProductComplete(transform().position());
}

}  // namespace pw

namespace pw {

Ref<ProductPart> Product::TakePartToPrint(size_t index) {
    if (index >= productPartsToPrint.size()) return nullptr;
    Ref<ProductPart> part = productPartsToPrint[index];
    productPartsToPrint.erase(productPartsToPrint.begin() + std::ptrdiff_t(index));
    printedPartsCopy_.push_back(part);
    return part;
}

void Product::ReturnPart(const std::string& partName) {
    for (size_t i = 0; i < printedPartsCopy_.size(); ++i) {
        const ProductPart* p = printedPartsCopy_[i].Get();
        if (p && p->partName == partName) {
            productPartsToPrint.push_back(printedPartsCopy_[i]);
            printedPartsCopy_.erase(printedPartsCopy_.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

}  // namespace pw
