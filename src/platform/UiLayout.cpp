// Layout of the UI tree. One pass over a root canvas:
//   1. prepare (top-down): adopt outside moves into anchored positions, find each rect's layout
//      components, list each group's children;
//   2. widths bottom-up (min / preferred / flexible of every rect, children before parents), then
//      rects top-down along x (a fitter sizes its own rect, then a group places its children);
//   3. the same for heights, and every rect writes its final local position.
// Widths come before heights so that a height may depend on a width. Group arithmetic follows the
// usual rules: children get their minimum sizes when space is short, grow towards their preferred
// sizes, and share what is left by their flexible sizes; child alignment places what is left over.
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/Screen.h"
#include "platform/Ui.h"

namespace pw::detail {

// Lays out one root canvas at a time, with the working values kept on the rects and groups
// themselves. Run first has Prepare refresh the cached component pointers and child lists, then
// for x and again for y calls Calc, which fills min_, preferred_ and flexible_ from the leaves up,
// and SetChildren, which turns them into size_ from the root down. The order matters: Calc for y
// may read widths that SetChildren for x stored. Inactive objects are skipped with their subtrees,
// and objects without a rect are walked through.
struct UiLayout {
    // Takes the first live component whose type id is exactly RectTransform or Canvas. The ids are
    // compared for equality, so Canvas has to be named although it is cast to RectTransform too. A
    // null result means a plain object, and the tree walks then descend through it.
    static RectTransform* RectOf(const SceneObject& o) {
        static const int kRect = ComponentTypes::Id<RectTransform>();
        static const int kCanvas = ComponentTypes::Id<Canvas>();
        for (const auto& c : o.components()) {
            if (!c->IsAlive()) continue;
            if (c->typeId() == kRect || c->typeId() == kCanvas) return static_cast<RectTransform*>(c.get());
        }
        return nullptr;
    }

    // Refreshes the component pointers that Calc and Set use later, then recurses, then builds the
    // group's child list. Disabled components are left out, so switching off a group or fitter
    // takes it out of the next pass.
    static void Prepare(RectTransform& rt) {
        static const int kH = ComponentTypes::Id<HorizontalLayoutGroup>();
        static const int kV = ComponentTypes::Id<VerticalLayoutGroup>();
        static const int kG = ComponentTypes::Id<GridLayoutGroup>();
        static const int kFit = ComponentTypes::Id<ContentSizeFitter>();
        static const int kElem = ComponentTypes::Id<LayoutElement>();
        static const int kText = ComponentTypes::Id<Text>();

        rt.SyncFromTransform();
        // Cleared first because a component found in an earlier pass may since have been disabled
        // or destroyed.
        rt.group_ = nullptr;
        rt.fitter_ = nullptr;
        rt.element_ = nullptr;
        rt.text_ = nullptr;
        for (const auto& comp : rt.gameObject().components()) {
            Component* c = comp.get();
            if (!c->IsAlive() || !c->enabled()) continue;
            const int id = c->typeId();
            // The three group kinds share one slot, so with several enabled groups on an object
            // the last in component order wins.
            if (id == kH || id == kV || id == kG)
                rt.group_ = static_cast<LayoutGroup*>(c);
            else if (id == kFit)
                rt.fitter_ = static_cast<ContentSizeFitter*>(c);
            else if (id == kElem)
                rt.element_ = static_cast<LayoutElement*>(c);
            else if (id == kText)
                rt.text_ = static_cast<Text*>(c);
        }
        // Children must be prepared before the list below is built: the ignoreLayout test reads
        // each child's element_, which that child's own Prepare sets.
        PrepareChildren(rt.transform());
        if (LayoutGroup* g = rt.group_) {
            g->rectChildren_.clear();
            // As much room as the children's list has (given at load where play adds children),
            // so that a fuller list lays out without growing this one.
            const size_t room = rt.transform().children().capacity();
            if (g->rectChildren_.capacity() < room) g->rectChildren_.reserve(room);
            for (Transform* child : rt.transform().children()) {
                if (!child->gameObject().activeInHierarchy()) continue;
                RectTransform* cr = RectOf(child->gameObject());
                // Only direct children with a rect join the group. One that is left out by
                // ignoreLayout is still measured by Calc and placed by Set, from its own anchors
                // and size.
                if (!cr || (cr->element_ && cr->element_->ignoreLayout)) continue;
                g->rectChildren_.push_back(cr);
            }
        }
    }

    // Goes down through plain objects until it meets a rect, whose own Prepare takes over from
    // there.
    static void PrepareChildren(Transform& t) {
        for (Transform* child : t.children()) {
            if (!child->gameObject().activeInHierarchy()) continue;
            if (RectTransform* cr = RectOf(child->gameObject()))
                Prepare(*cr);
            else
                PrepareChildren(*child);
        }
    }

    // ---- sizes, bottom-up ------------------------------------------------------------------
    static void CalcChildren(Transform& t, int axis) {
        for (Transform* child : t.children()) {
            if (!child->gameObject().activeInHierarchy()) continue;
            if (RectTransform* cr = RectOf(child->gameObject()))
                Calc(*cr, axis);
            else
                CalcChildren(*child, axis);
        }
    }

    // Measures the children first, because CalcLinear reads their min_, preferred_ and flexible_.
    // A group's totals take precedence over a text's preferred size, and a LayoutElement then
    // overrides value by value. With a text preferring 120 and an element giving minWidth 150 and
    // preferredWidth -1, the result is min 150 and preferred 150.
    static void Calc(RectTransform& rt, int axis) {
        CalcChildren(rt.transform(), axis);
        float mn = 0, pf = 0, fx = 0;
        if (LayoutGroup* g = rt.group_) {
            // Prepare stores only horizontal, vertical and grid groups in group_, so one that
            // fails this cast is a grid.
            if (auto* hv = dynamic_cast<HorizontalOrVerticalLayoutGroup*>(g))
                CalcLinear(*hv, axis);
            else
                CalcGrid(static_cast<GridLayoutGroup&>(*g), rt, axis);
            mn = g->totalMin_[axis];
            pf = g->totalPreferred_[axis];
            fx = g->totalFlexible_[axis];
        } else if (rt.text_) {
            pf = rt.text_->preferredSize()[axis];
        }
        if (const LayoutElement* e = rt.element_) {
            const float m = axis == 0 ? e->minWidth : e->minHeight;
            const float p = axis == 0 ? e->preferredWidth : e->preferredHeight;
            const float f = axis == 0 ? e->flexibleWidth : e->flexibleHeight;
            // A negative value means not set and leaves the measured size alone; zero is a real
            // override.
            if (m >= 0) mn = m;
            if (p >= 0) pf = p;
            if (f >= 0) fx = f;
        }
        rt.min_[axis] = mn;
        rt.preferred_[axis] = std::max(mn, pf);
        rt.flexible_[axis] = fx;
    }

    // CalcLinear and SetLinear both get their numbers here, so the totals match what is later
    // handed out. Without control the child's present sizeDelta_ serves as both minimum and
    // preferred, so it neither shrinks nor grows. Expand still gives it a flexible share of at
    // least 1: its slot grows while the child keeps its size.
    static void ChildSizes(const RectTransform& c, int axis, bool control, bool expand, float& mn, float& pf,
                           float& fx) {
        if (!control) {
            mn = pf = c.sizeDelta_[axis];
            fx = 0;
        } else {
            mn = c.min_[axis];
            pf = c.preferred_[axis];
            fx = c.flexible_[axis];
        }
        if (expand) fx = std::max(fx, 1.f);
    }

    // Sums the children along the stacking axis and takes the largest across it. With padding 10
    // in total, spacing 5 and preferred sizes 20, 30 and 40, the sum is 10 + 25 + 35 + 45 - 5 =
    // 110 along, and 40 + 10 = 50 across.
    static void CalcLinear(HorizontalOrVerticalLayoutGroup& g, int axis) {
        const float pad = axis == 0 ? g.padding.horizontal() : g.padding.vertical();
        const bool control = axis == 0 ? g.childControlWidth : g.childControlHeight;
        const bool expand = axis == 0 ? g.childForceExpandWidth : g.childForceExpandHeight;
        const bool across = g.isVertical() != (axis == 1);  // this axis runs across the stacking
        float totalMin = pad, totalPref = pad, totalFlex = 0;
        for (RectTransform* c : g.rectChildren_) {
            float mn, pf, fx;
            ChildSizes(*c, axis, control, expand, mn, pf, fx);
            if (across) {
                totalMin = std::max(mn + pad, totalMin);
                totalPref = std::max(pf + pad, totalPref);
                totalFlex = std::max(fx, totalFlex);
            } else {
                totalMin += mn + g.spacing;
                totalPref += pf + g.spacing;
                totalFlex += fx;
            }
        }
        // The loop added a spacing after each child, one more than there are gaps. An empty group
        // added none, so subtracting there would eat into the padding.
        if (!across && !g.rectChildren_.empty()) {
            totalMin -= g.spacing;
            totalPref -= g.spacing;
        }
        g.totalMin_[axis] = totalMin;
        g.totalPreferred_[axis] = std::max(totalMin, totalPref);
        g.totalFlexible_[axis] = totalFlex;
    }

    // Division rounded up, less a small tolerance so that float error in an exact quotient does
    // not add a line: 7 by 3 gives 3, 6 by 3 gives 2. Zero items give 0.
    static int CeilCount(int n, int per) { return per > 0 ? int(std::ceil(float(n) / float(per) - 0.001f)) : 0; }

    // Widths come from a column count, heights from a row count. Without a constraint the minimum
    // is one column and the preferred count makes a near square: 7 children give ceil(2.65) = 3
    // columns, which with cells of 100 and spacing 10 is 3 * 110 - 10 = 320 plus padding.
    static void CalcGrid(GridLayoutGroup& g, RectTransform& rt, int axis) {
        const int n = int(g.rectChildren_.size());
        const int k = std::max(1, g.constraintCount);
        float size = 0;
        if (axis == 0) {
            int minCols = 1, prefCols = int(std::ceil(std::sqrt(float(n))));
            if (g.constraint == GridLayoutGroup::Constraint::FixedColumnCount)
                minCols = prefCols = k;
            else if (g.constraint == GridLayoutGroup::Constraint::FixedRowCount)
                minCols = prefCols = CeilCount(n, k);
            g.totalMin_[0] = g.padding.horizontal() + (g.cellSize.x + g.spacing.x) * float(minCols) - g.spacing.x;
            g.totalPreferred_[0] =
                g.padding.horizontal() + (g.cellSize.x + g.spacing.x) * float(prefCols) - g.spacing.x;
            g.totalFlexible_[0] = 0;
            return;
        }
        int rows;
        if (g.constraint == GridLayoutGroup::Constraint::FixedColumnCount) {
            rows = CeilCount(n, k);
        } else if (g.constraint == GridLayoutGroup::Constraint::FixedRowCount) {
            rows = k;
        } else {
            // Columns that fit the width this pass just settled.
            const float width = rt.size_.x;
            // One spacing is added to the width because n columns have only n - 1 gaps: 320 wide
            // with cells of 100 and spacing 10 gives 330 / 110 = 3. The 0.001 keeps an exact fit
            // from rounding down to 2, and the lower bound on the divisor prevents division by
            // zero.
            const int cols = std::max(1, int(std::floor((width - g.padding.horizontal() + g.spacing.x + 0.001f) /
                                                        std::max(1e-3f, g.cellSize.x + g.spacing.x))));
            rows = CeilCount(n, cols);
        }
        size = g.padding.vertical() + (g.cellSize.y + g.spacing.y) * float(rows) - g.spacing.y;
        g.totalMin_[1] = g.totalPreferred_[1] = size;
        g.totalFlexible_[1] = 0;
    }

    // ---- rects, top-down --------------------------------------------------------------------
    static void SetChildAlongAxis(RectTransform& c, int axis, float pos, float size) {
        // With both anchors on the parent's top-left corner the anchor span is zero, so sizeDelta_
        // is the size itself and positions count from that corner. This replaces the child's own
        // anchors on both axes.
        c.anchorMin_ = c.anchorMax_ = Vec2(0.f, 1.f);
        c.sizeDelta_[axis] = size;
        // pos is the distance from the left or top edge to the child's near edge, while
        // anchoredPosition_ refers to the pivot and y points up. For pos 10, size 40 and pivot
        // 0.5, x becomes 30 and y becomes -30.
        c.anchoredPosition_[axis] = axis == 0 ? pos + size * c.pivot_[axis] : -pos - size * (1 - c.pivot_[axis]);
    }

    // Reads the enum as rows of three: the remainder picks the column, the quotient the row, each
    // mapped to 0, 0.5 or 1. Value 5 gives 1 horizontally and 0.5 vertically, so the enum's order
    // must not change.
    static float Alignment(TextAnchor a, int axis) {
        const int i = int(a);
        return axis == 0 ? float(i % 3) * 0.5f : float(i / 3) * 0.5f;
    }

    // required must exclude the padding, which is added here. For size 200, padding 10 on both
    // sides, required 100 and centre alignment, the surplus is 80 and the start 10 + 40 = 50. If
    // the content is too big the surplus is negative, and centred content spills over on both
    // sides.
    static float StartOffset(const LayoutGroup& g, const RectTransform& rt, int axis, float required) {
        const float pad = axis == 0 ? g.padding.horizontal() : g.padding.vertical();
        const float surplus = rt.size_[axis] - (required + pad);
        return (axis == 0 ? g.padding.left : g.padding.top) + surplus * Alignment(g.childAlignment, axis);
    }

    static void SetLinear(HorizontalOrVerticalLayoutGroup& g, RectTransform& rt, int axis) {
        const float size = rt.size_[axis];
        const bool control = axis == 0 ? g.childControlWidth : g.childControlHeight;
        const bool expand = axis == 0 ? g.childForceExpandWidth : g.childForceExpandHeight;
        const float align = Alignment(g.childAlignment, axis);
        const bool across = g.isVertical() != (axis == 1);
        const float pad = axis == 0 ? g.padding.horizontal() : g.padding.vertical();
        if (across) {
            const float inner = size - pad;
            for (RectTransform* c : g.rectChildren_) {
                float mn, pf, fx;
                ChildSizes(*c, axis, control, expand, mn, pf, fx);
                // A flexible child fills the inner space, others stop at their preferred size, and
                // none goes below its minimum even if it overflows. With inner 180, min 50 and
                // preferred 120 the child gets 120, or 180 if flexible. Taking the max with mn
                // keeps the upper bound from falling below the lower one, which std::clamp
                // requires.
                const float required = std::clamp(inner, mn, fx > 0 ? std::max(mn, size) : std::max(mn, pf));
                const float start = StartOffset(g, rt, axis, required);
                if (control) {
                    SetChildAlongAxis(*c, axis, start, required);
                } else {
                    // The child keeps its own size, and the alignment places it within the slot it
                    // was given.
                    const float own = c->sizeDelta_[axis];
                    SetChildAlongAxis(*c, axis, start + (required - own) * align, own);
                }
            }
            return;
        }
        float pos = axis == 0 ? g.padding.left : g.padding.top;
        const float totalMin = g.totalMin_[axis], totalPref = g.totalPreferred_[axis],
                    totalFlex = g.totalFlexible_[axis];
        float flexMultiplier = 0;
        const float surplus = size - totalPref;
        // Space beyond the preferred total goes either to alignment or to the flexible children.
        // With 100 to spare and flexible sizes 1 and 3, the multiplier is 25 and they gain 25 and
        // 75.
        if (surplus > 0) {
            if (totalFlex == 0)
                pos = StartOffset(g, rt, axis, totalPref - pad);
            else if (totalFlex > 0)
                flexMultiplier = surplus / totalFlex;
        }
        float minMaxLerp = 0;
        // One factor moves the children together from minimum to preferred: totals 100 and 200 in
        // a size of 150 give 0.5. Below the minimum total it stays 0 and the children overflow.
        // The test avoids dividing by zero when the totals are equal.
        if (totalMin != totalPref) minMaxLerp = Clamp01((size - totalMin) / (totalPref - totalMin));
        for (RectTransform* c : g.rectChildren_) {
            float mn, pf, fx;
            ChildSizes(*c, axis, control, expand, mn, pf, fx);
            const float childSize = LerpF(mn, pf, minMaxLerp) + fx * flexMultiplier;
            if (control) {
                SetChildAlongAxis(*c, axis, pos, childSize);
            } else {
                const float own = c->sizeDelta_[axis];
                SetChildAlongAxis(*c, axis, pos + (childSize - own) * align, own);
            }
            // Advances by the slot, not by the child's own size, so an uncontrolled child still
            // takes up its full share.
            pos += childSize + g.spacing;
        }
    }

    static void SetGrid(GridLayoutGroup& g, RectTransform& rt, int axis) {
        const int n = int(g.rectChildren_.size());
        if (axis == 0) {
            // The x pass sets only anchors and cell size, which is what Set needs to settle the
            // child's width. Positions wait for the y pass, since the arrangement can depend on
            // the height too.
            for (RectTransform* c : g.rectChildren_) {
                c->anchorMin_ = c->anchorMax_ = Vec2(0.f, 1.f);
                c->sizeDelta_ = g.cellSize;
            }
            return;
        }
        // With no children the clamps to 1..n below would have their bounds reversed.
        if (n == 0) return;
        const float width = rt.size_.x, height = rt.size_.y;
        const int k = std::max(1, g.constraintCount);
        int cellsX = 1, cellsY = 1;
        if (g.constraint == GridLayoutGroup::Constraint::FixedColumnCount) {
            cellsX = k;
            if (n > cellsX) cellsY = n / cellsX + (n % cellsX > 0 ? 1 : 0);
        } else if (g.constraint == GridLayoutGroup::Constraint::FixedRowCount) {
            cellsY = k;
            if (n > cellsY) cellsX = n / cellsY + (n % cellsY > 0 ? 1 : 0);
        } else {
            const float stepX = g.cellSize.x + g.spacing.x, stepY = g.cellSize.y + g.spacing.y;
            // A step of zero or less would let any number of cells fit, so the count is unbounded
            // here and cut to the number of children below.
            cellsX =
                stepX <= 0
                    ? INT_MAX
                    : std::max(1, int(std::floor((width - g.padding.horizontal() + g.spacing.x + 0.001f) / stepX)));
            cellsY = stepY <= 0
                         ? INT_MAX
                         : std::max(1, int(std::floor((height - g.padding.vertical() + g.spacing.y + 0.001f) / stepY)));
        }
        const int cornerX = int(g.startCorner) % 2, cornerY = int(g.startCorner) / 2;
        int perMain, actualX, actualY;
        if (g.startAxis == GridLayoutGroup::Axis::Horizontal) {
            perMain = cellsX;
            // Counts the columns and rows in use rather than those that would fit, so that
            // alignment works on the occupied block: 4 children where 6 columns fit give a block 4
            // wide and 1 high.
            actualX = std::clamp(cellsX, 1, n);
            actualY = std::clamp(cellsY, 1, std::max(1, CeilCount(n, perMain)));
        } else {
            perMain = cellsY;
            actualY = std::clamp(cellsY, 1, n);
            actualX = std::clamp(cellsX, 1, std::max(1, CeilCount(n, perMain)));
        }
        const Vec2 required{float(actualX) * g.cellSize.x + float(actualX - 1) * g.spacing.x,
                            float(actualY) * g.cellSize.y + float(actualY - 1) * g.spacing.y};
        const Vec2 start{StartOffset(g, rt, 0, required.x), StartOffset(g, rt, 1, required.y)};
        for (int i = 0; i < n; ++i) {
            int px, py;
            if (g.startAxis == GridLayoutGroup::Axis::Horizontal) {
                px = i % perMain;
                py = i / perMain;
            } else {
                px = i / perMain;
                py = i % perMain;
            }
            // Mirrors the index within the occupied block, so filling starts at the opposite side:
            // with 3 columns, index 0 lands in column 2.
            if (cornerX == 1) px = actualX - 1 - px;
            if (cornerY == 1) py = actualY - 1 - py;
            RectTransform& c = *g.rectChildren_[size_t(i)];
            SetChildAlongAxis(c, 0, start.x + (g.cellSize.x + g.spacing.x) * float(px), g.cellSize.x);
            SetChildAlongAxis(c, 1, start.y + (g.cellSize.y + g.spacing.y) * float(py), g.cellSize.y);
        }
    }

    // Places the children of `rt` along the axis: first its group arranges them, then each child
    // resolves its own rect against this one.
    static void SetChildren(RectTransform& rt, int axis) {
        if (LayoutGroup* g = rt.group_) {
            if (auto* hv = dynamic_cast<HorizontalOrVerticalLayoutGroup*>(g))
                SetLinear(*hv, rt, axis);
            else
                SetGrid(static_cast<GridLayoutGroup&>(*g), rt, axis);
        }
        // The near edge of this rect measured from its pivot, the origin for its children: size
        // 200 with pivot 0.5 starts at -100.
        const float min = -rt.pivot_[axis] * rt.size_[axis];
        SetThrough(rt.transform(), axis, min, rt.size_[axis]);
    }

    // Children of a plain object (no rect) see a zero-sized parent rect at its origin.
    static void SetThrough(Transform& t, int axis, float parentMin, float parentSize) {
        for (Transform* child : t.children()) {
            if (!child->gameObject().activeInHierarchy()) continue;
            if (RectTransform* cr = RectOf(child->gameObject()))
                Set(*cr, axis, parentMin, parentSize);
            else
                SetThrough(*child, axis, 0, 0);
        }
    }

    // Resolves one axis from the parent's edge and size. For a parent starting at -100 with size
    // 200, anchors 0.25 and 0.75 span -50 to 50; a sizeDelta_ of 20 makes the size 120, and with
    // pivot 0.5 the reference point is 0.
    static void Set(RectTransform& rt, int axis, float parentMin, float parentSize) {
        const float aMin = parentMin + rt.anchorMin_[axis] * parentSize;
        const float aMax = parentMin + rt.anchorMax_[axis] * parentSize;
        if (const ContentSizeFitter* f = rt.fitter_) {
            const auto mode = axis == 0 ? f->horizontalFit : f->verticalFit;
            if (mode != ContentSizeFitter::FitMode::Unconstrained) {
                const float want = mode == ContentSizeFitter::FitMode::MinSize ? rt.min_[axis] : rt.preferred_[axis];
                // sizeDelta_ counts on top of the anchor span, so the span is taken off: wanting
                // 80 over a span of 100 stores -20. This runs after the parent's group has
                // arranged its children, so the fitter's size replaces the group's.
                rt.sizeDelta_[axis] = want - (aMax - aMin);
            }
        }
        rt.size_[axis] = (aMax - aMin) + rt.sizeDelta_[axis];
        rt.anchorRef_[axis] = aMin + (aMax - aMin) * rt.pivot_[axis];
        // Placing waits for the y pass because only then are size_ and anchorRef_ known on both
        // axes.
        if (axis == 1) {
            rt.placed_ = true;
            rt.Place();
        }
        SetChildren(rt, axis);
    }

    // The root's rect comes from the screen instead of from Set, so its anchors and any fitter on
    // it have no say in its size.
    static void Run(Canvas& c) {
        Prepare(c);
        const float s = c.scaleFactor();
        // A root canvas covers the part of the screen that no notch or bar hides (pixels, y up).
        const Screen::Insets in = Screen::safeInsets();
        const float w = float(Screen::width() - in.left - in.right), h = float(Screen::height() - in.top - in.bottom);
        // Layout works in canvas units, and the scale set below turns them back into pixels: 1080
        // pixels at scale 2 are 540 units.
        c.size_ = {w / s, h / s};
        c.pivot_ = Vec2(0.5f);
        c.anchoredPosition_ = Vec2(0.f);
        Transform& t = c.transform();
        const Vec3 centre{float(in.left) + w * 0.5f, float(in.bottom) + h * 0.5f, 0.f};
        if (t.position() != centre) t.SetPosition(centre);
        if (t.rotation() != Quat(1, 0, 0, 0)) t.SetRotation(Quat(1, 0, 0, 0));
        Vec3 scale{s, s, 1.f};
        // Divides out the parent's scale so that the canvas ends up at s in the world: s 2 under a
        // parent of scale 4 needs a local 0.5. The floor avoids division by zero.
        if (Transform* p = t.parent()) scale /= glm::max(p->lossyScale(), Vec3(1e-6f));
        if (t.localScale() != scale) t.SetLocalScale(scale);
        c.anchorRef_ = {t.localPosition().x, t.localPosition().y};
        c.lastLocal_ = c.anchorRef_;
        c.placed_ = true;
        for (int axis = 0; axis < 2; ++axis) {
            Calc(c, axis);
            SetChildren(c, axis);
        }
    }
};

}  // namespace pw::detail

namespace pw {

// Lays out the live, active root canvases in list order. A call made while a pass is running
// returns at once, so layout does not recurse into itself.
void UiSystem::RebuildLayout() {
    if (inLayout_) return;
    inLayout_ = true;
    for (size_t i = 0; i < canvases_.size(); ++i) {
        Canvas* c = canvases_[i];
        if (!c->IsAlive() || !c->gameObject().activeInHierarchy() || !c->isRootCanvas()) continue;
        detail::UiLayout::Run(*c);
        c->appliedScale_ = c->scaleFactor();
    }
    // Cleared after the canvases are done, so a mark set during the passes is dropped with the
    // rest and does not by itself ask for another layout.
    dirty_ = false;
    ++layoutPasses_;
    inLayout_ = false;
    // Clamping needs the finished sizes. It also comes after dirty_ and inLayout_ are reset, so a
    // layout request made from Clamp is neither wiped nor turned away by the guard.
    for (size_t i = 0; i < scrollRects_.size(); ++i)
        if (scrollRects_[i]->isActiveAndEnabled()) scrollRects_[i]->Clamp();
}

}  // namespace pw
