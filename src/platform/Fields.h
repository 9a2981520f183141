#pragma once
// The authored-field list. Every component and plain record declares its fields once:
//
//     void Visit(Fields& f) override { f("spawnTime", spawnTime); f("blockTemplate", blockTemplate); }
//
// and that one list drives loading from a scene file, saving records, cloning templates (with
// references remapped inside the copied subtree) and the debug inspector. A Fields visitor sees
// scalars, references, nested records (anything with a Visit member) and lists of any of these.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/EnumNames.h"
#include "platform/Handle.h"
#include "platform/Math.h"

namespace pw {

class Component;
class SceneObject;

// What a reference field points at: a scene object, or a component of one registered type.
struct RefKind {
    int componentType = -1;  // -1: a SceneObject
};

// Defined for components in Scene.h, where the type registry lives. The scene-object case is
// defined here so that code which sees only this header (records, field visitors) still links
// when the optimiser inlines every other use and emits no out-of-line copy.
template <class T>
RefKind RefKindOf();
template <>
inline RefKind RefKindOf<SceneObject>() {
    return RefKind{-1};
}

// A UI or scene binding: call a named method on a component of the target object.
// Authored as {"target": "ProjectDesk", "call": "SelectProduct", "arg": 3}.
struct Binding {
    Ref<SceneObject> target;
    std::string call;
    bool hasArg = false;
    double argNumber = 0;
    std::string argText;
    bool argIsText = false;
    Ref<SceneObject> argObject;  // authored as "argObject": "Name" for methods taking an object

    explicit operator bool() const { return !call.empty(); }
    // Runs the bound method. Returns false (doing nothing) when the target died or has no
    // component with that method.
    bool Invoke() const;
};

class Fields {
public:
    enum class Mode { Read, Write, Remap, Inspect };

    explicit Fields(Mode mode) : mode_(mode) {}
    virtual ~Fields() = default;

    Mode mode() const { return mode_; }
    bool IsReading() const { return mode_ == Mode::Read; }

    template <class T>
    Fields& operator()(const char* name, T& value) {
        Dispatch(name, value);
        return *this;
    }

    // Scalars. `name` is nullptr for the elements of a list.
    virtual void Scalar(const char* name, bool& v) = 0;
    virtual void Scalar(const char* name, int32_t& v) = 0;
    virtual void Scalar(const char* name, int64_t& v) = 0;
    virtual void Scalar(const char* name, float& v) = 0;
    virtual void Scalar(const char* name, double& v) = 0;
    virtual void Scalar(const char* name, std::string& v) = 0;
    virtual void Scalar(const char* name, Vec2& v) = 0;
    virtual void Scalar(const char* name, Vec3& v) = 0;
    virtual void Scalar(const char* name, Vec4& v) = 0;
    virtual void Scalar(const char* name, Color& v) = 0;
    virtual void Reference(const char* name, Handle& h, RefKind kind) = 0;
    // An enumeration, as its integer value and the names of its values. Visitors that do not
    // care about names see the integer.
    virtual void Enum(const char* name, int32_t& v, EnumNames names) { Scalar(name, v); }
    virtual void Bind(const char* name, Binding& b) = 0;

    // Structure. Begin* returns false when the visitor skips the value (absent when reading).
    virtual bool BeginRecord(const char* name) = 0;
    virtual void EndRecord() = 0;
    // Reading sets `size` from the data; the other modes pass the current size.
    virtual bool BeginList(const char* name, size_t& size) = 0;
    virtual void Element(size_t index) {}
    virtual void EndList() = 0;

private:
    template <class T, class = void>
    struct HasVisit : std::false_type {};
    template <class T>
    struct HasVisit<T, std::void_t<decltype(std::declval<T&>().Visit(std::declval<Fields&>()))>> : std::true_type {};

    template <class T, class = void>
    struct HasEnumNames : std::false_type {};
    template <class T>
    struct HasEnumNames<T, std::void_t<decltype(EnumNamesOf(std::declval<T>()))>> : std::true_type {};

    template <class T>
    void Dispatch(const char* name, T& v) {
        if constexpr (std::is_enum_v<T>) {
            static_assert(HasEnumNames<T>::value, "an enumeration in Visit needs PW_ENUM_NAMES beside it");
            if constexpr (HasEnumNames<T>::value) {
                int32_t i = static_cast<int32_t>(v);
                Enum(name, i, EnumNamesOf(v));
                v = static_cast<T>(i);
            }
        } else if constexpr (std::is_same_v<T, unsigned> || std::is_same_v<T, uint32_t>) {
            int64_t i = v;
            Scalar(name, i);
            v = static_cast<T>(i);
        } else if constexpr (HasVisit<T>::value) {
            if (BeginRecord(name)) {
                v.Visit(*this);
                EndRecord();
            }
        } else {
            Scalar(name, v);
        }
    }
    template <class T>
    void Dispatch(const char* name, Ref<T>& r) {
        Reference(name, r.handleRef(), RefKindOf<T>());
    }
    void Dispatch(const char* name, Binding& b) { Bind(name, b); }
    template <class T>
    void Dispatch(const char* name, std::vector<T>& list) {
        size_t n = list.size();
        if (!BeginList(name, n)) return;
        if (IsReading()) list.resize(n);
        for (size_t i = 0; i < list.size(); ++i) {
            Element(i);
            if constexpr (std::is_same_v<T, bool>) {
                bool b = list[i];
                Dispatch(nullptr, b);
                list[i] = b;
            } else {
                Dispatch(nullptr, list[i]);
            }
        }
        EndList();
    }

    Mode mode_;
};

// A visitor that sees every reference and binding (nothing else) and may rewrite them: the base
// of clone remapping and of reference checks.
class ReferenceVisitor : public Fields {
public:
    ReferenceVisitor() : Fields(Mode::Remap) {}
    void Scalar(const char*, bool&) override {}
    void Scalar(const char*, int32_t&) override {}
    void Scalar(const char*, int64_t&) override {}
    void Scalar(const char*, float&) override {}
    void Scalar(const char*, double&) override {}
    void Scalar(const char*, std::string&) override {}
    void Scalar(const char*, Vec2&) override {}
    void Scalar(const char*, Vec3&) override {}
    void Scalar(const char*, Vec4&) override {}
    void Scalar(const char*, Color&) override {}
    void Bind(const char* name, Binding& b) override {
        Reference("target", b.target.handleRef(), {});
        Reference("argObject", b.argObject.handleRef(), {});
    }
    bool BeginRecord(const char*) override { return true; }
    void EndRecord() override {}
    bool BeginList(const char*, size_t&) override { return true; }
    void EndList() override {}
};

}  // namespace pw
