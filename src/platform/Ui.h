#pragma once
// The retained UI: widgets are components on scene objects, arranged by the scene hierarchy.
//
// Space. A root Canvas covers the screen. Its Transform is driven: positioned at the screen's
// centre in pixels and scaled by the canvas scale factor, so every widget's world position (the
// ordinary Transform one) is its pivot in screen pixels, bottom-left origin, y up, and moving a
// widget with a world-space tween moves it on screen. Sizes and anchored positions are in canvas
// units (1080 × 1920 reference pixels, scaled). Layout ignores Transform scale and rotation (a
// pop-in scale animation does not push its siblings around); ScreenRect() and hit tests include
// them.
//
// RectTransform. A widget's x/y placement is anchorRef + anchoredPosition, where anchorRef follows
// from the parent's rect, the anchors and the pivot; the UI writes it into Transform::localPosition
// (z is left alone). Moving the Transform by other means is taken as a change of anchoredPosition.
// Changing an anchored position applies at once. Changes through setters (size, anchors, pivot, a
// text whose size changes) and (de)activation mark the layout dirty: reading any rect lays out
// first. Plain writes of layout or font fields, re-parenting and screen changes are noticed by
// comparing once per frame, in the UiSystem's late update, where the layout runs when anything is
// dirty; Ui::ForceRebuildLayoutImmediate does all of that at once.
//
// Events. The UiSystem turns the frame's InputState into pointer events at the start of the frame,
// before any component updates: the top-most raycast-target Graphic under the pointer (by root
// canvas sort order, then hierarchy order: later siblings and children are on top) is hit, and the
// event goes to the nearest object at or above it with an enabled PointerHandler. A click is a
// press and a release over the same handler object, unless a drag started in between. Inactive
// objects are never hit; a CanvasGroup with blocksRaycasts false lets hits through to what lies
// below; a RectMask clips hits on its descendants to its own rect.
//
// Sections: listener lists; pointer events; RectTransform; Canvas; drawing (Graphic and the
// UiPainter it draws with, UiImage, Text); Button, CanvasGroup, RectMask; layout (groups, fitter,
// element); ScrollRect; UiAnimation; UiSystem; Ui (the static helpers).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Engine.h"
#include "platform/Fields.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/UiText.h"

namespace pw {

class Canvas;
class Graphic;
class Text;
class LayoutGroup;
class LayoutElement;
class ContentSizeFitter;
namespace detail {
struct UiLayout;
}

// An axis-aligned rectangle by its corners.
struct UiRect {
    Vec2 min{0.f};
    Vec2 max{0.f};
    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

enum class TextAnchor : int32_t {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};
PW_ENUM_NAMES(TextAnchor, UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
              LowerCenter, LowerRight)

// ---- listener lists -----------------------------------------------------------------------------
// Listener lists. Listeners added while the list is being invoked run from the next invocation;
// RemoveAllListeners during an invocation stops the remaining ones and clears the list afterwards.
class UiEvent {
public:
    void AddListener(std::function<void()> f);
    void RemoveAllListeners();
    void Invoke();
    size_t size() const { return listeners_.size(); }

private:
    std::vector<std::function<void()>> listeners_;
    bool invoking_ = false;
    bool clearRequested_ = false;
};

// ---- pointer events -----------------------------------------------------------------------------
struct PointerEventData {
    int pointerId = 0;
    Vec2 position{0.f};       // pixels
    Vec2 pressPosition{0.f};  // pixels
    Vec2 delta{0.f};          // pixels since the last event of this pointer
};

// A component that takes pointer events also derives from this. Press, release and click go to the
// nearest object at or above the hit widget that has an enabled handler (every handler on that
// object gets them); drags go to the nearest one whose HandlesDrag() is true, and a drag that starts
// on another object than the pressed one releases the pressed one without a click.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    virtual void OnPointerClick(const PointerEventData&) {}
    virtual bool HandlesDrag() const { return false; }
    virtual void OnBeginDrag(const PointerEventData&) {}
    virtual void OnDrag(const PointerEventData&) {}
    virtual void OnEndDrag(const PointerEventData&) {}
};

// A component that wants the frame's input right after the pointer events were dispatched (the
// floating joystick, which must have fresh axes before any Update reads them).
class UiInputListener {
public:
    virtual ~UiInputListener() = default;
    virtual void OnUiInput(const InputState& input) = 0;
};

// ---- RectTransform ------------------------------------------------------------------------------
class RectTransform : public Component {
public:
    void Visit(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;

    Vec2 anchorMin() const { return anchorMin_; }
    Vec2 anchorMax() const { return anchorMax_; }
    Vec2 pivot() const { return pivot_; }
    Vec2 sizeDelta() const { return sizeDelta_; }
    Vec2 anchoredPosition() const;
    void SetAnchorMin(Vec2 v);
    void SetAnchorMax(Vec2 v);
    void SetAnchors(Vec2 min, Vec2 max);
    void SetPivot(Vec2 v);
    void SetSizeDelta(Vec2 v);
    void SetAnchoredPosition(Vec2 v);
    // Sets sizeDelta so that the rect's size along axis (0 x, 1 y) becomes `size`.
    void SetSizeWithCurrentAnchors(int axis, float size);

    // The rect in its own units relative to the pivot (min is the bottom-left corner).
    UiRect rect() const;
    // The screen rectangle in pixels (bottom-left origin), including scale and rotation of the
    // hierarchy (the bounding box of the corners when rotated).
    UiRect ScreenRect() const;
    // The rect's centre in world space (= screen pixels for an overlay canvas).
    Vec3 WorldCenter() const;
    // Bottom-left, top-left, top-right, bottom-right, in world space.
    void GetWorldCorners(Vec3 out[4]) const;
    bool ContainsScreenPoint(Vec2 p) const;
    // The root canvas above (or this), or nullptr when the rect is not under a canvas.
    Canvas* rootCanvas() const;
    // Marks the layout dirty (for changes the UI cannot see, such as a new sprite size).
    void SetLayoutDirty();

private:
    friend class UiSystem;
    friend struct detail::UiLayout;
    void SyncFromTransform() const;
    void Place();
    void MarkDirty();

    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    mutable Vec2 anchoredPosition_{0.f};
    Vec2 sizeDelta_{100.f, 100.f};

    // Layout results and per-pass caches, owned by the layout.
    Vec2 size_{0.f};
    Vec2 anchorRef_{0.f};
    mutable Vec2 lastLocal_{0.f};  // the local x/y last written, to notice moves from outside
    bool placed_ = false;          // laid out at least once: anchorRef_ and size_ are meaningful
    Transform* parentSeen_ = nullptr;
    LayoutGroup* group_ = nullptr;
    ContentSizeFitter* fitter_ = nullptr;
    LayoutElement* element_ = nullptr;
    Text* text_ = nullptr;
    float min_[2] = {0, 0}, preferred_[2] = {0, 0}, flexible_[2] = {0, 0};
};

// ---- Canvas -------------------------------------------------------------------------------------
// A root canvas covers the screen and scales its content from the reference resolution: the scale
// factor blends (in log space) between matching the width and matching the height. A canvas under
// another canvas is laid out like any RectTransform.
class Canvas final : public RectTransform {
public:
    Vec2 referenceResolution{1080.f, 1920.f};
    float matchWidthOrHeight = 0;  // 0 matches the width, 1 the height
    int sortOrder = 0;             // higher draws and catches pointers on top

    void Visit(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;

    // Screen pixels per canvas unit for the current screen.
    float scaleFactor() const;
    bool isRootCanvas() const;

private:
    friend class UiSystem;
    float appliedScale_ = 0;
};

// ---- drawing: Graphic and its painter, UiImage, Text --------------------------------------------
// What a Graphic draws with. The UI renderer (platform/backend/GlUi.cpp) hands one to every
// enabled Graphic on an active object with a RectTransform under a root canvas, in hierarchy order
// (later siblings and children on top), clipped to the RectMasks above. Positions are screen
// pixels (bottom-left origin, y up); uv (0, 0) is a texture's top-left corner; colours are
// straight (not premultiplied) RGBA.
struct UiTexture {
    enum class Kind { Plain, Sprite, Ring, Disc };
    Kind kind = Kind::Plain;
    std::string_view sprite;  // the resource name, for Kind::Sprite
    // A sprite by name; the empty name is plain colour.
    static UiTexture Of(std::string_view spriteName) {
        return {spriteName.empty() ? Kind::Plain : Kind::Sprite, spriteName};
    }
};

class UiPainter {
public:
    struct Vertex {
        Vec2 position;
        Vec2 uv;
        Vec4 color;
    };
    virtual ~UiPainter() = default;
    // Starts one graphic (one in the renderer's stats) drawn with `texture`; a sprite that cannot
    // be loaded draws plain, its error logged once.
    virtual void Begin(UiTexture texture) = 0;
    // Changes the texture within the current graphic.
    virtual void SetTexture(UiTexture texture) = 0;
    virtual void Triangle(const Vertex& a, const Vertex& b, const Vertex& c) = 0;
    // A sprite's size in pixels; 0 x 0 when it is missing or the name is empty.
    virtual Vec2 SpriteSize(std::string_view sprite) = 0;
    // A label, laid out with the renderer's font in `rect` as Text describes (alignment, wrap,
    // best fit, rich-text runs), its colours' alpha times `alpha`. One graphic unless it is empty.
    virtual void Label(const Text& text, const RectTransform& rect, float alpha) = 0;

    // Two triangles, (p00, p10, p11) and (p00, p11, p01); uv00 at p00 and uv11 at p11.
    void Quad(Vec2 p00, Vec2 p10, Vec2 p11, Vec2 p01, Vec2 uv00, Vec2 uv11, Vec4 color);
};

// What the objects around a Graphic add to its drawing.
struct UiDrawState {
    const RectTransform& rect;  // the graphic's object's
    float alpha = 1;            // the product of the CanvasGroups at and above the object
    bool greyed = false;        // a Button on the object that cannot be pressed
};

// Something drawn in a rect: a colour and whether it catches pointer hits.
class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;

    void Visit(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;

    RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }

    // Draws the widget (nothing by default: a bare Graphic is only a raycast target).
    virtual void Draw(UiPainter& painter, const UiDrawState& state) const;
};

enum class ImageType : int32_t { Simple = 0, Sliced = 1, Filled = 3 };
enum class FillMethod : int32_t { Horizontal = 0, Vertical = 1, Radial360 = 4 };
PW_ENUM_NAMES(ImageType, Simple, Sliced, Filled)
PW_ENUM_NAMES(FillMethod, Horizontal, Vertical, Radial360)

// What part of a filled image is visible: a sub-rectangle in 0..1 of the image for linear fills,
// or a pie from startDegrees (counter-clockwise from +x) sweeping sweepDegrees (negative:
// clockwise) for radial fills.
struct FillGeometry {
    bool radial = false;
    Vec2 uvMin{0.f}, uvMax{1.f};
    float startDegrees = 0, sweepDegrees = 360;
};

// A sprite or a plain colour in a rect. (Named UiImage because pw::Image is the CPU-side pixel
// image the renderer decodes sprites into.)
class UiImage final : public Graphic {
public:
    std::string sprite;                       // a PNG in assets/, by name; empty draws a plain colour
    ImageType imageType = ImageType::Simple;  // authored as "imageType" ("type" names the component)
    FillMethod fillMethod = FillMethod::Radial360;
    float fillAmount = 1;  // 0..1
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial360: 0 bottom, 1 right,
    // 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;
    // Sliced: the sprite's outer sliceBorder pixels on each side are its corners and edges, drawn
    // at sliceBorder canvas units whatever the rect's size (capped at half the rect), and only
    // the middle stretches (rounded panels and buttons).
    float sliceBorder = 0;

    void Visit(Fields& f) override;
    // The visible part (the whole image unless imageType is Filled).
    FillGeometry Fill() const;
    // The sprite (or plain colour) in the rect, sliced or filled; a greyed image's colour is
    // drained to a darker grey.
    void Draw(UiPainter& painter, const UiDrawState& state) const override;
};

class Text final : public Graphic {
public:
    int fontSize = 36;  // pixels at the reference resolution
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool bold = false;
    bool richText = true;
    std::string localizationKey;  // for a localisation service; the text itself is not changed here
    // Drawing only (layout still sizes the text unwrapped): wrap breaks lines at spaces to keep
    // them inside the rect's width; a minFontSize below fontSize shrinks the text, down to that
    // size, until it fits the rect (best fit).
    bool wrap = false;
    int minFontSize = 0;

    void Visit(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;
    void Draw(UiPainter& painter, const UiDrawState& state) const override;  // through UiPainter::Label

    const std::string& text() const { return text_; }
    void SetText(std::string_view text);
    // Room for texts of `length` bytes (and their plain form), so that setting one in play fills
    // the label's own buffers.
    void ReserveText(size_t length);
    // The text without tags, and its styled runs (offsets into plainText()).
    const std::string& plainText() const;
    const std::vector<TextRun>& runs() const;
    // The colour and size a run is drawn with: the run's own, or the label's; the label's alpha
    // always multiplies, so fading a label fades its coloured runs too.
    Color RunColor(const TextRun& r) const;
    float RunSize(const TextRun& r) const { return r.size > 0 ? r.size : float(fontSize); }
    bool RunBold(const TextRun& r) const { return bold || r.bold; }
    // Width and height the text wants, in canvas units (through Ui::SetTextMeasurer).
    Vec2 preferredSize() const;
    // The renderer's best-fit result, kept with the key of what it was computed for (text, sizes,
    // rect), so a text that fits once is not refitted every frame.
    struct FitCache {
        uint64_t key = 0;
        float scale = 1;
    };
    FitCache& fitCache() const { return fit_; }

private:
    friend class UiSystem;
    void Reparse() const;

    // Room for a few styled runs from the label's making on (a copy's too), so that the parses
    // of play (a coloured price, a bold word) fill the same buffer.
    struct RunList : std::vector<TextRun> {
        static constexpr size_t kReserved = 4;
        RunList() { reserve(kReserved); }
        // The base starts empty on purpose: the room is reserved before the elements are copied.
        RunList(const RunList& o) : std::vector<TextRun>() {  // NOLINT(bugprone-copy-constructor-init)
            reserve(std::max(o.capacity(), kReserved));
            assign(o.begin(), o.end());
        }
        RunList& operator=(const RunList&) = default;
    };

    std::string text_;
    mutable std::string plain_;
    mutable RunList runs_;
    mutable bool parsed_ = false;
    mutable bool parsedRich_ = true;
    uint64_t signature_ = 0;  // font settings at the last layout
    mutable FitCache fit_;
};

// ---- Button, CanvasGroup, RectMask --------------------------------------------------------------
class Button final : public Component, public PointerHandler {
public:
    bool interactable = true;
    Binding onClick;         // authored: {"target": "ProjectDesk", "call": "SelectProduct", "arg": 3}
    UiEvent onPress;         // pointer went down on the button while it was interactable
    UiEvent onRelease;       // that pointer was released (wherever), or the press was taken by a drag
    UiEvent onBlockedPress;  // pointer went down on the button while it was not interactable

    Button() = default;
    // A copy takes the authored state only; listeners added in code stay with the original.
    Button(const Button& o) : Component(o), PointerHandler(), interactable(o.interactable), onClick(o.onClick) {}

    void Visit(Fields& f) override;
    void OnDisable() override;

    void AddListener(std::function<void()> f) { listeners_.AddListener(std::move(f)); }
    void RemoveAllListeners() { listeners_.RemoveAllListeners(); }
    // Called after every successful click of any button (the UI's click sound); null for none.
    static void SetClickFeedback(void (*feedback)());
    // interactable, and no CanvasGroup above turns interaction off.
    bool IsInteractable() const;
    // Runs the click: the bound method first, then the listeners. Returns false (doing nothing)
    // when the button is not interactable or not active.
    bool Click();

    void OnPointerDown(const PointerEventData&) override;
    void OnPointerUp(const PointerEventData&) override;
    void OnPointerClick(const PointerEventData&) override;

private:
    UiEvent listeners_;
    bool pressed_ = false;
};

// Fades and switches a subtree: alpha multiplies into every graphic below (Ui::EffectiveAlpha),
// interactable false makes buttons below not interactable, blocksRaycasts false lets pointers
// through. ignoreParentGroups stops the groups above from counting.
class CanvasGroup final : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
    void Visit(Fields& f) override;
};

// Clips pointer hits on its descendants to its own rect (a scroll view's viewport).
class RectMask final : public Component {
public:
    void Visit(Fields&) override {}
};

// ---- layout -------------------------------------------------------------------------------------
// Layout. Sizes are in canvas units.
struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
    void Visit(Fields& f) {
        f("left", left);
        f("right", right);
        f("top", top);
        f("bottom", bottom);
    }
};

// A component whose settings feed the layout: changes are noticed by comparing a digest of its
// settings once per frame, so plain field writes need no extra call.
class LayoutPart : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;
    virtual uint64_t LayoutSignature() const = 0;

private:
    friend class UiSystem;
    uint64_t signature_ = 0;
};

class LayoutGroup : public LayoutPart {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    void Visit(Fields& f) override;
    uint64_t LayoutSignature() const override;

protected:
    friend struct detail::UiLayout;
    // Totals over the children from the last layout, per axis (before any LayoutElement override).
    float totalMin_[2] = {0, 0}, totalPreferred_[2] = {0, 0}, totalFlexible_[2] = {0, 0};
    // Active children with a RectTransform that take part (not ignoreLayout), in sibling order;
    // refreshed by every layout pass, its capacity reused.
    std::vector<RectTransform*> rectChildren_;
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = false;
    bool childControlHeight = false;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    void Visit(Fields& f) override;
    uint64_t LayoutSignature() const override;
    bool isVertical() const { return vertical_; }

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}

private:
    bool vertical_;
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

class GridLayoutGroup final : public LayoutGroup {
public:
    enum class Corner : int32_t { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class Axis : int32_t { Horizontal, Vertical };
    enum class Constraint : int32_t { Flexible, FixedColumnCount, FixedRowCount };

    Vec2 cellSize{100.f, 100.f};
    Vec2 spacing{0.f};
    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;  // at least 1

    void Visit(Fields& f) override;
    uint64_t LayoutSignature() const override;
};
PW_ENUM_NAMES(GridLayoutGroup::Corner, UpperLeft, UpperRight, LowerLeft, LowerRight)
PW_ENUM_NAMES(GridLayoutGroup::Axis, Horizontal, Vertical)
PW_ENUM_NAMES(GridLayoutGroup::Constraint, Flexible, FixedColumnCount, FixedRowCount)

// Sizes its own rect to the content's minimum or preferred size.
class ContentSizeFitter final : public LayoutPart {
public:
    enum class FitMode : int32_t { Unconstrained, MinSize, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    void Visit(Fields& f) override;
    uint64_t LayoutSignature() const override;
};
PW_ENUM_NAMES(ContentSizeFitter::FitMode, Unconstrained, MinSize, PreferredSize)

// Overrides the sizes a widget reports to its layout group; a negative value leaves that one alone.
class LayoutElement final : public LayoutPart {
public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
    void Visit(Fields& f) override;
    uint64_t LayoutSignature() const override;
};

// ---- ScrollRect ---------------------------------------------------------------------------------
// A scroll view: dragging moves `content` inside `viewport` (this object's rect when empty), kept
// within bounds by clamping (no elastic overshoot, no inertia).
class ScrollRect final : public Component, public PointerHandler {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;

    void Visit(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;

    // 0..1 per axis: x 0 shows the content's left edge, y 0 its bottom edge. An axis whose content
    // fits in the viewport reads 0 and ignores writes.
    Vec2 normalizedPosition() const;
    void SetNormalizedPosition(Vec2 p);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float x) { SetNormalizedPosition({x, normalizedPosition().y}); }
    void SetVerticalNormalizedPosition(float y) { SetNormalizedPosition({normalizedPosition().x, y}); }
    // Moves the content back inside the bounds.
    void Clamp();

    bool HandlesDrag() const override { return true; }
    void OnBeginDrag(const PointerEventData&) override {}
    void OnDrag(const PointerEventData& e) override;

private:
    RectTransform* View() const;
    // Content and viewport bounds in the viewport's local units.
    bool Bounds(UiRect& view, UiRect& contentRect) const;
};

// ---- UiAnimation --------------------------------------------------------------------------------
// Simple keyframed clips of the object's own scale, anchored position and alpha (its CanvasGroup's
// if it has one, else its graphics' colour alpha), played by name. Keys are sampled linearly; a
// clip holds its last key when it ends, unless it loops.
struct UiScaleKey {
    float time = 0;  // seconds
    Vec3 value{1.f};
    void Visit(Fields& f) {
        f("time", time);
        f("value", value);
    }
};
struct UiPositionKey {
    float time = 0;
    Vec2 value{0.f};
    void Visit(Fields& f) {
        f("time", time);
        f("value", value);
    }
};
struct UiAlphaKey {
    float time = 0;
    float value = 1;
    void Visit(Fields& f) {
        f("time", time);
        f("value", value);
    }
};
struct UiClip {
    std::string name;
    float length = 0;  // seconds; 0 means the last key's time
    bool loop = false;
    std::vector<UiScaleKey> scale;
    std::vector<UiPositionKey> anchoredPosition;
    std::vector<UiAlphaKey> alpha;
    void Visit(Fields& f);
    float Length() const;
};

class UiAnimation final : public Component {
public:
    std::vector<UiClip> clips;
    std::string clip;               // the clip Play() plays, and the one played on enable
    bool playAutomatically = true;  // play `clip` whenever the object becomes active
    bool unscaledTime = false;      // advance in real time (panels shown while the game is paused)

    void Visit(Fields& f) override;
    void OnEnable() override;
    void Update() override;

    // Starts the named clip from its beginning; false (nothing changes) when there is none.
    bool Play(std::string_view name);
    bool Play() { return Play(clip); }
    void Stop() { playing_ = -1; }
    bool IsPlaying() const { return playing_ >= 0; }
    bool IsPlaying(std::string_view name) const;
    // Seconds; 0 for an unknown clip.
    float Length(std::string_view name) const;
    const UiClip* FindClip(std::string_view name) const;
    // Applies the clip at `seconds` without playing it.
    void Sample(const UiClip& c, float seconds);

private:
    int playing_ = -1;
    float time_ = 0;
};

// ---- UiSystem -----------------------------------------------------------------------------------
// The UI's engine system: its own lists of widgets (kept by OnEnable/OnDisable), layout when
// something changed, hit testing and pointer events.
class UiSystem final : public EngineSystem {
public:
    explicit UiSystem(Engine& engine);

    void BeginFrame() override;
    void LateUpdate() override;
    void BeforeSceneReload() override;
    void Shutdown() override;

    void MarkLayoutDirty() { dirty_ = true; }
    bool layoutDirty() const { return dirty_; }
    // Lays out now if anything is known to be dirty.
    void EnsureLayout();
    // Notices changes made by plain field writes (layout settings, font settings, re-parenting,
    // the screen), then lays out if anything is dirty. Runs every late update.
    void Refresh();
    // Lays out every active root canvas now.
    void RebuildLayout();
    // How many layout passes ran (a pass lays out every canvas).
    uint64_t layoutPasses() const { return layoutPasses_; }

    // The top-most raycast-target graphic at a screen point (pixels), or nullptr.
    Graphic* Raycast(Vec2 screenPoint);
    // Every raycast-target graphic at the point, top-most first.
    void RaycastAll(Vec2 screenPoint, std::vector<Graphic*>& out);

    const std::vector<Canvas*>& canvases() const { return canvases_; }
    const std::vector<Graphic*>& graphics() const { return graphics_; }
    // Movement before a press turns into a drag: 0.025 inch, at least 5 pixels.
    float dragThresholdPixels() const;

    // Registration (the widgets call these).
    void Add(Canvas* c);
    void Remove(Canvas* c);
    void Add(RectTransform* r);
    void Remove(RectTransform* r);
    void Add(Graphic* g);
    void Remove(Graphic* g);
    void Add(Text* t);
    void Remove(Text* t);
    void Add(LayoutPart* p);
    void Remove(LayoutPart* p);
    void Add(ScrollRect* s);
    void Remove(ScrollRect* s);
    void Add(UiInputListener* l);
    void Remove(UiInputListener* l);

private:
    struct Track {
        int id = 0;
        bool active = false;
        Ref<SceneObject> press;
        Ref<SceneObject> drag;
        bool dragging = false;
        bool eligibleForClick = false;
        Vec2 pressPosition{0.f};
        Vec2 lastPosition{0.f};
    };

    void Dispatch(const InputState& in);
    Track* FindTrack(int id);
    void Release(Track& t, Vec2 position);
    bool HitAllowed(const Graphic& g, Vec2 p) const;
    // True when a is drawn above b.
    bool IsAbove(const Graphic& a, const Graphic& b) const;

    std::vector<Canvas*> canvases_;
    std::vector<RectTransform*> rects_;
    std::vector<Graphic*> graphics_;
    std::vector<Text*> texts_;
    std::vector<LayoutPart*> parts_;
    std::vector<ScrollRect*> scrollRects_;
    std::vector<UiInputListener*> listeners_;
    Track tracks_[InputState::kMaxPointers];
    bool dirty_ = true;
    bool inLayout_ = false;
    uint32_t screenVersion_ = 0;
    uint64_t layoutPasses_ = 0;
};

// ---- Ui: the static helpers ---------------------------------------------------------------------
class Ui {
public:
    static UiSystem& System();
    static void ForceRebuildLayoutImmediate(RectTransform& rect);
    // Clicks the button as a pointer would (for tests); false when it is not interactable or active.
    static bool Click(Button& button);
    static Graphic* Raycast(Vec2 screenPoint);
    // The product of the CanvasGroup alphas at and above the object.
    static float EffectiveAlpha(const SceneObject& o);

    // Measures a label in canvas units; the renderer installs one backed by its font. nullptr
    // restores the built-in estimate (EstimateTextSize).
    using TextMeasurer = Vec2 (*)(const Text&);
    static void SetTextMeasurer(TextMeasurer measurer);
    static Vec2 MeasureText(const Text& text);
};

}  // namespace pw
