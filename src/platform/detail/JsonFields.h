#pragma once
// Fields visitors over nlohmann::ordered_json. Private to the engine layer.
#ifndef PW_PLATFORM_DETAIL  // defined for the engine layer's own sources only (CMakeLists.txt)
#error "platform/detail/ headers are private to the engine layer (src/platform outside backend/)"
#endif
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/Fields.h"

namespace pw::detail {

using Json = nlohmann::ordered_json;

// Shortest decimal text that reads back as the same 32-bit float ("12.6" stays "12.6").
std::string ShortestFloat(float v);
// The JSON number to store for a float: a double whose shortest text is ShortestFloat(v).
double FloatToJsonNumber(float v);
// The float a double read from text stands for: nothing when it is not finite or rounds beyond
// the largest float (1e308 has no float value); the text of FLT_MAX, a little above it, reads
// as FLT_MAX.
std::optional<float> FloatFromDouble(double d);

// Reads fields from a JSON object. Missing fields keep their values; wrong types are reported
// through `errors` with their path. With `strict`, keys that no field consumed are reported too.
class JsonReader final : public Fields {
public:
    using Resolver = std::function<bool(const std::string& path, RefKind kind, Handle& out, std::string& why)>;

    JsonReader(const Json& root, std::string basePath, std::vector<std::string>& errors, bool strict);
    Resolver resolver;                          // null: references are not read
    std::vector<Binding*>* bindings = nullptr;  // collected for validation after load
    std::vector<std::string>* bindingPaths = nullptr;

    void Scalar(const char* name, bool& v) override;
    void Scalar(const char* name, int32_t& v) override;
    void Scalar(const char* name, int64_t& v) override;
    void Scalar(const char* name, float& v) override;
    void Scalar(const char* name, double& v) override;
    void Scalar(const char* name, std::string& v) override;
    void Scalar(const char* name, Vec2& v) override;
    void Scalar(const char* name, Vec3& v) override;
    void Scalar(const char* name, Vec4& v) override;
    void Scalar(const char* name, Color& v) override;
    void Reference(const char* name, Handle& h, RefKind kind) override;
    // A value's name (as written in scene files) or its integer (as in records and older files).
    void Enum(const char* name, int32_t& v, EnumNames names) override;
    void Bind(const char* name, Binding& b) override;
    bool BeginRecord(const char* name) override;
    void EndRecord() override;
    bool BeginList(const char* name, size_t& size) override;
    void Element(size_t index) override;
    void EndList() override;

    // Reports the keys of the current object that no field read (strict mode); call at the end.
    void FinishObject();
    // Marks a key of the top object as handled outside Visit.
    void Consume(const char* key);
    // Starts over on another object, as a new reader would, keeping the frames' storage (one
    // reader serves a whole scene's components without allocating per component).
    void Reset(const Json& root, std::string basePath);

private:
    // One open object or list. Paths of fields are only made for messages and for nested frames.
    struct Frame {
        const Json* node = nullptr;
        std::string path;
        bool isList = false;
        size_t element = 0;
        size_t cursor = 0;          // where the next member search starts
        std::vector<uint8_t> used;  // per member of an object: read by a field or consumed
    };
    Frame& top() { return stack_[depth_ - 1]; }
    const Frame& top() const { return stack_[depth_ - 1]; }
    void Push(const Json* node, std::string path, bool isList);
    static size_t FindMember(Frame& f, const char* name);  // the member's index, or its count when absent
    const Json* Child(const char* name);
    std::string PathOf(const char* name) const;  // the path of the top frame's field `name`
    void Error(const std::string& path, const std::string& what);
    void ReadInt32(const Json& j, const char* name, int32_t& v);
    template <size_t N>
    bool Floats(const char* name, float (&out)[N], size_t minCount);

    std::vector<Frame> stack_;  // frames above depth_ are kept for reuse
    size_t depth_ = 0;
    std::vector<std::string>& errors_;
    bool strict_;
};

// Writes fields into a JSON object, in declaration order.
class JsonWriter final : public Fields {
public:
    JsonWriter();
    Json& root() { return stack_.front(); }
    // Writes a reference as the referenced object's name ("" when empty).
    std::function<std::string(Handle, RefKind)> describeRef;
    // Scene files name enumeration values; records (saves) keep the integer. A value without a
    // name (a combination of flags) is written as its integer either way.
    bool enumsByName = false;

    void Scalar(const char* name, bool& v) override { Put(name, v); }
    void Scalar(const char* name, int32_t& v) override { Put(name, v); }
    void Scalar(const char* name, int64_t& v) override { Put(name, v); }
    void Scalar(const char* name, float& v) override { Put(name, FloatToJsonNumber(v)); }
    void Scalar(const char* name, double& v) override { Put(name, v); }
    void Scalar(const char* name, std::string& v) override { Put(name, v); }
    void Scalar(const char* name, Vec2& v) override;
    void Scalar(const char* name, Vec3& v) override;
    void Scalar(const char* name, Vec4& v) override;
    void Scalar(const char* name, Color& v) override;
    void Reference(const char* name, Handle& h, RefKind kind) override;
    void Enum(const char* name, int32_t& v, EnumNames names) override;
    void Bind(const char* name, Binding& b) override;
    bool BeginRecord(const char* name) override;
    void EndRecord() override;
    bool BeginList(const char* name, size_t& size) override;
    void EndList() override;

private:
    void Put(const char* name, Json value);
    std::vector<Json> stack_;
    std::vector<std::string> names_;
};

// Writes the same compact text as JsonWriter followed by dump(), straight into `out` (cleared
// first, its capacity kept), without building a tree: a record saved all through play (the game
// data on every change) then costs no allocation once `out` has grown. It gives up (`ok()` false)
// on what only the tree writer handles as before: strings that are not UTF-8 (dump() refuses
// them) and nesting deeper than kMaxDepth.
class JsonTextWriter final : public Fields {
public:
    explicit JsonTextWriter(std::string& out);
    bool ok() const { return ok_; }
    // Closes the root object; call once after the visit.
    void Finish();

    void Scalar(const char* name, bool& v) override;
    void Scalar(const char* name, int32_t& v) override;
    void Scalar(const char* name, int64_t& v) override;
    void Scalar(const char* name, float& v) override;
    void Scalar(const char* name, double& v) override;
    void Scalar(const char* name, std::string& v) override;
    void Scalar(const char* name, Vec2& v) override;
    void Scalar(const char* name, Vec3& v) override;
    void Scalar(const char* name, Vec4& v) override;
    void Scalar(const char* name, Color& v) override;
    void Reference(const char* name, Handle& h, RefKind kind) override;
    void Bind(const char* name, Binding& b) override;
    bool BeginRecord(const char* name) override;
    void EndRecord() override;
    bool BeginList(const char* name, size_t& size) override;
    void EndList() override;

    static constexpr int kMaxDepth = 64;

private:
    void Key(const char* name);  // the separator and, inside an object, the quoted name
    void Number(double v);
    void Floats(const char* name, const float* v, int n);
    void Text(std::string_view s);
    void Open(const char* name, char bracket);
    void Close(char bracket);

    std::string& out_;
    bool ok_ = true;
    int depth_ = 0;
    bool inList_[kMaxDepth] = {};
    bool first_[kMaxDepth] = {};
};

}  // namespace pw::detail
