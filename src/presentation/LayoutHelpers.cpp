/*
 * Three independent components that correct a layout at run time. The grid one computes a cell
 * size from the rect when it starts and whenever UpdateCellSize is called. The scroll one records
 * position and clip length in Awake, and OnEnable uses them to pin the content. The fitter one
 * starts a sequence on showing that ends in SolveCSF, which can also be called directly.
 */
#include "presentation/LayoutHelpers.h"

#include "platform/Tweens.h"
#include "platform/Ui.h"
#include "platform/UiTweens.h"

namespace pw {

PW_COMPONENT(AdjustGridLayoutCellSize);
PW_COMPONENT(ScrollContentStabilizer);
PW_COMPONENT(CSFSolver);
PW_METHOD(AdjustGridLayoutCellSize, UpdateCellSize);
PW_METHOD(CSFSolver, SolveCSF);

// ---- AdjustGridLayoutCellSize ------------------------------------------------------------------
void AdjustGridLayoutCellSize::Visit(Fields& f) {
    f("expandingSetting", expandingSetting);
    f("aspectTurn", aspectTurn);
    f("aspectRatio", aspectRatio);
}

void AdjustGridLayoutCellSize::UpdateCellSize() {
    if (!grid_) grid_ = GetComponent<GridLayoutGroup>();
    if (!rect_) rect_ = GetComponent<RectTransform>();
    GridLayoutGroup* grid = grid_.Get();
    RectTransform* rect = rect_.Get();
    if (!grid || !rect) return;
    // At least 1, so the divisions below are never by zero.
    const int n = std::max(grid->constraintCount, 1);
    const UiRect r = rect->rect();
    Vec2 cell = grid->cellSize;
    if (expandingSetting == Axis::X) {
        // n cells have n - 1 gaps between them: 3 cells in a width of 320 with spacing 10 get (320
        // - 20) / 3 = 100 each.
        cell.x = (r.width() - grid->spacing.x * float(n - 1)) / float(n);
        if (aspectTurn) cell.y = cell.x * aspectRatio;
    } else {
        cell.y = (r.height() - grid->spacing.y * float(n - 1)) / float(n);
        if (aspectTurn) cell.x = cell.y * aspectRatio;
    }
    grid->cellSize = cell;
}

// ---- ScrollContentStabilizer -------------------------------------------------------------------
void ScrollContentStabilizer::Awake() {
    // With no animation above this object the length stays 0.
    if (const UiAnimation* anim = gameObject().GetComponentInParent<UiAnimation>())
        uiAnimLength_ = anim->Length(anim->clip);
    scrollRect_ = gameObject().GetComponentInParent<ScrollRect>();
    content_ = GetComponent<RectTransform>();
    if (const RectTransform* c = content_.Get()) defaultPos_ = c->anchoredPosition();
}

void ScrollContentStabilizer::OnEnable() {
    RectTransform* content = content_.Get();
    if (!content) return;
    content->SetAnchoredPosition(defaultPos_);
    if (ScrollRect* s = scrollRect_.Get()) s->SetEnabled(false);
    // Tweening to where it already is holds it there for the clip's length: the panel's opening
    // animation cannot drag the content while it plays.
    const Ref<ScrollRect> scroll = scrollRect_;
    // An earlier hold left running could switch scrolling back on before the new one has ended.
    hold_.Kill();
    hold_ = UiTweens::AnchorPos(*content, defaultPos_, uiAnimLength_).OnComplete([scroll] {
        if (ScrollRect* s = scroll.Get()) s->SetEnabled(true);
    });
}

// ---- CSFSolver ---------------------------------------------------------------------------------
void CSFSolver::Visit(Fields& f) { f("csf", csf); }

void CSFSolver::OnEnable() { StartSequence(SolveNextFrame()); }

Task CSFSolver::SolveNextFrame() {
    // Lets changes made in the frame of showing settle before the refit.
    co_await NextFrame();
    SolveCSF();
}

void CSFSolver::SolveCSF() {
    ContentSizeFitter* fitter = csf.Get();
    if (!fitter) return;
    fitter->SetEnabled(false);
    fitter->SetEnabled(true);
    if (RectTransform* rect = fitter->GetComponent<RectTransform>()) Ui::ForceRebuildLayoutImmediate(*rect);
}

}  // namespace pw
