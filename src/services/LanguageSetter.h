#pragma once
// Put the localised text or image of a key on the UI text or UI image of their own object, at
// creation and whenever the Maintainer re-applies them after a language change. An empty key
// leaves the widget alone.
#include <string>
#include <string_view>

#include "platform/Ui.h"

namespace pw {

class LanguageSetterText final : public Component {
public:
    static constexpr std::string_view logTag = "LanguageSetterText";
    std::string key;

    void Visit(Fields& f) override { f("key", key); }
    void Awake() override;

    void Set();
    void SetKey(std::string newKey);
    // Shows a literal text; with eraseKey the key becomes "", so later language changes keep it.
    void SetText(std::string_view shown, bool eraseKey);

private:
    Text* FetchText();
    Ref<Text> text;
};

class LanguageSetterImage final : public Component {
public:
    static constexpr std::string_view logTag = "LanguageSetterImage";
    std::string key;  // a texture key of the localisation table

    void Visit(Fields& f) override { f("key", key); }
    void Awake() override { Set(); }

    void Set();
    const std::string& sprite() const { return sp; }

private:
    std::string sp;  // the sprite (texture name) last applied
};

}  // namespace pw
