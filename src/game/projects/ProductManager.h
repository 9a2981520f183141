#pragma once
// The project desk's manager: the catalogue and the selection panel, the project in progress
// (`currentProduct`), the remaining-parts list in the HUD, the sale with its sold panel, and the
// money stack that every sale lays out next to the desk.
//
// Project flow: no project → a product button's click calls SpawnProduct (a copy of the catalogue
// product stands on the merge area as silhouettes; printers draw its parts from
// productPartsToPrint) → parts land, the product completes → SellProduct hands it to the customer
// and ends the project.
#include <string>
#include <utility>
#include <vector>

#include "game/frame/Singleton.h"
#include "game/frame/Types.h"
#include "game/projects/Product.h"
#include "game/projects/ProductButton.h"
#include "game/projects/RemainingPartUI.h"

namespace pw {

class Button;
class Text;
class Money;

// One line of the remaining-parts list.
struct RemainingPartProperties {
    std::string name;  // the part's partName
    Ref<RemainingPartUI> uI;
    bool isDone = false;  // a part of this name has been placed
};

class ProductManager final : public Singleton<ProductManager> {
public:
    // Product selecting.
    Ref<ProductButton> productButton;          // template copied once per catalogue product
    Ref<SceneObject> productButtonsParent;     // receives the button copies, in listing order
    Ref<SceneObject> productSpawnPoint;        // the merge area: where the chosen product stands
    std::vector<Ref<Button>> categoryButtons;  // one per PartSize, at the size's index
    std::vector<Ref<Product>> products;        // the catalogue, in listing order
    Color categoryButtonSelectedTextColor = Color::White();
    Color categoryButtonNonSelectedTextColor{0.6f, 0.6f, 0.6f, 1.f};

    // Product selling.
    Ref<SceneObject> remainingPartsUIParent;
    Ref<RemainingPartUI> remainingPartUI;  // template of one list entry

    // Money stack. The grid follows the world axes: pieces fill a line along x, lines fill a
    // layer along z, layers grow upwards along y without limit.
    Ref<SceneObject> moneyStackStartPoint;  // first slot; its world rotation goes to every piece
    Ref<SceneObject> moneyStackParent;
    int32_t maxColumnCount = 3;  // lines per layer
    int32_t maxRowCount = 3;     // pieces per line
    float columnSpace = 0.5f;    // scene units between lines (world z)
    float rowSpace = 0.5f;       // scene units between pieces of a line (world x)
    float ySpace = 0.1f;         // scene units per layer
    float spawnDelay = 0.05f;    // seconds after each piece is laid

    // UI.
    Ref<SceneObject> soldPanel;  // scale zero while hidden
    Ref<Text> soldPriceText;

    void Visit(Fields& f) override;
    void Awake() override;
    // Draws the catalogue's icons from the product models, one a frame after the first frame.
    void Start() override;

    // --- Catalogue and selection ---
    // Lists every product of the catalogue (the category highlight is left as it is).
    void SpawnAllProductButtons();
    // Lists the products of one size and highlights that category (bound to the category buttons).
    void SpawnProductButtons(int _size);
    void ClearProductButtons();
    void SetCategoryButton(int _size);
    // Starts a project: a copy of the catalogue product at the spawn point, and its list.
    void SpawnProduct(Product* prod);

    // --- Remaining-parts list ---
    void SetRemainingParts();
    // Ticks off the first open entry of this name.
    void UpdateRemainigParts(const std::string& partName);
    void ClearRemainingParts();

    // --- Sale ---
    // Sells the complete current product: money stack and sold panel worth its price, the list
    // cleared, the product handed to the waiting customer; the project ends.
    void SellProduct();
    // Pays for one part sold on its own (the worker puts the part back in the queue).
    void SellProductPart(ProductPart* part);
    // Shows the sold panel with "$" and the price for 2 s.
    void OpenSoldPanel(float _price);

    // --- Money stack ---
    // The money pieces a sale of the dearest catalogue product lays (one per whole ten of its
    // price, as MoneyStackSequence does).
    int DearestSalePieces() const;
    // Lays out trunc(price) / 10 pieces (none below 10), together worth the price, one per
    // spawnDelay. Returns at the first wait.
    void CreateMoneyStack(float _price);
    // Sends every laid piece flying to the worker and resets the cursor to the start point.
    void TakeMoneys();
    // Hands over the pieces laid and not yet collected (the level's end pays them at once); the
    // stack's list is empty afterwards, its cursor stays.
    std::vector<Ref<Money>> TakeLaidMoneys() { return std::exchange(moneys_, {}); }
    // Forgets the project in progress (its copy stays where it stands): another can start.
    void AbandonProject() { currentProduct_.Reset(); }

    // Runtime state, read-only outside (the scene file never holds it).
    Product* currentProduct() const { return currentProduct_.Get(); }  // the project in progress, or null
    // The button copies listed now (others are hidden).
    const std::vector<Ref<ProductButton>>& productButtons() const { return productButtons_; }
    const std::vector<RemainingPartProperties>& remainingPartProperties() const { return remainingPartProperties_; }
    // Laid and not yet collected, in laying order.
    const std::vector<Ref<Money>>& moneys() const { return moneys_; }
    // The longest sprite name a product or part of the catalogue shows (its icon, or a product's
    // rendered picture): images that show them have room for it from the start.
    size_t longestIconName() const { return longestIconName_; }

private:
    std::vector<Ref<ProductButton>> productButtons_;
    Ref<Product> currentProduct_;
    std::vector<RemainingPartProperties> remainingPartProperties_;
    // The names of cleared entries, kept with their buffers for the next list's entries.
    std::vector<std::string> spareNames_;
    std::vector<Ref<Money>> moneys_;
    size_t longestIconName_ = 0;
    // The stack cursor, shared by all payments until the stack is collected.
    int32_t columnCount_ = 0;
    int32_t rowCount_ = 0;
    Vec3 moneySpawnPos_{0.f};

    Task MoneyStackSequence(float price);
    Task DrawIconsSequence();
    Task SoldPanelSequence(float price);
    void ListProduct(size_t index);

    // A button copy per catalogue entry (same index as `products`), listed or hidden.
    std::vector<Ref<ProductButton>> buttonCopies_;
};

}  // namespace pw
