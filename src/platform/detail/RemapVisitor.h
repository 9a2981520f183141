#pragma once
// The reference remapper of scene copies (Scene::Instantiate, the reload plan).
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/Fields.h"

namespace pw::detail {

// Old handle -> new handle for one copy. Copies are mostly small (a few dozen objects), so a flat
// list searched linearly beats a hash map and, reused between copies, allocates nothing once
// warm. A big copy (a template of thousands of objects in a scene file) sorts the list once and
// searches it by halves, so that remapping stays O(n log n) rather than O(n^2).
class RemapVisitor final : public ReferenceVisitor {
public:
    explicit RemapVisitor(std::vector<std::pair<Handle, Handle>>& map) : map_(map), sorted_(map.size() > kLinear) {
        if (sorted_)
            std::sort(map_.begin(), map_.end(), [](const auto& a, const auto& b) { return Less(a.first, b.first); });
    }
    void Reference(const char*, Handle& h, RefKind) override {
        if (sorted_) {
            auto it = std::lower_bound(map_.begin(), map_.end(), h,
                                       [](const auto& entry, const Handle& key) { return Less(entry.first, key); });
            if (it != map_.end() && it->first == h) h = it->second;
            return;
        }
        for (const auto& [from, to] : map_)
            if (from == h) {
                h = to;
                return;
            }
    }

private:
    static constexpr size_t kLinear = 64;
    static bool Less(const Handle& a, const Handle& b) {
        return a.index != b.index ? a.index < b.index : a.generation < b.generation;
    }
    std::vector<std::pair<Handle, Handle>>& map_;
    bool sorted_;
};

}  // namespace pw::detail
