/*
 * Splits label markup into plain text and style runs, and measures that result without a font.
 * ParseRichText walks the source once with one stack per kind of tag. The small parsers before it
 * check tag values and leave their output alone on failure, so a bad tag falls back to literal
 * text. Run offsets count bytes of the plain text, and EstimateTextSize indexes with them, so it
 * needs the text and runs of the same parse.
 */
#include "platform/UiText.h"

#include <cctype>
#include <cstdlib>

namespace pw {
namespace {

// The casts matter: std::tolower is undefined for a negative char, which a UTF-8 byte can be.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each pair of digits fills one channel, and alpha stays 1 when only three pairs are given:
// #FF8000 becomes 1, 128/255, 0, 1. The result reaches out only after the last digit has passed.
bool ParseHexColor(std::string_view v, Color& out) {
    if ((v.size() != 7 && v.size() != 9) || v[0] != '#') return false;
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i * 2 + 1 < v.size(); ++i) {
        const int hi = HexDigit(v[1 + i * 2]), lo = HexDigit(v[2 + i * 2]);
        if (hi < 0 || lo < 0) return false;
        c[i] = float(hi * 16 + lo) / 255.f;
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

// Strips one matching pair; a lone or mismatched quote stays in the value, which then fails to
// parse.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

bool ParseSize(std::string_view v, float& out) {
    // At most 16 characters, so the copy and its terminator fit in buf. strtod needs the
    // terminator, which a string_view does not promise.
    if (v.empty() || v.size() > 16) return false;
    char buf[24];
    v.copy(buf, v.size());
    buf[v.size()] = 0;
    // Only digits and points pass, which keeps out the signs, blanks, exponents and "inf" that
    // strtod would accept.
    for (size_t i = 0; i < v.size(); ++i)
        if (!(std::isdigit(static_cast<unsigned char>(buf[i])) || buf[i] == '.')) return false;
    char* end = nullptr;
    const double d = std::strtod(buf, &end);
    // strtod must have used the whole text: 1.2.3 stops at the second point and is refused, as is
    // a lone point.
    if (end != buf + v.size() || !(d > 0) || d > 1000) return false;
    out = float(d);
    return true;
}

struct Style {
    Color color;
    bool hasColor = false;
    float size = 0;
    bool bold = false;
    // Two styles without a colour are equal whatever their color fields hold.
    bool operator==(const Style& o) const {
        return hasColor == o.hasColor && (!hasColor || color == o.color) && size == o.size && bold == o.bold;
    }
};

constexpr int kMaxDepth = 32;  // deeper openings stay literal

}  // namespace

bool NamedColor(std::string_view name, Color& out) {
    struct Named {
        const char* name;
        uint32_t rgb;
    };
    static const Named kNames[] = {
        {"aqua", 0x00ffff},    {"black", 0x000000},    {"blue", 0x0000ff},      {"brown", 0xa52a2a},
        {"cyan", 0x00ffff},    {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff},   {"green", 0x008000},
        {"grey", 0x808080},    {"gray", 0x808080},     {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
        {"magenta", 0xff00ff}, {"maroon", 0x800000},   {"navy", 0x000080},      {"olive", 0x808000},
        {"orange", 0xffa500},  {"purple", 0x800080},   {"red", 0xff0000},       {"silver", 0xc0c0c0},
        {"teal", 0x008080},    {"white", 0xffffff},    {"yellow", 0xffff00},
    };
    for (const Named& n : kNames) {
        if (!EqualsNoCase(name, n.name)) continue;
        // Orange, 0xffa500, splits into 255, 165 and 0, giving about 1, 0.647 and 0.
        out = {float((n.rgb >> 16) & 0xff) / 255.f, float((n.rgb >> 8) & 0xff) / 255.f, float(n.rgb & 0xff) / 255.f,
               1.f};
        return true;
    }
    return false;
}

void ParseRichText(std::string_view src, bool rich, std::string& plain, std::vector<TextRun>& runs) {
    plain.clear();
    runs.clear();
    if (!rich) {
        plain.assign(src.data(), src.size());
        if (!plain.empty()) {
            TextRun r;
            r.length = uint32_t(plain.size());
            runs.push_back(r);
        }
        return;
    }
    plain.reserve(src.size());

    // Fixed stacks of the open values, innermost last; bold carries no value, so a count is
    // enough.
    Color colors[kMaxDepth];
    float sizes[kMaxDepth];
    int colorDepth = 0, sizeDepth = 0, boldDepth = 0;
    Style runStyle;
    bool runOpen = false;

    auto current = [&] {
        Style s;
        if (colorDepth > 0) {
            s.hasColor = true;
            s.color = colors[colorDepth - 1];
        }
        if (sizeDepth > 0) s.size = sizes[sizeDepth - 1];
        s.bold = boldDepth > 0;
        return s;
    };
    auto emit = [&](std::string_view chars) {
        const Style s = current();
        // Styles are compared, not tags, so a bold pair with nothing inside it does not split the
        // run around it.
        if (!runOpen || !(s == runStyle)) {
            TextRun r;
            // Taken before the append, so it is the offset of the run's first byte.
            r.begin = uint32_t(plain.size());
            r.color = s.color;
            r.hasColor = s.hasColor;
            r.size = s.size;
            r.bold = s.bold;
            runs.push_back(r);
            runStyle = s;
            runOpen = true;
        }
        plain.append(chars.data(), chars.size());
        runs.back().length += uint32_t(chars.size());
    };
    // Applies the tag body (between '<' and '>'); false when it is not a tag we know.
    auto apply = [&](std::string_view tag) {
        if (EqualsNoCase(tag, "b")) {
            if (boldDepth >= kMaxDepth) return false;
            ++boldDepth;
            return true;
        }
        if (EqualsNoCase(tag, "/b")) {
            if (boldDepth == 0) return false;
            --boldDepth;
            return true;
        }
        if (EqualsNoCase(tag, "/color")) {
            if (colorDepth == 0) return false;
            --colorDepth;
            return true;
        }
        if (EqualsNoCase(tag, "/size")) {
            if (sizeDepth == 0) return false;
            --sizeDepth;
            return true;
        }
        const size_t eq = tag.find('=');
        if (eq == std::string_view::npos) return false;
        const std::string_view name = tag.substr(0, eq);
        const std::string_view value = Unquote(tag.substr(eq + 1));
        if (EqualsNoCase(name, "color")) {
            Color c;
            if (colorDepth >= kMaxDepth || !(ParseHexColor(value, c) || NamedColor(value, c))) return false;
            colors[colorDepth++] = c;
            return true;
        }
        if (EqualsNoCase(name, "size")) {
            float s = 0;
            if (sizeDepth >= kMaxDepth || !ParseSize(value, s)) return false;
            sizes[sizeDepth++] = s;
            return true;
        }
        return false;
    };

    size_t i = 0;
    while (i < src.size()) {
        if (src[i] == '<') {
            const size_t close = src.find('>', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view body = src.substr(i + 1, close - i - 1);
                // A body holding another '<' is not tried as a tag. The first '<' then becomes
                // text, and a real tag starting at the second one is still found.
                if (body.find('<') == std::string_view::npos && apply(body)) {
                    i = close + 1;
                    continue;
                }
            }
            emit(src.substr(i, 1));  // not a tag: the '<' is text, and scanning goes on after it
            ++i;
            continue;
        }
        size_t j = i;
        while (j < src.size() && src[j] != '<') ++j;
        emit(src.substr(i, j - i));
        i = j;
    }
}

// At size 20, "Hi" is 2 x 10 = 20 wide and 24 high, or 22 wide in bold. The widest line gives the
// width, and line heights add up.
Vec2 EstimateTextSize(std::string_view plain, const std::vector<TextRun>& runs, float fontSize, bool bold) {
    float width = 0, height = 0, lineWidth = 0, lineSize = 0;
    // Closes a line; the fallback gives a height to a line without characters.
    auto endLine = [&](float fallback) {
        width = std::max(width, lineWidth);
        height += 1.2f * (lineSize > 0 ? lineSize : fallback);
        lineWidth = 0;
        lineSize = 0;
    };
    float lastSize = fontSize;
    for (const TextRun& r : runs) {
        const float size = r.size > 0 ? r.size : fontSize;
        const float advance = size * ((bold || r.bold) ? 0.55f : 0.5f);
        lastSize = size;
        for (uint32_t k = r.begin; k < r.begin + r.length && k < plain.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(plain[k]);
            if (c == '\n') {
                endLine(size);
                continue;
            }
            if ((c & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte: same character
            lineWidth += advance;
            lineSize = std::max(lineSize, size);
        }
    }
    // The last line has no '\n' to close it. Text ending in '\n' thus counts one more, empty line,
    // while empty text stays 0 by 0.
    if (!plain.empty()) endLine(lastSize);
    return {width, height};
}

}  // namespace pw
