/*
 * Keeps a product's run from its start to its completion and, for a pooled copy, back to a new
 * beginning. Start sets up the silhouettes and adds up the price from the parts still to print, so
 * it has to run before a printer takes one. From then on a part sits in one of two lists:
 * TakePartToPrint moves it to the printed list and ReturnPart moves it back. ResetForReuse
 * restores both lists, the placements and the price from the template, then asks for Start again.
 */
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
    // Stays below the productPartsToPrint field, whose size decides how much room is reserved.
    if (f.IsReading()) printedPartsCopy_.reserve(productPartsToPrint.size());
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
            // One and OneMinusSrcAlpha give source + (1 − alpha) × background, so at alpha 0.3 the
            // silhouette lets 70% of the background through.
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

// Adds onto price_ without clearing it: parts of 10 and 15 make 25 from zero, and a second run
// would make 50. ResetForReuse therefore puts the template's price back before Start runs again.
void Product::SetPrice() {
    for (const Ref<ProductPart>& part : productPartsToPrint)
        if (const ProductPart* p = part.Get()) price_ += p->price;
}

namespace {
// The node of `copy` at the place `node` has under `root` (the same sibling index at every level),
// or nullptr when `node` is not under `root` or the copy has no such node.
SceneObject* Corresponding(const SceneObject& root, const SceneObject* node, SceneObject& copy) {
    constexpr int kMaxDepth = 32;
    int path[kMaxDepth];
    int depth = 0;
    for (const SceneObject* o = node; o != &root; o = &o->transform().parent()->gameObject()) {
        // A null node ends here on the first pass, and an object without a parent means the climb
        // missed `root`. The depth test keeps the write below inside `path`.
        if (!o || !o->transform().parent() || depth == kMaxDepth) return nullptr;
        path[depth++] = o->transform().GetSiblingIndex();
    }
    Transform* t = &copy.transform();
    // The path was stored from the node upwards, so it is read backwards: the second child of
    // root's first child is stored as 1, 0 and walked as 0, then 1.
    while (depth > 0) {
        const int i = path[--depth];
        if (i < 0 || size_t(i) >= t->children().size()) return nullptr;
        t = t->GetChild(i);
    }
    return &t->gameObject();
}
}  // namespace

void Product::ResetForReuse(const Product& tmpl) {
    const auto& places = tmpl.productPartPlacementReferences;
    productPartPlacementReferences.resize(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        ProductPartPlacementReferences& to = productPartPlacementReferences[i];
        to.name = places[i].name;
        const SceneObject* from = places[i].point.Get();
        // The template's point belongs to the template's own model, so the copy needs the matching
        // node of its own.
        SceneObject* point = Corresponding(tmpl.gameObject(), from, gameObject());
        to.point = point;
        const MeshRenderer* shown = from ? from->GetComponent<MeshRenderer>() : nullptr;
        if (MeshRenderer* r = point ? point->GetComponent<MeshRenderer>() : nullptr)
            r->SetEnabled(!shown || shown->enabled());
    }
    productPartsToPrint = tmpl.productPartsToPrint;
    printedPartsCopy_.clear();
    price_ = tmpl.price_;
    isComplete_ = false;
    RestartWhenEnabled();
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
    // The entry is copied out before this, because erasing shifts the later ones down: taking
    // index 1 of A, B, C leaves C at index 1.
    productPartsToPrint.erase(productPartsToPrint.begin() + std::ptrdiff_t(index));
    printedPartsCopy_.push_back(part);
    return part;
}

void Product::ReturnPart(const std::string& partName) {
    for (size_t i = 0; i < printedPartsCopy_.size(); ++i) {
        const ProductPart* p = printedPartsCopy_[i].Get();
        if (p && p->partName == partName) {
            // Appended before the erase destroys the printed entry. Only the first match moves, so
            // of two printed copies with this name one stays printed.
            productPartsToPrint.push_back(printedPartsCopy_[i]);
            printedPartsCopy_.erase(printedPartsCopy_.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

}  // namespace pw
