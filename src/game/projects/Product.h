#pragma once
// A project: the root of a product model. The catalogue holds templates; the project in progress
// is a copy standing on the merge area. Its model holds every part as a see-through silhouette at
// the place the part belongs (one placement reference per part); each printed part flies into its
// silhouette, and the product is complete when no reference is left.
#include <string>
#include <vector>

#include "game/frame/Types.h"
#include "game/production/ProductPart.h"
#include "platform/Scene.h"

namespace pw {

// Where the part named `name` belongs: `point` is a node of the product model whose renderer draws
// the part's silhouette and whose pose is the part's final pose. Compared by value.
struct ProductPartPlacementReferences {
    std::string name;
    Ref<SceneObject> point;

    void Visit(Fields& f) {
        f("name", name);
        f("point", point);
    }
    bool operator==(const ProductPartPlacementReferences& o) const { return name == o.name && point == o.point; }
};

class Product final : public Component {
public:
    std::string productName;
    PartSize productSize = PartSize::S;  // category, needed printer sizes, carry animation (size + 1)
    std::vector<ProductPartPlacementReferences> productPartPlacementReferences;
    // Part templates still to print: printers take entries, a part sold back is appended again.
    std::vector<Ref<ProductPart>> productPartsToPrint;
    std::string productIcon;  // sprite asset name

    Vec3 carryLocalPosition{0.f};  // pose on the worker's or the customer's carry point
    Vec3 carryLocalEuler{0.f};     // degrees

    std::string shader = "Transparent";  // given to the silhouette materials
    float silhouetteAlpha = 0.3f;        // 0..1

    void Visit(Fields& f) override;
    void Start() override;

    // Makes every silhouette see-through: premultiplied alpha, transparent queue, depth written.
    void SetPartsShader();
    // Adds the price of every part still to print (at start that is all of them).
    void SetPrice();
    // Called by the flight that lands the last part: marks the product complete, calls a customer
    // and logs the completion.
    void OnProductComplete();
    // A copy taken again from the object pool becomes what a new copy of `tmpl` is: every place
    // open again with its silhouette shown, every part still to print, not complete; its Start
    // (see-through silhouettes, the price) runs again before the next update.
    void ResetForReuse(const Product& tmpl);

    // A printer takes the waiting part at `index` of productPartsToPrint: off that list, onto the
    // printed copies. Returns it (empty for an index past the end, which changes nothing).
    Ref<ProductPart> TakePartToPrint(size_t index);
    // A part of this name sold on its own: its first printed copy goes back to the end of
    // productPartsToPrint, to be printed again. Nothing happens when none was printed.
    void ReturnPart(const std::string& partName);
    // Forgets which parts were taken (a project set up again from scratch).
    void ClearPrintedParts() { printedPartsCopy_.clear(); }
    // Marks every part as landed without the customer call OnProductComplete makes.
    void MarkComplete() { isComplete_ = true; }

    // Runtime state, read-only outside (the scene file never holds it).
    // Part templates already taken by a printer, in the order they were taken.
    const std::vector<Ref<ProductPart>>& printedPartsCopy() const { return printedPartsCopy_; }
    float price() const { return price_; }           // sum of the parts' prices, set at start
    bool isComplete() const { return isComplete_; }  // every part has landed

private:
    // The printed list of a copy has room for every part from the copy's making on (the
    // template's list is given it at load, and a copy keeps the room of what it copies), so
    // that printing into a pooled copy for the first time allocates nothing.
    struct PrintedList : std::vector<Ref<ProductPart>> {
        PrintedList() = default;
        // The base starts empty on purpose: the room is reserved before the elements are copied.
        PrintedList(const PrintedList& o) : std::vector<Ref<ProductPart>>() {  // NOLINT(bugprone-copy-constructor-init)
            reserve(o.capacity());
            assign(o.begin(), o.end());
        }
        PrintedList& operator=(const PrintedList&) = default;
    };
    PrintedList printedPartsCopy_;
    float price_ = 0;
    bool isComplete_ = false;
};

}  // namespace pw
