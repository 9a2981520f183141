#include "game/projects/ProductIcons.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "game/production/ProductPart.h"
#include "game/projects/Product.h"
#include "game/projects/ProductManager.h"
#include "platform/Image.h"
#include "platform/ModelSnapshot.h"
#include "platform/Render.h"
#include "platform/Scene.h"

namespace pw {

namespace {
// Product name -> the sprite to show (the rendered one, or the authored one after a failure, so
// a product that cannot be drawn is not tried again every time a card is shown).
std::map<std::string, std::string, std::less<>>& Known() {
    static std::map<std::string, std::string, std::less<>> known;
    return known;
}

// The catalogue entry of a product copy: the copy on the merge area has already handed its parts
// to the printers, while the catalogue template still lists them all.
const Product& Catalogue(const Product& p) {
    if (ProductManager* pm = ProductManager::Instance())
        for (const Ref<Product>& r : pm->products)
            if (const Product* c = r.Get(); c && c->productName == p.productName) return *c;
    return p;
}

// The renderer that draws the printed part named `partName` (its model, under the part template).
const MeshRenderer* PartLook(const Product& p, const std::string& partName) {
    for (const Ref<ProductPart>& r : p.productPartsToPrint) {
        const ProductPart* part = r.Get();
        if (!part || part->partName != partName) continue;
        std::vector<MeshRenderer*> rs;
        part->gameObject().GetComponentsInChildren(rs, true);
        for (const MeshRenderer* mr : rs)
            if (mr->sharedMesh()) return mr;
    }
    return nullptr;
}

// Copies `t`'s chain of nodes up to the product's root under `root`, keeping the local poses, so
// the copy of a placement point stands where the point stands on the product.
Transform* CopyChain(const Transform& t, const Transform& productRoot, Transform& root,
                     std::vector<std::pair<const Transform*, Transform*>>& made) {
    if (&t == &productRoot || !t.parent()) return &root;
    for (const auto& [from, to] : made)
        if (from == &t) return to;
    Transform* parent = CopyChain(*t.parent(), productRoot, root, made);
    SceneObject* o = root.gameObject().scene().Create({.name = t.gameObject().name,
                                                       .parent = parent,
                                                       .localPosition = t.localPosition(),
                                                       .localEulerAngles = t.localEulerAngles(),
                                                       .localScale = t.localScale()});
    made.push_back({&t, &o->transform()});
    return &o->transform();
}

// The picture of a whole product, or nothing when there is no GPU or nothing to draw.
std::shared_ptr<const Image> Render(const Product& p) {
    Scene& scene = p.gameObject().scene();
    SceneObject* root = scene.Create({.name = "ProductIconModel"});
    root->transform().SetPosition(SnapshotDesc::kStagingPoint);
    root->transform().SetRotation(p.transform().rotation());
    std::vector<std::pair<const Transform*, Transform*>> made;
    for (const ProductPartPlacementReferences& ref : p.productPartPlacementReferences) {
        const SceneObject* point = ref.point.Get();
        const MeshRenderer* silhouette = point ? point->GetComponent<MeshRenderer>() : nullptr;
        if (!silhouette) continue;
        Transform* node = CopyChain(point->transform(), p.transform(), root->transform(), made);
        MeshRenderer* mr = node->gameObject().AddComponent<MeshRenderer>();
        mr->SetMesh(silhouette->mesh);
        const MeshRenderer* look = PartLook(p, ref.name);
        if (look && (look->colorOverride.r >= 0 || !look->materials().empty())) {
            mr->SetMaterials(look->materialNames);
            const Color c = look->colorOverride.r >= 0 ? look->colorOverride : look->materials().front().color();
            for (Material& m : mr->materials()) m.SetColor(c);
        } else {
            mr->SetMaterials({"Default"});
        }
    }
    std::optional<Image> img = ModelSnapshot::Render(*root);
    // Off at once, so no frame draws the model; the objects go at the end of the frame.
    root->SetActive(false);
    scene.Destroy(root);
    if (!img) return nullptr;
    return std::make_shared<const Image>(std::move(*img));
}
}  // namespace

std::string ProductIcons::RenderedName(const std::string& productName) {
    return "rendered/product-" + productName + ".png";
}

void ProductIcons::Forget() { Known().clear(); }

const std::string& ProductIcons::SpriteFor(const Product& product) {
    if (!ModelSnapshot::Available() || product.productName.empty()) return product.productIcon;
    auto& known = Known();
    if (auto it = known.find(product.productName); it != known.end()) return it->second;
    std::string sprite = product.productIcon;
    if (std::shared_ptr<const Image> img = Render(Catalogue(product))) {
        sprite = RenderedName(product.productName);
        Image::AddResource(sprite, std::move(img));
    }
    return known.emplace(product.productName, std::move(sprite)).first->second;
}

}  // namespace pw
