/*
 * Holds the behaviour of the UI components: their saved fields, their registration with UiSystem,
 * and the marks that make the layout run again. Components add themselves to UiSystem's lists when
 * enabled and remove themselves when disabled. Setters mark the layout dirty, while
 * UiSystem::Refresh polls what can change without a setter, such as public fields, parents and the
 * screen. Reading a rectangle first runs a pending layout, so sizes and corners are current when
 * scrolling or hit tests use them. Positions can change through the RectTransform or directly
 * through the Transform, and the two are reconciled by remembering the last position written.
 */
#include "platform/Ui.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Screen.h"
#include "platform/Time.h"

// Sections: registration and shared helpers (the layout digest); listener lists; RectTransform;
// Canvas; Graphic and UiImage (fills); Text; Button and CanvasGroup; layout components (groups,
// fitter, element); ScrollRect; UiAnimation; UiSystem (widget lists, frame hooks); Ui (the static
// helpers). The layout pass is in UiLayout.cpp, pointer events in UiEvents.cpp, drawing in
// UiDraw.cpp.

namespace pw {

// ---- registration and shared helpers ------------------------------------------------------------
PW_COMPONENT(RectTransform);
PW_COMPONENT(Canvas);
PW_COMPONENT(UiImage);
PW_COMPONENT(Text);
PW_COMPONENT(Button);
PW_COMPONENT(CanvasGroup);
PW_COMPONENT(RectMask);
PW_COMPONENT(HorizontalLayoutGroup);
PW_COMPONENT(VerticalLayoutGroup);
PW_COMPONENT(GridLayoutGroup);
PW_COMPONENT(ContentSizeFitter);
PW_COMPONENT(LayoutElement);
PW_COMPONENT(ScrollRect);
PW_COMPONENT(UiAnimation);
PW_ENGINE_SYSTEM(UiSystem, 30);

namespace {

// Gives null when no engine exists, so the enable, disable and dirty-marking code below tests the
// result and does nothing in that case.
UiSystem* Sys() {
    Engine* e = Engine::TryGet();
    return e ? &e->System<UiSystem>() : nullptr;
}

void MarkLayout() {
    if (UiSystem* s = Sys()) s->MarkLayoutDirty();
}

// True for the modes in which visiting may have written new values into the fields. Visit methods
// then repair out-of-range values and mark the layout.
bool Changes(const Fields& f) { return f.mode() == Fields::Mode::Read || f.mode() == Fields::Mode::Inspect; }

// FNV-1a over the settings a layout depends on.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    template <class T>
    Digest& operator<<(const T& v) {
        // The raw bytes are hashed, so two floats that compare equal but differ in bits, such as 0
        // and -0, give different digests. The cost is one extra layout, never a missed one.
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        for (unsigned char c : b) h = (h ^ c) * 1099511628211ull;
        return *this;
    }
    // A pointer counts by its address (which object, not what it holds).
    template <class T>
    Digest& operator<<(T* p) {
        return *this << reinterpret_cast<uintptr_t>(p);
    }
};

// Fills the gap with the last element instead of shifting the rest, so removal does not keep the
// list's order. Only the first match goes, and a pointer that is not in the list changes nothing.
template <class T>
void RemoveFrom(std::vector<T*>& v, T* x) {
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != x) continue;
        v[i] = v.back();
        v.pop_back();
        return;
    }
}

Ui::TextMeasurer gMeasurer = nullptr;

// Authored enumerations arrive as integers; one outside the type's values falls back to a default.
template <class E>
void KeepInRange(E& e, int lo, int hi, E fallback) {
    if (int(e) < lo || int(e) > hi) e = fallback;
}

// Screen x/y of a world point (the overlay canvas puts world space in pixels).
Vec2 Xy(const Vec3& v) { return {v.x, v.y}; }

float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

}  // namespace

// ---- listener lists -----------------------------------------------------------------------------
void UiEvent::AddListener(std::function<void()> f) {
    // An empty function is dropped here because calling an empty std::function in Invoke would
    // throw.
    if (f) listeners_.push_back(std::move(f));
}

void UiEvent::RemoveAllListeners() {
    // Clearing at once would destroy the function that is running, so during Invoke the request is
    // only noted and carried out after the loop.
    if (invoking_)
        clearRequested_ = true;
    else
        listeners_.clear();
}

void UiEvent::Invoke() {
    if (invoking_) return;  // a listener raising its own event again would recurse without end
    invoking_ = true;
    const size_t n = listeners_.size();
    // A listener that asks for a clear also stops this loop, so the listeners after it are not
    // called any more.
    for (size_t i = 0; i < n && i < listeners_.size() && !clearRequested_; ++i) listeners_[i]();
    invoking_ = false;
    if (clearRequested_) {
        clearRequested_ = false;
        listeners_.clear();
    }
}

// ---- RectTransform ------------------------------------------------------------------------------
void RectTransform::Visit(Fields& f) {
    // Takes in any move made directly on the Transform first, so that the anchored position being
    // visited is the current one.
    SyncFromTransform();
    f("anchorMin", anchorMin_);
    f("anchorMax", anchorMax_);
    f("pivot", pivot_);
    f("anchoredPosition", anchoredPosition_);
    f("sizeDelta", sizeDelta_);
    if (Changes(f)) MarkDirty();
}

void RectTransform::OnEnable() {
    if (UiSystem* s = Sys()) {
        s->Add(this);
        s->MarkLayoutDirty();
    }
}

void RectTransform::OnDisable() {
    if (UiSystem* s = Sys()) {
        s->Remove(this);
        s->MarkLayoutDirty();
    }
}

void RectTransform::MarkDirty() { MarkLayout(); }
void RectTransform::SetLayoutDirty() { MarkLayout(); }

void RectTransform::SyncFromTransform() const {
    // Before the first placement there is no last written position to compare with, so the
    // authored anchored position stands.
    if (!placed_) return;
    const Vec3 l = transform().localPosition();
    if (l.x == lastLocal_.x && l.y == lastLocal_.y) return;
    // Adds only the distance moved since the last write. With lastLocal_ (10, 20), a transform now
    // at (15, 20) and an anchored position of (3, 0), the result is (8, 0).
    anchoredPosition_ += Vec2(l.x, l.y) - lastLocal_;
    lastLocal_ = {l.x, l.y};
}

void RectTransform::Place() {
    const Vec2 want = anchorRef_ + anchoredPosition_;
    const Vec3 l = transform().localPosition();
    // Writes only on a real difference, so an unmoved element does not touch its Transform, and
    // passes z through because the layout works in x and y alone.
    if (l.x != want.x || l.y != want.y) transform().SetLocalPosition({want.x, want.y, l.z});
    // Must match what was just written, or the next SyncFromTransform would take this placement
    // for an outside move and add it a second time.
    lastLocal_ = want;
}

Vec2 RectTransform::anchoredPosition() const {
    SyncFromTransform();
    return anchoredPosition_;
}

void RectTransform::SetAnchoredPosition(Vec2 v) {
    SyncFromTransform();
    anchoredPosition_ = v;
    // A move alone changes no size, so an element that has been placed goes straight to its new
    // position without a layout. One not yet placed has to wait for the layout.
    if (placed_)
        Place();
    else
        MarkDirty();
}

// Like the other setters here, returns early on an equal value, so code that assigns the same
// setting each frame does not cause a layout each time.
void RectTransform::SetAnchorMin(Vec2 v) {
    if (v == anchorMin_) return;
    anchorMin_ = v;
    MarkDirty();
}
void RectTransform::SetAnchorMax(Vec2 v) {
    if (v == anchorMax_) return;
    anchorMax_ = v;
    MarkDirty();
}
void RectTransform::SetAnchors(Vec2 min, Vec2 max) {
    SetAnchorMin(min);
    SetAnchorMax(max);
}
void RectTransform::SetPivot(Vec2 v) {
    if (v == pivot_) return;
    pivot_ = v;
    MarkDirty();
}
void RectTransform::SetSizeDelta(Vec2 v) {
    if (v == sizeDelta_) return;
    sizeDelta_ = v;
    MarkDirty();
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    if (axis != 0 && axis != 1) return;
    // The parent's size along the axis, from the last layout.
    float parentSize = 0;
    if (Transform* p = transform().parent())
        if (auto* pr = p->gameObject().GetComponent<RectTransform>()) parentSize = pr->rect().size()[axis];
    Vec2 d = sizeDelta_;
    // Size is the parent's share between the anchors plus sizeDelta, solved here for sizeDelta.
    // With a parent of 1000, anchors 0.25 and 0.75 and a wanted size of 600, the delta is 600 -
    // 500 = 100. Without a RectTransform parent the delta is the size itself.
    d[axis] = size - parentSize * (anchorMax_[axis] - anchorMin_[axis]);
    SetSizeDelta(d);
}

UiRect RectTransform::rect() const {
    // Reading a rectangle can therefore run the whole layout. During a layout EnsureLayout does
    // nothing, and the values as they stand are returned.
    if (UiSystem* s = Sys()) s->EnsureLayout();
    const Vec2 size = placed_ ? size_ : sizeDelta_;
    UiRect r;
    // The rectangle is in local units with the pivot at the origin. A size of (200, 100) with
    // pivot (0.5, 1) gives min (-100, -100) and max (100, 0).
    r.min = -pivot_ * size;
    r.max = r.min + size;
    return r;
}

void RectTransform::GetWorldCorners(Vec3 out[4]) const {
    // Has to come before the matrix is fetched, since rect() may run the layout and move this
    // transform.
    const UiRect r = rect();
    const Mat4& m = transform().localToWorld();
    // Goes round the outline from the min corner through (min x, max y). ContainsScreenPoint
    // relies on neighbours in this array sharing an edge.
    const Vec2 c[4] = {{r.min.x, r.min.y}, {r.min.x, r.max.y}, {r.max.x, r.max.y}, {r.max.x, r.min.y}};
    for (int i = 0; i < 4; ++i) out[i] = Vec3(m * Vec4(c[i].x, c[i].y, 0.f, 1.f));
}

// Gives the upright box around the four corners, so for a rotated element it is larger than the
// element. ContainsScreenPoint is the exact test.
UiRect RectTransform::ScreenRect() const {
    Vec3 c[4];
    GetWorldCorners(c);
    UiRect r{Xy(c[0]), Xy(c[0])};
    for (int i = 1; i < 4; ++i) {
        r.min = glm::min(r.min, Xy(c[i]));
        r.max = glm::max(r.max, Xy(c[i]));
    }
    return r;
}

// The transform's own position is the pivot, which is the centre only when the pivot is (0.5,
// 0.5).
Vec3 RectTransform::WorldCenter() const {
    const UiRect r = rect();
    const Vec2 c = r.center();
    return Vec3(transform().localToWorld() * Vec4(c.x, c.y, 0.f, 1.f));
}

bool RectTransform::ContainsScreenPoint(Vec2 p) const {
    Vec3 w[4];
    GetWorldCorners(w);
    Vec2 c[4];
    for (int i = 0; i < 4; ++i) c[i] = Xy(w[i]);
    // The cross product of the diagonals is twice the signed area. An unmirrored unit square in
    // this corner order gives -2, so its sign is -1.
    const float area = Cross(c[2] - c[0], c[3] - c[1]);
    if (std::fabs(area) < 1e-6f) return false;  // scaled to nothing: not hittable
    const float sign = area > 0 ? 1.f : -1.f;
    for (int i = 0; i < 4; ++i) {
        const Vec2 a = c[i], b = c[(i + 1) % 4];
        // Inside means on the same side of every edge as the area's winding (mirrored rects wind
        // the other way).
        if (sign * Cross(b - a, p - a) < -1e-3f) return false;
    }
    return true;
}

Canvas* RectTransform::rootCanvas() const {
    // The walk does not stop at the first canvas found, so a later, outer one replaces it and the
    // outermost canvas is returned. The element's own object counts too.
    Canvas* found = nullptr;
    for (const Transform* t = &transform(); t; t = t->parent())
        if (auto* c = t->gameObject().GetComponent<Canvas>()) found = c;
    return found;
}

// ---- Canvas -------------------------------------------------------------------------------------
void Canvas::Visit(Fields& f) {
    RectTransform::Visit(f);
    f("referenceResolution", referenceResolution);
    f("matchWidthOrHeight", matchWidthOrHeight);
    f("sortOrder", sortOrder);
}

void Canvas::OnEnable() {
    // A canvas is registered twice, as a RectTransform to be laid out and as a Canvas, and
    // OnDisable has to undo both.
    RectTransform::OnEnable();
    if (UiSystem* s = Sys()) s->Add(this);
}

void Canvas::OnDisable() {
    RectTransform::OnDisable();
    if (UiSystem* s = Sys()) s->Remove(this);
}

float Canvas::scaleFactor() const {
    const float rx = referenceResolution.x > 0 ? referenceResolution.x : 1080.f;
    const float ry = referenceResolution.y > 0 ? referenceResolution.y : 1920.f;
    const Screen::Insets in = Screen::safeInsets();  // scaled to the area the canvas covers
    const float lw = std::log2(float(Screen::width() - in.left - in.right) / rx);
    const float lh = std::log2(float(Screen::height() - in.top - in.bottom) / ry);
    // Blends the logarithms, so that twice as wide and half as high cancel out at a match of 0.5.
    // With ratios of 2 in width and 1 in height, match 0 gives 2, match 1 gives 1, and 0.5 gives
    // about 1.41.
    return std::exp2(LerpF(lw, lh, Clamp01(matchWidthOrHeight)));
}

bool Canvas::isRootCanvas() const {
    // Starts at the parent, as the canvas would otherwise find itself.
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<Canvas>()) return false;
    return true;
}

// ---- Graphic and UiImage ------------------------------------------------------------------------
void Graphic::Visit(Fields& f) {
    f("color", color);
    f("raycastTarget", raycastTarget);
}

void Graphic::OnEnable() {
    if (UiSystem* s = Sys()) s->Add(this);
}

void Graphic::OnDisable() {
    if (UiSystem* s = Sys()) s->Remove(this);
}

void UiImage::Visit(Fields& f) {
    Graphic::Visit(f);
    f("sprite", sprite);
    f("imageType", imageType);
    f("fillMethod", fillMethod);
    f("fillAmount", fillAmount);
    f("fillOrigin", fillOrigin);
    f("fillClockwise", fillClockwise);
    f("sliceBorder", sliceBorder);
    if (Changes(f)) {
        // Written as a negated comparison so that NaN is reset as well as negative values.
        if (!(sliceBorder >= 0)) sliceBorder = 0;
        if (imageType != ImageType::Simple && imageType != ImageType::Sliced && imageType != ImageType::Filled)
            imageType = ImageType::Simple;
        if (fillMethod != FillMethod::Horizontal && fillMethod != FillMethod::Vertical &&
            fillMethod != FillMethod::Radial360)
            fillMethod = FillMethod::Radial360;
    }
}

FillGeometry UiImage::Fill() const {
    FillGeometry g;
    // Simple and sliced images keep the default geometry, whatever their fill fields say.
    if (imageType != ImageType::Filled) return g;
    const float a = Clamp01(fillAmount);
    switch (fillMethod) {
        case FillMethod::Horizontal:
            // Origin 1 keeps the far end. With a fill of 0.25 the visible part starts at 0.75 for
            // origin 1 and ends at 0.25 otherwise.
            if (fillOrigin == 1)
                g.uvMin.x = 1 - a;
            else
                g.uvMax.x = a;
            break;
        case FillMethod::Vertical:
            if (fillOrigin == 1)
                g.uvMin.y = 1 - a;
            else
                g.uvMax.y = a;
            break;
        case FillMethod::Radial360: {
            static const float kStart[4] = {-90.f, 0.f, 90.f, 180.f};  // bottom, right, top, left
            g.radial = true;
            // The double modulo keeps the index in 0 to 3 for negative origins too: -1 becomes 3,
            // the left side.
            g.startDegrees = kStart[(fillOrigin % 4 + 4) % 4];
            // Clockwise sweeps are negative. A quarter fill from the top goes from 90 degrees by
            // -90, ending at the right.
            g.sweepDegrees = 360.f * a * (fillClockwise ? -1.f : 1.f);
            break;
        }
    }
    return g;
}

// ---- Text ---------------------------------------------------------------------------------------
void Text::Visit(Fields& f) {
    Graphic::Visit(f);
    f("text", text_);
    f("fontSize", fontSize);
    f("alignment", alignment);
    f("bold", bold);
    f("richText", richText);
    f("localizationKey", localizationKey);
    f("wrap", wrap);
    f("minFontSize", minFontSize);
    if (Changes(f)) {
        if (fontSize < 1) fontSize = 1;
        KeepInRange(alignment, 0, 8, TextAnchor::UpperLeft);
        // Parsed now, at load, so that the buffers of the plain text and the runs exist before
        // play: a panel first shown in play then lays out its texts without allocating.
        Reparse();
        MarkLayout();
    }
}

void Text::OnEnable() {
    // Text joins two lists, the graphics through the base class and the texts through the call
    // below, where Refresh watches its font settings.
    Graphic::OnEnable();
    if (UiSystem* s = Sys()) s->Add(this);
}

void Text::OnDisable() {
    Graphic::OnDisable();
    if (UiSystem* s = Sys()) s->Remove(this);
}

void Text::SetText(std::string_view text) {
    if (text == text_) return;
    // Has to be measured before the assignment, because preferredSize works from the current text.
    const Vec2 before = preferredSize();
    text_.assign(text.data(), text.size());
    // Must be cleared before the size is measured again, or plainText() and runs() would still
    // return the parse of the old string.
    parsed_ = false;
    // Only a change of size can move anything; most counters keep their width.
    if (preferredSize() != before) MarkLayout();
}

void Text::ReserveText(size_t length) {
    // Room set aside here lets SetText assign a string of up to this length without allocating for
    // text_.
    text_.reserve(length);
    plain_.reserve(length);
}

void Text::Reparse() const {
    ParseRichText(text_, richText, plain_, runs_);
    parsed_ = true;
    // richText is a public field with no setter, so the value used for this parse is kept. The
    // getters compare it and parse again when it differs.
    parsedRich_ = richText;
}

const std::string& Text::plainText() const {
    // The parse is put off until someone reads the result. The reference returned is to the cached
    // string, whose contents change with the next parse.
    if (!parsed_ || parsedRich_ != richText) Reparse();
    return plain_;
}

const std::vector<TextRun>& Text::runs() const {
    if (!parsed_ || parsedRich_ != richText) Reparse();
    return runs_;
}

Color Text::RunColor(const TextRun& r) const {
    if (!r.hasColor) return color;
    Color c = r.color;
    // A run replaces the text's colour but not its fading: a run alpha of 0.5 in a text of alpha
    // 0.5 gives 0.25.
    c.a *= color.a;
    return c;
}

Vec2 Text::preferredSize() const { return Ui::MeasureText(*this); }

// ---- Button and CanvasGroup ---------------------------------------------------------------------
void Button::Visit(Fields& f) {
    f("interactable", interactable);
    f("onClick", onClick);
}

// Forgets the press, so a pointer-up that arrives after the button is enabled again does not raise
// onRelease.
void Button::OnDisable() { pressed_ = false; }

bool Button::IsInteractable() const {
    if (!interactable) return false;
    for (const Transform* t = &transform(); t; t = t->parent()) {
        const auto* g = t->gameObject().GetComponent<CanvasGroup>();
        if (!g || !g->enabled()) continue;
        if (!g->interactable) return false;
        // A group that ignores its parents still has its own say above, and only the groups
        // further up are left out. Disabled groups are passed over and do not end the walk.
        if (g->ignoreParentGroups) break;
    }
    return true;
}

namespace {
void (*gClickFeedback)() = nullptr;
}
void Button::SetClickFeedback(void (*feedback)()) { gClickFeedback = feedback; }

bool Button::Click() {
    // False means that nothing was called. The same check serves clicks from the pointer and from
    // code, and onClick runs before the added listeners, with the shared feedback last.
    if (!IsAlive() || !isActiveAndEnabled() || !IsInteractable()) return false;
    if (onClick) onClick.Invoke();
    listeners_.Invoke();
    if (gClickFeedback) gClickFeedback();
    return true;
}

void Button::OnPointerDown(const PointerEventData&) {
    if (!IsInteractable()) {
        // The blocked press does not set pressed_, so no onRelease follows from it.
        onBlockedPress.Invoke();
        return;
    }
    pressed_ = true;
    onPress.Invoke();
}

void Button::OnPointerUp(const PointerEventData&) {
    if (!pressed_) return;
    // Interactability is not asked again here, so a button switched off while held still raises
    // the onRelease that matches its onPress.
    pressed_ = false;
    onRelease.Invoke();
}

void Button::OnPointerClick(const PointerEventData&) { Click(); }

void CanvasGroup::Visit(Fields& f) {
    f("alpha", alpha);
    f("interactable", interactable);
    f("blocksRaycasts", blocksRaycasts);
    f("ignoreParentGroups", ignoreParentGroups);
}

// ---- layout components: groups, fitter, element -------------------------------------------------
void LayoutPart::OnEnable() {
    if (UiSystem* s = Sys()) {
        s->Add(this);
        // Neighbours and parents may be sized by this part, so both its arrival and its removal in
        // OnDisable call for a new layout.
        s->MarkLayoutDirty();
    }
}

void LayoutPart::OnDisable() {
    if (UiSystem* s = Sys()) {
        s->Remove(this);
        s->MarkLayoutDirty();
    }
}

void LayoutGroup::Visit(Fields& f) {
    f("padding", padding);
    f("childAlignment", childAlignment);
    if (Changes(f)) {
        KeepInRange(childAlignment, 0, 8, TextAnchor::UpperLeft);
        MarkLayout();
    }
}

// UiSystem::Refresh compares this value with the previous one. That is how a directly assigned
// field, or a child added, reordered or switched on or off, leads to a layout.
uint64_t LayoutGroup::LayoutSignature() const {
    Digest d;
    d << padding.left << padding.right << padding.top << padding.bottom << childAlignment;
    // The children taking part: who, in which order, and whether active.
    for (const Transform* c : transform().children()) d << c << c->gameObject().activeSelf();
    return d.h;
}

void HorizontalOrVerticalLayoutGroup::Visit(Fields& f) {
    LayoutGroup::Visit(f);
    f("spacing", spacing);
    f("childControlWidth", childControlWidth);
    f("childControlHeight", childControlHeight);
    f("childForceExpandWidth", childForceExpandWidth);
    f("childForceExpandHeight", childForceExpandHeight);
}

uint64_t HorizontalOrVerticalLayoutGroup::LayoutSignature() const {
    Digest d;
    // The base digest goes in as the first value, so a change in padding, alignment or children
    // also changes this result.
    d << LayoutGroup::LayoutSignature() << spacing << childControlWidth << childControlHeight << childForceExpandWidth
      << childForceExpandHeight;
    return d.h;
}

void GridLayoutGroup::Visit(Fields& f) {
    // No mark of its own is needed, as the base visit marks the layout and the fields read below
    // are also part of LayoutSignature.
    LayoutGroup::Visit(f);
    f("cellSize", cellSize);
    f("spacing", spacing);
    f("startCorner", startCorner);
    f("startAxis", startAxis);
    f("constraint", constraint);
    f("constraintCount", constraintCount);
    if (Changes(f)) {
        if (constraintCount < 1) constraintCount = 1;
        KeepInRange(startCorner, 0, 3, Corner::UpperLeft);
        KeepInRange(startAxis, 0, 1, Axis::Horizontal);
        KeepInRange(constraint, 0, 2, Constraint::Flexible);
    }
}

uint64_t GridLayoutGroup::LayoutSignature() const {
    Digest d;
    d << LayoutGroup::LayoutSignature() << cellSize.x << cellSize.y << spacing.x << spacing.y << startCorner
      << startAxis << constraint << constraintCount;
    return d.h;
}

void ContentSizeFitter::Visit(Fields& f) {
    f("horizontalFit", horizontalFit);
    f("verticalFit", verticalFit);
    if (Changes(f)) {
        KeepInRange(horizontalFit, 0, 2, FitMode::Unconstrained);
        KeepInRange(verticalFit, 0, 2, FitMode::Unconstrained);
        MarkLayout();
    }
}

uint64_t ContentSizeFitter::LayoutSignature() const {
    Digest d;
    d << horizontalFit << verticalFit;
    return d.h;
}

void LayoutElement::Visit(Fields& f) {
    f("ignoreLayout", ignoreLayout);
    f("minWidth", minWidth);
    f("minHeight", minHeight);
    f("preferredWidth", preferredWidth);
    f("preferredHeight", preferredHeight);
    f("flexibleWidth", flexibleWidth);
    f("flexibleHeight", flexibleHeight);
    if (Changes(f)) MarkLayout();
}

uint64_t LayoutElement::LayoutSignature() const {
    Digest d;
    // A setting left out of this list would still be saved and loaded, but changing it in play
    // would not cause a layout by itself.
    d << ignoreLayout << minWidth << minHeight << preferredWidth << preferredHeight << flexibleWidth << flexibleHeight;
    return d.h;
}

// ---- ScrollRect ---------------------------------------------------------------------------------
void ScrollRect::Visit(Fields& f) {
    f("content", content);
    f("viewport", viewport);
    f("horizontal", horizontal);
    f("vertical", vertical);
}

void ScrollRect::OnEnable() {
    if (UiSystem* s = Sys()) s->Add(this);
}

void ScrollRect::OnDisable() {
    if (UiSystem* s = Sys()) s->Remove(this);
}

RectTransform* ScrollRect::View() const {
    // Without a viewport the scroll area's own rectangle is the view.
    if (RectTransform* v = viewport.Get()) return v;
    return GetComponent<RectTransform>();
}

// Puts both rectangles in the viewport's local units so they can be compared directly, even if the
// content is scaled or rotated. On false the outputs are not usable, and callers return at once.
bool ScrollRect::Bounds(UiRect& view, UiRect& contentRect) const {
    RectTransform* v = View();
    RectTransform* c = content.Get();
    if (!v || !c) return false;
    view = v->rect();
    Vec3 w[4];
    c->GetWorldCorners(w);
    const Mat4 toView = v->transform().worldToLocal();
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = Xy(Vec3(toView * Vec4(w[i], 1.f)));
        if (i == 0) contentRect.min = contentRect.max = p;
        contentRect.min = glm::min(contentRect.min, p);
        contentRect.max = glm::max(contentRect.max, p);
    }
    // Content smaller than the view counts as view-sized, placed by its pivot (a top-pivoted list
    // stays at the top).
    const Vec2 pivot = c->pivot();
    for (int a = 0; a < 2; ++a) {
        const float excess = view.size()[a] - contentRect.size()[a];
        if (excess <= 0) continue;
        // Take a view from -100 to 0 and a top-pivoted content from -40 to 0. The excess is 60,
        // the centre moves from -20 to -20 - 60 * 0.5 = -50, and the result is -100 to 0, exactly
        // the view, so Clamp moves nothing.
        const float centre = contentRect.center()[a] - excess * (pivot[a] - 0.5f);
        contentRect.min[a] = centre - view.size()[a] * 0.5f;
        contentRect.max[a] = centre + view.size()[a] * 0.5f;
    }
    return true;
}

namespace {
// Moves the content by a delta given in the viewport's local units.
void MoveContent(RectTransform& view, RectTransform& content, Vec2 delta) {
    if (delta.x == 0 && delta.y == 0) return;
    // A delta is a direction, so the 3x3 part is used and translation is left out. It goes through
    // world space into the space of the content's parent, where anchored positions are measured.
    Vec3 world = glm::mat3(view.transform().localToWorld()) * Vec3(delta, 0.f);
    Vec3 local = world;
    if (Transform* p = content.transform().parent()) local = glm::mat3(p->worldToLocal()) * world;
    content.SetAnchoredPosition(content.anchoredPosition() + Vec2(local.x, local.y));
}
}  // namespace

void ScrollRect::Clamp() {
    UiRect view, c;
    if (!Bounds(view, c)) return;
    Vec2 offset{0.f};
    for (int a = 0; a < 2; ++a) {
        if (a == 0 ? !horizontal : !vertical) continue;
        // Negative when the content's min edge has moved inside the view. With a view of 0 to 100
        // and content of 20 to 180 it is -20, which brings the content to 0 to 160.
        const float minOffset = view.min[a] - c.min[a];
        const float maxOffset = view.max[a] - c.max[a];
        // One correction per axis is enough: Bounds makes the content at least as large as the
        // view, so closing a gap at one end cannot open one at the other.
        if (minOffset < -0.001f)
            offset[a] = minOffset;
        else if (maxOffset > 0.001f)
            offset[a] = maxOffset;
    }
    MoveContent(*View(), *content.Get(), offset);
}

Vec2 ScrollRect::normalizedPosition() const {
    UiRect view, c;
    if (!Bounds(view, c)) return Vec2(0.f);
    Vec2 n{0.f};
    for (int a = 0; a < 2; ++a) {
        const float hidden = c.size()[a] - view.size()[a];
        // 0 means the content's min edge is on the view's, and 1 the same for the max edges. A
        // view of 0 to 100 over content of -75 to 225 hides 200, giving 75 / 200 = 0.375. With
        // nothing hidden the answer is 0.
        n[a] = hidden > 0.001f ? (view.min[a] - c.min[a]) / hidden : 0.f;
    }
    return n;
}

void ScrollRect::SetNormalizedPosition(Vec2 p) {
    UiRect view, c;
    if (!Bounds(view, c)) return;
    Vec2 offset{0.f};
    for (int a = 0; a < 2; ++a) {
        const float hidden = c.size()[a] - view.size()[a];
        if (hidden <= 0.001f) continue;
        // Inverse of normalizedPosition: with 200 hidden, a view starting at 0 and p of 0.25, the
        // content's min edge goes to -50. The horizontal and vertical switches are not consulted,
        // so code can scroll an axis that dragging cannot.
        const float wantMin = view.min[a] - Clamp01(p[a]) * hidden;
        offset[a] = wantMin - c.min[a];
    }
    MoveContent(*View(), *content.Get(), offset);
}

void ScrollRect::OnDrag(const PointerEventData& e) {
    RectTransform* v = View();
    RectTransform* c = content.Get();
    if (!v || !c) return;
    // The drag comes in screen units and is converted to the viewport's. Under a scale of 2, a
    // move of 10 becomes 5, and the content keeps up with the pointer.
    const Vec3 local = glm::mat3(v->transform().worldToLocal()) * Vec3(e.delta, 0.f);
    MoveContent(*v, *c, {horizontal ? local.x : 0.f, vertical ? local.y : 0.f});
    // Clamped on each drag event, so the content cannot be pulled past its ends even for a moment.
    Clamp();
}

// ---- UiAnimation --------------------------------------------------------------------------------
void UiClip::Visit(Fields& f) {
    f("name", name);
    f("length", length);
    f("loop", loop);
    f("scale", scale);
    f("anchoredPosition", anchoredPosition);
    f("alpha", alpha);
    if (Changes(f)) {
        // SampleKeys and Length both rely on keys in ascending time. The sort is stable, so keys
        // sharing a time keep their authored order.
        auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
        std::stable_sort(scale.begin(), scale.end(), byTime);
        std::stable_sort(anchoredPosition.begin(), anchoredPosition.end(), byTime);
        std::stable_sort(alpha.begin(), alpha.end(), byTime);
    }
}

float UiClip::Length() const {
    // An explicit length wins, even over later keys. Otherwise the latest key of the three tracks
    // sets the end, and a clip with no keys has length 0.
    if (length > 0) return length;
    float end = 0;
    if (!scale.empty()) end = std::max(end, scale.back().time);
    if (!anchoredPosition.empty()) end = std::max(end, anchoredPosition.back().time);
    if (!alpha.empty()) end = std::max(end, alpha.back().time);
    return end;
}

void UiAnimation::Visit(Fields& f) {
    f("clips", clips);
    f("clip", clip);
    f("playAutomatically", playAutomatically);
    f("unscaledTime", unscaledTime);
}

void UiAnimation::OnEnable() {
    if (playAutomatically && !clip.empty()) Play(clip);
}

const UiClip* UiAnimation::FindClip(std::string_view name) const {
    for (const UiClip& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

bool UiAnimation::Play(std::string_view name) {
    const UiClip* c = FindClip(name);
    // An unknown name leaves the clip that is playing undisturbed.
    if (!c) return false;
    // Kept as an index and not as a pointer, since a pointer would dangle if the clip list were
    // reallocated. Update and IsPlaying check the index against the list's size.
    playing_ = int(c - clips.data());
    time_ = 0;
    // Applies the starting pose now, so the object is not seen in its old pose until the next
    // Update.
    Sample(*c, 0);
    return true;
}

bool UiAnimation::IsPlaying(std::string_view name) const {
    return playing_ >= 0 && size_t(playing_) < clips.size() && clips[size_t(playing_)].name == name;
}

float UiAnimation::Length(std::string_view name) const {
    const UiClip* c = FindClip(name);
    return c ? c->Length() : 0.f;
}

void UiAnimation::Update() {
    if (playing_ < 0 || size_t(playing_) >= clips.size()) {
        playing_ = -1;
        return;
    }
    const UiClip& c = clips[size_t(playing_)];
    time_ += unscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    const float len = c.Length();
    // The remainder carries the overshoot into the next round: at length 2, a time of 2.2 becomes
    // 0.2. A looping clip of length 0 cannot be wrapped and ends through the branch below.
    if (c.loop && len > 0) {
        time_ = std::fmod(time_, len);
    } else if (time_ >= len) {
        playing_ = -1;
        // Sampled at the end and not at time_, so a long frame that overshoots still leaves the
        // object in the pose of the clip's end.
        Sample(c, len);
        return;
    }
    Sample(c, time_);
}

namespace {
// Needs at least one key, sorted by time; callers test for empty tracks. Times outside the keys
// hold the first or last value.
template <class K>
auto SampleKeys(const std::vector<K>& keys, float t) {
    if (t <= keys.front().time) return keys.front().value;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const K& a = keys[i];
        const K& b = keys[i + 1];
        // Skips to the first pair whose later key is still ahead. Between value 1 at time 0 and
        // value 2 at time 0.5, a time of 0.25 gives u = 0.5 and the value 1.5.
        if (t >= b.time) continue;
        const float span = b.time - a.time;
        const float u = span > 0 ? (t - a.time) / span : 1.f;
        return a.value + (b.value - a.value) * u;
    }
    return keys.back().value;
}
}  // namespace

void UiAnimation::Sample(const UiClip& c, float seconds) {
    // A track without keys leaves its property as it is, so a clip can animate the alpha alone.
    if (!c.scale.empty()) transform().SetLocalScale(SampleKeys(c.scale, seconds));
    if (!c.anchoredPosition.empty())
        if (auto* rt = GetComponent<RectTransform>()) rt->SetAnchoredPosition(SampleKeys(c.anchoredPosition, seconds));
    if (!c.alpha.empty()) {
        const float a = SampleKeys(c.alpha, seconds);
        // A CanvasGroup takes the alpha for its whole subtree. Without one, the alpha is written
        // to the graphics on this object only, and children do not fade.
        if (auto* g = GetComponent<CanvasGroup>()) {
            g->alpha = a;
        } else {
            for (auto& comp : gameObject().components())
                if (auto* gr = dynamic_cast<Graphic*>(comp.get())) gr->color.a = a;
        }
    }
}

// ---- UiSystem -----------------------------------------------------------------------------------
UiSystem::UiSystem(Engine&) {
    // Room taken up front lets the lists grow to these sizes without allocating. They are starting
    // capacities, not limits.
    canvases_.reserve(16);
    rects_.reserve(256);
    graphics_.reserve(256);
    texts_.reserve(128);
    parts_.reserve(64);
    scrollRects_.reserve(8);
    listeners_.reserve(4);
}

void UiSystem::Add(Canvas* c) { canvases_.push_back(c); }
void UiSystem::Remove(Canvas* c) { RemoveFrom(canvases_, c); }
void UiSystem::Add(RectTransform* r) {
    // Recorded on joining so that Refresh reports only a later change of parent. OnEnable has
    // already seen to the layout for the joining itself.
    r->parentSeen_ = r->transform().parent();
    rects_.push_back(r);
}
void UiSystem::Remove(RectTransform* r) { RemoveFrom(rects_, r); }
void UiSystem::Add(Graphic* g) { graphics_.push_back(g); }
void UiSystem::Remove(Graphic* g) { RemoveFrom(graphics_, g); }
void UiSystem::Add(Text* t) {
    // Forgets the digest from an earlier time in the list, so the next Refresh compares the
    // settings afresh and asks for a layout. Layout parts are treated the same way.
    t->signature_ = 0;
    texts_.push_back(t);
}
void UiSystem::Remove(Text* t) { RemoveFrom(texts_, t); }
void UiSystem::Add(LayoutPart* p) {
    p->signature_ = 0;
    parts_.push_back(p);
}
void UiSystem::Remove(LayoutPart* p) { RemoveFrom(parts_, p); }
void UiSystem::Add(ScrollRect* s) { scrollRects_.push_back(s); }
void UiSystem::Remove(ScrollRect* s) { RemoveFrom(scrollRects_, s); }
void UiSystem::Add(UiInputListener* l) { listeners_.push_back(l); }
void UiSystem::Remove(UiInputListener* l) { RemoveFrom(listeners_, l); }

// Scales with pixel density above a floor of 5 pixels: 400 dpi gives 10, and 200 dpi or less gives
// 5.
float UiSystem::dragThresholdPixels() const { return std::max(5.f, 0.025f * Screen::dpi()); }

void UiSystem::Refresh() {
    if (Screen::version() != screenVersion_) {
        screenVersion_ = Screen::version();
        dirty_ = true;
    }
    for (Canvas* c : canvases_)
        if (c->isRootCanvas() && c->scaleFactor() != c->appliedScale_) dirty_ = true;
    // These loops run to the end even after a difference is found, so that each stored value is
    // brought up to date. Stopping early would leave the rest to trigger another layout on the
    // next Refresh.
    for (RectTransform* r : rects_) {
        Transform* p = r->transform().parent();
        if (p == r->parentSeen_) continue;
        r->parentSeen_ = p;
        dirty_ = true;
    }
    for (LayoutPart* p : parts_) {
        const uint64_t s = p->LayoutSignature();
        if (s == p->signature_) continue;
        p->signature_ = s;
        dirty_ = true;
    }
    for (Text* t : texts_) {
        Digest d;
        // The string itself is left out because SetText marks the layout when a new text changes
        // the size.
        d << t->fontSize << t->bold << t->richText;
        if (d.h == t->signature_) continue;
        t->signature_ = d.h;
        dirty_ = true;
    }
    EnsureLayout();
}

void UiSystem::EnsureLayout() {
    // Layout code may call rect(), which comes back here, so the inLayout_ test prevents a layout
    // from starting inside another.
    if (dirty_ && !inLayout_) RebuildLayout();
}

void UiSystem::LateUpdate() { Refresh(); }

void UiSystem::BeforeSceneReload() {
    // Puts each track back to its default state, so that none carries over from the old scene into
    // the reloaded one.
    for (Track& t : tracks_) t = Track{};
}

void UiSystem::Shutdown() {
    for (Track& t : tracks_) t = Track{};
}

// ---- Ui: the static helpers ---------------------------------------------------------------------
UiSystem& Ui::System() { return Engine::Get().System<UiSystem>(); }

// The argument is not used: the layout is rebuilt as a whole, not just below the given element.
void Ui::ForceRebuildLayoutImmediate(RectTransform&) {
    UiSystem& s = System();
    s.MarkLayoutDirty();
    // Refresh and not EnsureLayout, so that the polled values are recorded first and the next
    // frame does not lay out again for the same changes.
    s.Refresh();
}

bool Ui::Click(Button& button) { return button.Click(); }

Graphic* Ui::Raycast(Vec2 screenPoint) { return System().Raycast(screenPoint); }

// Multiplies the group alphas from the object upwards by the same rules as Button::IsInteractable,
// so two nested groups at 0.5 give 0.25. The graphic's own colour alpha is not included.
float Ui::EffectiveAlpha(const SceneObject& o) {
    float a = 1;
    for (const Transform* t = &o.transform(); t; t = t->parent()) {
        const auto* g = t->gameObject().GetComponent<CanvasGroup>();
        if (!g || !g->enabled()) continue;
        a *= g->alpha;
        if (g->ignoreParentGroups) break;
    }
    return a;
}

void Ui::SetTextMeasurer(TextMeasurer measurer) { gMeasurer = measurer; }

Vec2 Ui::MeasureText(const Text& text) {
    // An installed measurer decides alone. Until one is set, sizes are estimates, and texts
    // already laid out are not marked again when the measurer changes.
    if (gMeasurer) return gMeasurer(text);
    return EstimateTextSize(text.plainText(), text.runs(), float(text.fontSize), text.bold);
}

}  // namespace pw
