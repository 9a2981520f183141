// Materials and the material library (platform/Render.h).
#include "platform/Render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "platform/FileIo.h"
#include "platform/Log.h"
#include "platform/Resources.h"

namespace pw {

// ============================================================================================
// Materials
namespace {
std::vector<std::string>& PropertyNames() {
    static std::vector<std::string> names;
    return names;
}
// Returns the index of `name`, appending it when new. Entries are never removed or reordered, so
// an id stays good for the whole process. With the shader table starting as {"Lit"}, the first
// "Unlit" gets 1, and so does each later one.
int Intern(std::vector<std::string>& table, std::string_view name) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == name) return int(i);
    table.emplace_back(name);
    return int(table.size()) - 1;
}
std::vector<std::string>& ShaderNames() {
    // "Lit" must be entry 0: a new material starts with shader "Lit" and id 0, and SetShader
    // returns early for an unchanged name without consulting this table.
    static std::vector<std::string> names{"Lit"};
    return names;
}
}  // namespace

// Asking for an id registers the name, so having an id does not mean that a material holds the
// property.
int Material::PropertyId(std::string_view name) { return Intern(PropertyNames(), name); }

Material::Material() { SetColor("_Color", Color::White()); }

Material::Material(std::string_view shader) {
    SetShader(shader);
    SetColor("_Color", Color::White());
}

void Material::SetShader(std::string_view shader) {
    if (shader == shader_) return;
    shader_.assign(shader);
    shaderId_ = Intern(ShaderNames(), shader);
    ++version_;
}

void Material::SetRenderQueue(int queue) {
    // An unchanged value must not bump the version, or caches comparing it would refresh for
    // nothing.
    if (queue == renderQueue_) return;
    renderQueue_ = queue;
    ++version_;
}

Material::Property* Material::FindMutable(std::string_view name) {
    for (Property& p : properties_)
        if (p.name == name) return &p;
    return nullptr;
}

const Material::Property* Material::FindConst(std::string_view name) const {
    for (const Property& p : properties_)
        if (p.name == name) return &p;
    return nullptr;
}

// Compares integers only, then uses the matching position in `properties_`. The pointer lasts
// until a new property is added, which may move the vector's storage.
const Material::Property* Material::Find(int propertyId) const {
    for (size_t i = 0; i < propertyIds_.size(); ++i)
        if (propertyIds_[i] == propertyId) return &properties_[i];
    return nullptr;
}

// Writes in place when the name exists, changing its kind too, so the last setter decides how
// GetColor reads the value. The version goes up even when the value is the same.
void Material::Set(std::string_view name, PropertyKind kind, Vec4 v) {
    ++version_;
    if (Property* p = FindMutable(name)) {
        p->kind = kind;
        p->value = v;
        return;
    }
    properties_.push_back({std::string(name), kind, v});
    // Both vectors must grow together, since Find turns a position in one into a position in the
    // other.
    propertyIds_.push_back(PropertyId(name));
}

bool Material::HasProperty(std::string_view name) const { return FindConst(name) != nullptr; }

Color Material::GetColor(std::string_view name) const {
    const Property* p = FindConst(name);
    if (!p) return Color::Black();
    if (p->kind == PropertyKind::Color || p->kind == PropertyKind::Vector) return Color::FromVec4(p->value);
    // A number read as a colour becomes an opaque grey: 0.5 gives (0.5, 0.5, 0.5, 1).
    return {p->value.x, p->value.x, p->value.x, 1.f};
}
void Material::SetColor(std::string_view name, Color c) { Set(name, PropertyKind::Color, c.ToVec4()); }

float Material::GetFloat(std::string_view name) const {
    const Property* p = FindConst(name);
    return p ? p->value.x : 0.f;
}
void Material::SetFloat(std::string_view name, float v) { Set(name, PropertyKind::Float, {v, 0, 0, 0}); }

int Material::GetInt(std::string_view name) const {
    const Property* p = FindConst(name);
    // Rounds to the nearest integer, halves away from zero, so a float property of 2.5 reads as 3.
    return p ? int(std::lround(p->value.x)) : 0;
}
// The value is stored as a float, which holds every integer exactly only up to 16777216 either
// way.
void Material::SetInt(std::string_view name, int v) { Set(name, PropertyKind::Int, {float(v), 0, 0, 0}); }

Vec4 Material::GetVector(std::string_view name) const {
    const Property* p = FindConst(name);
    return p ? p->value : Vec4(0.f);
}
void Material::SetVector(std::string_view name, Vec4 v) { Set(name, PropertyKind::Vector, v); }

namespace {
// Every keyword name any material has enabled, by id. Main thread only, as materials are.
std::vector<std::string>& KeywordNames() {
    static std::vector<std::string> names;
    return names;
}
// The id of a known name, or -1.
int FindKeyword(std::string_view keyword) {
    const auto& names = KeywordNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == keyword) return int(i);
    return -1;
}
}  // namespace

void Material::EnableKeyword(std::string_view keyword) {
    // Tested before the limit, so enabling a keyword again on a full material does nothing and
    // logs nothing.
    if (IsKeywordEnabled(keyword)) return;
    if (keywordCount_ >= kMaxKeywords) {
        Log::Error("material '" + name_ + "': more than " + std::to_string(kMaxKeywords) + " keywords; '" +
                   std::string(keyword) + "' left off");
        return;
    }
    // Looked up only after the limit check, so a refused keyword is not added to the shared table.
    int id = FindKeyword(keyword);
    if (id < 0) {
        id = int(KeywordNames().size());
        KeywordNames().emplace_back(keyword);
    }
    keywordIds_[keywordCount_++] = uint16_t(id);
    ++version_;
}

void Material::DisableKeyword(std::string_view keyword) {
    const int id = FindKeyword(keyword);
    if (id < 0) return;
    for (size_t i = 0; i < keywordCount_; ++i)
        if (keywordIds_[i] == id) {
            // Closes the gap by shifting later ids down, which keeps the order of enabling. With
            // ids 4, 7, 9, removing 7 moves 9 to the second slot and the count drops to 2; the old
            // third slot is no longer read.
            std::copy(keywordIds_.begin() + std::ptrdiff_t(i) + 1, keywordIds_.begin() + keywordCount_,
                      keywordIds_.begin() + std::ptrdiff_t(i));
            --keywordCount_;
            ++version_;
            return;
        }
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
    if (keywordCount_ == 0) return false;
    // An unknown name gives -1, which matches none of the unsigned stored ids, so the loop needs
    // no special case.
    const int id = FindKeyword(keyword);
    for (size_t i = 0; i < keywordCount_; ++i)
        if (keywordIds_[i] == id) return true;
    return false;
}

std::string_view Material::keyword(size_t i) const {
    // The view points into the shared name table, so use it before another keyword is registered:
    // growth may move the strings. An index past the count gives an empty view.
    return i < keywordCount_ ? std::string_view(KeywordNames()[keywordIds_[i]]) : std::string_view();
}

// ---------------------------------------------------------------------------------------------
namespace {
using Json = nlohmann::ordered_json;

// The process-wide library state. The transparent comparators let a string_view be looked up
// without building a string.
struct Library {
    std::map<std::string, Material, std::less<>> assets;
    bool loaded = false;
    std::set<std::string, std::less<>> reportedMissing;
};
Library& Lib() {
    static Library l;
    return l;
}
void EnsureLoaded() {
    Library& l = Lib();
    if (l.loaded) return;
    // A failed load is not tried again, so its errors are logged once rather than on each lookup.
    l.loaded = true;
    for (const std::string& e : MaterialLibrary::LoadFolder(Resources::AssetsDir() + "/materials")) Log::Error(e);
}

bool ReadColor(const Json& j, Color& out) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        unsigned r = 0, g = 0, b = 0, a = 255;
        // The length is checked as well because sscanf ignores trailing text. "#FF8800" gives
        // about (1, 0.533, 0, 1), with alpha left at 255; an eight-character string is refused.
        const bool ok = (s.size() == 7 && std::sscanf(s.c_str(), "#%02x%02x%02x", &r, &g, &b) == 3) ||
                        (s.size() == 9 && std::sscanf(s.c_str(), "#%02x%02x%02x%02x", &r, &g, &b, &a) == 4);
        if (!ok) return false;
        out = {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
        return true;
    }
    if (!j.is_array() || j.size() < 3 || j.size() > 4) return false;
    // Alpha defaults to 1 for a three-number list. Components are not clamped, so values above 1
    // pass through.
    float f[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return false;
        f[i] = j[i].get<float>();
    }
    out = {f[0], f[1], f[2], f[3]};
    return true;
}
}  // namespace

// Builds a local material and moves it to `out` only at the end, so a failure leaves `out` as it
// was. The first problem stops the parse. Fields apply in file order: a name under both "colors"
// and "vectors" keeps the later entry. The result has no name; LoadFolder sets it.
bool MaterialLibrary::Parse(std::string_view text, const std::string& source, Material& out, std::string& error) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    auto fail = [&](const std::string& field, const std::string& what) {
        error = source + ": " + field + ": " + what;
        return false;
    };
    if (j.is_discarded()) return fail("(file)", "not valid JSON");
    if (!j.is_object()) return fail("(file)", "expected an object");
    Material m;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        if (key == "shader") {
            if (!v.is_string()) return fail(key, "expected a shader name");
            const std::string s = v.get<std::string>();
            if (s != "Lit" && s != "LitClip" && s != "Transparent" && s != "Unlit")
                return fail(key, "unknown shader \"" + s + "\" (Lit, LitClip, Transparent, Unlit)");
            m.SetShader(s);
        } else if (key == "renderQueue") {
            if (!v.is_number_integer()) return fail(key, "expected an integer");
            m.SetRenderQueue(v.get<int>());
        } else if (key == "colors") {
            if (!v.is_object()) return fail(key, "expected an object of colours");
            for (auto c = v.begin(); c != v.end(); ++c) {
                Color col;
                if (!ReadColor(c.value(), col))
                    return fail(key + "." + c.key(), "expected \"#RRGGBB\" or [r, g, b, a]");
                m.SetColor(c.key(), col);
            }
        } else if (key == "floats" || key == "ints") {
            if (!v.is_object()) return fail(key, "expected an object of numbers");
            for (auto c = v.begin(); c != v.end(); ++c) {
                if (key == "ints") {
                    // The JSON type decides, so 1.0 is refused here, while "floats" accepts a
                    // plain 1.
                    if (!c.value().is_number_integer()) return fail(key + "." + c.key(), "expected an integer");
                    m.SetInt(c.key(), c.value().get<int>());
                } else {
                    if (!c.value().is_number()) return fail(key + "." + c.key(), "expected a number");
                    m.SetFloat(c.key(), c.value().get<float>());
                }
            }
        } else if (key == "vectors") {
            if (!v.is_object()) return fail(key, "expected an object of vectors");
            for (auto c = v.begin(); c != v.end(); ++c) {
                const Json& a = c.value();
                // Two to four components are accepted and the rest stay zero: [0, 100] becomes (0,
                // 100, 0, 0).
                bool ok = a.is_array() && a.size() >= 2 && a.size() <= 4;
                Vec4 vec(0.f);
                for (size_t i = 0; ok && i < a.size(); ++i) {
                    ok = a[i].is_number();
                    if (ok) vec[int(i)] = a[i].get<float>();
                }
                if (!ok) return fail(key + "." + c.key(), "expected [x, y, z, w]");
                m.SetVector(c.key(), vec);
            }
        } else if (key == "keywords") {
            if (!v.is_array()) return fail(key, "expected a list of names");
            for (const Json& k : v) {
                if (!k.is_string()) return fail(key, "expected a list of names");
                // A keyword over the material's limit is logged and dropped there; the file still
                // loads.
                m.EnableKeyword(k.get<std::string>());
            }
        } else {
            // Refusing unknown keys makes a misspelled field show up as an error instead of being
            // silently ignored.
            return fail(key, "unknown field");
        }
    }
    out = std::move(m);
    return true;
}

std::vector<std::string> MaterialLibrary::LoadFolder(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> errors;
    Library& l = Lib();
    // Set even when called directly or when the folder is missing, so a later lookup does not load
    // the default folder on top.
    l.loaded = true;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        errors.push_back(dir + ": material folder not found");
        return errors;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
    // Directory order is unspecified; sorting gives a repeatable load and error order.
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        std::string error;
        const std::optional<std::string> text = ReadFile(p.string(), &error);
        if (!text) {
            errors.push_back(error);
            continue;
        }
        Material m;
        // A file that fails on reload leaves the asset from the earlier load in place. Assets
        // whose files are gone also stay, as the map is not cleared.
        if (!Parse(*text, p.string(), m, error)) {
            errors.push_back(error);
            continue;
        }
        m.SetName(p.stem().string());
        l.assets[p.stem().string()] = std::move(m);
    }
    return errors;
}

void MaterialLibrary::Add(std::string_view name, Material m) {
    // Loading first keeps the added asset on top; otherwise a later first lookup could overwrite
    // it with a file of the same name.
    EnsureLoaded();
    m.SetName(name);
    Lib().assets[std::string(name)] = std::move(m);
}

// The pointer stays valid because map nodes do not move and none are erased, but Add or a reload
// under the same name changes the material behind it.
const Material* MaterialLibrary::Find(std::string_view name) {
    EnsureLoaded();
    auto& a = Lib().assets;
    auto it = a.find(name);
    return it == a.end() ? nullptr : &it->second;
}

Material MaterialLibrary::Instantiate(std::string_view name) {
    if (const Material* m = Find(name)) return *m;
    Library& l = Lib();
    if (!l.reportedMissing.count(name)) {
        l.reportedMissing.emplace(name);
        Log::Error("material asset \"" + std::string(name) + "\" not found in " + Resources::AssetsDir() +
                   "/materials; using \"Default\"");
    }
    if (const Material* d = Find("Default")) {
        Material m = *d;
        // The copy carries the requested name, not "Default", so name() still tells which asset
        // was asked for.
        m.SetName(name);
        return m;
    }
    Material m;
    m.SetName(name);
    return m;
}

std::vector<std::string> MaterialLibrary::Names() {
    EnsureLoaded();
    std::vector<std::string> out;
    // Map order, so the names come out sorted.
    for (auto& [k, v] : Lib().assets) out.push_back(k);
    return out;
}

}  // namespace pw
