#pragma once
// The UI font: DejaVu Sans regular and bold baked once into one 8-bit coverage atlas with
// stb_truetype, glyph metrics for layout, and the text layout shared by measuring and drawing.
// CPU only (the GL UI renderer uploads the atlas). Private to the backend.
#ifndef PW_BACKEND_DETAIL  // defined for the backend's own sources only (CMakeLists.txt)
#error "platform/backend/detail/ headers are private to the backend library"
#endif
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/UiText.h"

namespace pw::detail {

struct Glyph {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // box at the base size relative to the pen on the baseline, y up
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas coordinates (v0 at the top edge)
    float advance = 0;                     // at the base size
};

// The next code point of UTF-8 text from byte `i` (advanced past it); malformed bytes read as
// U+FFFD one byte at a time.
uint32_t NextCodepoint(std::string_view s, size_t& i);

class FontAtlas {
public:
    static constexpr float kBaseSize = 48.f;  // pixels the glyphs are baked at

    // Bakes both fonts; false with the reason when a file is missing or the atlas overflows.
    bool Load(const std::string& regularPath, const std::string& boldPath, std::string& error);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }  // width × height coverage, rows from the top

    // The glyph, or the one for '?' when the code point was not baked.
    const Glyph& Find(uint32_t codepoint, bool bold) const;
    // Line height (ascent - descent + gap) per pixel of font size, and the ascent per pixel.
    float lineHeightPerSize(bool bold) const { return lineHeight_[bold]; }
    float ascentPerSize(bool bold) const { return ascent_[bold]; }

    // Lays out plain text with its runs: lines split at '\n' and, with a finite maxWidth, at the
    // last space before a line would grow wider than maxWidth (a single word wider than that
    // stays whole). For every glyph
    // calls emit(glyph, x, baselineY, size, run) with the pen position in units of the sizes,
    // measured from the block's top-left corner, y up (so baselines are negative). `sizeOf` and
    // `boldOf` give a run's size and weight. Returns the block's width and height.
    template <class SizeOf, class BoldOf, class LineStart, class Emit>
    Vec2 Layout(std::string_view plain, const std::vector<TextRun>& runs, SizeOf sizeOf, BoldOf boldOf,
                LineStart lineStart, Emit emit, float maxWidth = 1e30f) const;

private:
    struct Range {
        uint32_t first, count;
        size_t offset;  // into glyphs_ for the regular face; bold follows after all regular glyphs
    };
    std::vector<uint8_t> pixels_;
    int width_ = 0, height_ = 0;
    std::vector<Range> ranges_;
    std::vector<Glyph> glyphs_;
    size_t perFace_ = 0;
    float lineHeight_[2] = {1.2f, 1.2f};
    float ascent_[2] = {0.9f, 0.9f};
};

// ---------------------------------------------------------------------------------------------
template <class SizeOf, class BoldOf, class LineStart, class Emit>
Vec2 FontAtlas::Layout(std::string_view plain, const std::vector<TextRun>& runs, SizeOf sizeOf, BoldOf boldOf,
                       LineStart lineStart, Emit emit, float maxWidth) const {
    // Two passes per line: measure (width, tallest size), then let the caller place the line
    // (alignment) and emit its glyphs.
    float top = 0, widest = 0;
    size_t lineBegin = 0;
    size_t runIndex = 0;
    auto runAt = [&](size_t byte, size_t& ri) -> const TextRun* {
        while (ri < runs.size() && runs[ri].begin + runs[ri].length <= byte) ++ri;
        return ri < runs.size() && runs[ri].begin <= byte ? &runs[ri] : nullptr;
    };
    const float defaultSize = runs.empty() ? sizeOf(nullptr) : sizeOf(&runs.front());
    while (lineBegin <= plain.size()) {
        size_t lineEnd = plain.find('\n', lineBegin);
        if (lineEnd == std::string_view::npos) lineEnd = plain.size();
        size_t next = lineEnd + 1;  // where the following line begins
        if (maxWidth < 1e29f) {
            // Word wrap: the line ends at the last space that keeps it within maxWidth.
            float w = 0;
            size_t lastSpace = std::string_view::npos;
            size_t ri = runIndex;
            for (size_t i = lineBegin; i < lineEnd;) {
                const size_t at = i;
                const uint32_t cp = NextCodepoint(plain, i);
                const TextRun* run = runAt(at, ri);
                w += Find(cp, boldOf(run)).advance * sizeOf(run) / kBaseSize;
                if (cp == ' ')
                    lastSpace = at;
                else if (w > maxWidth && lastSpace != std::string_view::npos) {
                    lineEnd = lastSpace;
                    next = lastSpace + 1;
                    break;
                }
            }
        }
        float width = 0, tallest = 0, ascent = 0;
        size_t ri = runIndex;
        for (size_t i = lineBegin; i < lineEnd;) {
            const size_t at = i;
            const uint32_t cp = NextCodepoint(plain, i);
            const TextRun* run = runAt(at, ri);
            const float size = sizeOf(run);
            const bool bold = boldOf(run);
            width += Find(cp, bold).advance * size / kBaseSize;
            tallest = std::max(tallest, size * lineHeight_[bold]);
            ascent = std::max(ascent, size * ascent_[bold]);
        }
        if (tallest == 0) {
            tallest = defaultSize * lineHeight_[0];
            ascent = defaultSize * ascent_[0];
        }
        const float baseline = top - ascent;
        float pen = lineStart(width);
        ri = runIndex;
        for (size_t i = lineBegin; i < lineEnd;) {
            const size_t at = i;
            const uint32_t cp = NextCodepoint(plain, i);
            const TextRun* run = runAt(at, ri);
            const float size = sizeOf(run);
            const Glyph& g = Find(cp, boldOf(run));
            emit(g, pen, baseline, size, run);
            pen += g.advance * size / kBaseSize;
        }
        runIndex = ri;
        widest = std::max(widest, width);
        top -= tallest;
        if (next > plain.size()) break;
        lineBegin = next;
    }
    return {widest, -top};
}

}  // namespace pw::detail
