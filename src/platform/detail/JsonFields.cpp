/*
 * Carries the fields of a record to and from JSON through one set of calls, so the same walk over
 * a record can read it, build a tree or write text. Reading keeps a stack of frames: Child finds
 * the value for a name or list index in the top frame, and the typed readers convert it or add a
 * message with the field's path. A missing field is no error and leaves the caller's value alone.
 * Both writers pass floats through their shortest decimal form, which keeps their numbers alike. A
 * Begin call that returns true needs its End call, since the pair opens and closes one level of
 * nesting.
 */
#include "platform/detail/JsonFields.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/Scene.h"
#include "platform/Utf8.h"

// Sections: number conversions (float narrowing); JsonReader (the strict field reader with
// field-path errors); JsonWriter (a JSON tree of a record); JsonTextWriter (the record written as
// text straight into a kept buffer, byte for byte what nlohmann's serializer makes of the tree).

namespace pw::detail {

// Tries one to nine significant digits and takes the first text that reads back as the same float:
// 0.1f gives "0.1" on the first pass, 0.25f gives "0.25" on the second. NaN and infinity become
// "0", as JSON has no number for them.
std::string ShortestFloat(float v) {
    if (std::isnan(v) || std::isinf(v)) return "0";
    char buf[32];
    for (int prec = 1; prec <= 9; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, double(v));
        if (std::strtof(buf, nullptr) == v) return buf;
    }
    std::snprintf(buf, sizeof buf, "%.9g", double(v));
    return buf;
}

double FloatToJsonNumber(float v) {
    const std::string s = ShortestFloat(v);
    return std::strtod(s.c_str(), nullptr);
}

std::optional<float> FloatFromDouble(double d) {
    // Halfway between FLT_MAX and 2^128: from here on, rounding to a float gives infinity.
    constexpr double kRoundsToInfinity = 0x1.ffffffp+127;
    if (!std::isfinite(d) || std::fabs(d) >= kRoundsToInfinity) return std::nullopt;
    // The nearest float in this narrow band is FLT_MAX, so it is chosen here instead of leaving an
    // out-of-range value to the cast below.
    if (std::fabs(d) > double(FLT_MAX)) return d > 0 ? FLT_MAX : -FLT_MAX;
    return float(d);
}

// ---------------------------------------------------------------------------------------------
// JsonReader
JsonReader::JsonReader(const Json& root, std::string basePath, std::vector<std::string>& errors, bool strict)
    : Fields(Mode::Read), errors_(errors), strict_(strict) {
    Reset(root, std::move(basePath));
}

// Setting the depth to zero keeps the old frames for reuse by the next record. Only a pointer to
// `root` is stored, so the tree must outlive the reading.
void JsonReader::Reset(const Json& root, std::string basePath) {
    depth_ = 0;
    Push(&root, std::move(basePath), false);
}

// The live frames are the first depth_ entries of stack_; those beyond are left from earlier
// nesting, so every field of a reused frame has to be set again here.
void JsonReader::Push(const Json* node, std::string path, bool isList) {
    if (depth_ == stack_.size()) stack_.emplace_back();
    Frame& f = stack_[depth_++];
    f.node = node;
    f.path = std::move(path);
    f.isList = isList;
    f.element = 0;
    f.cursor = 0;
    // One flag per member of an object and none for other nodes. For an object, used.size() is
    // therefore also the member count, which callers of FindMember compare with to detect "not
    // found".
    f.used.assign(node->is_object() ? node->size() : 0, 0);
}

// Builds the path from the top frame: element 2 of the list "items" is "items[2]", and field "x"
// of the record in it is "items[2].x". In a list the name is ignored.
std::string JsonReader::PathOf(const char* name) const {
    const Frame& f = top();
    if (f.isList) return f.path + "[" + std::to_string(f.element) + "]";
    return f.path.empty() ? std::string(name) : f.path + "." + name;
}

// Fields are mostly read in the order they were written: the search starts after the member
// found last and wraps around, so a record read in order costs one comparison per field.
size_t JsonReader::FindMember(Frame& f, const char* name) {
    // Indexing from begin() needs an object type with random access iterators, such as the
    // vector-based one of nlohmann's ordered_json.
    const auto& members = *f.node->get_ptr<const Json::object_t*>();
    const size_t n = members.size();
    const std::string_view key(name);
    for (size_t k = 0, i = f.cursor; k < n; ++k, i = i + 1 == n ? 0 : i + 1)
        if (members.begin()[i].first == key) {
            // With members a, b, c, reading a takes one comparison and moves the cursor to b;
            // asking for c next compares b and c, then wraps the cursor to a.
            f.cursor = i + 1 == n ? 0 : i + 1;
            return i;
        }
    // The member count means "not found". The cursor has not moved, so an absent optional field
    // does not spoil the order for the next one.
    return n;
}

void JsonReader::Error(const std::string& path, const std::string& what) { errors_.push_back(path + ": " + what); }

// Null means there is nothing to read: a missing member, an index past the end, or a node of the
// wrong kind. Callers take it as "keep the current value" and report nothing.
const Json* JsonReader::Child(const char* name) {
    Frame& f = top();
    if (f.isList) {
        if (!f.node->is_array() || f.element >= f.node->size()) return nullptr;
        return &(*f.node)[f.element];
    }
    if (!f.node->is_object()) return nullptr;
    const size_t i = FindMember(f, name);
    if (i == f.used.size()) return nullptr;
    // Marked before the value's type is looked at, so a field with a wrong value gets its own
    // error and not "unknown field" as well.
    f.used[i] = 1;
    return &f.node->get_ptr<const Json::object_t*>()->begin()[i].second;
}

// Marks a member as known without reading it, which keeps FinishObject from reporting a key that
// is handled elsewhere.
void JsonReader::Consume(const char* key) {
    Frame& f = top();
    if (!f.isList && f.node->is_object())
        if (const size_t i = FindMember(f, key); i < f.used.size()) f.used[i] = 1;
}

// Must run after the last field of the record was asked for, since any member still unmarked
// counts as unknown. EndRecord does this for nested records; the frame pushed by Reset has no
// Begin call of its own.
void JsonReader::FinishObject() {
    Frame& f = top();
    if (!strict_ || !f.node->is_object()) return;
    const auto& members = *f.node->get_ptr<const Json::object_t*>();
    for (size_t i = 0; i < members.size(); ++i)
        if (!f.used[i])
            Error(f.path.empty() ? members.begin()[i].first : f.path + "." + members.begin()[i].first, "unknown field");
}

void JsonReader::Scalar(const char* name, bool& v) {
    const Json* j = Child(name);
    if (!j) return;
    // Integers pass too, 0 as false and others as true. A number written as 1.0 is a float to the
    // parser and is refused.
    if (j->is_boolean())
        v = j->get<bool>();
    else if (j->is_number_integer())
        v = j->get<int64_t>() != 0;
    else
        Error(PathOf(name), "expected true or false");
}

namespace {

// The JSON number as an integer of the range [lo, hi], or nothing when it is not a whole number
// or lies outside it. Checked before any conversion: a double out of an integer's range has no
// integer value to convert to.
std::optional<int64_t> WholeNumber(const Json& j, int64_t lo, int64_t hi) {
    // Tested first because is_number_integer is also true for unsigned values, and 2^63 read as
    // int64_t would turn negative. `lo` needs no test as long as it is not above zero, which holds
    // for the callers here.
    if (j.is_number_unsigned()) {
        const uint64_t u = j.get<uint64_t>();
        if (u > uint64_t(hi)) return std::nullopt;
        return int64_t(u);
    }
    if (j.is_number_integer()) {
        const int64_t i = j.get<int64_t>();
        if (i < lo || i > hi) return std::nullopt;
        return i;
    }
    if (j.is_number_float()) {
        // A float counts when it has no fraction: 3.0 gives 3, 3.5 gives nothing. The separate
        // test against 2^63 is needed because double(INT64_MAX) rounds up to exactly 2^63, so `d >
        // double(hi)` alone would let that value through.
        const double d = j.get<double>();
        // 2^63 is exact as a double; every double below it converts to int64.
        if (!std::isfinite(d) || std::floor(d) != d || d < double(lo) || d >= 9223372036854775808.0 || d > double(hi))
            return std::nullopt;
        return int64_t(d);
    }
    return std::nullopt;
}

// A text from the file as it appears in messages: long ones are cut at a UTF-8 character boundary.
std::string Clip(const std::string& s, size_t max = 48) {
    if (s.size() <= max) return s;
    // `max` counts bytes. If a three-byte character starts at byte 47, byte 48 is a continuation
    // byte, so n steps back to 47 and the character is dropped whole.
    size_t n = max;
    while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n) + "...";
}

// A JSON number that a float can hold (finite, within the float's range), else nothing.
std::optional<float> FloatNumber(const Json& j) {
    if (!j.is_number()) return std::nullopt;
    return FloatFromDouble(j.get<double>());
}

}  // namespace

// Booleans become 1 or 0. Otherwise 2.0 reads as 2, while 2.5 and 3000000000 get the range message
// and leave `v` unchanged.
void JsonReader::ReadInt32(const Json& j, const char* name, int32_t& v) {
    if (j.is_boolean())
        v = j.get<bool>() ? 1 : 0;
    else if (const auto i = WholeNumber(j, INT32_MIN, INT32_MAX))
        v = int32_t(*i);
    else if (j.is_number())
        Error(PathOf(name), "expected an integer from -2147483648 to 2147483647");
    else
        Error(PathOf(name), "expected an integer");
}

void JsonReader::Scalar(const char* name, int32_t& v) {
    if (const Json* j = Child(name)) ReadInt32(*j, name, v);
}

// A text must match a listed name exactly, case included. On a match the name's integer is stored;
// otherwise the message lists the valid names.
void JsonReader::Enum(const char* name, int32_t& v, EnumNames names) {
    const Json* j = Child(name);
    if (!j) return;
    if (!j->is_string()) {
        // Integers are not checked against the names, so a value without a name can still be read,
        // just as JsonWriter writes one.
        if (j->is_number() || j->is_boolean())
            ReadInt32(*j, name, v);
        else
            Error(PathOf(name), "expected the name of a value or its integer");
        return;
    }
    const std::string& text = j->get_ref<const std::string&>();
    for (const EnumName& n : names)
        if (text == n.name) {
            v = n.value;
            return;
        }
    std::string valid;
    for (const EnumName& n : names) valid += (valid.empty() ? "" : ", ") + std::string(n.name);
    Error(PathOf(name), "unknown value '" + Clip(text) + "' (expected one of " + valid + ")");
}

void JsonReader::Scalar(const char* name, int64_t& v) {
    const Json* j = Child(name);
    if (!j) return;
    if (const auto i = WholeNumber(*j, INT64_MIN, INT64_MAX))
        v = *i;
    else if (j->is_number())
        Error(PathOf(name), "expected an integer that fits in 64 bits");
    else
        Error(PathOf(name), "expected an integer");
}

void JsonReader::Scalar(const char* name, float& v) {
    const Json* j = Child(name);
    if (!j) return;
    if (const auto f = FloatNumber(*j))
        v = *f;
    else if (j->is_number())
        Error(PathOf(name), "expected a number within a float's range");
    else
        Error(PathOf(name), "expected a number");
}

void JsonReader::Scalar(const char* name, double& v) {
    const Json* j = Child(name);
    if (!j) return;
    // The parser refuses numbers beyond a double's range, so any number here is finite.
    if (j->is_number())
        v = j->get<double>();
    else
        Error(PathOf(name), "expected a number");
}

void JsonReader::Scalar(const char* name, std::string& v) {
    const Json* j = Child(name);
    if (!j) return;
    if (j->is_string())
        v = j->get<std::string>();
    else
        Error(PathOf(name), "expected a text");
}

// True only when `out` was written. An array may hold from minCount to N numbers, and components
// it omits keep what the caller put in `out`. For a Vec3, the number 2 gives (2, 2, 2).
template <size_t N>
bool JsonReader::Floats(const char* name, float (&out)[N], size_t minCount) {
    const Json* j = Child(name);
    if (!j) return false;
    if (j->is_number() && N >= 1) {  // a single number fills every component (uniform scale)
        const auto f = FloatNumber(*j);
        if (!f) {
            Error(PathOf(name), "expected a number within a float's range");
            return false;
        }
        for (auto& o : out) o = *f;
        return true;
    }
    if (!j->is_array() || j->size() < minCount || j->size() > N) {
        Error(PathOf(name), "expected " + std::to_string(N) + " numbers");
        return false;
    }
    // Filled first and copied only after the last number proved valid, so [1, 2, "x"] leaves `out`
    // untouched.
    float read[N] = {};
    for (size_t i = 0; i < j->size(); ++i) {
        const auto f = FloatNumber((*j)[i]);
        if (!f) {
            Error(PathOf(name), "expected " + std::to_string(N) + " numbers within a float's range");
            return false;
        }
        read[i] = *f;
    }
    for (size_t i = 0; i < j->size(); ++i) out[i] = read[i];  // all or nothing
    return true;
}

void JsonReader::Scalar(const char* name, Vec2& v) {
    float f[2] = {v.x, v.y};
    if (Floats(name, f, 2)) v = {f[0], f[1]};
}
void JsonReader::Scalar(const char* name, Vec3& v) {
    float f[3] = {v.x, v.y, v.z};
    if (Floats(name, f, 3)) v = {f[0], f[1], f[2]};
}
void JsonReader::Scalar(const char* name, Vec4& v) {
    float f[4] = {v.x, v.y, v.z, v.w};
    if (Floats(name, f, 4)) v = {f[0], f[1], f[2], f[3]};
}

// Looks at the value without Child, because a text is handled here while numbers go to Floats,
// which does its own lookup and marking.
void JsonReader::Scalar(const char* name, Color& v) {
    Frame& fr = top();
    const Json* peek = nullptr;
    // Stays beyond any flag index for list elements, so the marking below is skipped for them.
    size_t member = SIZE_MAX;
    if (fr.isList) {
        peek = fr.node->is_array() && fr.element < fr.node->size() ? &(*fr.node)[fr.element] : nullptr;
    } else if (fr.node->is_object()) {
        member = FindMember(fr, name);
        if (member < fr.used.size()) {
            peek = &fr.node->get_ptr<const Json::object_t*>()->begin()[member].second;
            fr.cursor = member;  // the numbers' reading below finds it first
        }
    }
    if (peek && peek->is_string()) {
        // The text path never reaches Child, so the member has to be marked here or a strict read
        // would call it unknown.
        if (member < fr.used.size()) fr.used[member] = 1;
        const std::string s = peek->get<std::string>();
        unsigned r = 0, g = 0, b = 0, a = 255;
        // sscanf ignores whatever follows its last match, so the length test is what rejects
        // "#ff8000z". "#ff8000" gives 255, 128, 0 and so (1, 0.502, 0) with alpha 1; "#ff800080"
        // sets alpha to 128 / 255, about 0.502.
        const bool ok = (s.size() == 7 && std::sscanf(s.c_str(), "#%02x%02x%02x", &r, &g, &b) == 3) ||
                        (s.size() == 9 && std::sscanf(s.c_str(), "#%02x%02x%02x%02x", &r, &g, &b, &a) == 4);
        if (!ok) {
            Error(PathOf(name), "expected a colour like \"#RRGGBB\" or [r, g, b, a]");
            return;
        }
        v = {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
        return;
    }
    // Alpha starts at 1 and not at v.a, so [r, g, b] means opaque whatever the colour held before.
    // A single number fills alpha as well: 0.5 gives four times 0.5.
    float f[4] = {v.r, v.g, v.b, 1.f};
    if (Floats(name, f, 3)) v = {f[0], f[1], f[2], f[3]};
}

void JsonReader::Reference(const char* name, Handle& h, RefKind kind) {
    const Json* j = Child(name);
    // Child comes first so that the field counts as used even when no resolver is set and the
    // reference is left alone.
    if (!j || !resolver) return;
    // Null or an empty text clears the handle, unlike a missing field, which keeps it.
    if (j->is_null() || (j->is_string() && j->get<std::string>().empty())) {
        h = {};
        return;
    }
    if (!j->is_string()) {
        Error(PathOf(name), "expected the name of an object");
        return;
    }
    std::string why;
    // The resolver fills a local handle, so a name it refuses leaves `h` as it was.
    Handle out;
    if (resolver(j->get<std::string>(), kind, out, why))
        h = out;
    else
        Error(PathOf(name), why);
}

void JsonReader::Bind(const char* name, Binding& b) {
    const Json* j = Child(name);
    if (!j) return;
    // Only "call" is required. The other keys are optional, and the two object names are looked up
    // only when a resolver is set.
    if (!j->is_object() || !j->contains("call") || !(*j)["call"].is_string()) {
        Error(PathOf(name), "expected {\"target\": ..., \"call\": ..., \"arg\": ...}");
        return;
    }
    // From here the binding is filled piece by piece: an error in a later key is reported, but the
    // parts already read stay in `b`.
    b.call = (*j)["call"].get<std::string>();
    if (j->contains("target") && resolver) {
        const Json& t = (*j)["target"];
        std::string why;
        Handle out;
        if (!t.is_string())
            Error(PathOf(name) + ".target", "expected the name of an object");
        else if (resolver(t.get<std::string>(), RefKind{-1}, out, why))
            b.target = Ref<SceneObject>::FromHandle(out);
        else
            Error(PathOf(name) + ".target", why);
    }
    if (j->contains("argObject") && resolver) {
        const Json& t = (*j)["argObject"];
        std::string why;
        Handle out;
        if (!t.is_string())
            Error(PathOf(name) + ".argObject", "expected the name of an object");
        else if (resolver(t.get<std::string>(), RefKind{-1}, out, why))
            b.argObject = Ref<SceneObject>::FromHandle(out);
        else
            Error(PathOf(name) + ".argObject", why);
    }
    if (j->contains("arg")) {
        const Json& a = (*j)["arg"];
        b.hasArg = true;
        if (a.is_string()) {
            b.argIsText = true;
            b.argText = a.get<std::string>();
        } else if (a.is_number()) {
            b.argNumber = a.get<double>();
        } else if (a.is_boolean()) {
            b.argNumber = a.get<bool>() ? 1 : 0;
        } else {
            Error(PathOf(name) + ".arg", "expected a number, a text or a boolean");
        }
    }
    // No frame is pushed for a binding, so FinishObject never sees these keys and they are
    // compared by name here. A new key must be added to this list too.
    if (strict_) {
        for (auto it = j->begin(); it != j->end(); ++it)
            if (it.key() != "target" && it.key() != "call" && it.key() != "arg" && it.key() != "argObject")
                Error(PathOf(name) + "." + it.key(), "unknown field");
    }
    if (bindings) {
        // The address is kept, so the binding must not move or die while the list is in use. The
        // path is added in the same step, which lets both lists share an index if they started out
        // equally long.
        bindings->push_back(&b);
        if (bindingPaths) bindingPaths->push_back(PathOf(name));
    }
}

// On false no frame was pushed, so the caller must skip both the fields and EndRecord.
bool JsonReader::BeginRecord(const char* name) {
    const Json* j = Child(name);
    if (!j) return false;
    if (!j->is_object()) {
        Error(PathOf(name), "expected an object");
        return false;
    }
    // The path is worked out as an argument, before Push changes the top frame, so it still names
    // the field within its parent.
    Push(j, PathOf(name), false);
    return true;
}

void JsonReader::EndRecord() {
    // Has to come before the pop, as it looks at the top frame.
    FinishObject();
    --depth_;
}

// `size` is set only on success. The caller then selects each item with Element before reading it,
// because Child and PathOf go by the frame's index and not by the name.
bool JsonReader::BeginList(const char* name, size_t& size) {
    const Json* j = Child(name);
    if (!j) return false;
    if (!j->is_array()) {
        Error(PathOf(name), "expected a list");
        return false;
    }
    size = j->size();
    Push(j, PathOf(name), true);
    return true;
}

void JsonReader::Element(size_t index) { top().element = index; }
// List elements carry no used flags, so unread ones are not reported even in strict mode.
void JsonReader::EndList() { --depth_; }

// ---------------------------------------------------------------------------------------------
// JsonWriter
JsonWriter::JsonWriter() : Fields(Mode::Write) { stack_.push_back(Json::object()); }

// In an object the value is stored under its name, replacing an earlier one of that name. In a
// list the name is ignored and the value appended, so the order of calls is the order of elements.
void JsonWriter::Put(const char* name, Json value) {
    Json& top = stack_.back();
    if (top.is_array())
        top.push_back(std::move(value));
    else
        top[name] = std::move(value);
}

void JsonWriter::Scalar(const char* name, Vec2& v) {
    Put(name, Json::array({FloatToJsonNumber(v.x), FloatToJsonNumber(v.y)}));
}
void JsonWriter::Scalar(const char* name, Vec3& v) {
    Put(name, Json::array({FloatToJsonNumber(v.x), FloatToJsonNumber(v.y), FloatToJsonNumber(v.z)}));
}
void JsonWriter::Scalar(const char* name, Vec4& v) {
    Put(name,
        Json::array({FloatToJsonNumber(v.x), FloatToJsonNumber(v.y), FloatToJsonNumber(v.z), FloatToJsonNumber(v.w)}));
}
void JsonWriter::Scalar(const char* name, Color& v) {
    Put(name,
        Json::array({FloatToJsonNumber(v.r), FloatToJsonNumber(v.g), FloatToJsonNumber(v.b), FloatToJsonNumber(v.a)}));
}

void JsonWriter::Reference(const char* name, Handle& h, RefKind kind) {
    Put(name, describeRef ? Json(describeRef(h, kind)) : Json(nullptr));
}

void JsonWriter::Enum(const char* name, int32_t& v, EnumNames names) {
    // A value without a name falls back to its integer, which JsonReader::Enum accepts too.
    const char* text = enumsByName ? EnumNameOf(names, v) : nullptr;
    if (text)
        Put(name, text);
    else
        Put(name, v);
}

void JsonWriter::Bind(const char* name, Binding& b) {
    Json j = Json::object();
    j["target"] = describeRef ? Json(describeRef(b.target.handle(), RefKind{-1})) : Json(nullptr);
    j["call"] = b.call;
    // Left out when there is no argument, so reading it back does not set hasArg.
    if (b.hasArg) j["arg"] = b.argIsText ? Json(b.argText) : Json(b.argNumber);
    Put(name, std::move(j));
}

// The new object is built on its own stack level and joins its parent only in EndRecord; names_
// holds the key until then. A null name, possible for list elements, is stored as an empty text.
bool JsonWriter::BeginRecord(const char* name) {
    names_.push_back(name ? name : "");
    stack_.push_back(Json::object());
    return true;
}

// The finished value is moved out and popped first, so that Put finds the parent on top of the
// stack. The name is copied because pop_back destroys the original.
void JsonWriter::EndRecord() {
    Json done = std::move(stack_.back());
    stack_.pop_back();
    const std::string name = names_.back();
    names_.pop_back();
    Put(name.c_str(), std::move(done));
}

bool JsonWriter::BeginList(const char* name, size_t&) {
    names_.push_back(name ? name : "");
    stack_.push_back(Json::array());
    return true;
}

// Closing is the same for both kinds: whichever container is on top goes into its parent under the
// saved name.
void JsonWriter::EndList() { EndRecord(); }

// ---------------------------------------------------------------------------------------------
// JsonTextWriter
JsonTextWriter::JsonTextWriter(std::string& out) : Fields(Mode::Write), out_(out) {
    // Clearing a std::string normally keeps its capacity, so a buffer used for many records stops
    // allocating once it is large enough. The root object's brace is opened here and closed by
    // Finish.
    out_.clear();
    out_ += '{';
    first_[0] = true;
}

// Call once, after the last field and with every record and list closed.
void JsonTextWriter::Finish() { out_ += '}'; }

// Writes what must precede a value: a comma unless it is the first at this depth, then the quoted
// name and colon when inside an object. Each value needs exactly one Key call, or the commas go
// wrong.
void JsonTextWriter::Key(const char* name) {
    if (!first_[depth_]) out_ += ',';
    first_[depth_] = false;
    if (inList_[depth_]) return;
    Text(name ? name : "");
    out_ += ':';
}

// As nlohmann's serializer writes a number_float: null when not finite, else its Grisu2 text.
void JsonTextWriter::Number(double v) {
    if (!std::isfinite(v)) {
        out_ += "null";
        return;
    }
    char buf[64];
    // This nlohmann function adds no terminating zero, so the length comes from the returned end.
    // Whole numbers keep a fraction, 1 being written as "1.0", so they read back as floats.
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, size_t(end - buf));
}

void JsonTextWriter::Floats(const char* name, const float* v, int n) {
    Key(name);
    out_ += '[';
    for (int i = 0; i < n; ++i) {
        if (i) out_ += ',';
        Number(FloatToJsonNumber(v[i]));
    }
    out_ += ']';
}

// nlohmann's escaping without ensure_ascii: the two-character escapes, \u00xx for the other
// control characters, every other byte as it is.
void JsonTextWriter::Text(std::string_view s) {
    out_ += '"';
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = p[i];
        if (c >= 0x80) {
            const utf8::Sequence seq = utf8::ReadSequence(p + i, s.size() - i);
            if (!seq.complete) {
                // Bytes that are not valid UTF-8 make nlohmann's serializer throw by default; here
                // ok_ turns false instead. The closing quote is then missing, so the buffer is not
                // valid JSON and must be dropped.
                ok_ = false;
                return;
            }
            out_.append(s.data() + i, seq.length);
            // Steps over the whole character at once; `continue` skips the single-byte step at the
            // end of the loop.
            i += seq.length;
            continue;
        }
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                if (c < 0x20) {
                    static const char kHex[] = "0123456789abcdef";
                    const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                    out_.append(esc, 6);
                } else {
                    out_ += char(c);
                }
        }
        ++i;
    }
    out_ += '"';
}

void JsonTextWriter::Scalar(const char* name, bool& v) {
    Key(name);
    out_ += v ? "true" : "false";
}
void JsonTextWriter::Scalar(const char* name, int32_t& v) {
    // Widened into a named variable because the int64_t overload takes a reference.
    int64_t w = v;
    Scalar(name, w);
}
void JsonTextWriter::Scalar(const char* name, int64_t& v) {
    Key(name);
    // The longest value, -9223372036854775808, has 20 characters, so to_chars cannot run out of
    // room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, size_t(r.ptr - buf));
}
void JsonTextWriter::Scalar(const char* name, float& v) {
    Key(name);
    Number(FloatToJsonNumber(v));
}
void JsonTextWriter::Scalar(const char* name, double& v) {
    Key(name);
    Number(v);
}
void JsonTextWriter::Scalar(const char* name, std::string& v) {
    Key(name);
    Text(v);
}
void JsonTextWriter::Scalar(const char* name, Vec2& v) {
    const float f[2] = {v.x, v.y};
    Floats(name, f, 2);
}
void JsonTextWriter::Scalar(const char* name, Vec3& v) {
    const float f[3] = {v.x, v.y, v.z};
    Floats(name, f, 3);
}
void JsonTextWriter::Scalar(const char* name, Vec4& v) {
    const float f[4] = {v.x, v.y, v.z, v.w};
    Floats(name, f, 4);
}
void JsonTextWriter::Scalar(const char* name, Color& v) {
    const float f[4] = {v.r, v.g, v.b, v.a};
    Floats(name, f, 4);
}

// Records name no objects: a reference is null, as JsonWriter writes it without describeRef.
void JsonTextWriter::Reference(const char* name, Handle&, RefKind) {
    Key(name);
    out_ += "null";
}

void JsonTextWriter::Bind(const char* name, Binding& b) {
    Key(name);
    // The keys come in the order in which JsonWriter::Bind adds them, target, call, arg, which the
    // two outputs need to match in a tree that keeps insertion order.
    out_ += "{\"target\":null,\"call\":";
    Text(b.call);
    if (b.hasArg) {
        out_ += ",\"arg\":";
        if (b.argIsText)
            Text(b.argText);
        else
            Number(b.argNumber);
    }
    out_ += '}';
}

void JsonTextWriter::Open(const char* name, char bracket) {
    Key(name);
    out_ += bracket;
    // first_ and inList_ are indexed by depth, so nesting stops at index kMaxDepth - 1. Past that,
    // depth_ stays put and ok_ turns false, which marks the text as unusable.
    if (depth_ + 1 >= kMaxDepth) {
        ok_ = false;
        return;
    }
    ++depth_;
    inList_[depth_] = bracket == '[';
    first_[depth_] = true;
}

void JsonTextWriter::Close(char bracket) {
    out_ += bracket;
    // The test keeps depth_ from going below the root level, where it would index before the
    // arrays.
    if (depth_ > 0) --depth_;
}

bool JsonTextWriter::BeginRecord(const char* name) {
    Open(name, '{');
    // ok_ is never set back to true here, so after one failure later Begin calls also answer false
    // and the caller skips their contents.
    return ok_;
}
void JsonTextWriter::EndRecord() { Close('}'); }
bool JsonTextWriter::BeginList(const char* name, size_t&) {
    Open(name, '[');
    return ok_;
}
void JsonTextWriter::EndList() { Close(']'); }

}  // namespace pw::detail
