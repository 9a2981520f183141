#pragma once
// A printed part of a product: authored on every part template of the catalogue.
//
// Its life: a printer makes a copy of a template (the copy hides itself at creation through its
// clipping materials) → the printer reveals it from the bottom up, one printing step at a time
// (OnPrint), and is told once when it is done → the worker carries it → PlaceThePart flies it into
// its silhouette on the product, where it stays as a child of the product.
//
// Clipping contract with the part's shader: every material has the vector "_ClippingCentre"
// (x, y, z, 0); only y changes while printing; y = 100 shows the whole part.
#include <string>
#include <vector>

#include "game/frame/Types.h"
#include "platform/Math.h"
#include "platform/Scene.h"

namespace pw {

class Printer;
class Product;
class Material;
class MeshRenderer;

// The clipping centre that one material of the part starts from.
struct MaterialObscuringSettings {
    int index = 0;  // position of the material in the part's materials
    Vec3 startClippingCentre{0.f};

    void Visit(Fields& f) {
        f("index", index);
        f("startClippingCentre", startClippingCentre);
    }
};

class ProductPart final : public Component {
public:
    // Height of the clipping centre that shows every part whole.
    static constexpr float kFullyRevealedY = 100.f;
    // The flight into place: duration in seconds, and how far above the midpoint the arc passes.
    static constexpr float kFlightDuration = 0.5f;
    static constexpr float kFlightArcHeight = 1.5f;

    std::string partName;            // matches a placement point of the product and list entries
    PartSize size = PartSize::S;     // decides which printers may print it
    float price = 0;                 // adds to the product's price; paid when sold on its own
    std::string icon;                // sprite asset name: printer sign and remaining-parts list
    Vec3 carryLocalPosition{0.f};    // pose on the worker's carry point
    Vec3 carryLocalEuler{0.f};       // degrees
    Ref<Printer> printer;            // the printer printing this copy (SetPrinter); not authored
    std::vector<float> xMovePoints;  // local X coordinates the head's X pivot visits in turn
    std::vector<float> zMovePoints;  // local Z coordinates for the Z pivot
    std::vector<MaterialObscuringSettings> materialObscuringSettings;
    float obscuringMaxY = 0;  // clipping height at which the print is complete
    bool isParent = false;    // a wrapper whose first child carries the real part

    void Visit(Fields& f) override;
    // Hides the part for printing (unless it is a wrapper).
    void Awake() override;

    // The part's own material instances (those of the mesh renderer on the part's node), taken
    // by SetObscuring; empty before that or when the node has no renderer.
    std::vector<Material>* mats() const;

    // Takes the materials and applies the authored start clipping centres.
    void SetObscuring();
    // One printing step: raises every material's clipping height by the printer's print speed ×
    // the fixed step and completes the print when one reaches obscuringMaxY.
    void OnPrint();
    // Completes the print once: tells the printer, then shows the whole part.
    void OnPrintDone();
    void SetPrinter(Printer* _printer);
    // A copy taken again from the object pool: hidden for printing again as a new copy is at
    // Awake, with no printer and the print not done.
    void ResetForReuse();
    // Ends the use of the part copies standing on `object` (a product that leaves): those the
    // pool made go back to it, the others are destroyed with `object` as before.
    static void GiveBackParts(SceneObject& object);
    // Ends the use of one part copy: a whole part the pool made is parked; the part of a pooled
    // wrapper goes back into its wrapper, which is then parked whole. Returns false for anything
    // else, which the caller destroys.
    static bool Retire(SceneObject& part);
    // The printer is done with a wrapper whose part was taken out: a pooled wrapper is held
    // (parked, not offered) until its part comes back through Retire, anything else destroyed.
    static void ReleaseWrapper(SceneObject& wrapper);
    // The part to print in a copy taken again from the pool (the wrapper's part for a wrapper
    // shell), reset as a new copy is; nullptr when there is none.
    static ProductPart* ReuseCopy(SceneObject& copy);
    // True for a wrapper copy that holds its part again (one taken back from the pool after use).
    static bool IsFilledShell(const SceneObject& copy);
    // Gives a wrapper template an empty shell at load, so that every pooled copy of it carries
    // one and its first print adds no component (an allocation in play).
    static void PrepareWrapperTemplate(SceneObject& tmpl);
    // Room in the list of held wrappers for `n` of them (at load, from the catalogue).
    static void ReserveHeldWrappers(size_t n);
    // For a wrapper: the part of the first child node. This wrapper's own component is removed
    // 0.05 s later. Returns nullptr when the first child has no part (or there is no child).
    ProductPart* SetChildToMainProductPart();

    // Hands the part over to the product: ticks it off the remaining-parts list, hides the
    // matching silhouette and flies the part into its place (0.5 s arc). The product completes
    // at the end of the flight that lands its last part. Does nothing without a product.
    void PlaceThePart(Product* productToPlace);

    bool isPrintDone() const { return isPrintDone_; }  // set once, when the print completes

private:
    bool isPrintDone_ = false;
    Task RemoveSelfAfter(float seconds);

    Ref<MeshRenderer> matsRenderer_;
};

// On a wrapper copy made by the pool: the part it was made with. The part comes back into it at
// the end of its use, so that the whole copy can be printed again.
class PartShell final : public Component {
public:
    Ref<SceneObject> part;
    // Visited so that renewing the copy's handles carries the reference along.
    void Visit(Fields& f) override { f("part", part); }
};

}  // namespace pw
