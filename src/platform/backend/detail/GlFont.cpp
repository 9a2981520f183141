/*
 * Decodes UTF-8 text and bakes two font faces into one coverage atlas with a flat glyph table.
 * Load reads the files, lists the code points present in each face, packs them, then converts the
 * packed boxes into Glyph entries and fills the gaps with '?'. Find later maps a code point to an
 * entry through the same ranges, so the table holds perFace_ regular glyphs followed by perFace_
 * bold ones. Load must succeed before Find is called.
 */
#include "platform/backend/detail/GlFont.h"

#include <algorithm>
#include <optional>

#include "platform/FileIo.h"

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace pw::detail {

// The caller must ensure i < s.size(), since the lead byte is read unchecked. The lead byte gives
// the count of continuation bytes, and each of those adds six bits: C3 A9 gives 3, then 3 * 64 +
// 0x29 = 233, and i moves by 2.
uint32_t NextCodepoint(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return uint8_t(s[k]); };
    const uint8_t c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0)
        extra = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
        extra = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
        extra = 3, cp = c & 0x07;
    else {
        ++i;
        return 0xFFFD;
    }
    // The last continuation byte sits at i + extra, so a sequence cut off by the end of the text
    // is caught before it is read.
    if (i + size_t(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const uint8_t b = byte(i + size_t(k));
        if ((b & 0xC0) != 0x80) {
            // Skipping just the lead byte lets the byte that broke the sequence be decoded afresh:
            // C3 41 gives U+FFFD, then 'A'.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += size_t(extra) + 1;
    return cp;
}

bool FontAtlas::Load(const std::string& regularPath, const std::string& boldPath, std::string& error) {
    std::optional<std::string> data[2] = {ReadFile(regularPath, &error), std::nullopt};
    if (!data[0]) return false;
    data[1] = ReadFile(boldPath, &error);
    if (!data[1]) return false;
    // stbtt_fontinfo points into the file bytes, so data must live until the metrics are read at
    // the end.
    stbtt_fontinfo info[2];
    for (int face = 0; face < 2; ++face) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data[face]->data());
        const int offset = stbtt_GetFontOffsetForIndex(bytes, 0);
        if (offset < 0) {
            error = (face ? boldPath : regularPath) + ": not a TrueType font";
            return false;
        }
        if (!stbtt_InitFont(&info[face], bytes, offset)) {
            error = (face ? boldPath : regularPath) + ": cannot read the font";
            return false;
        }
    }

    // Latin-1, Latin Extended-A (Turkish, Central European), and common punctuation.
    ranges_ = {{32, 95, 0},    {160, 224, 0},  {0x2013, 2, 0}, {0x2018, 8, 0},
               {0x2022, 1, 0}, {0x2026, 1, 0}, {0x20AC, 1, 0}, {0xFFFD, 1, 0}};
    // Offsets are running sums of the counts: 0, 95, 319, 321, 329, 330, 331, 332, which makes
    // perFace_ 333.
    perFace_ = 0;
    for (Range& r : ranges_) {
        r.offset = perFace_;
        perFace_ += r.count;
    }
    // Only the code points a face has are baked: the browser's fonts are cut down to the
    // characters the texts use, and every missing one would otherwise be rasterised as the
    // font's empty box (two thirds of the work there). A missing one reads as '?' (Find).
    std::vector<int> present[2];
    std::vector<size_t> slot[2];  // glyphs_ index of each present code point
    for (int face = 0; face < 2; ++face)
        for (const Range& r : ranges_)
            for (uint32_t k = 0; k < r.count; ++k)
                if (stbtt_FindGlyphIndex(&info[face], int(r.first + k)) != 0) {
                    present[face].push_back(int(r.first + k));
                    slot[face].push_back(size_t(face) * perFace_ + r.offset + k);
                }
    std::vector<stbtt_packedchar> packed[2];
    // The smaller atlas is tried first; a retry starts over with cleared pixels and new packing
    // results.
    for (int size : {1024, 2048}) {
        width_ = 1024;
        height_ = size;
        pixels_.assign(size_t(width_) * size_t(height_), 0);
        stbtt_pack_context pc;
        if (!stbtt_PackBegin(&pc, pixels_.data(), width_, height_, 0, 2, nullptr)) {
            error = "font atlas: cannot start packing";
            return false;
        }
        bool ok = true;
        for (int face = 0; face < 2 && ok; ++face) {
            if (present[face].empty()) continue;
            packed[face].assign(present[face].size(), stbtt_packedchar{});
            stbtt_pack_range pr{};
            pr.font_size = kBaseSize;
            pr.array_of_unicode_codepoints = present[face].data();
            pr.num_chars = int(present[face].size());
            pr.chardata_for_range = packed[face].data();
            ok = stbtt_PackFontRanges(&pc, reinterpret_cast<const unsigned char*>(data[face]->data()), 0, &pr, 1) != 0;
        }
        stbtt_PackEnd(&pc);
        if (ok) break;
        if (size == 2048) {
            error = "font atlas: glyphs do not fit";
            return false;
        }
    }
    glyphs_.assign(perFace_ * 2, Glyph{});
    // An explicit flag is needed because a baked glyph, such as the space, may have an empty box.
    std::vector<bool> baked(glyphs_.size(), false);
    for (int face = 0; face < 2; ++face)
        for (size_t k = 0; k < packed[face].size(); ++k) {
            const stbtt_packedchar& p = packed[face][k];
            Glyph& g = glyphs_[slot[face][k]];
            g.x0 = p.xoff;
            g.x1 = p.xoff2;
            g.y0 = -p.yoff2;  // stb's y grows downwards from the baseline
            g.y1 = -p.yoff;
            g.u0 = float(p.x0) / float(width_);
            g.u1 = float(p.x1) / float(width_);
            g.v0 = float(p.y0) / float(height_);
            g.v1 = float(p.y1) / float(height_);
            g.advance = p.xadvance;
            baked[slot[face][k]] = true;
        }
    for (size_t face = 0; face < 2; ++face) {
        // '?' has index 31 because the first range starts at 32 with offset 0; that range must
        // stay first.
        const Glyph question = glyphs_[face * perFace_ + ('?' - 32)];
        for (size_t k = 0; k < perFace_; ++k)
            if (!baked[face * perFace_ + k]) glyphs_[face * perFace_ + k] = question;
    }
    for (int face = 0; face < 2; ++face) {
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&info[face], &ascent, &descent, &gap);
        // Dividing by the base size gives metrics per pixel of font size. The descent is negative:
        // 1900, -500 and gap 0 give a scale of 1/2400 and a line height of 1.
        const float scale = stbtt_ScaleForPixelHeight(&info[face], kBaseSize) / kBaseSize;
        ascent_[face] = float(ascent) * scale;
        lineHeight_[face] = float(ascent - descent + gap) * scale;
    }
    return true;
}

// Bold 233 falls in the second range: 333 + 95 + (233 - 160) = entry 501.
const Glyph& FontAtlas::Find(uint32_t cp, bool bold) const {
    const size_t face = bold ? perFace_ : 0;
    for (const Range& r : ranges_)
        if (cp >= r.first && cp < r.first + r.count) return glyphs_[face + r.offset + (cp - r.first)];
    return glyphs_[face + ('?' - 32)];
}

}  // namespace pw::detail
