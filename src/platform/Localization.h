#pragma once
// The localisation table: for each language, the text and the texture (sprite) name of a key.
// One file per language, assets/localization/<code>.json:
//   {"texts": {"loading": "Loading..."}, "textures": {"logo": "ui/logo_en.png"}}
// The tables load on first use. A key missing from the current language falls back to the
// default language ("en"), then to the key itself for texts and "" for textures. A bad file is
// reported once (with its path and field) and left out. Main thread only.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pw {

// One language's table as read from its file.
struct LocalizationTable {
    std::map<std::string, std::string, std::less<>> texts;
    std::map<std::string, std::string, std::less<>> textures;
};

class Localization {
public:
    static constexpr std::string_view kDefaultLanguage = "en";

    // Language codes that have a table, sorted.
    static std::vector<std::string> Languages();
    static bool HasLanguage(std::string_view code);
    static const std::string& CurrentLanguage();
    // False (keeping the current language) when there is no table for `code`.
    static bool SetLanguage(std::string_view code);

    static std::string GetText(std::string_view key);
    // The same text without a copy: a view of the table's text, or of `key` itself when there is
    // none (valid while the tables and `key` are).
    static std::string_view TextFor(std::string_view key);
    static bool HasText(std::string_view key);
    static std::string GetTextureName(std::string_view key);
    static bool HasTexture(std::string_view key);

    // Reads the tables again from the assets folder (after Resources::SetAssetsDir in tests).
    static void Reload();

    // Reads one language file's text. False when it is not a table, with `error` saying where
    // ("<file>: texts.loading: expected a string"); `out` is then unspecified.
    static bool ParseTable(std::string_view text, const std::string& file, LocalizationTable& out, std::string& error);
};

}  // namespace pw
