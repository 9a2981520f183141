/*
 * Decides which look a project card shows and starts its project when clicked. The look is worked
 * out by CheckForIsRequireBigPrinter, reached from Start the first time and through the pending
 * flag set by OnListed afterwards. It weighs the project in progress and the sizes the printers
 * can make, and fills the text for missing sizes from words cached per language. The product has
 * to be set before that check, which otherwise leaves the card as it is.
 */
#include "game/projects/ProductButton.h"

#include <algorithm>

#include "game/frame/UIManager.h"
#include "game/production/PartChoice.h"
#include "game/production/Printer.h"  // PrinterManager.h needs the complete type
#include "game/production/PrinterManager.h"
#include "game/progression/TutorialManager.h"
#include "game/projects/ProductIcons.h"
#include "game/projects/ProductManager.h"
#include "platform/Localization.h"
#include "platform/Ui.h"

namespace pw {

PW_COMPONENT(ProductButton);
PW_METHOD(ProductButton, OnClick);

void ProductButton::Visit(Fields& f) {
    f("buttonName", buttonName);
    f("button", button);
    f("require", require);
    f("finishTheProject", finishTheProject);
    f("tutorialHand", tutorialHand);
    f("productImage", productImage);
    f("requireText", requireText);
    f("smallKey", smallKey);
    f("mediumKey", mediumKey);
    f("largeKey", largeKey);
    f("requireKey", requireKey);
}

Product* ProductButton::product() const { return product_.Get(); }
void ProductButton::SetProduct(Product* p) { product_ = p; }

void ProductButton::Start() {
    // Tells OnListed that from now on a listing has to ask for a refresh itself.
    startedOnce_ = true;
    CheckForIsRequireBigPrinter();
}

namespace {
bool Has(const std::vector<PartSize>& sizes, PartSize s) {
    return std::find(sizes.begin(), sizes.end(), s) != sizes.end();
}
void SetActive(const Ref<SceneObject>& o, bool on) {
    if (SceneObject* p = o.Get()) p->SetActive(on);
}
}  // namespace

std::string ProductButton::RequireText(PartSize productSize, const std::vector<PartSize>& sizesCanProduct,
                                       const RequireWords& words) {
    std::string text;
    RequireText(productSize, sizesCanProduct, words, text);
    return text;
}

// The small size is named whenever it is missing, the medium one for M and L products, the large
// one for L only. An L product with only S printable gives "medium, large, printer required"; with
// nothing missing just the last words remain.
void ProductButton::RequireText(PartSize productSize, const std::vector<PartSize>& sizesCanProduct,
                                const RequireWords& words, std::string& text) {
    text.clear();
    auto add = [&text](const std::string& word) {
        text += word;
        text += ", ";
    };
    if (!Has(sizesCanProduct, PartSize::S)) add(words.small);
    if (!Has(sizesCanProduct, PartSize::M) && (productSize == PartSize::M || productSize == PartSize::L))
        add(words.medium);
    if (!Has(sizesCanProduct, PartSize::L) && productSize == PartSize::L) add(words.large);
    text += words.required;
}

std::string ProductButton::RequireText(PartSize productSize, const std::vector<PartSize>& sizesCanProduct) {
    return RequireText(productSize, sizesCanProduct, RequireWords{});
}

ProductButton::RequireWords ProductButton::LocalizedRequireWords() const {
    RequireWords words;
    auto read = [](const std::string& key, std::string& word) {
        // The English default stays in `word` unless the key is set and the tables have it.
        if (!key.empty() && Localization::HasText(key)) word = Localization::GetText(key);
    };
    read(smallKey, words.small);
    read(mediumKey, words.medium);
    read(largeKey, words.large);
    read(requireKey, words.required);
    return words;
}

const ProductButton::RequireWords& ProductButton::CachedRequireWords() {
    const std::string& language = Localization::CurrentLanguage();
    // wordsRead_ forces the first read. After that only the language is compared, so a key changed
    // later shows up at the next change of language.
    if (!wordsRead_ || wordsLanguage_ != language) {
        wordsCache_ = LocalizedRequireWords();
        wordsLanguage_ = language;
        wordsRead_ = true;
    }
    return wordsCache_;
}

// Decides nothing itself: the flag is used up by the next Update or FixedUpdate, whichever comes
// first, so several listings before that cost one check.
void ProductButton::OnListed(bool handShownInTemplate) {
    // The only part of the look that CheckForIsRequireBigPrinter turns on without turning it off.
    SetActive(tutorialHand, handShownInTemplate);
    // Before the first start, Start decides the look; a pending refresh would decide it twice.
    lookPending_ = startedOnce_;
}

// RequireText works out the missing sizes separately, so a change to the sizes a product needs has
// to be made there as well as in CanStartProject.
bool ProductButton::IsAvailable(PartSize productSize, const std::vector<PartSize>& sizesCanProduct) {
    return CanStartProject(productSize, sizesCanProduct);
}

void ProductButton::CheckForIsRequireBigPrinter() {
    Product* p = product_.Get();
    if (!p) return;
    // The sprite is looked up by product name and remembered once found, so showing the card again
    // does not draw the model again.
    if (UiImage* img = productImage.Get()) img->sprite = ProductIcons::SpriteFor(*p);
    ProductManager* pm = ProductManager::Instance();
    if (pm && pm->currentProduct()) {
        SetActive(finishTheProject, true);
        SetActive(button, false);
        SetActive(require, false);
    } else {
        SetActive(finishTheProject, false);
        // Stands for "no size can be printed" when there is no printer manager. Being static, it
        // can be bound by reference below without copying a list.
        static const std::vector<PartSize> kNone;
        PrinterManager* printers = PrinterManager::Instance();
        const std::vector<PartSize>& sizes = printers ? printers->sizesCanProduct() : kNone;
        RequireText(p->productSize, sizes, CachedRequireWords(), requireTextBuffer_);
        if (Text* t = requireText.Get()) t->SetText(requireTextBuffer_);
        const bool available = IsAvailable(p->productSize, sizes);
        SetActive(button, available);
        SetActive(require, !available);
    }
    SceneObject* req = require.Get();
    // Read after the branches above have switched `require`, so the hand goes by the look just
    // decided and stays off a card that asks for a printer.
    const bool requireShowing = req && req->activeSelf();
    TutorialManager* tm = TutorialManager::Instance();
    if (!requireShowing && tm && tm->currentTutorialName() == "select_project") SetActive(tutorialHand, true);
}

void ProductButton::OnClick() {
    ProductManager* pm = ProductManager::Instance();
    // Checked again at the click because the look is decided once per listing, and a project may
    // have begun since.
    if (!pm || pm->currentProduct()) return;
    pm->SpawnProduct(product_.Get());
    if (UIManager* ui = UIManager::Instance()) ui->ClosePanel(ui->productSelectPanel.Get());
    if (TutorialManager* tm = TutorialManager::Instance()) {
        // The selection step is closed before the next one is opened. A scene without a tutorial
        // manager or a UI manager skips just that step, and the project still starts.
        tm->CloseTutorial("select_project");
        tm->OpenTutorial("go_to_material_productor");
    }
}

}  // namespace pw
