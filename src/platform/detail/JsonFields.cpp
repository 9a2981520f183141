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
    if (std::fabs(d) > double(FLT_MAX)) return d > 0 ? FLT_MAX : -FLT_MAX;
    return float(d);
}

// ---------------------------------------------------------------------------------------------
// JsonReader
JsonReader::JsonReader(const Json& root, std::string basePath, std::vector<std::string>& errors, bool strict)
    : Fields(Mode::Read), errors_(errors), strict_(strict) {
    stack_.push_back({&root, std::move(basePath), false, 0, {}});
}

void JsonReader::Error(const std::string& path, const std::string& what) { errors_.push_back(path + ": " + what); }

const Json* JsonReader::Child(const char* name, std::string& path) {
    Frame& f = stack_.back();
    if (f.isList) {
        path = f.path + "[" + std::to_string(f.element) + "]";
        if (!f.node->is_array() || f.element >= f.node->size()) return nullptr;
        return &(*f.node)[f.element];
    }
    path = f.path.empty() ? std::string(name) : f.path + "." + name;
    if (!f.node->is_object()) return nullptr;
    auto it = f.node->find(name);
    if (it == f.node->end()) return nullptr;
    f.consumed.emplace_back(name);
    return &*it;
}

void JsonReader::Consume(const char* key) { stack_.back().consumed.emplace_back(key); }

void JsonReader::FinishObject() {
    Frame& f = stack_.back();
    if (!strict_ || !f.node->is_object()) return;
    for (auto it = f.node->begin(); it != f.node->end(); ++it) {
        bool used = false;
        for (auto& c : f.consumed)
            if (c == it.key()) used = true;
        if (!used) Error(f.path.empty() ? it.key() : f.path + "." + it.key(), "unknown field");
    }
}

void JsonReader::Scalar(const char* name, bool& v) {
    std::string path;
    const Json* j = Child(name, path);
    if (!j) return;
    if (j->is_boolean())
        v = j->get<bool>();
    else if (j->is_number_integer())
        v = j->get<int64_t>() != 0;
    else
        Error(path, "expected true or false");
}

namespace {

// The JSON number as an integer of the range [lo, hi], or nothing when it is not a whole number
// or lies outside it. Checked before any conversion: a double out of an integer's range has no
// integer value to convert to.
std::optional<int64_t> WholeNumber(const Json& j, int64_t lo, int64_t hi) {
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

void JsonReader::ReadInt32(const Json& j, const std::string& path, int32_t& v) {
    if (j.is_boolean())
        v = j.get<bool>() ? 1 : 0;
    else if (const auto i = WholeNumber(j, INT32_MIN, INT32_MAX))
        v = int32_t(*i);
    else if (j.is_number())
        Error(path, "expected an integer from -2147483648 to 2147483647");
    else
        Error(path, "expected an integer");
}

void JsonReader::Scalar(const char* name, int32_t& v) {
    std::string path;
    if (const Json* j = Child(name, path)) ReadInt32(*j, path, v);
}

void JsonReader::Enum(const char* name, int32_t& v, EnumNames names) {
    std::string path;
    const Json* j = Child(name, path);
    if (!j) return;
    if (!j->is_string()) {
        if (j->is_number() || j->is_boolean())
            ReadInt32(*j, path, v);
        else
            Error(path, "expected the name of a value or its integer");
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
    Error(path, "unknown value '" + Clip(text) + "' (expected one of " + valid + ")");
}

void JsonReader::Scalar(const char* name, int64_t& v) {
    std::string path;
    const Json* j = Child(name, path);
    if (!j) return;
    if (const auto i = WholeNumber(*j, INT64_MIN, INT64_MAX))
        v = *i;
    else if (j->is_number())
        Error(path, "expected an integer that fits in 64 bits");
    else
        Error(path, "expected an integer");
}

void JsonReader::Scalar(const char* name, float& v) {
    std::string path;
    const Json* j = Child(name, path);
    if (!j) return;
    if (const auto f = FloatNumber(*j))
        v = *f;
    else if (j->is_number())
        Error(path, "expected a number within a float's range");
    else
        Error(path, "expected a number");
}

void JsonReader::Scalar(const char* name, double& v) {
    std::string path;
    const Json* j = Child(name, path);
    if (!j) return;
    // The parser refuses numbers beyond a double's range, so any number here is finite.
    if (j->is_number())
        v = j->get<double>();
    else
        Error(path, "expected a number");
}

void JsonReader::Scalar(const char* name, std::string& v) {
    std::string path;
    const Json* j = Child(name, path);
    if (!j) return;
    if (j->is_string())
        v = j->get<std::string>();
    else
        Error(path, "expected a text");
}

template <size_t N>
bool JsonReader::Floats(const char* name, float (&out)[N], size_t minCount) {
    std::string path;
    const Json* j = Child(name, path);
    if (!j) return false;
    if (j->is_number() && N >= 1) {  // a single number fills every component (uniform scale)
        const auto f = FloatNumber(*j);
        if (!f) {
            Error(path, "expected a number within a float's range");
            return false;
        }
        for (auto& o : out) o = *f;
        return true;
    }
    if (!j->is_array() || j->size() < minCount || j->size() > N) {
        Error(path, "expected " + std::to_string(N) + " numbers");
        return false;
    }
    float read[N] = {};
    for (size_t i = 0; i < j->size(); ++i) {
        const auto f = FloatNumber((*j)[i]);
        if (!f) {
            Error(path, "expected " + std::to_string(N) + " numbers within a float's range");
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

void JsonReader::Scalar(const char* name, Color& v) {
    std::string path;
    Frame& top = stack_.back();
    const Json* peek = nullptr;
    if (top.isList)
        peek = top.node->is_array() && top.element < top.node->size() ? &(*top.node)[top.element] : nullptr;
    else if (top.node->is_object() && top.node->contains(name))
        peek = &(*top.node)[name];
    if (peek && peek->is_string()) {
        Child(name, path);
        const std::string s = peek->get<std::string>();
        unsigned r = 0, g = 0, b = 0, a = 255;
        const bool ok = (s.size() == 7 && std::sscanf(s.c_str(), "#%02x%02x%02x", &r, &g, &b) == 3) ||
                        (s.size() == 9 && std::sscanf(s.c_str(), "#%02x%02x%02x%02x", &r, &g, &b, &a) == 4);
        if (!ok) {
            Error(path, "expected a colour like \"#RRGGBB\" or [r, g, b, a]");
            return;
        }
        v = {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
        return;
    }
    float f[4] = {v.r, v.g, v.b, 1.f};
    if (Floats(name, f, 3)) v = {f[0], f[1], f[2], f[3]};
}

void JsonReader::Reference(const char* name, Handle& h, RefKind kind) {
    std::string path;
    const Json* j = Child(name, path);
    if (!j || !resolver) return;
    if (j->is_null() || (j->is_string() && j->get<std::string>().empty())) {
        h = {};
        return;
    }
    if (!j->is_string()) {
        Error(path, "expected the name of an object");
        return;
    }
    std::string why;
    Handle out;
    if (resolver(j->get<std::string>(), kind, out, why))
        h = out;
    else
        Error(path, why);
}

void JsonReader::Bind(const char* name, Binding& b) {
    std::string path;
    const Json* j = Child(name, path);
    if (!j) return;
    if (!j->is_object() || !j->contains("call") || !(*j)["call"].is_string()) {
        Error(path, "expected {\"target\": ..., \"call\": ..., \"arg\": ...}");
        return;
    }
    b.call = (*j)["call"].get<std::string>();
    if (j->contains("target") && resolver) {
        const Json& t = (*j)["target"];
        std::string why;
        Handle out;
        if (!t.is_string())
            Error(path + ".target", "expected the name of an object");
        else if (resolver(t.get<std::string>(), RefKind{-1}, out, why))
            b.target = Ref<SceneObject>::FromHandle(out);
        else
            Error(path + ".target", why);
    }
    if (j->contains("argObject") && resolver) {
        const Json& t = (*j)["argObject"];
        std::string why;
        Handle out;
        if (!t.is_string())
            Error(path + ".argObject", "expected the name of an object");
        else if (resolver(t.get<std::string>(), RefKind{-1}, out, why))
            b.argObject = Ref<SceneObject>::FromHandle(out);
        else
            Error(path + ".argObject", why);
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
            Error(path + ".arg", "expected a number, a text or a boolean");
        }
    }
    if (strict_) {
        for (auto it = j->begin(); it != j->end(); ++it)
            if (it.key() != "target" && it.key() != "call" && it.key() != "arg" && it.key() != "argObject")
                Error(path + "." + it.key(), "unknown field");
    }
    if (bindings) {
        bindings->push_back(&b);
        if (bindingPaths) bindingPaths->push_back(path);
    }
}

bool JsonReader::BeginRecord(const char* name) {
    std::string path;
    const Json* j = Child(name, path);
    if (!j) return false;
    if (!j->is_object()) {
        Error(path, "expected an object");
        return false;
    }
    stack_.push_back({j, path, false, 0, {}});
    return true;
}

void JsonReader::EndRecord() {
    FinishObject();
    stack_.pop_back();
}

bool JsonReader::BeginList(const char* name, size_t& size) {
    std::string path;
    const Json* j = Child(name, path);
    if (!j) return false;
    if (!j->is_array()) {
        Error(path, "expected a list");
        return false;
    }
    size = j->size();
    stack_.push_back({j, path, true, 0, {}});
    return true;
}

void JsonReader::Element(size_t index) { stack_.back().element = index; }
void JsonReader::EndList() { stack_.pop_back(); }

// ---------------------------------------------------------------------------------------------
// JsonWriter
JsonWriter::JsonWriter() : Fields(Mode::Write) { stack_.push_back(Json::object()); }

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
    if (b.hasArg) j["arg"] = b.argIsText ? Json(b.argText) : Json(b.argNumber);
    Put(name, std::move(j));
}

bool JsonWriter::BeginRecord(const char* name) {
    names_.push_back(name ? name : "");
    stack_.push_back(Json::object());
    return true;
}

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

void JsonWriter::EndList() { EndRecord(); }

// ---------------------------------------------------------------------------------------------
// JsonTextWriter
JsonTextWriter::JsonTextWriter(std::string& out) : Fields(Mode::Write), out_(out) {
    out_.clear();
    out_ += '{';
    first_[0] = true;
}

void JsonTextWriter::Finish() { out_ += '}'; }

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
                ok_ = false;
                return;
            }
            out_.append(s.data() + i, seq.length);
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
    int64_t w = v;
    Scalar(name, w);
}
void JsonTextWriter::Scalar(const char* name, int64_t& v) {
    Key(name);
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
    if (depth_ > 0) --depth_;
}

bool JsonTextWriter::BeginRecord(const char* name) {
    Open(name, '{');
    return ok_;
}
void JsonTextWriter::EndRecord() { Close('}'); }
bool JsonTextWriter::BeginList(const char* name, size_t&) {
    Open(name, '[');
    return ok_;
}
void JsonTextWriter::EndList() { Close(']'); }

}  // namespace pw::detail
