#include "game/projects/ProductManager.h"

#include "game/frame/Effects.h"
#include "game/frame/MoneyManager.h"
#include "game/progression/LevelGoal.h"
#include "game/projects/CustomerManager.h"
#include "platform/Tweens.h"
#include "platform/Ui.h"
#include "util/Format.h"

namespace pw {

PW_COMPONENT(ProductManager);
PW_METHOD(ProductManager, SpawnProductButtons);

void ProductManager::Visit(Fields& f) {
    f("productButton", productButton);
    f("productButtonsParent", productButtonsParent);
    f("productSpawnPoint", productSpawnPoint);
    f("categoryButtons", categoryButtons);
    f("products", products);
    f("categoryButtonSelectedTextColor", categoryButtonSelectedTextColor);
    f("categoryButtonNonSelectedTextColor", categoryButtonNonSelectedTextColor);
    f("remainingPartsUIParent", remainingPartsUIParent);
    f("remainingPartUI", remainingPartUI);
    f("moneyStackStartPoint", moneyStackStartPoint);
    f("moneyStackParent", moneyStackParent);
    f("maxColumnCount", maxColumnCount);
    f("maxRowCount", maxRowCount);
    f("columnSpace", columnSpace);
    f("rowSpace", rowSpace);
    f("ySpace", ySpace);
    f("spawnDelay", spawnDelay);
    f("soldPanel", soldPanel);
    f("soldPriceText", soldPriceText);
}

void ProductManager::Awake() {
    if (!Register()) return;
    SpawnAllProductButtons();
}

// ---------------------------------------------------------------------------------------------
// Catalogue and selection

void ProductManager::SpawnAllProductButtons() {
    ClearProductButtons();
    for (const Ref<Product>& p : products) ListProduct(p.Get());
}

void ProductManager::SpawnProductButtons(int _size) {
    ClearProductButtons();
    SetCategoryButton(_size);
    for (const Ref<Product>& p : products)
        if (p && int(p->productSize) == _size) ListProduct(p.Get());
}

void ProductManager::ListProduct(Product* prod) {
    ProductButton* tmpl = productButton.Get();
    SceneObject* parent = productButtonsParent.Get();
    if (!prod || !tmpl || !parent) return;
    SceneObject* copy = scene().Instantiate(tmpl->gameObject(), {.parent = &parent->transform()});
    copy->transform().SetAsLastSibling();
    ProductButton* b = copy->GetComponent<ProductButton>();
    if (Text* label = b->buttonName.Get()) label->SetText(prod->productName);
    b->product = prod;
    productButtons.push_back(b);
}

void ProductManager::ClearProductButtons() {
    for (const Ref<ProductButton>& b : productButtons)
        if (ProductButton* p = b.Get()) scene().Destroy(&p->gameObject());
    productButtons.clear();
}

namespace {
// A category button's look: the colour of the text on its first child and the alpha of its own
// image (red, green and blue kept).
void StyleCategory(Button* b, Color textColor, float imageAlpha) {
    if (!b) return;
    if (Transform* first = b->transform().firstChild())
        if (Text* t = first->gameObject().GetComponent<Text>()) t->color = textColor;
    if (UiImage* img = b->GetComponent<UiImage>()) img->color.a = imageAlpha;
}
}  // namespace

void ProductManager::SetCategoryButton(int _size) {
    for (const Ref<Button>& b : categoryButtons) StyleCategory(b.Get(), categoryButtonNonSelectedTextColor, 0.f);
    // Category indices come from authored bindings; one without a button only clears the highlight.
    if (_size >= 0 && size_t(_size) < categoryButtons.size())
        StyleCategory(categoryButtons[size_t(_size)].Get(), categoryButtonSelectedTextColor, 1.f);
}

void ProductManager::SpawnProduct(Product* prod) {
    SceneObject* spawn = productSpawnPoint.Get();
    if (!prod || !spawn) return;
    const Vec3 pos = spawn->transform().position();
    const Quat rot = prod->transform().rotation();
    SceneObject* copy = scene().Instantiate(prod->gameObject(), {.parent = &spawn->transform(), .position = &pos, .rotation = &rot});
    currentProduct = copy->GetComponent<Product>();
    SetRemainingParts();
}

// ---------------------------------------------------------------------------------------------
// Remaining-parts list

void ProductManager::SetRemainingParts() {
    ClearRemainingParts();
    Product* product = currentProduct.Get();
    RemainingPartUI* tmpl = remainingPartUI.Get();
    SceneObject* parent = remainingPartsUIParent.Get();
    if (!product) return;
    for (const Ref<ProductPart>& partRef : product->productPartsToPrint) {
        const ProductPart* part = partRef.Get();
        if (!part) continue;
        RemainingPartProperties entry;
        entry.name = part->partName;
        if (tmpl && parent) {
            SceneObject* copy = scene().Instantiate(tmpl->gameObject(), {.parent = &parent->transform()});
            copy->transform().SetAsLastSibling();
            entry.uI = copy->GetComponent<RemainingPartUI>();
            if (UiImage* icon = entry.uI->partIcon.Get()) icon->sprite = part->icon;
        }
        remainingPartProperties.push_back(std::move(entry));
    }
}

void ProductManager::UpdateRemainigParts(const std::string& partName) {
    for (RemainingPartProperties& e : remainingPartProperties) {
        if (e.isDone || e.name != partName) continue;
        e.isDone = true;
        if (RemainingPartUI* ui = e.uI.Get()) ui->OnMergeComplete();
        return;
    }
}

void ProductManager::ClearRemainingParts() {
    for (RemainingPartProperties& e : remainingPartProperties)
        if (RemainingPartUI* ui = e.uI.Get()) scene().Destroy(&ui->gameObject());
    remainingPartProperties.clear();
}

// ---------------------------------------------------------------------------------------------
// Sale

void ProductManager::SellProduct() {
    Product* product = currentProduct.Get();
    if (!product) return;
    const float price = product->price;
    CreateMoneyStack(price);
    LevelGoal::ReportSale();
    Effects::SoldPanel(*product);
    OpenSoldPanel(price);
    ClearRemainingParts();
    CustomerManager* cm = CustomerManager::Instance();
    Customer* customer = cm ? cm->currentCustomer.Get() : nullptr;
    if (customer) customer->BuyProduct(product);
    else scene().Destroy(&product->gameObject());  // nobody to take it: the product leaves with the sale
    currentProduct = nullptr;
}

void ProductManager::SellProductPart(ProductPart* part) {
    if (part) CreateMoneyStack(part->price);
}

void ProductManager::OpenSoldPanel(float _price) { StartSequence(SoldPanelSequence(_price)); }

Task ProductManager::SoldPanelSequence(float price) {
    Ref<SceneObject> panel = soldPanel;
    Tweens::Get().Scale(panel, Vec3(1.f), 0.3f).Ease(Ease::OutBounce);
    if (Text* t = soldPriceText.Get()) t->SetText("$" + FormatDisplay(price));
    co_await Wait(2.f);
    Tweens::Get().Scale(panel, Vec3(0.f), 0.2f);
}

// ---------------------------------------------------------------------------------------------
// Money stack

void ProductManager::CreateMoneyStack(float _price) {
    if (SceneObject* start = moneyStackStartPoint.Get()) Effects::Sale(start->transform().position(), _price);
    StartSequence(MoneyStackSequence(_price));
}

Task ProductManager::MoneyStackSequence(float price) {
    const int n = int(price) / 10;  // truncation towards zero, then whole tens
    if (n <= 0) co_return;
    SceneObject* start = moneyStackStartPoint.Get();
    if (!start) co_return;
    if (glm::dot(moneySpawnPos, moneySpawnPos) < 1e-10f) moneySpawnPos = start->transform().position();
    const float amount = price / float(n);
    for (int i = 0; i < n; ++i) {
        // The start point and the parent are read anew for every piece: both may move or die
        // while the payment is laid out.
        start = moneyStackStartPoint.Get();
        MoneyManager* mm = MoneyManager::Instance();
        if (!start || !mm) co_return;
        SceneObject* parent = moneyStackParent.Get();
        const Vec3 startPos = start->transform().position();
        if (Money* m = mm->CreateMoney(moneySpawnPos, start->transform().rotation(), parent ? &parent->transform() : nullptr, amount))
            moneys.push_back(m);
        moneySpawnPos.x += rowSpace;
        ++rowCount;
        if (rowCount >= maxRowCount) {
            rowCount = 0;
            moneySpawnPos.z += columnSpace;
            moneySpawnPos.x = startPos.x;
            ++columnCount;
            if (columnCount >= maxColumnCount) {
                columnCount = 0;
                moneySpawnPos.x = startPos.x;
                moneySpawnPos.y += ySpace;
                moneySpawnPos.z = startPos.z;
            }
        }
        co_await Wait(spawnDelay);
    }
}

void ProductManager::TakeMoneys() {
    if (SceneObject* start = moneyStackStartPoint.Get()) moneySpawnPos = start->transform().position();
    columnCount = 0;
    rowCount = 0;
    for (const Ref<Money>& m : moneys)
        if (Money* piece = m.Get()) piece->StartAnimation();
    moneys.clear();
}

}  // namespace pw
