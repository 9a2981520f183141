#pragma once
// The rules of which printer prints which part, in one place: the printers, the project desk's
// buttons and the autopilot all ask here.
//  - A printer prints parts of its own size; a larger printer also prints smaller parts, but only
//    when none of its own size waits (an L printer takes M before S).
//  - A project can start when the floor has a bought printer of its size and of every smaller size.
#include <array>
#include <optional>
#include <vector>

#include "game/frame/Types.h"

namespace pw {

constexpr int kPartSizeCount = 3;

// Whether a printer of `printer` size can ever print a part of `part` size.
constexpr bool CanPrint(PartSize printer, PartSize part) { return int(part) <= int(printer); }

// The size a printer takes next, given which sizes have parts waiting (indexed by size); nothing
// when no waiting part suits it. A size past the largest (a hand-edited scene) counts as the largest.
constexpr std::optional<PartSize> NextPartSize(PartSize printer, const std::array<bool, kPartSizeCount>& waiting) {
    for (int s = int(printer) < kPartSizeCount ? int(printer) : kPartSizeCount - 1; s >= 0; --s)
        if (waiting[size_t(s)]) return PartSize(s);
    return std::nullopt;
}

// Whether a project of `product` size can start with printers of `owned` sizes.
bool CanStartProject(PartSize product, const std::vector<PartSize>& owned);

}  // namespace pw
