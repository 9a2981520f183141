// Loading a scene file:
//   { "templates": [object...], "objects": [object...] }
//   object: { "name", "tag", "layer", "active", "position", "rotation", "scale",
//             "prefab": "TemplateName",            (optional: a copy of a template, then overrides)
//             "components": [ {"type": "Printer", "enabled": true, ...fields} ],
//             "children": [object...] }
// References are object names or "/"-separated paths; inside a template they are looked up in
// that template first. Every problem is reported as "file: path.field: what"; a file with several
// problems is reported in one line, the first of them and how many more there are.
// Children nest at most kMaxDepth levels, counting the levels prefab instances bring: the engine
// walks hierarchies recursively, so a deeper file is refused at load rather than left to overflow
// the stack later.
//
// Sections: limits and message helpers (kinds, clipping, one-line messages, the field counter);
// the loader (finding referenced objects, building objects from templates, prefabs and children,
// reading their fields, checking bindings); the Scene entry points (LoadFile, LoadText).
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "platform/FileIo.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/StartupTrace.h"
#include "platform/detail/JsonError.h"
#include "platform/detail/JsonFields.h"
#include "platform/detail/JsonQuickParse.h"

namespace pw {

using detail::Json;

// ---- limits and message helpers -----------------------------------------------------------------
namespace {
constexpr int kMaxDepth = 100;                // levels of "children"; the shipped factory uses 6
constexpr size_t kMaxFieldsPerObject = 1000;  // the shipped factory has at most 22

// What a JSON value is, for messages (never the value itself: it may be huge or deeply nested).
const char* KindOf(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a text";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::discarded:
            return "nothing";
        default:
            return "a number";
    }
}

// A name from the file as it appears in messages: long ones are cut (at a UTF-8 character
// boundary), so that one error stays one readable line whatever the file holds.
std::string Clip(const std::string& s, size_t max = 48) {
    if (s.size() <= max) return s;
    size_t n = max;
    while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n) + "...";
}

// True when an object in the JSON text has more than kMaxFieldsPerObject fields. A byte scan
// rather than a second run of the JSON reader (which took a third of the load time): a key is a
// string followed by ':' directly inside an object. Invalid text is left to the reader to report;
// the scan only has to be right for text the reader accepts.
bool TooManyFields(std::string_view text) {
    constexpr uint32_t kArray = UINT32_MAX;
    std::vector<uint32_t> open;  // per open object its fields so far; kArray for an array
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char ch = text[i];
        if (ch == '{') {
            open.push_back(0);
        } else if (ch == '[') {
            open.push_back(kArray);
        } else if (ch == '}' || ch == ']') {
            if (!open.empty()) open.pop_back();
        } else if (ch == '"') {
            for (++i; i < n && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;  // the escaped character, a quote included
            size_t j = i + 1;
            while (j < n && (text[j] == ' ' || text[j] == '\n' || text[j] == '\r' || text[j] == '\t')) ++j;
            if (j < n && text[j] == ':' && !open.empty() && open.back() != kArray &&
                ++open.back() > kMaxFieldsPerObject)
                return true;
        }
    }
    return false;
}

// Levels in the hierarchy under and including `root` (1 for an object with no children), walked
// without recursion.
int Height(const Transform& root) {
    int height = 0;
    std::vector<std::pair<const Transform*, int>> stack{{&root, 1}};
    while (!stack.empty()) {
        const auto [t, level] = stack.back();
        stack.pop_back();
        height = std::max(height, level);
        for (const Transform* c : t->children()) stack.emplace_back(c, level + 1);
    }
    return height;
}

// One line of a message: control characters from the file (a key may hold a line break) are
// written as escapes, and a line longer than `max` bytes keeps its start (the file and the top of
// the path) and its end (the deepest part and what is wrong) around a "...".
std::string OneLine(const std::string& s, size_t max) {
    std::string out;
    for (const char ch : s) {
        const auto c = uint8_t(ch);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    if (out.size() <= max) return out;
    const std::string head = Clip(out, max / 3);  // ends in "..."
    size_t from = out.size() - (max - head.size());
    while (from < out.size() && (uint8_t(out[from]) & 0xC0) == 0x80) ++from;
    return head + out.substr(from);
}

// The "name" of an object node for paths in messages; `fallback` when absent or not a text.
std::string NameForPath(const Json& node, const char* fallback) {
    if (!node.is_object()) return fallback;
    auto it = node.find("name");
    return it != node.end() && it->is_string() ? Clip(it->get<std::string>()) : std::string(fallback);
}
}  // namespace

// ---- the loader: finding referenced objects -----------------------------------------------------
class SceneLoader {
public:
    SceneLoader(Scene& scene, std::string source) : scene_(scene), source_(std::move(source)) {
        fieldReader_.resolver = [this](const std::string& path, RefKind kind, Handle& out, std::string& why) {
            return Resolve(path, kind, fieldScope_, out, why);
        };
        fieldReader_.bindings = &bindings_;
        fieldReader_.bindingPaths = &bindingPaths_;
    }

    LoadResult Load(const Json& doc);

private:
    struct Pending {
        const Json* node;
        SceneObject* object;
        std::string path;
        SceneObject* scopeRoot;  // template root for template objects, else null
        bool prefabInstance;
    };

    SceneObject* Build(const Json& node, Transform* parent, const std::string& path, SceneObject* scopeRoot,
                       std::vector<Pending>& out, int depth);
    void ReadFields(const Pending& p);
    bool Resolve(const std::string& path, RefKind kind, SceneObject* scopeRoot, Handle& out, std::string& why);
    SceneObject* FindByPath(const std::string& path, SceneObject* scopeRoot);
    static SceneObject* FindInSubtree(Transform* t, std::string_view name);
    void Error(const std::string& path, const std::string& what) { errors_.push_back(path + ": " + what); }
    SceneObject* FirstByNameOutsideTemplates(const std::string& name);

    Scene& scene_;
    std::string source_;
    std::vector<std::string> errors_;
    // One reader for every object's own fields and one for every component's, started over on
    // each (their frames keep their storage); their messages go straight to errors_.
    detail::JsonReader objectReader_{NullJson(), "", errors_, true};
    detail::JsonReader fieldReader_{NullJson(), "", errors_, true};
    SceneObject* fieldScope_ = nullptr;  // where fieldReader_'s references are looked up first
    static const Json& NullJson() {
        static const Json null;
        return null;
    }
    std::vector<Binding*> bindings_;
    std::vector<std::string> bindingPaths_;
    // Name -> first object of that name in a depth-first walk of the roots (templates left out),
    // built when a reference first needs it after the tree changed: one walk for all references.
    std::unordered_map<std::string, SceneObject*> firstByName_;
    bool firstByNameValid_ = false;
    // Template roots by name, the first of each name, as Scene::FindTemplate finds them, without
    // a walk of every template for each prefab.
    std::unordered_map<std::string, SceneObject*> templates_;
    SceneObject* FindTemplate(const std::string& name) const {
        auto it = templates_.find(name);
        return it == templates_.end() ? nullptr : it->second;
    }
};

SceneObject* SceneLoader::FirstByNameOutsideTemplates(const std::string& name) {
    if (!firstByNameValid_) {
        firstByName_.clear();
        std::vector<Transform*> stack;
        const auto& roots = scene_.roots();
        for (size_t i = roots.size(); i-- > 0;)
            if (&roots[i]->gameObject() != scene_.templatesRoot_) stack.push_back(roots[i]);
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            firstByName_.emplace(t->gameObject().name, &t->gameObject());
            const auto& ch = t->children();
            for (size_t i = ch.size(); i-- > 0;) stack.push_back(ch[i]);
        }
        firstByNameValid_ = true;
    }
    auto it = firstByName_.find(name);
    return it == firstByName_.end() ? nullptr : it->second;
}

SceneObject* SceneLoader::FindInSubtree(Transform* t, std::string_view name) {
    for (Transform* c : t->children()) {
        if (c->gameObject().name == name) return &c->gameObject();
        if (SceneObject* o = FindInSubtree(c, name)) return o;
    }
    return nullptr;
}

SceneObject* SceneLoader::FindByPath(const std::string& path, SceneObject* scopeRoot) {
    const size_t slash = path.find('/');
    const std::string first = path.substr(0, slash);
    const std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
    SceneObject* head = nullptr;
    if (scopeRoot) {
        if (scopeRoot->name == first)
            head = scopeRoot;
        else
            head = FindInSubtree(&scopeRoot->transform(), first);
    }
    if (!head) head = FirstByNameOutsideTemplates(first);
    if (!head) head = FindTemplate(first);
    if (!head) return nullptr;
    if (rest.empty()) return head;
    Transform* t = head->transform().Find(rest);
    return t ? &t->gameObject() : nullptr;
}

bool SceneLoader::Resolve(const std::string& path, RefKind kind, SceneObject* scopeRoot, Handle& out,
                          std::string& why) {
    SceneObject* o = FindByPath(path, scopeRoot);
    if (!o) {
        why = "no object named '" + Clip(path) + "'";
        return false;
    }
    if (kind.componentType < 0) {
        out = o->handle();
        return true;
    }
    const ComponentTypeInfo* want = ComponentTypes::Get(kind.componentType);
    for (auto& c : o->components()) {
        if (want && want->isA && want->isA(c.get())) {
            out = c->handle();
            return true;
        }
    }
    why = "object '" + Clip(path) + "' has no component of the type this field needs";
    return false;
}

// ---- the loader: building objects ---------------------------------------------------------------
SceneObject* SceneLoader::Build(const Json& node, Transform* parent, const std::string& path, SceneObject* scopeRoot,
                                std::vector<Pending>& out, int depth) {
    if (!node.is_object()) {
        Error(path, "expected an object");
        return nullptr;
    }
    std::string name = "Object";
    bool hasName = false;
    if (auto it = node.find("name"); it != node.end()) {
        if (it->is_string()) {
            name = it->get<std::string>();
            hasName = true;
        } else {
            Error(path + ".name", "expected a text");
        }
    }
    SceneObject* o = nullptr;
    bool prefab = false;
    firstByNameValid_ = false;
    if (node.contains("prefab")) {
        const Json& pf = node["prefab"];
        SceneObject* tmpl = pf.is_string() ? FindTemplate(pf.get<std::string>()) : nullptr;
        if (!tmpl) {
            Error(path + ".prefab", pf.is_string() ? "no template named '" + Clip(pf.get<std::string>()) + "'"
                                                   : std::string("expected the name of a template, not ") + KindOf(pf));
            return nullptr;
        }
        // An instance brings its template's levels along: a chain of templates, each holding the
        // one before, must not build what the file's own nesting may not.
        if (depth - 1 + Height(tmpl->transform()) > kMaxDepth) {
            Error(path + ".prefab", "nested deeper than " + std::to_string(kMaxDepth) + " levels with template '" +
                                        Clip(tmpl->name) + "'");
            return nullptr;
        }
        InstantiateDesc d;
        d.parent = parent;
        o = scene_.Instantiate(*tmpl, d);
        o->isTemplate_ = parent && parent->gameObject().isTemplate_;
        if (!hasName) name = tmpl->name;
        prefab = true;
    } else {
        ObjectDesc d;
        d.parent = parent;
        o = scene_.Create(d);
    }
    o->name = name;
    if (parent && &parent->gameObject() == scene_.templatesRoot_) templates_.emplace(name, o);
    detail::JsonReader& r = objectReader_;
    r.Reset(node, path);
    for (const char* k : {"name", "prefab", "components", "children"}) r.Consume(k);
    std::string tag = o->tag;
    int layer = o->layer;
    bool active = o->activeSelf();
    Vec3 pos = o->transform().localPosition(), rot = o->transform().localEulerAngles(),
         scl = o->transform().localScale();
    r("tag", tag)("layer", layer)("active", active)("position", pos)("rotation", rot)("scale", scl);
    r.FinishObject();
    o->tag = tag;
    o->layer = layer;
    o->activeSelf_ = active;
    o->transform().SetLocalPosition(pos);
    o->transform().SetLocalEulerAngles(rot);
    o->transform().SetLocalScale(scl);

    SceneObject* scope = scopeRoot ? scopeRoot : (parent && parent->gameObject().isTemplate_ ? o : nullptr);
    if (parent && &parent->gameObject() == scene_.templatesRoot_) scope = o;

    if (node.contains("components")) {
        const Json& comps = node["components"];
        std::unordered_set<int> typesPresent;  // of a prefab instance, as it is built up
        if (prefab)
            for (auto& ec : o->components()) typesPresent.insert(ec->typeId());
        if (!comps.is_array())
            Error(path + ".components", "expected a list");
        else
            for (size_t i = 0; i < comps.size(); ++i) {
                const Json& c = comps[i];
                const std::string cpath = path + ".components[" + std::to_string(i) + "]";
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                    Error(cpath, "expected {\"type\": \"ComponentName\", ...}");
                    continue;
                }
                const std::string type = c["type"].get<std::string>();
                const ComponentTypeInfo* info = ComponentTypes::Find(type);
                if (!info) {
                    Error(cpath + ".type", "unknown component type '" + Clip(type) + "'");
                    continue;
                }
                // A prefab instance keeps the components it brings; other entries add one.
                if (prefab && !typesPresent.insert(info->id).second) continue;
                o->AddComponentOfType(info->id);
            }
    }
    out.push_back({&node, o, path, scope, prefab});

    if (node.contains("children")) {
        const Json& ch = node["children"];
        if (!ch.is_array())
            Error(path + ".children", "expected a list");
        else if (!ch.empty() && depth >= kMaxDepth)
            Error(path + ".children", "nested deeper than " + std::to_string(kMaxDepth) + " levels");
        else
            for (size_t i = 0; i < ch.size(); ++i) {
                std::string childPath = path;
                childPath += ".children[";
                childPath += std::to_string(i);
                childPath += "](";
                childPath += ch[i].is_object() ? NameForPath(ch[i], "Object") : "?";
                childPath += ')';
                Build(ch[i], &o->transform(), childPath, scope, out, depth + 1);
            }
    }
    return o;
}

// ---- the loader: reading fields, checking bindings ----------------------------------------------
void SceneLoader::ReadFields(const Pending& p) {
    if (!p.node->contains("components") || !(*p.node)["components"].is_array()) return;
    const Json& comps = (*p.node)["components"];
    const auto& have = p.object->components();
    // The entry for the nth component of a type goes to the object's nth component of that type
    // (an object may carry several of one type); n counts the earlier entries that name the type
    // as written. Objects have a few components: both are counted by a walk over those, without
    // a map per object; an object with very many keeps the maps, counted as we go.
    constexpr size_t kFew = 32;
    const bool few = comps.size() <= kFew && have.size() <= kFew;
    std::unordered_map<int, std::vector<Component*>> ofType;
    std::unordered_map<std::string, size_t> entriesOfType;
    if (!few)
        for (auto& ec : have) ofType[ec->typeId()].push_back(ec.get());
    auto typeOf = [](const Json& c) -> const std::string* {
        if (!c.is_object()) return nullptr;
        auto it = c.find("type");
        return it != c.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    for (size_t i = 0; i < comps.size(); ++i) {
        const Json& c = comps[i];
        const std::string* typeName = typeOf(c);
        if (!typeName) continue;
        const std::string& type = *typeName;
        const ComponentTypeInfo* info = ComponentTypes::Find(type);
        Component* target = nullptr;
        if (few) {
            if (!info) continue;
            size_t nth = 0;
            for (size_t j = 0; j < i; ++j)
                if (const std::string* t = typeOf(comps[j]); t && *t == info->name) ++nth;
            for (auto& ec : have)
                if (ec->typeId() == info->id && nth-- == 0) {
                    target = ec.get();
                    break;
                }
        } else {
            const size_t nth = info ? entriesOfType[info->name] : 0;
            ++entriesOfType[type];
            if (!info) continue;
            const std::vector<Component*>& candidates = ofType[info->id];
            target = nth < candidates.size() ? candidates[nth] : nullptr;
        }
        if (!target) continue;
        const std::string cpath = p.path + ".components[" + std::to_string(i) + "](" + info->name + ")";
        detail::JsonReader& r = fieldReader_;
        r.Reset(c, cpath);
        r.Consume("type");
        bool enabled = target->enabled();
        r("enabled", enabled);
        target->enabled_ = enabled;
        fieldScope_ = p.scopeRoot;
        target->Visit(r);
        r.FinishObject();
    }
}

LoadResult SceneLoader::Load(const Json& doc) {
    if (!doc.is_object()) {
        errors_.push_back("(top): expected an object with \"objects\"");
    } else {
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "templates" && it.key() != "objects" && it.key() != "comment")
                Error(it.key(), "unknown field");
        scene_.templatesRoot_ = scene_.Create({.name = "__templates", .active = false});
        scene_.templatesRoot_->isTemplate_ = true;
        // Templates first, complete with their fields, so prefab instances copy finished objects.
        if (doc.contains("templates")) {
            const Json& t = doc["templates"];
            if (!t.is_array())
                Error("templates", "expected a list");
            else
                for (size_t i = 0; i < t.size(); ++i) {
                    std::vector<Pending> pend;
                    const std::string name = NameForPath(t[i], "?");
                    Build(t[i], &scene_.templatesRoot_->transform(),
                          "templates[" + std::to_string(i) + "](" + name + ")", nullptr, pend, 1);
                    for (auto& p : pend) ReadFields(p);
                }
        }
        std::vector<Pending> pend;
        if (doc.contains("objects")) {
            const Json& objs = doc["objects"];
            if (!objs.is_array())
                Error("objects", "expected a list");
            else
                for (size_t i = 0; i < objs.size(); ++i) {
                    const std::string name = NameForPath(objs[i], "?");
                    Build(objs[i], nullptr, "objects[" + std::to_string(i) + "](" + name + ")", nullptr, pend, 1);
                }
        } else {
            Error("objects", "missing");
        }
        for (auto& p : pend) ReadFields(p);
        for (size_t i = 0; i < bindings_.size(); ++i) {
            Binding* b = bindings_[i];
            SceneObject* t = b->target.Get();
            if (!t) {
                Error(bindingPaths_[i] + ".target", "missing target object");
                continue;
            }
            bool found = false;
            for (auto& c : t->components())
                if (Methods::Find(c.get(), b->call)) found = true;
            if (!found) Error(bindingPaths_[i] + ".call", "no method '" + b->call + "' on object '" + t->name + "'");
        }
    }
    LoadResult result;
    if (!errors_.empty()) {
        result.ok = false;
        result.error = OneLine(source_ + ": " + errors_.front(), 400);
        if (errors_.size() > 1) result.error += " (and " + std::to_string(errors_.size() - 1) + " more)";
    }
    return result;
}

// ---- the Scene entry points ---------------------------------------------------------------------
LoadResult Scene::LoadFile(const std::string& path) {
    // Regular files only, size-capped and without blocking: a FIFO or /dev/zero is refused.
    std::string why;
    std::optional<std::string> text = ReadFile(path, &why);
    if (!text) return {false, why};
    StartupTrace::Mark("scene file read");
    return LoadOwnedText(std::move(*text), path);
}

LoadResult Scene::LoadText(std::string_view text, const std::string& sourceName) {
    return LoadOwnedText(std::string(text), sourceName);
}

// `text` becomes the scene's source text (for reloads) once it parses: taken, not copied.
LoadResult Scene::LoadOwnedText(std::string text, const std::string& sourceName) {
    // Objects keep their fields in file order, and the reader checks each new key against those
    // before it: an object with very many fields would take quadratic time to read. No object or
    // component has more than a few dozen, so past kMaxFieldsPerObject the file is refused, by a
    // first pass that only counts (the reader's own callback costs quadratic time on long lists).
    // The quick reader takes the plain text a scene file is and checks the field limit as it
    // goes; anything else (invalid text too) goes the long way, with its checks and messages.
    Json doc;
    if (!detail::QuickParseJson(text, kMaxFieldsPerObject, doc)) {
        if (TooManyFields(text))
            return {false, sourceName + ": an object has more than " + std::to_string(kMaxFieldsPerObject) + " fields"};
        doc = Json::parse(text.begin(), text.end(), nullptr, false);
    }
    if (doc.is_discarded()) {
        // Read again for the position of the fault; the message quotes the last token read,
        // which may be huge.
        const std::string why = detail::JsonSyntaxError(text);
        const std::string what = why.empty() ? "invalid JSON" : Clip(why, 240);
        return {false, OneLine(sourceName + ": " + what, 400)};
    }
    StartupTrace::Mark("scene JSON parse");
    sourceText_ = std::move(text);
    sourcePath_ = sourceName;
    ClearPlan();
    if (!capturePlan_) planUnusable_ = false;  // another text: its plan is still to be tried
    const size_t firstRoot = roots_.size();
    loading_ = true;
    SceneLoader loader(*this, sourceName);
    LoadResult r = loader.Load(doc);
    loading_ = false;
    if (!r.ok) {
        Clear();
        return r;
    }
    if (capturePlan_) CapturePlan(firstRoot);
    ++loadCount_;
    StartupTrace::Mark("scene objects and components");
    for (Transform* root : std::vector<Transform*>(roots_)) UpdateActivity(&root->gameObject(), false);
    StartupTrace::Mark("scene activation (Awake, OnEnable)");
    return r;
}

}  // namespace pw
