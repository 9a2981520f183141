#include "game/frame/WorldLabel.h"

#include <algorithm>

#include "platform/Render.h"
#include "platform/Screen.h"
#include "platform/Ui.h"

namespace pw {

PW_COMPONENT(WorldLabel);
PW_COMPONENT(LabelKeepOut);
PW_ENGINE_SYSTEM(WorldLabelSystem, 25);  // after the scene's late updates, before the UI lays out

void WorldLabel::Visit(Fields& f) {
    f("target", target);
    f("worldOffset", worldOffset);
    f("followActive", followActive);
    f("priority", priority);
    f("worldSize", worldSize);
    f("minScale", minScale);
    f("maxScale", maxScale);
}

void WorldLabel::Awake() {
    rect_ = GetComponent<RectTransform>();
    // Only the first child counts as content. A label without one is still positioned, but
    // followActive and distance scaling have no effect on it.
    if (Transform* c = transform().firstChild()) content_ = c->gameObject().GetComponent<RectTransform>();
}

void WorldLabel::OnEnable() {
    if (Engine* e = Engine::TryGet()) {
        e->System<WorldLabelSystem>().Add(this);
        registered_ = true;
    }
}

void WorldLabel::OnDisable() {
    // A label enabled without an engine was not added, so there is nothing to take out.
    if (registered_)
        if (Engine* e = Engine::TryGet()) e->System<WorldLabelSystem>().Remove(this);
    registered_ = false;
    placed_ = false;
}

void LabelKeepOut::OnEnable() {
    if (Engine* e = Engine::TryGet()) e->System<WorldLabelSystem>().Add(this);
}

void LabelKeepOut::OnDisable() {
    if (Engine* e = Engine::TryGet()) e->System<WorldLabelSystem>().Remove(this);
}

WorldLabelSystem::WorldLabelSystem(Engine& engine) : active_(!engine.config().headless) {
    labels_.reserve(64);
    keepOuts_.reserve(16);
    placed_.reserve(64);
    keepOutRects_.reserve(16);
}

// The lists hold handles, not pointers: a label destroyed without its OnDisable reaching us
// (or destroyed by a label's own pass) reads as empty and is skipped, then dropped by the next
// Remove.
void WorldLabelSystem::Add(WorldLabel* l) {
    if (std::find(labels_.begin(), labels_.end(), l) == labels_.end()) labels_.emplace_back(l);
}
void WorldLabelSystem::Remove(WorldLabel* l) {
    std::erase_if(labels_, [l](const Ref<WorldLabel>& r) { return !r || r == l; });
}
void WorldLabelSystem::Add(LabelKeepOut* k) {
    if (std::find(keepOuts_.begin(), keepOuts_.end(), k) == keepOuts_.end()) keepOuts_.emplace_back(k);
}
void WorldLabelSystem::Remove(LabelKeepOut* k) {
    std::erase_if(keepOuts_, [k](const Ref<LabelKeepOut>& r) { return !r || r == k; });
}

void WorldLabelSystem::BeforeSceneReload() {
    // The lists hold raw pointers into the scene that is about to be replaced, so they are emptied
    // beforehand.
    labels_.clear();
    keepOuts_.clear();
    placed_.clear();
}

namespace {
// The clear space kept between two labels and between a label and the HUD, in canvas units:
// tags that touch read as one block, so the farther one yields before they meet.
constexpr float kLabelGap = 12.f;

bool Overlap(const UiRect& a, const UiRect& b) {
    // Strict comparisons: rectangles that merely share an edge do not overlap.
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}
}  // namespace

void WorldLabelSystem::LateUpdate() {
    placedCount_ = 0;
    if (!active_ || labels_.empty()) return;
    // Once per frame for every label: the camera, its matrices and the screen.
    const Camera* cam = Camera::main();
    const Mat4 vp = cam ? cam->viewProjectionMatrix() : Mat4(1.f);
    const float w = float(std::max(1, Screen::width())), h = float(std::max(1, Screen::height()));
    // Pixels per scene unit at depth 1: the projection's vertical focal length over half the height.
    const float focal = cam ? cam->projectionMatrix()[1][1] * h * 0.5f : 1.f;

    placed_.clear();
    // By index: showing or hiding a label's content may enable or disable other labels, which
    // adds to or removes from this list.
    for (size_t li = 0; li < labels_.size(); ++li) {
        WorldLabel* l = labels_[li].Get();
        if (!l) continue;
        l->placed_ = false;
        SceneObject* t = l->target.Get();
        bool show = t != nullptr;
        if (t && l->followActive) show = t->activeInHierarchy() && t->transform().lossyScale().x > 0.05f;
        Vec4 clip{0.f};
        if (show && cam) {
            clip = vp * Vec4(t->transform().position() + l->worldOffset, 1.f);
            if (clip.w <= 1e-4f) show = false;
        }
        RectTransform* content = l->content_.Get();
        if (l->followActive && content && content->gameObject().activeSelf() != show)
            content->gameObject().SetActive(show);
        RectTransform* rt = l->rect_.Get();
        if (!show || !rt || !cam) continue;
        if (content && !content->gameObject().activeInHierarchy()) continue;  // nothing to draw
        if (!l->canvas_) l->canvas_ = rt->rootCanvas();
        const Canvas* canvas = l->canvas_.Get();
        const float sf = canvas ? canvas->scaleFactor() : 1.f;
        if (sf <= 0) continue;
        const Vec2 ndc = Vec2(clip) / clip.w;
        const Vec2 px{(ndc.x * 0.5f + 0.5f) * w, (ndc.y * 0.5f + 0.5f) * h};
        rt->SetAnchoredPosition(px / sf);
        float scale = 1.f;
        if (l->worldSize > 0 && content) {
            const float pixelsTall = l->worldSize * focal / clip.w;
            const float authored = std::max(1.f, content->rect().height() * sf);
            scale = std::clamp(pixelsTall / authored, l->minScale, std::max(l->minScale, l->maxScale));
        }
        // The content's screen rectangle from the label's point: its offset and rect in canvas
        // units through the label's scale and the canvas's (content is neither rotated nor scaled
        // by anything else), without walking the hierarchy's matrices.
        UiRect r{px, px};
        if (content) {
            const Vec3 ls = content->transform().localScale();
            const Vec2 off = Vec2(content->transform().localPosition()) * (scale * sf);
            const UiRect cr = content->rect();
            r.min = px + off + cr.min * Vec2(ls) * (scale * sf);
            r.max = px + off + cr.max * Vec2(ls) * (scale * sf);
        }
        const float halfGap = 0.5f * kLabelGap * sf;
        r.min -= Vec2(halfGap);
        r.max += Vec2(halfGap);
        placed_.push_back({l, clip.w, scale, r});
    }
    // Nearest and most important first; the rest yield where they would overlap. Insertion sort:
    // stable and without a scratch buffer.
    auto before = [](const Placed& a, const Placed& b) {
        if (a.label->priority != b.label->priority) return a.label->priority > b.label->priority;
        return a.depth < b.depth;
    };
    for (size_t i = 1; i < placed_.size(); ++i)
        for (size_t j = i; j > 0 && before(placed_[j], placed_[j - 1]); --j) std::swap(placed_[j], placed_[j - 1]);
    // The HUD rectangles, once: a panel scaled away keeps nothing out.
    keepOutRects_.clear();
    if (!placed_.empty())
        for (const Ref<LabelKeepOut>& kref : keepOuts_) {
            const LabelKeepOut* k = kref.Get();
            if (!k || !k->gameObject().activeInHierarchy()) continue;
            if (RectTransform* kr = k->GetComponent<RectTransform>()) {
                const UiRect r = kr->ScreenRect();
                if (r.width() > 0.5f && r.height() > 0.5f) keepOutRects_.push_back(r);
            }
        }
    for (size_t i = 0; i < placed_.size(); ++i) {
        Placed& p = placed_[i];
        Transform& lt = p.label->transform();
        lt.SetLocalScale(Vec3(p.scale, p.scale, 1.f));
        bool clear = true;
        for (const UiRect& k : keepOutRects_)
            if (Overlap(p.rect, k)) {
                clear = false;
                break;
            }
        for (size_t j = 0; clear && j < i; ++j)
            if (placed_[j].label->placed_ && Overlap(p.rect, placed_[j].rect)) clear = false;
        if (!clear) {
            lt.SetLocalScale(Vec3(0.f, 0.f, 1.f));  // yields this frame
            continue;
        }
        p.label->placed_ = true;
        ++placedCount_;
    }
    placed_.clear();  // its label pointers are good for this pass only
}

}  // namespace pw
