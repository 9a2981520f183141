#include "game/production/ProductPart.h"

#include "game/frame/Effects.h"
#include "game/frame/ObjectPool.h"
#include "game/production/Printer.h"
#include "game/projects/Product.h"
#include "game/projects/ProductManager.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/Tweens.h"

namespace pw {

PW_COMPONENT(ProductPart);
PW_COMPONENT(PartShell);

void ProductPart::Visit(Fields& f) {
    f("partName", partName);
    f("size", size);
    f("price", price);
    f("icon", icon);
    f("carryLocalPosition", carryLocalPosition);
    f("carryLocalEuler", carryLocalEuler);
    f("xMovePoints", xMovePoints);
    f("zMovePoints", zMovePoints);
    f("materialObscuringSettings", materialObscuringSettings);
    f("obscuringMaxY", obscuringMaxY);
    f("isParent", isParent);
}

void ProductPart::Awake() {
    if (!isParent) SetObscuring();
}

std::vector<Material>* ProductPart::mats() const {
    MeshRenderer* r = matsRenderer_.Get();
    return r ? &r->materials() : nullptr;
}

void ProductPart::SetObscuring() {
    matsRenderer_ = gameObject().GetComponent<MeshRenderer>();
    std::vector<Material>* m = mats();
    if (!m) return;
    for (const MaterialObscuringSettings& s : materialObscuringSettings) {
        // An index past the materials is bad scene data; it is skipped rather than trusted.
        if (s.index < 0 || size_t(s.index) >= m->size()) continue;
        const Vec3 c = s.startClippingCentre;
        (*m)[size_t(s.index)].SetVector("_ClippingCentre", Vec4(c.x, c.y, c.z, 0.f));
    }
}

void ProductPart::OnPrint() {
    std::vector<Material>* m = mats();
    if (!m) return;
    Printer* p = printer.Get();
    if (!p) return;
    const float rise = p->GetPrintSpeed() * Time::fixedDeltaTime();
    // Index loop: OnPrintDone rewrites the materials in place but never resizes the list.
    for (size_t i = 0; i < m->size(); ++i) {
        Material& mat = (*m)[i];
        const Vec4 c = mat.GetVector("_ClippingCentre");
        const float y = c.y + rise;
        mat.SetVector("_ClippingCentre", Vec4(c.x, y, c.z, 0.f));
        if (y >= obscuringMaxY) OnPrintDone();
    }
}

void ProductPart::OnPrintDone() {
    if (isPrintDone_) return;
    isPrintDone_ = true;
    if (Printer* p = printer.Get()) p->OnProductPartPrinted();
    if (std::vector<Material>* m = mats()) {
        for (Material& mat : *m) {
            const Vec4 c = mat.GetVector("_ClippingCentre");
            mat.SetVector("_ClippingCentre", Vec4(c.x, kFullyRevealedY, c.z, 0.f));
        }
    }
}

void ProductPart::SetPrinter(Printer* _printer) { printer = _printer; }

void ProductPart::ResetForReuse() {
    isPrintDone_ = false;
    printer.Reset();
    if (!isParent) SetObscuring();
}

void ProductPart::GiveBackParts(SceneObject& object) {
    // Children are looked at by index: a part given back leaves this list.
    auto& children = object.transform().children();
    for (size_t i = 0; i < children.size();) {
        SceneObject& child = children[i]->gameObject();
        if (child.IsAlive() && child.GetComponent<ProductPart>() && Retire(child)) continue;
        ++i;
    }
}

namespace {
// Wrappers held until their parts come back. Entries of a scene that is gone read as empty.
std::vector<Ref<SceneObject>>& HeldWrappers() {
    static std::vector<Ref<SceneObject>> held;
    return held;
}

// A held wrapper whose part was destroyed (not retired) can never be whole again: it goes too,
// so the scene keeps no more of them than there are parts in use.
void DropWrappersOfGoneParts() {
    auto& held = HeldWrappers();
    for (size_t i = 0; i < held.size();) {
        SceneObject* w = held[i].Get();
        PartShell* shell = w ? w->GetComponent<PartShell>() : nullptr;
        if (w && shell && shell->part) {
            ++i;
            continue;
        }
        if (w) w->scene().Destroy(w);
        held[i] = held.back();
        held.pop_back();
    }
}
}  // namespace

void ProductPart::ReserveHeldWrappers(size_t n) {
    if (HeldWrappers().capacity() < n) HeldWrappers().reserve(n);
}

void ProductPart::ReleaseWrapper(SceneObject& wrapper) {
    PartShell* shell = wrapper.GetComponent<PartShell>();
    if (!shell || !shell->part || !wrapper.GetComponent<PooledCopy>()) {
        wrapper.scene().Destroy(&wrapper);
        return;
    }
    DropWrappersOfGoneParts();
    ObjectPool::Hold(&wrapper);  // the part is outside the wrapper: its reference stays
    HeldWrappers().push_back(&wrapper);
}

bool ProductPart::Retire(SceneObject& part) {
    auto& held = HeldWrappers();
    for (size_t i = 0; i < held.size(); ++i) {
        SceneObject* w = held[i].Get();
        PartShell* shell = w ? w->GetComponent<PartShell>() : nullptr;
        if (!shell || shell->part.Get() != &part) continue;
        held[i] = held.back();
        held.pop_back();
        // Back into the wrapper where the template has it, then the whole copy to the pool.
        const PooledCopy* mark = w->GetComponent<PooledCopy>();
        const auto* tmpl = mark ? dynamic_cast<const SceneObject*>(Resolve(mark->source)) : nullptr;
        const Transform* home = tmpl ? tmpl->transform().firstChild() : nullptr;
        part.transform().SetParent(&w->transform(), false);
        part.transform().SetAsFirstSibling();
        if (home) {
            part.transform().SetLocalPosition(home->localPosition());
            part.transform().SetLocalRotation(home->localRotation());
            part.transform().SetLocalScale(home->localScale());
        }
        ObjectPool::Give(w);
        return true;
    }
    if (!part.GetComponent<PooledCopy>()) return false;
    ObjectPool::Give(&part);
    return true;
}

bool ProductPart::IsFilledShell(const SceneObject& copy) {
    const PartShell* shell = copy.GetComponent<PartShell>();
    return shell && shell->part;
}

void ProductPart::PrepareWrapperTemplate(SceneObject& tmpl) {
    if (!tmpl.GetComponent<PartShell>()) tmpl.AddComponent<PartShell>();
}

ProductPart* ProductPart::ReuseCopy(SceneObject& copy) {
    ProductPart* part = nullptr;
    if (IsFilledShell(copy)) {
        SceneObject* inner = copy.GetComponent<PartShell>()->part.Get();
        part = inner->GetComponent<ProductPart>();
    } else {
        part = copy.GetComponent<ProductPart>();
    }
    if (part) part->ResetForReuse();
    return part;
}

ProductPart* ProductPart::SetChildToMainProductPart() {
    Transform* first = transform().firstChild();
    ProductPart* child = first ? first->gameObject().GetComponent<ProductPart>() : nullptr;
    if (child && gameObject().GetComponent<PooledCopy>()) {
        PartShell* shell = gameObject().GetComponent<PartShell>();
        if (!shell) shell = gameObject().AddComponent<PartShell>();
        shell->part = &child->gameObject();
    }
    StartSequence(RemoveSelfAfter(0.05f));
    return child;
}

Task ProductPart::RemoveSelfAfter(float seconds) {
    co_await Wait(seconds);
    scene().Destroy(this);
}

void ProductPart::PlaceThePart(Product* productToPlace) {
    if (!productToPlace) return;
    if (ProductManager* pm = ProductManager::Instance()) pm->UpdateRemainigParts(partName);

    const ProductPartPlacementReferences* target = nullptr;
    for (const ProductPartPlacementReferences& r : productToPlace->productPartPlacementReferences)
        if (r.name == partName) {
            target = &r;
            break;
        }
    // From here on the part belongs to the product, whether or not it has a place left on it.
    transform().SetParent(&productToPlace->transform(), true);
    SceneObject* point = target ? target->point.Get() : nullptr;
    if (!point) return;  // no open place of this name (inconsistent product data): it stays put

    if (MeshRenderer* silhouette = point->GetComponent<MeshRenderer>()) silhouette->SetEnabled(false);
    const Vec3 from = transform().position();
    const Vec3 to = point->transform().position();
    const Vec3 mid = (from + to) * 0.5f + Vec3(0.f, kFlightArcHeight, 0.f);

    Tweens& tweens = Tweens::Get();
    Ref<SceneObject> self = &gameObject();
    Ref<Product> product = productToPlace;
    Ref<SceneObject> pointRef = point;
    // The flight's end needs the reference to remove; it is found again by value (name, point)
    // because the list may have changed while the part was in the air.
    tweens.Path(self, {mid, to}, kFlightDuration).OnComplete([self, product, pointRef, this] {
        Product* p = product.Get();
        if (!p) return;
        auto& refs = p->productPartPlacementReferences;
        bool removed = false;
        for (size_t i = 0; i < refs.size() && !removed; ++i)
            if (refs[i].name == partName && refs[i].point == pointRef) {
                refs.erase(refs.begin() + long(i));
                removed = true;
            }
        Effects::PartLanded(*p);
        if (removed && refs.empty()) p->OnProductComplete();
        Tweens::Get().PunchScale(self, Vec3(0.2f), 0.2f, 10, 1.f);
    });
    tweens.LocalRotate(self, point->transform().localEulerAngles(), kFlightDuration, RotateMode::Fast);
}

}  // namespace pw
