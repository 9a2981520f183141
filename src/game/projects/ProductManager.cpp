#include "game/projects/ProductManager.h"

#include <algorithm>

#include "game/frame/Effects.h"
#include "game/frame/MoneyManager.h"
#include "game/frame/ObjectPool.h"
#include "game/production/ProductPart.h"
#include "game/progression/LevelGoal.h"
#include "game/projects/CustomerManager.h"
#include "game/projects/ProductIcons.h"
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
    size_t wrappers = 0, mostParts = 0, longestPartName = 0;
    for (const Ref<Product>& r : products)
        if (Product* p = r.Get()) {
            for (const Ref<ProductPart>& part : p->productPartsToPrint)
                if (ProductPart* pp = part.Get(); pp && pp->isParent) {
                    ProductPart::PrepareWrapperTemplate(pp->gameObject());
                    ++wrappers;
                }
            // The placed parts become the product's children: its copies have room for them.
            Transform& t = p->transform();
            t.ReserveChildren(t.children().size() + p->productPartsToPrint.size());
            // The remaining-parts list has an entry per part of the current product.
            remainingPartProperties_.reserve(
                std::max(remainingPartProperties_.capacity(), p->productPartsToPrint.size()));
            mostParts = std::max(mostParts, p->productPartsToPrint.size());
            longestIconName_ =
                std::max({longestIconName_, p->productIcon.size(), ProductIcons::RenderedName(p->productName).size()});
            for (const Ref<ProductPart>& part : p->productPartsToPrint)
                if (const ProductPart* pp = part.Get()) {
                    longestIconName_ = std::max(longestIconName_, pp->icon.size());
                    longestPartName = std::max(longestPartName, pp->partName.size());
                }
        }
    // The list entries show each part's icon and, once merged, their merged background; the
    // pool's copies of the entry get the room given here.
    if (RemainingPartUI* entry = remainingPartUI.Get()) {
        if (UiImage* icon = entry->partIcon.Get()) icon->sprite.reserve(longestIconName_);
        if (UiImage* bg = entry->GetComponent<UiImage>()) bg->sprite.reserve(entry->mergeCompleteBG.size());
    }
    if (SceneObject* list = remainingPartsUIParent.Get()) {
        Transform& t = list->transform();
        t.ReserveChildren(t.children().size() + mostParts);
    }
    // Names for the entries of the longest list, each with room for the longest part name.
    spareNames_.reserve(mostParts);
    while (spareNames_.size() < mostParts) spareNames_.emplace_back().reserve(longestPartName);
    // A wrapper is held while its part stands on a product: the parts of the project in progress
    // and of one sold and being carried away, each wrapper kind at most twice over.
    ProductPart::ReserveHeldWrappers(2 * wrappers + 8);
    SpawnAllProductButtons();
}

void ProductManager::Start() {
    StartSequence(DrawIconsSequence());
    // The pieces of two uncollected sales of the dearest product lie under the stack's parent
    // and in the list of laid pieces.
    if (SceneObject* parent = moneyStackParent.Get()) {
        Transform& t = parent->transform();
        t.ReserveChildren(t.children().size() + 2 * size_t(DearestSalePieces()));
    }
    moneys_.reserve(2 * size_t(DearestSalePieces()));
    // The sold card shows each product's sprite in turn.
    if (Effects* fx = Effects::Instance())
        if (UiImage* icon = fx->soldIcon.Get()) icon->sprite.reserve(longestIconName_);
}

Task ProductManager::DrawIconsSequence() {
    // One picture a frame from the second frame on: the first frame shows without waiting for
    // them (each is a draw and a read-back, about a fifth of the first frame's work in the
    // browser), and the project panel, which the worker reaches only seconds later, still opens
    // with every picture made. A card or the sold card asking earlier draws its own at once.
    // A sequence started in Start first wakes in that same frame's pass: this wait is for the
    // end of the first frame.
    co_await NextFrame();
    for (size_t i = 0; i < products.size(); ++i) {
        co_await NextFrame();
        if (const Product* p = products[i].Get()) ProductIcons::SpriteFor(*p);
    }
}

int ProductManager::DearestSalePieces() const {
    int most = 0;
    for (const Ref<Product>& r : products)
        if (const Product* p = r.Get()) {
            float price = 0;
            for (const Ref<ProductPart>& part : p->productPartsToPrint)
                if (const ProductPart* pp = part.Get()) price += pp->price;
            most = std::max(most, int(price) / 10);
        }
    return most;
}

// ---------------------------------------------------------------------------------------------
// Catalogue and selection

void ProductManager::SpawnAllProductButtons() {
    ClearProductButtons();
    for (size_t i = 0; i < products.size(); ++i) ListProduct(i);
}

void ProductManager::SpawnProductButtons(int _size) {
    ClearProductButtons();
    SetCategoryButton(_size);
    // The catalogue index is passed on, not the position in the filtered list, because
    // buttonCopies_ is indexed like `products`. A size that no product has leaves the panel empty.
    for (size_t i = 0; i < products.size(); ++i)
        if (products[i] && int(products[i]->productSize) == _size) ListProduct(i);
}

void ProductManager::ListProduct(size_t index) {
    Product* prod = products[index].Get();
    ProductButton* tmpl = productButton.Get();
    SceneObject* parent = productButtonsParent.Get();
    if (!prod || !tmpl || !parent) return;
    // One copy per catalogue entry, made the first time it is listed and shown again afterwards:
    // listing allocates nothing once every entry has been seen.
    if (buttonCopies_.size() < products.size()) buttonCopies_.resize(products.size());
    ProductButton* b = buttonCopies_[index].Get();
    if (b && (b->product() != prod || b->transform().parent() != &parent->transform())) {
        scene().Destroy(&b->gameObject());  // the catalogue or the panel changed under it
        b = nullptr;
    }
    if (b) {
        b->gameObject().SetActive(true);
        b->transform().SetAsLastSibling();
        SceneObject* hand = tmpl->tutorialHand.Get();
        b->OnListed(hand && hand->activeSelf());
    } else {
        SceneObject* copy = scene().Instantiate(tmpl->gameObject(), {.parent = &parent->transform()});
        copy->transform().SetAsLastSibling();
        b = copy->GetComponent<ProductButton>();
        if (Text* label = b->buttonName.Get()) label->SetText(prod->productName);
        b->SetProduct(prod);
        buttonCopies_[index] = b;
    }
    productButtons_.push_back(b);
}

void ProductManager::ClearProductButtons() {
    // Hidden, not destroyed: the copies are listed again the next time.
    for (const Ref<ProductButton>& b : productButtons_)
        if (ProductButton* p = b.Get()) p->gameObject().SetActive(false);
    productButtons_.clear();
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
    // A product that left with its customer is parked and comes back as a new copy.
    bool reused = false;
    SceneObject* copy = ObjectPool::Take(scene(), prod->gameObject(),
                                         {.parent = &spawn->transform(), .position = &pos, .rotation = &rot}, &reused);
    currentProduct_ = copy->GetComponent<Product>();
    if (reused) currentProduct_->ResetForReuse(*prod);
    SetRemainingParts();
}

// ---------------------------------------------------------------------------------------------
// Remaining-parts list

namespace {
// A list entry taken again from the pool looks as the template does: its rectangle and its
// background (OnMergeComplete changes the sprite).
void ResetEntryLook(SceneObject& entry, const SceneObject& tmpl) {
    if (RectTransform* to = entry.GetComponent<RectTransform>())
        if (const RectTransform* from = tmpl.GetComponent<RectTransform>()) {
            // Size delta and anchored position are measured against the anchors and pivot, so
            // those are set first.
            to->SetAnchors(from->anchorMin(), from->anchorMax());
            to->SetPivot(from->pivot());
            to->SetSizeDelta(from->sizeDelta());
            to->SetAnchoredPosition(from->anchoredPosition());
        }
    if (UiImage* to = entry.GetComponent<UiImage>())
        if (const UiImage* from = tmpl.GetComponent<UiImage>()) to->sprite = from->sprite;
}
}  // namespace

void ProductManager::SetRemainingParts() {
    ClearRemainingParts();
    Product* product = currentProduct_.Get();
    RemainingPartUI* tmpl = remainingPartUI.Get();
    SceneObject* parent = remainingPartsUIParent.Get();
    if (!product) return;
    for (const Ref<ProductPart>& partRef : product->productPartsToPrint) {
        const ProductPart* part = partRef.Get();
        if (!part) continue;
        RemainingPartProperties entry;
        if (!spareNames_.empty()) {
            entry.name = std::move(spareNames_.back());
            spareNames_.pop_back();
        }
        entry.name = part->partName;
        if (tmpl && parent) {
            bool reused = false;
            SceneObject* copy =
                ObjectPool::Take(scene(), tmpl->gameObject(), {.parent = &parent->transform()}, &reused);
            copy->transform().SetAsLastSibling();
            if (reused) ResetEntryLook(*copy, tmpl->gameObject());
            entry.uI = copy->GetComponent<RemainingPartUI>();
            if (UiImage* icon = entry.uI->partIcon.Get()) icon->sprite = part->icon;
        }
        remainingPartProperties_.push_back(std::move(entry));
    }
}

void ProductManager::UpdateRemainigParts(const std::string& partName) {
    for (RemainingPartProperties& e : remainingPartProperties_) {
        if (e.isDone || e.name != partName) continue;
        e.isDone = true;
        if (RemainingPartUI* ui = e.uI.Get()) ui->OnMergeComplete();
        return;
    }
}

void ProductManager::ClearRemainingParts() {
    // A list never outgrows the longest product's, nor the spares: each name given back here
    // was taken from them or made for an entry beyond them.
    for (RemainingPartProperties& e : remainingPartProperties_) {
        if (RemainingPartUI* ui = e.uI.Get()) ObjectPool::Give(&ui->gameObject());
        spareNames_.push_back(std::move(e.name));
    }
    remainingPartProperties_.clear();
}

// ---------------------------------------------------------------------------------------------
// Sale

void ProductManager::SellProduct() {
    Product* product = currentProduct_.Get();
    if (!product) return;
    const float price = product->price();
    CreateMoneyStack(price);
    LevelGoal::ReportSale();
    Effects::SoldPanel(*product);
    OpenSoldPanel(price);
    ClearRemainingParts();
    CustomerManager* cm = CustomerManager::Instance();
    Customer* customer = cm ? cm->currentCustomer() : nullptr;
    if (customer) {
        customer->BuyProduct(product);
    } else {
        // Nobody to take it: the product leaves with the sale, its parts back to the pool.
        ProductPart::GiveBackParts(product->gameObject());
        ObjectPool::Give(&product->gameObject());
    }
    currentProduct_ = nullptr;
}

void ProductManager::SellProductPart(ProductPart* part) {
    if (part) CreateMoneyStack(part->price);
}

void ProductManager::OpenSoldPanel(float _price) { StartSequence(SoldPanelSequence(_price)); }

Task ProductManager::SoldPanelSequence(float price) {
    // A Ref in the sequence's own frame, since the panel may be destroyed during the wait.
    Ref<SceneObject> panel = soldPanel;
    Tweens::Get().Scale(panel, Vec3(1.f), 0.3f).Ease(Ease::OutBounce);
    if (Text* t = soldPriceText.Get()) t->SetText("$" + FormatDisplay(price));
    // Counted from the start of the opening tween, which is not awaited: 0.3 s to open, about 1.7
    // s at full size, then 0.2 s to close.
    co_await Wait(2.f);
    Tweens::Get().Scale(panel, Vec3(0.f), 0.2f);
}

// ---------------------------------------------------------------------------------------------
// Money stack

void ProductManager::CreateMoneyStack(float _price) {
    // The effect does not depend on the piece count: a price under 10 shows it but lays nothing.
    if (SceneObject* start = moneyStackStartPoint.Get()) Effects::Sale(start->transform().position(), _price);
    StartSequence(MoneyStackSequence(_price));
}

Task ProductManager::MoneyStackSequence(float price) {
    const int n = int(price) / 10;  // truncation towards zero, then whole tens
    if (n <= 0) co_return;
    SceneObject* start = moneyStackStartPoint.Get();
    if (!start) co_return;
    if (glm::dot(moneySpawnPos_, moneySpawnPos_) < 1e-10f) moneySpawnPos_ = start->transform().position();
    const float amount = price / float(n);
    for (int i = 0; i < n; ++i) {
        // The start point and the parent are read anew for every piece: both may move or die
        // while the payment is laid out.
        start = moneyStackStartPoint.Get();
        MoneyManager* mm = MoneyManager::Instance();
        if (!start || !mm) co_return;
        SceneObject* parent = moneyStackParent.Get();
        const Vec3 startPos = start->transform().position();
        if (Money* m = mm->CreateMoney(moneySpawnPos_, start->transform().rotation(),
                                       parent ? &parent->transform() : nullptr, amount))
            moneys_.push_back(m);
        moneySpawnPos_.x += rowSpace;
        ++rowCount_;
        if (rowCount_ >= maxRowCount) {
            rowCount_ = 0;
            moneySpawnPos_.z += columnSpace;
            moneySpawnPos_.x = startPos.x;
            ++columnCount_;
            if (columnCount_ >= maxColumnCount) {
                columnCount_ = 0;
                moneySpawnPos_.x = startPos.x;
                moneySpawnPos_.y += ySpace;
                moneySpawnPos_.z = startPos.z;
            }
        }
        co_await Wait(spawnDelay);
    }
}

void ProductManager::TakeMoneys() {
    if (SceneObject* start = moneyStackStartPoint.Get()) moneySpawnPos_ = start->transform().position();
    columnCount_ = 0;
    rowCount_ = 0;
    for (const Ref<Money>& m : moneys_)
        if (Money* piece = m.Get()) piece->StartAnimation();
    moneys_.clear();
}

}  // namespace pw
