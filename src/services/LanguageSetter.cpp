/*
 * Looks keys up in the Localization table and writes the results to the widgets on the same
 * object. Each Set reads the table anew, so the table's language has to change before Set is
 * called.
 */
#include "services/LanguageSetter.h"

#include "platform/Localization.h"
#include "util/UtilScript.h"

namespace pw {

Text* LanguageSetterText::FetchText() {
    // Found at first need and kept, so SetKey and SetText do not depend on Awake having run.
    if (!text) text = GetComponent<Text>();
    return text.Get();
}

void LanguageSetterText::Awake() {
    FetchText();
    Set();
}

void LanguageSetterText::Set() {
    if (key.empty()) return;
    if (Text* t = FetchText()) t->SetText(Localization::TextFor(key));
}

void LanguageSetterText::SetKey(std::string newKey) {
    key = std::move(newKey);
    Set();
}

void LanguageSetterText::SetText(std::string_view shown, bool eraseKey) {
    Text* t = FetchText();
    // Cleared even without a Text; a key left in place would let the next Set overwrite the
    // literal.
    if (eraseKey) key.clear();
    if (t) t->SetText(shown);
}

void LanguageSetterImage::Set() {
    if (key.empty()) return;
    if (!Localization::HasTexture(key)) {
        // A scene-authoring error: the table must give every image key a texture.
        UtilScript::LogError(logTag, "no texture for key \"" + key + "\" in language \"" +
                                         Localization::CurrentLanguage() + "\" on " + gameObject().name);
        return;
    }
    sp = Localization::GetTextureName(key);
    if (UiImage* image = GetComponent<UiImage>()) image->sprite = sp;
}

PW_COMPONENT(LanguageSetterText);
PW_COMPONENT(LanguageSetterImage);
PW_METHOD(LanguageSetterText, Set);
PW_METHOD(LanguageSetterText, SetKey);
PW_METHOD(LanguageSetterImage, Set);

}  // namespace pw
