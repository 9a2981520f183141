/*
 * Converts easing curves to and from their textual names through one table, so both directions
 * agree on spelling.
 */
#include "platform/Ease.h"

#include <cstring>

namespace pw {
namespace {
// Indexed by the numeric value of Ease, so the entries must keep the enum's order.
const char* const kNames[kEaseCount] = {
    "Linear",       "InSine",     "OutSine",   "InOutSine", "InQuad",     "OutQuad",   "InOutQuad",   "InCubic",
    "OutCubic",     "InOutCubic", "InQuart",   "OutQuart",  "InOutQuart", "InQuint",   "OutQuint",    "InOutQuint",
    "InExpo",       "OutExpo",    "InOutExpo", "InCirc",    "OutCirc",    "InOutCirc", "InElastic",   "OutElastic",
    "InOutElastic", "InBack",     "OutBack",   "InOutBack", "InBounce",   "OutBounce", "InOutBounce",
};
}  // namespace

const char* EaseName(Ease e) {
    const int i = int(e);
    return i >= 0 && i < kEaseCount ? kNames[i] : "Linear";
}

// Exact, case-sensitive match: "OutQuad" is found, "outquad" returns false, as does a null name.
bool EaseFromName(const char* name, Ease& out) {
    if (!name) return false;
    for (int i = 0; i < kEaseCount; ++i) {
        if (std::strcmp(kNames[i], name) == 0) {
            out = Ease(i);
            return true;
        }
    }
    return false;
}

}  // namespace pw
