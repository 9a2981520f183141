// Hit testing and pointer events of the UiSystem: which widget a screen point hits, and how the
// frame's pointers become press, release, click and drag events.
#include <algorithm>

#include "platform/Ui.h"

namespace pw {

// ---------------------------------------------------------------------------------------------
// Hit testing.
bool UiSystem::HitAllowed(const Graphic& g, Vec2 p) const {
    // Walks from the graphic up to the scene root. A blocking CanvasGroup, or a mask that does not
    // contain p, ends the walk with false. Otherwise the answer is whether an enabled Canvas was
    // met, so a graphic outside a canvas cannot be hit.
    bool underCanvas = false;
    bool groupsCount = true;
    const SceneObject* own = &g.gameObject();
    for (const Transform* t = &g.transform(); t; t = t->parent()) {
        const SceneObject& o = t->gameObject();
        for (const auto& comp : o.components()) {
            Component* c = comp.get();
            if (!c->IsAlive() || !c->enabled()) continue;
            if (auto* cg = dynamic_cast<CanvasGroup*>(c)) {
                if (groupsCount && !cg->blocksRaycasts) return false;
                // Set after this group's own check, so the group itself still counts and the
                // groups met later in the walk are skipped. Masks further up still apply.
                if (cg->ignoreParentGroups) groupsCount = false;
            } else if (dynamic_cast<RectMask*>(c)) {
                // A mask clips what lies below its object, not a graphic on the object itself.
                if (&o == own) continue;
                auto* rt = o.GetComponent<RectTransform>();
                if (rt && !rt->ContainsScreenPoint(p)) return false;
            } else if (dynamic_cast<Canvas*>(c)) {
                underCanvas = true;
            }
        }
    }
    return underCanvas;
}

namespace {
int Depth(const Transform* t) {
    int d = 0;
    for (; t->parent(); t = t->parent()) ++d;
    return d;
}

int RootIndex(const Transform* t) {
    const auto& roots = t->gameObject().scene().roots();
    for (size_t i = 0; i < roots.size(); ++i)
        if (roots[i] == t) return int(i);
    return -1;
}

// True when x comes after y in a depth-first walk of the scene (drawn later, so on top).
bool After(const Transform* x, const Transform* y) {
    // Lifts the deeper transform to the other's depth, then climbs both until they share a parent;
    // those two siblings decide the order. With x at depth 3 and y at depth 1, x climbs two steps
    // first. The same transform passed twice gives false, as sorting requires.
    const int dx = Depth(x), dy = Depth(y);
    const Transform* a = x;
    const Transform* b = y;
    for (int i = dx; i > dy; --i) a = a->parent();
    for (int i = dy; i > dx; --i) b = b->parent();
    if (a == b) return dx > dy;  // one is an ancestor of the other: the descendant is on top
    while (a->parent() != b->parent()) {
        a = a->parent();
        b = b->parent();
    }
    // At equal depth both climbs reach a root together, so separate trees are ordered by their
    // place in the scene's root list.
    if (!a->parent()) return RootIndex(a) > RootIndex(b);
    return a->GetSiblingIndex() > b->GetSiblingIndex();
}
}  // namespace

bool UiSystem::IsAbove(const Graphic& a, const Graphic& b) const {
    const RectTransform* ra = a.rectTransform();
    const RectTransform* rb = b.rectTransform();
    const Canvas* ca = ra ? ra->rootCanvas() : nullptr;
    const Canvas* cb = rb ? rb->rootCanvas() : nullptr;
    // Sort order outranks the hierarchy between two different root canvases; equal orders fall
    // through to the tree comparison.
    if (ca && cb && ca != cb && ca->sortOrder != cb->sortOrder) return ca->sortOrder > cb->sortOrder;
    if (&a.gameObject() == &b.gameObject()) return false;
    return After(&a.transform(), &b.transform());
}

Graphic* UiSystem::Raycast(Vec2 p) {
    EnsureLayout();
    Graphic* best = nullptr;
    for (Graphic* g : graphics_) {
        if (!g->raycastTarget || !g->IsAlive() || !g->isActiveAndEnabled()) continue;
        const RectTransform* rt = g->rectTransform();
        if (!rt || !rt->ContainsScreenPoint(p) || !HitAllowed(*g, p)) continue;
        // Two graphics on one object are not above each other, so the one earlier in graphics_ is
        // kept.
        if (!best || IsAbove(*g, *best)) best = g;
    }
    return best;
}

void UiSystem::RaycastAll(Vec2 p, std::vector<Graphic*>& out) {
    EnsureLayout();
    out.clear();
    for (Graphic* g : graphics_) {
        if (!g->raycastTarget || !g->IsAlive() || !g->isActiveAndEnabled()) continue;
        const RectTransform* rt = g->rectTransform();
        if (!rt || !rt->ContainsScreenPoint(p) || !HitAllowed(*g, p)) continue;
        out.push_back(g);
    }
    // Topmost first, with ties left in graphics_ order. The filter above must match the one in
    // Raycast, or the two would disagree about what lies under a point.
    std::stable_sort(out.begin(), out.end(), [this](Graphic* a, Graphic* b) { return IsAbove(*a, *b); });
}

// ---------------------------------------------------------------------------------------------
// Pointer events.
namespace {
enum class Ev { Down, Up, Click, BeginDrag, Drag, EndDrag };

bool IsHandler(Component* c, bool drag) {
    if (!c->IsAlive() || !c->isActiveAndEnabled()) return false;
    auto* h = dynamic_cast<PointerHandler*>(c);
    return h && (!drag || h->HandlesDrag());
}

// Returns the nearest object, starting with `from` itself, that has a usable handler. A press on a
// child graphic thus reaches the handler on its ancestor. A null `from` gives null.
SceneObject* FindHandler(SceneObject* from, bool drag) {
    for (Transform* t = from ? &from->transform() : nullptr; t; t = t->parent()) {
        for (const auto& c : t->gameObject().components())
            if (IsHandler(c.get(), drag)) return &t->gameObject();
    }
    return nullptr;
}

void Send(SceneObject* o, Ev ev, const PointerEventData& e) {
    if (!o || !o->IsAlive()) return;
    const bool drag = ev == Ev::BeginDrag || ev == Ev::Drag || ev == Ev::EndDrag;
    // By index: a handler may add components to its object.
    for (size_t i = 0; i < o->components().size(); ++i) {
        Component* c = o->components()[i].get();
        // Checked again right before the call, so a handler that an earlier one on this object has
        // just disabled gets no event.
        if (!IsHandler(c, drag)) continue;
        auto* h = dynamic_cast<PointerHandler*>(c);
        switch (ev) {
            case Ev::Down:
                h->OnPointerDown(e);
                break;
            case Ev::Up:
                h->OnPointerUp(e);
                break;
            case Ev::Click:
                h->OnPointerClick(e);
                break;
            case Ev::BeginDrag:
                h->OnBeginDrag(e);
                break;
            case Ev::Drag:
                h->OnDrag(e);
                break;
            case Ev::EndDrag:
                h->OnEndDrag(e);
                break;
        }
    }
}
}  // namespace

UiSystem::Track* UiSystem::FindTrack(int id) {
    for (Track& t : tracks_)
        if (t.active && t.id == id) return &t;
    return nullptr;
}

// Ends a press in a fixed order: Up, Click, EndDrag, then the slot is reset and free again.
// Dispatch has already moved lastPosition to the position it passes, so the delta is zero there.
void UiSystem::Release(Track& t, Vec2 position) {
    PointerEventData e{t.id, position, t.pressPosition, position - t.lastPosition};
    SceneObject* press = t.press.Get();
    if (press) {
        Send(press, Ev::Up, e);
        if (t.eligibleForClick) {
            // The raycast runs after Up, so it sees what the Up handler changed. A click needs the
            // release point to lead back to the pressed object; sliding off it cancels the click.
            Graphic* g = Raycast(position);
            if (g && FindHandler(&g->gameObject(), false) == press) Send(press, Ev::Click, e);
        }
    }
    if (t.dragging) Send(t.drag.Get(), Ev::EndDrag, e);
    t = Track{};
}

void UiSystem::Dispatch(const InputState& in) {
    bool anyDown = false;
    for (int i = 0; i < in.pointerCount; ++i) anyDown |= in.pointers[size_t(i)].down;
    if (anyDown) Refresh();

    for (int i = 0; i < in.pointerCount; ++i) {
        const PointerState& p = in.pointers[size_t(i)];
        Track* t = FindTrack(p.id);
        if (p.down) {
            // A new press for an id that is still tracked first ends the old press where it was
            // last seen, so its Up is not lost.
            if (t) Release(*t, t->lastPosition);
            t = nullptr;
            for (Track& f : tracks_)
                if (!f.active) {
                    t = &f;
                    break;
                }
            // With no free slot the press is dropped, and its later moves and release find no
            // track and are ignored.
            if (!t) continue;
            *t = Track{};
            t->id = p.id;
            t->active = true;
            // Starts from the press point, not the current one, so movement within the same frame
            // is still reported below as a delta.
            t->pressPosition = t->lastPosition = p.pressPosition;
            Graphic* g = Raycast(p.pressPosition);
            SceneObject* hit = g ? &g->gameObject() : nullptr;
            // Press and drag targets are looked up separately: an inner object can take the press
            // while an ancestor that handles drags takes the drag.
            SceneObject* press = FindHandler(hit, false);
            t->press = press;
            t->drag = FindHandler(hit, true);
            t->eligibleForClick = press != nullptr;
            Send(press, Ev::Down, {p.id, p.pressPosition, p.pressPosition, Vec2(0.f)});
        }
        if (!t) continue;
        if (p.position != t->lastPosition) {
            PointerEventData e{p.id, p.position, t->pressPosition, p.position - t->lastPosition};
            t->lastPosition = p.position;
            SceneObject* drag = t->drag.Get();
            // The distance is measured from the press point, not from the last frame, so many
            // small moves add up to a drag.
            if (!t->dragging && drag && glm::length(p.position - t->pressPosition) >= dragThresholdPixels()) {
                t->dragging = true;
                if (SceneObject* press = t->press.Get(); press && press != drag) {
                    // The drag goes to another object, so the pressed one gets its Up now and
                    // loses the click. Resetting press keeps Release from sending a second Up.
                    Send(press, Ev::Up, e);
                    t->press.Reset();
                    t->eligibleForClick = false;
                }
                Send(drag, Ev::BeginDrag, e);
            }
            if (t->dragging) Send(drag, Ev::Drag, e);
        }
        // Comes after the press and move steps, so a tap that starts and ends in one frame still
        // gives Down, Up and Click in order.
        if (p.up) Release(*t, p.position);
    }
    // A pointer that vanished without a release (the state was cleared) is released where it was.
    for (Track& t : tracks_)
        if (t.active && !in.FindPointer(t.id)) Release(t, t.lastPosition);
}

void UiSystem::BeginFrame() {
    const InputState& in = Input::State();
    Dispatch(in);
    // Listeners see the input after the widgets have handled their pointer events.
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->OnUiInput(in);
}

}  // namespace pw
