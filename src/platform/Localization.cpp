/*
 * Reads the language files into one shared State and answers key lookups from it. Public calls
 * reach the state through Loaded(), which runs Load() on first use; Reload() runs it again. Text
 * and texture lookups share Find(), which tries the current language and then the default. Load()
 * clears the tables, so views from TextFor that point into them do not survive a Reload().
 */
#include "platform/Localization.h"

#include <map>
#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/Resources.h"

namespace pw {
namespace {
using Strings = std::map<std::string, std::string, std::less<>>;
using Table = LocalizationTable;

struct State {
    bool loaded = false;
    std::map<std::string, Table, std::less<>> tables;
    std::string current;
};
State& S() {
    static State s;
    return s;
}

bool ReadStrings(const nlohmann::json& doc, const char* field, Strings& out, const std::string& file,
                 std::string& error) {
    auto it = doc.find(field);
    // A missing field is valid and leaves its map empty, so a file may hold only texts or only
    // textures.
    if (it == doc.end()) return true;
    if (!it->is_object()) {
        error = file + ": " + field + ": expected an object of strings";
        return false;
    }
    for (auto e = it->begin(); e != it->end(); ++e) {
        if (!e->is_string()) {
            error = file + ": " + field + "." + e.key() + ": expected a string";
            return false;
        }
        out[e.key()] = e->get<std::string>();
    }
    return true;
}

void Load() {
    State& s = S();
    // Set before reading, so that a folder without usable files is not read, and its errors not
    // logged, again on each lookup.
    s.loaded = true;
    s.tables.clear();
    for (const std::string& name : Resources::List("localization", ".json")) {
        const std::string resource = "localization/" + name;
        std::string error;
        auto text = Resources::LoadText(resource, &error);
        if (!text) {
            Log::Error(error);
            // A bad file costs only its own language; the others still load.
            continue;
        }
        const std::string file = Resources::PathOf(resource).value_or(resource);
        Table t;
        if (!Localization::ParseTable(*text, file, t, error)) {
            Log::Error(error);
            continue;
        }
        // Cuts the five characters of ".json": "de.json" becomes "de".
        s.tables[name.substr(0, name.size() - 5)] = std::move(t);
    }
    // A reload keeps the chosen language if it still has a table. Otherwise the default is taken,
    // then the first code in sorted order: with only "fr" and "de" that is "de". With no tables at
    // all, current still names the default.
    if (s.current.empty() || !s.tables.count(s.current)) {
        if (s.tables.count(Localization::kDefaultLanguage))
            s.current = std::string(Localization::kDefaultLanguage);
        else
            s.current = s.tables.empty() ? std::string(Localization::kDefaultLanguage) : s.tables.begin()->first;
    }
}

State& Loaded() {
    if (!S().loaded) Load();
    return S();
}

// The member pointer selects texts or textures. With "de" current and a key found only in "en",
// the first pass misses and the second returns the "en" entry. The pointer leads into the table
// and is valid until the next Load().
const std::string* Find(const Strings Table::*which, std::string_view key) {
    State& s = Loaded();
    for (std::string_view lang : {std::string_view(s.current), Localization::kDefaultLanguage}) {
        auto t = s.tables.find(lang);
        if (t == s.tables.end()) continue;
        const Strings& m = t->second.*which;
        if (auto it = m.find(key); it != m.end()) return &it->second;
    }
    return nullptr;
}
}  // namespace

std::vector<std::string> Localization::Languages() {
    std::vector<std::string> out;
    for (const auto& [code, t] : Loaded().tables) out.push_back(code);
    return out;
}

bool Localization::HasLanguage(std::string_view code) { return Loaded().tables.count(code) > 0; }

const std::string& Localization::CurrentLanguage() { return Loaded().current; }

bool Localization::SetLanguage(std::string_view code) {
    State& s = Loaded();
    // Checked first, so current does not change to a code without a table.
    if (!s.tables.count(code)) return false;
    s.current = std::string(code);
    return true;
}

// Returns a copy, which stays valid after a Reload(), unlike the view from TextFor.
std::string Localization::GetText(std::string_view key) { return std::string(TextFor(key)); }

std::string_view Localization::TextFor(std::string_view key) {
    const std::string* t = Find(&Table::texts, key);
    return t ? std::string_view(*t) : key;
}

// Also true when only the default language has the key, since Find() falls back to it.
bool Localization::HasText(std::string_view key) { return Find(&Table::texts, key) != nullptr; }

std::string Localization::GetTextureName(std::string_view key) {
    const std::string* t = Find(&Table::textures, key);
    return t ? *t : std::string();
}

bool Localization::HasTexture(std::string_view key) { return Find(&Table::textures, key) != nullptr; }

void Localization::Reload() { Load(); }

bool Localization::ParseTable(std::string_view text, const std::string& file, LocalizationTable& out,
                              std::string& error) {
    // Parses without exceptions; malformed text comes back as discarded and shares the error for a
    // top level that is not an object.
    const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = file + ": not a JSON object";
        return false;
    }
    // Stops at the first bad entry, so a fault in texts leaves textures unread and error names
    // just that one.
    return ReadStrings(doc, "texts", out.texts, file, error) && ReadStrings(doc, "textures", out.textures, file, error);
}

}  // namespace pw
