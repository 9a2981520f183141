#pragma once
// Fixture scenes written in C++ rather than spliced out of JSON strings. The builder makes the
// same scene file a person would write (so the loader, its references and its checks are the
// ones the game uses) from nodes with a name, a place and components:
//
//   SceneBuilder b;
//   b.Template("Block").With("MeshRenderer", {{"mesh", "box"}});
//   SceneNode& printer = b.Object("PrinterS").At(0, 0, 8).With("Printer", {{"id", 1}, {"buyUI", "PrinterS/BuyUI"}});
//   printer.Child("BuyUI");
//   engine.LoadSceneText(b.Text(), "floor.json");
//
// Component fields are JSON values (nlohmann's initialiser lists: {{"key", value}, ...}; a list of
// records is SceneJson::array({...})). A node's children and components keep the order they were
// added in, which is the order the scene creates and updates them.
#include <algorithm>
#include <deque>
#include <list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pw::test {

using SceneJson = nlohmann::ordered_json;

class SceneNode {
public:
    explicit SceneNode(std::string name) { head_["name"] = std::move(name); }

    SceneNode& Tag(std::string tag) { return Set("tag", std::move(tag)); }
    SceneNode& Active(bool on) { return Set("active", on); }
    SceneNode& Prefab(std::string templateName) { return Set("prefab", std::move(templateName)); }
    SceneNode& At(double x, double y, double z) { return Set("position", {x, y, z}); }
    SceneNode& Rotation(double x, double y, double z) { return Set("rotation", {x, y, z}); }
    SceneNode& Scale(double x, double y, double z) { return Set("scale", {x, y, z}); }
    // Any other object field, by its scene-file name.
    SceneNode& Set(const std::string& field, SceneJson value) {
        head_[field] = std::move(value);
        return *this;
    }

    // Adds a component of `type` with these authored fields.
    SceneNode& With(const std::string& type, SceneJson fields = SceneJson::object()) {
        SceneJson c = {{"type", type}};
        for (auto& [k, v] : fields.items()) c[k] = v;
        components_.push_back(std::move(c));
        return *this;
    }

    // Adds an empty child and returns it, to be filled in place (it stays where it is: children
    // live in a list).
    SceneNode& Child(std::string name) { return children_.emplace_back(std::move(name)); }
    // Adds a finished child; returns this node, so that siblings chain.
    SceneNode& Add(SceneNode child) {
        children_.push_back(std::move(child));
        return *this;
    }

    SceneJson ToJson() const {
        SceneJson j = head_;
        if (!components_.empty()) j["components"] = components_;
        if (!children_.empty()) {
            SceneJson list = SceneJson::array();
            for (const SceneNode& c : children_) list.push_back(c.ToJson());
            j["children"] = std::move(list);
        }
        return j;
    }

private:
    SceneJson head_ = SceneJson::object();
    std::vector<SceneJson> components_;
    std::list<SceneNode> children_;
};

class SceneBuilder {
public:
    SceneBuilder() = default;
    // Starts from a complete scene file (the parts of a fixture that never vary); what is added
    // comes after its templates and objects. A text that is not JSON throws, failing the test.
    explicit SceneBuilder(std::string_view baseText) : base_(SceneJson::parse(baseText)) {}

    // The component of `type` on the base's root object `object`, to change an authored field in
    // place; throws when there is none.
    SceneJson& BaseComponent(const std::string& object, const std::string& type) {
        for (SceneJson& o : base_["objects"])
            if (o.value("name", "") == object)
                for (SceneJson& c : o["components"])
                    if (c.value("type", "") == type) return c;
        throw std::runtime_error("no " + type + " on " + object + " in the base scene");
    }

    // A template (copied by "prefab" entries and by Instantiate), returned to be filled in place.
    SceneNode& Template(std::string name) { return templates_.emplace_back(std::move(name)); }
    // A root object, returned to be filled in place.
    SceneNode& Object(std::string name) { return objects_.emplace_back(std::move(name)); }
    SceneBuilder& Add(SceneNode object) {
        objects_.push_back(std::move(object));
        return *this;
    }
    // A root object placed just before the base's root object `anchor` (creation order is update
    // order), returned to be filled in place.
    SceneNode& ObjectBefore(const std::string& anchor, std::string name) {
        return inserted_.emplace_back(anchor, SceneNode(std::move(name))).second;
    }

    SceneJson ToJson() const {
        SceneJson doc = base_;
        if (!templates_.empty()) {
            if (!doc.contains("templates")) doc["templates"] = SceneJson::array();
            for (const SceneNode& t : templates_) doc["templates"].push_back(t.ToJson());
        }
        if (!doc.contains("objects")) doc["objects"] = SceneJson::array();
        SceneJson& objects = doc["objects"];
        for (const auto& [anchor, node] : inserted_) {
            auto at = std::find_if(objects.begin(), objects.end(),
                                   [&](const SceneJson& o) { return o.value("name", "") == anchor; });
            if (at == objects.end()) throw std::runtime_error("no " + anchor + " in the base scene");
            objects.insert(at, node.ToJson());
        }
        for (const SceneNode& o : objects_) objects.push_back(o.ToJson());
        return doc;
    }
    std::string Text() const { return ToJson().dump(1); }

private:
    SceneJson base_ = SceneJson::object();
    std::deque<SceneNode> templates_;
    std::deque<SceneNode> objects_;
    std::deque<std::pair<std::string, SceneNode>> inserted_;
};

}  // namespace pw::test
