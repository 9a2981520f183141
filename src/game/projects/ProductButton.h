#pragma once
// One entry of the project selection panel, copied from a template once per catalogue product and
// reused each time the list is shown. Its look is decided when the copy starts and again at the
// first step after each listing: choosable (`button`), "printer required" (`require`, naming the
// missing sizes) or "finish the project first" (`finishTheProject`) while a project is in
// progress. A printer bought while the panel is open changes nothing until the list is rebuilt.
#include <string>
#include <vector>

#include "game/frame/Types.h"
#include "platform/Scene.h"

namespace pw {

class UiImage;
class Product;
class Text;

class ProductButton final : public Component {
public:
    Ref<Text> buttonName;               // the product's name
    Ref<SceneObject> button;            // the clickable part; its click is bound to OnClick
    Ref<SceneObject> require;           // shown instead of `button` when a printer size is missing
    Ref<SceneObject> finishTheProject;  // shown instead of both while a project is in progress
    Ref<SceneObject> tutorialHand;      // only ever shown by the code
    Ref<UiImage> productImage;
    Ref<Text> requireText;  // lists the missing printer sizes
    // Localisation keys of the words the "printer required" text is made of; a key left empty
    // or missing from the tables reads as the English word.
    std::string smallKey, mediumKey, largeKey, requireKey;

    void Visit(Fields& f) override;
    void Start() override;
    void FixedUpdate() override { RefreshIfListed(); }
    void Update() override { RefreshIfListed(); }

    // Listed again: the look returns to the template's and is decided anew at the next step, as a
    // fresh copy's would be when it starts.
    void OnListed(bool handShownInTemplate);

    void CheckForIsRequireBigPrinter();
    // Starts the project of this button unless one is in progress, and closes the panel.
    void OnClick();

    // The words of the "printer required" text, in the player's language.
    struct RequireWords {
        std::string small = "small", medium = "medium", large = "large", required = "printer required";
    };
    // The words that the keys above name in the current language (English where one is missing).
    RequireWords LocalizedRequireWords() const;

    // The "printer required" text for a product of `productSize` given the sizes that the
    // unlocked printers can print: the missing sizes, then `words.required`, comma-separated.
    static std::string RequireText(PartSize productSize, const std::vector<PartSize>& sizesCanProduct,
                                   const RequireWords& words);
    // In English.
    static std::string RequireText(PartSize productSize, const std::vector<PartSize>& sizesCanProduct);
    // The same text written into `out` (its storage reused).
    static void RequireText(PartSize productSize, const std::vector<PartSize>& sizesCanProduct,
                            const RequireWords& words, std::string& out);
    static bool IsAvailable(PartSize productSize, const std::vector<PartSize>& sizesCanProduct);

    // The catalogue product this copy lists (never in the scene file: the lister sets it).
    Product* product() const;
    void SetProduct(Product* p);

private:
    Ref<Product> product_;

    void RefreshIfListed() {
        if (!lookPending_) return;
        lookPending_ = false;
        CheckForIsRequireBigPrinter();
    }

    // LocalizedRequireWords as last read, and the language it was read in: a listing reads the
    // tables again only after a change of language (reading copies every word, which for the
    // longer ones is a heap allocation each time the panel is shown).
    const RequireWords& CachedRequireWords();

    bool startedOnce_ = false;
    bool lookPending_ = false;
    std::string requireTextBuffer_;
    RequireWords wordsCache_;
    std::string wordsLanguage_;
    bool wordsRead_ = false;
};

}  // namespace pw
