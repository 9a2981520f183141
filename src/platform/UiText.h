#pragma once
// Rich text for UI labels: a small tag subset split into plain text and styled runs, and a rough
// size estimate used for layout when no font is loaded (headless runs).
//
// Tags (names are case-insensitive):
//   <color=#RRGGBB> <color=#RRGGBBAA> <color=name> ... </color>   (the value may be quoted)
//   <b> ... </b>
//   <size=N> ... </size>                                            (N in pixels, 0 < N <= 1000)
// Anything else that looks like a tag (unknown names, bad values, a closing tag with nothing open,
// a '<' without a '>') stays in the text literally. A tag left open applies to the end of the text.
// Tags nest; each kind closes its own innermost opening, so mismatched orders of different kinds
// (<b><color=red>x</b>y</color>) still do what they say.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace pw {

struct TextRun {
    uint32_t begin = 0;   // byte offset into the plain text
    uint32_t length = 0;  // bytes
    Color color;          // meaningful only with hasColor
    bool hasColor = false;
    float size = 0;     // pixels; 0 means the label's own font size
    bool bold = false;  // from <b>; the label's own bold flag adds to it
};

// Clears and fills `plain` and `runs`. Consecutive characters of one style share one run; runs
// are never empty. With `rich` false the whole source is one unstyled run.
void ParseRichText(std::string_view source, bool rich, std::string& plain, std::vector<TextRun>& runs);

// A colour by name as rich text knows them ("red", "lightblue", ...); false when unknown.
bool NamedColor(std::string_view name, Color& out);

// Estimated size in pixels of the parsed text at `fontSize`: each character advances half its size
// (a tenth more when bold), each line is 1.2 × its largest size high. Lines end at '\n'; nothing
// wraps.
Vec2 EstimateTextSize(std::string_view plain, const std::vector<TextRun>& runs, float fontSize, bool bold);

}  // namespace pw
