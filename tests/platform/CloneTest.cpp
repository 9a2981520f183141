// Cloning keeps every authored field: for each registered component type, a component whose every
// visited field is set away from its default is copied the way Instantiate copies it, and the copy
// must visit to the same values. A field added to Visit and forgotten in a hand-written copy
// constructor fails here, naming the type and the field.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/Scene.h"

using namespace pw;

namespace {

// Sets every scalar it reaches to a value different from the one it holds, and gives every list
// two elements so that element fields are reached too. Each reference gets its own handle to a
// slot no object holds (a copy must keep the handle; nothing here resolves it) and each binding
// its own target, call and argument.
class Perturb final : public Fields {
public:
    Perturb() : Fields(Mode::Read) {}
    void Scalar(const char*, bool& v) override { v = !v; }
    void Scalar(const char*, int32_t& v) override { v = v == 1 ? 2 : 1; }
    void Scalar(const char*, int64_t& v) override { v = v == 1 ? 2 : 1; }
    void Scalar(const char*, float& v) override { v = v == 0.25f ? 0.75f : 0.25f; }
    void Scalar(const char*, double& v) override { v = v == 0.25 ? 0.75 : 0.25; }
    void Scalar(const char*, std::string& v) override { v += "~copied"; }
    void Scalar(const char*, Vec2& v) override { v += Vec2(0.5f); }
    void Scalar(const char*, Vec3& v) override { v += Vec3(0.5f); }
    void Scalar(const char*, Vec4& v) override { v += Vec4(0.5f); }
    void Scalar(const char*, Color& v) override { v.r = v.r == 0.25f ? 0.75f : 0.25f; }
    void Reference(const char*, Handle& h, RefKind) override { h = NextHandle(); }
    void Bind(const char*, Binding& b) override {
        b.target = Ref<SceneObject>::FromHandle(NextHandle());
        b.call += "~copied";
        b.hasArg = !b.hasArg;
        b.argNumber += 0.5;
        b.argText += "~copied";
        b.argIsText = !b.argIsText;
        b.argObject = Ref<SceneObject>::FromHandle(NextHandle());
    }
    bool BeginRecord(const char*) override { return true; }
    void EndRecord() override {}
    bool BeginList(const char*, size_t& size) override {
        size = 2;
        return true;
    }
    void EndList() override {}

private:
    // Far past any slot the handle table issues in this test, so no handle resolves.
    Handle NextHandle() { return {.index = 0x40000000u + next_++, .generation = 7}; }
    uint32_t next_ = 0;
};

// Writes every field as "path=value" lines.
class Dump final : public Fields {
public:
    Dump() : Fields(Mode::Inspect) {}
    std::string text() const { return out_.str(); }

    void Scalar(const char* n, bool& v) override { Line(n) << v; }
    void Scalar(const char* n, int32_t& v) override { Line(n) << v; }
    void Scalar(const char* n, int64_t& v) override { Line(n) << v; }
    void Scalar(const char* n, float& v) override { Line(n) << v; }
    void Scalar(const char* n, double& v) override { Line(n) << v; }
    void Scalar(const char* n, std::string& v) override { Line(n) << v; }
    void Scalar(const char* n, Vec2& v) override { Line(n) << v.x << ',' << v.y; }
    void Scalar(const char* n, Vec3& v) override { Line(n) << v.x << ',' << v.y << ',' << v.z; }
    void Scalar(const char* n, Vec4& v) override { Line(n) << v.x << ',' << v.y << ',' << v.z << ',' << v.w; }
    void Scalar(const char* n, Color& v) override { Line(n) << v.r << ',' << v.g << ',' << v.b << ',' << v.a; }
    void Reference(const char* n, Handle& h, RefKind) override { Line(n) << "ref " << h.index << '/' << h.generation; }
    void Bind(const char* n, Binding& b) override {
        Line(n) << b.call << " on " << b.target.handle().index << '/' << b.target.handle().generation << " arg "
                << b.hasArg << ',' << b.argNumber << ',' << b.argText << ',' << b.argIsText << ','
                << b.argObject.handle().index << '/' << b.argObject.handle().generation;
    }
    bool BeginRecord(const char* n) override {
        path_.push_back(n ? n : "[]");
        return true;
    }
    void EndRecord() override { path_.pop_back(); }
    bool BeginList(const char* n, size_t& size) override {
        Line(n) << "size " << size;
        path_.push_back(n ? n : "[]");
        return true;
    }
    void Element(size_t index) override {
        path_.back() = path_.back().substr(0, path_.back().find('#')) + "#" + std::to_string(index);
    }
    void EndList() override { path_.pop_back(); }

private:
    std::ostream& Line(const char* n) {
        out_ << '\n';
        for (const std::string& p : path_) out_ << p << '.';
        out_ << (n ? n : "[]") << '=';
        return out_;
    }
    std::vector<std::string> path_;
    std::ostringstream out_;
};

std::string FieldText(Component& c) {
    Dump d;
    c.Visit(d);
    return d.text();
}

TEST(Clone, EveryRegisteredComponentCopiesEveryVisitedField) {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/clone-" + std::to_string(getpid())}};
    int checked = 0;
    for (int id = 0; id < ComponentTypes::Count(); ++id) {
        const ComponentTypeInfo* info = ComponentTypes::Get(id);
        if (!info || !info->create) continue;  // unregistered or abstract: never in a scene
        SCOPED_TRACE(info->name);
        if (!info->clone) {
            ADD_FAILURE() << info->name << " is registered but cannot be copied: a template holding it loses it";
            continue;
        }
        std::unique_ptr<Component> original(info->create());
        Perturb perturb;
        original->Visit(perturb);
        const std::string want = FieldText(*original);
        std::unique_ptr<Component> copy(info->clone(*original));
        const std::string got = FieldText(*copy);
        if (got != want) {
            // Name the first field that differs.
            std::istringstream a(want), b(got);
            std::string la, lb;
            while (std::getline(a, la) && std::getline(b, lb) && la == lb) {
            }
            ADD_FAILURE() << info->name << ": the copy has '" << lb << "' where the original has '" << la << "'";
        }
        ++checked;
    }
    EXPECT_GT(checked, 20) << "the registry should hold the engine's and the game's components";
}

}  // namespace
