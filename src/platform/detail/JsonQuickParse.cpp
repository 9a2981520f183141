#include "platform/detail/JsonQuickParse.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace pw::detail {
namespace {

// Exact powers of ten as doubles: up to 1e22 every one is representable.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

class Parser {
public:
    Parser(std::string_view text, size_t maxFields)
        : p_(text.data()), end_(text.data() + text.size()), max_(maxFields) {}

    bool Document(Json& out) {
        SkipSpace();
        if (!Value(out, 0)) return false;
        SkipSpace();
        return p_ == end_;
    }

private:
    void SkipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // After a list's element or an object's member: true on a ',' (`more`: another follows, with
    // the space after it skipped) or on the closing `close` (`more` false); false on anything else.
    bool AfterElement(char close, bool& more) {
        SkipSpace();
        if (p_ == end_) return false;
        if (*p_ == ',') {
            ++p_;
            SkipSpace();
            more = true;
            return true;
        }
        if (*p_ != close) return false;
        ++p_;
        more = false;
        return true;
    }

    bool Literal(std::string_view word) {
        if (size_t(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    bool Value(Json& out, int depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{':
                return Object(out, depth + 1);
            case '[':
                return Array(out, depth + 1);
            case '"': {
                std::string s;
                if (!String(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't':
                if (!Literal("true")) return false;
                out = true;
                return true;
            case 'f':
                if (!Literal("false")) return false;
                out = false;
                return true;
            case 'n':
                if (!Literal("null")) return false;
                out = nullptr;
                return true;
            default:
                return Number(out);
        }
    }

    // A string without escapes is copied in one piece; the escapes other than \u are decoded.
    // Bytes outside ASCII and control characters send the text to the full parser (which checks
    // UTF-8 and reports what is wrong).
    bool String(std::string& out) {
        ++p_;  // the opening quote
        const char* start = p_;
        while (p_ < end_) {
            const auto c = uint8_t(*p_);
            if (c == '"') {
                out.append(start, size_t(p_ - start));
                ++p_;
                return true;
            }
            if (c < 0x20 || c >= 0x80) return false;
            if (c == '\\') {
                out.append(start, size_t(p_ - start));
                if (++p_ == end_) return false;
                switch (*p_) {
                    case '"':
                    case '\\':
                    case '/':
                        out += *p_;
                        break;
                    case 'b':
                        out += '\b';
                        break;
                    case 'f':
                        out += '\f';
                        break;
                    case 'n':
                        out += '\n';
                        break;
                    case 'r':
                        out += '\r';
                        break;
                    case 't':
                        out += '\t';
                        break;
                    default:
                        return false;  // \u and invalid escapes
                }
                start = ++p_;
                continue;
            }
            ++p_;
        }
        return false;
    }

    // The number kinds nlohmann's reader gives: a whole number without fraction or exponent is
    // unsigned when not negative and signed when negative, as long as it fits 64 bits; every
    // other number is a double, correctly rounded (the full parser calls strtod).
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    bool Number(Json& out) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_ || !IsDigit(*p_)) return false;
        // Every digit, of the whole part and the fraction, goes into one integer mantissa.
        uint64_t mantissa = 0;
        bool overflow = false;  // the digits no longer fit 64 bits
        auto take = [&](char ch) {
            const auto d = uint64_t(ch - '0');
            if (mantissa > (UINT64_MAX - d) / 10)
                overflow = true;
            else if (!overflow)
                mantissa = mantissa * 10 + d;
        };
        if (*p_ == '0') {
            ++p_;
            if (p_ < end_ && IsDigit(*p_)) return false;  // no leading zeros
        } else {
            while (p_ < end_ && IsDigit(*p_)) take(*p_++);
        }
        bool isFloat = false;
        int fractionDigits = 0;
        if (p_ < end_ && *p_ == '.') {
            isFloat = true;
            ++p_;
            if (p_ == end_ || !IsDigit(*p_)) return false;
            for (; p_ < end_ && IsDigit(*p_); ++p_) {
                take(*p_);
                if (fractionDigits < 1000) ++fractionDigits;
            }
        }
        int exponent = 0;
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            isFloat = true;
            ++p_;
            bool expNegative = false;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) expNegative = *p_++ == '-';
            if (p_ == end_ || !IsDigit(*p_)) return false;
            for (; p_ < end_ && IsDigit(*p_); ++p_)
                if (exponent < 100000) exponent = exponent * 10 + (*p_ - '0');
            if (expNegative) exponent = -exponent;
        }
        if (!isFloat && !overflow) {
            if (!negative) {
                out = mantissa;  // number_unsigned
                return true;
            }
            constexpr uint64_t kMinMagnitude = uint64_t(INT64_MAX) + 1;
            if (mantissa <= kMinMagnitude) {
                out = mantissa == kMinMagnitude ? INT64_MIN : -int64_t(mantissa);  // number_integer
                return true;
            }
            // Past 64 bits nlohmann reads a whole number as a double, as below.
        }
        // The exact case: a mantissa below 2^53 and a power of ten up to 1e22 are both doubles
        // without rounding, so one multiplication or division rounds correctly, as strtod does.
        const int scale = exponent - fractionDigits;
        if (!overflow && mantissa < (uint64_t(1) << 53) && scale >= -22 && scale <= 22) {
            double v = double(mantissa);
            v = scale < 0 ? v / kPow10[-scale] : v * kPow10[scale];
            out = negative ? -v : v;
            return true;
        }
        return Strtod(start, out);
    }

    bool Strtod(const char* start, Json& out) {
        char buf[64];
        const size_t n = size_t(p_ - start);
        if (n >= sizeof buf) return false;
        for (size_t i = 0; i < n; ++i) buf[i] = start[i];
        buf[n] = 0;
        char* stop = nullptr;
        const double v = std::strtod(buf, &stop);
        if (stop != buf + n || !std::isfinite(v)) return false;  // the full parser reports overflow
        out = v;
        return true;
    }

    // Items gather on a shared stack too, so the list is made once at its final size rather than
    // grown (most lists are a position's three numbers).
    bool Array(Json& out, int depth) {
        if (depth > kQuickParseMaxDepth) return false;
        ++p_;
        const size_t base = items_.size();
        SkipSpace();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            out = Json::array();
            return true;
        }
        while (true) {
            Json value;
            if (!Value(value, depth)) return false;
            items_.push_back(std::move(value));
            bool more = false;
            if (!AfterElement(']', more)) return false;
            if (!more) break;
        }
        out = Json::array();
        auto& items = *out.get_ptr<Json::array_t*>();
        items.reserve(items_.size() - base);
        for (size_t i = base; i < items_.size(); ++i) items.push_back(std::move(items_[i]));
        items_.resize(base);
        return true;
    }

    // Members gather on a shared stack and move into the object once it is complete, with room
    // for exactly that many: the object's own list (pairs with a const key) would copy every
    // member, subtree and all, each time it grew. A repeated key keeps its first place and takes
    // the last value, as nlohmann's reader does.
    bool Object(Json& out, int depth) {
        if (depth > kQuickParseMaxDepth) return false;
        ++p_;
        const size_t base = members_.size();
        size_t keys = 0;
        SkipSpace();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            out = Json::object();
            return true;
        }
        while (true) {
            if (p_ == end_ || *p_ != '"') return false;
            if (++keys > max_) return false;
            std::string key;
            if (!String(key)) return false;
            SkipSpace();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            SkipSpace();
            size_t slot = members_.size();
            for (size_t i = base; i < members_.size(); ++i)
                if (members_[i].first == key) {
                    slot = i;
                    break;
                }
            Json value;
            if (!Value(value, depth)) return false;
            if (slot == members_.size())
                members_.emplace_back(std::move(key), std::move(value));
            else
                members_[slot].second = std::move(value);
            bool more = false;
            if (!AfterElement('}', more)) return false;
            if (!more) break;
        }
        out = Json::object();
        auto& object = *out.get_ptr<Json::object_t*>();
        object.reserve(members_.size() - base);
        for (size_t i = base; i < members_.size(); ++i)
            object.emplace_back(std::move(members_[i].first), std::move(members_[i].second));
        members_.resize(base);
        return true;
    }

    const char* p_;
    const char* end_;
    size_t max_;
    std::vector<std::pair<std::string, Json>> members_;
    std::vector<Json> items_;
};

}  // namespace

bool QuickParseJson(std::string_view text, size_t maxFields, Json& out) {
    out = nullptr;
    // strtod reads the decimal point of the C locale: under another, leave the text to nlohmann.
    if (const lconv* l = std::localeconv(); !l || !l->decimal_point || std::string_view(l->decimal_point) != ".")
        return false;
    Parser parser(text, maxFields);
    Json doc;
    if (!parser.Document(doc)) return false;
    out = std::move(doc);
    return true;
}

}  // namespace pw::detail
