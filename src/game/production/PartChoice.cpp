/*
 * Walks the sizes upward from S, so an M product needs both S and M but no L.
 */
#include "game/production/PartChoice.h"

#include <algorithm>

namespace pw {

bool CanStartProject(PartSize product, const std::vector<PartSize>& owned) {
    for (int s = 0; s <= int(product); ++s)
        if (std::find(owned.begin(), owned.end(), PartSize(s)) == owned.end()) return false;
    return true;
}

}  // namespace pw
