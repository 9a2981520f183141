/*
 * Turns the player controller's current arrow target into on-screen guidance, once per frame in
 * LateUpdate. Each pass runs the notice timer, hands the pulse to the target's pad through SetPad,
 * places the world marker, then projects the target to decide which of the two screen arrows to
 * show. One phase value drives every bob and pulse, so they swing together. ShowNotice works apart
 * from the target: it sets the text and a remaining time that LateUpdate counts down.
 */
#include "game/progression/GuideMarker.h"

#include <algorithm>
#include <cmath>

#include "game/worker/PlayerController.h"
#include "platform/Localization.h"
#include "platform/Render.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/Ui.h"

namespace pw {

PW_COMPONENT(GuideMarker);

void GuideMarker::Visit(Fields& f) {
    f("worldArrow", worldArrow);
    f("targetArrow", targetArrow);
    f("arrowBob", arrowBob);
    f("edgeArrow", edgeArrow);
    f("topBand", topBand);
    f("notice", notice);
    f("pads", pads);
    f("height", height);
    f("bobAmplitude", bobAmplitude);
    f("bobSpeed", bobSpeed);
    f("wellInside", wellInside);
    f("edgeInset", edgeInset);
    f("padPulse", padPulse);
    f("noticeSeconds", noticeSeconds);
}

// Everything starts hidden, and LateUpdate switches on what the target calls for. The label
// reserves room for the longest localised notice, so showing one later need not grow its text.
void GuideMarker::Start() {
    if (SceneObject* a = worldArrow.Get()) a->SetActive(false);
    if (RectTransform* e = edgeArrow.Get()) e->gameObject().SetActive(false);
    if (RectTransform* a = targetArrow.Get()) a->gameObject().SetActive(false);
    if (Text* t = notice.Get()) {
        t->gameObject().SetActive(false);
        size_t longest = 0;
        for (std::string_view key : kNotices) longest = std::max(longest, Localization::TextFor(key).size());
        t->ReserveText(longest);
    }
}

// An inactive target is still returned here; LateUpdate is what treats it as none.
SceneObject* GuideMarker::currentTarget() const {
    PlayerController* pc = PlayerController::Instance();
    return pc && pc->showArrow() ? pc->arrowTarget() : nullptr;
}

void GuideMarker::ShowNotice(std::string_view key) {
    Text* t = notice.Get();
    if (!t) return;
    // The text is set only when the key changes; repeating the same key just restarts the time.
    if (noticeKey_ != key) {
        noticeKey_.assign(key.data(), key.size());
        t->SetText(Localization::TextFor(key));  // the key itself when it has no text
    }
    noticeLeft_ = noticeSeconds;
    if (!t->gameObject().activeSelf()) t->gameObject().SetActive(true);
}

// The early return matters: padScale_ must be read once per target, because a scale read during
// the pulse would be taken as the resting size and the pad would creep larger. The old pad is
// restored before the new one is read, which also covers two targets sharing one pad.
void GuideMarker::SetPad(SceneObject* target) {
    if (target == padTarget_.Get()) return;
    if (SceneObject* old = pad_.Get()) old->transform().SetLocalScale(padScale_);
    padTarget_ = target;
    pad_.Reset();
    if (!target) return;
    for (const Pad& p : pads)
        if (p.target.Get() == target)
            if (SceneObject* pad = p.pad.Get()) {
                pad_ = pad;
                padScale_ = pad->transform().localScale();
                break;
            }
}

void GuideMarker::LateUpdate() {
    const float dt = Time::unscaledDeltaTime();
    if (noticeLeft_ > 0) {
        noticeLeft_ -= dt;
        if (noticeLeft_ <= 0)
            if (Text* t = notice.Get()) t->gameObject().SetActive(false);
    }

    SceneObject* target = currentTarget();
    if (target && !target->activeInHierarchy()) target = nullptr;
    SetPad(target);
    // The wrap to one turn is done in double, so the sine stays smooth when the running time has
    // grown large. At bobSpeed 4 a full swing takes about 1.57 s.
    const float phase = float(std::fmod(Time::time() * double(bobSpeed), 6.283185307179586));
    if (SceneObject* pad = pad_.Get()) {
        // k runs from 1 to 1 + padPulse, so 0.12 gives 1.0 to 1.12: the pad never shrinks below
        // its resting size. Y is left alone.
        const float k = 1.f + padPulse * (0.5f + 0.5f * std::sin(phase));
        pad->transform().SetLocalScale({padScale_.x * k, padScale_.y, padScale_.z * k});
    }
    SceneObject* arrow = worldArrow.Get();
    if (arrow && arrow->activeSelf() != (target != nullptr)) arrow->SetActive(target != nullptr);
    const Vec3 at = target ? target->transform().position() : Vec3(0.f);
    if (arrow && target) arrow->transform().SetPosition(at + Vec3(0, height + bobAmplitude * std::sin(phase), 0));

    RectTransform* edge = edgeArrow.Get();
    RectTransform* over = targetArrow.Get();
    bool show = false, overShown = false;
    Vec3 overAt{0.f}, edgeAt{0.f};
    float edgeAngle = 0;
    Camera* cam = target ? Camera::main() : nullptr;
    if (cam && (edge || over)) {
        const float w = float(Screen::width()), h = float(Screen::height());
        // The view without the band at the top: what the player reads as "on screen".
        float top = h;
        if (RectTransform* band = topBand.Get()) {
            Canvas* c = band->rootCanvas();
            // rect().min.y is in canvas units from the pivot, hence the scale factor: pivot at
            // 1000, min.y -50 and scale 2 give 900. The clamp keeps at least the lower half of the
            // screen as view.
            const float bandBottom = band->transform().position().y + band->rect().min.y * (c ? c->scaleFactor() : 1.f);
            top = std::clamp(bandBottom, h * 0.5f, h);
        }
        const Vec3 p = cam->WorldToScreenPoint(at + Vec3(0, 0.5f, 0));
        const float mx = w * wellInside, my = h * wellInside;
        // With a 1000 x 2000 screen, top 1800 and wellInside 0.1, x must lie in 100..900 and y in
        // 200..1600. A target behind the camera is never inside.
        const bool inside = p.z > 0 && p.x >= mx && p.x <= w - mx && p.y >= my && p.y <= top - my;
        show = !inside && edge;
        if (over && p.z > 0) {
            Canvas* c = over->rootCanvas();
            const float sf = c ? c->scaleFactor() : 1.f;
            // Half the arrow's height plus a bob that is never negative: height 100, arrowBob 24
            // and scale 1 give 50 to 74 pixels above the projected point.
            const float lift = (over->rect().height() * 0.5f + arrowBob * (0.5f + 0.5f * std::sin(phase))) * sf;
            const Vec3 head = cam->WorldToScreenPoint(at + Vec3(0, height, 0));
            overAt = {head.x, head.y + lift, over->transform().position().z};
            overShown = head.z > 0 && head.x > -lift && head.x < w + lift && head.y > -lift && head.y < h + lift;
        }
        if (show) {
            Canvas* c = edge->rootCanvas();
            const float inset = edgeInset * (c ? c->scaleFactor() : 1.f);
            const Vec2 centre{w * 0.5f, (top + 0.f) * 0.5f};
            Vec2 d = Vec2(p.x, p.y) - centre;
            if (p.z <= 0) d = -d;  // behind the camera: the projection is mirrored
            if (glm::length(d) < 1e-3f) d = {0, -1};
            // Where the ray from the centre leaves the inset rectangle.
            const float hx = std::max(1.f, w * 0.5f - inset), hy = std::max(1.f, top * 0.5f - inset);
            // The smaller ratio is the side the ray meets first. With half extents 460 and 880 and
            // d = (920, 440), s = min(0.5, 2) = 0.5, giving an offset of (460, 220). A target near
            // the centre gets s above 1 and is pushed out to the border.
            const float s = std::min(hx / std::max(std::abs(d.x), 1e-4f), hy / std::max(std::abs(d.y), 1e-4f));
            const Vec2 pos = centre + d * s;
            edgeAt = {pos.x, pos.y, edge->transform().position().z};
            edgeAngle = std::atan2(d.y, d.x) * kRad2Deg;
        }
    }
    edgeShown_ = show;
    // An arrow that has just been shown is laid out before it is placed: the first layout of a
    // rect puts it at its authored anchored position and would undo a position set before it (the
    // very first frame showed the arrow at its anchor, off the target). Showing is rare, so the
    // extra layout pass costs nothing in steady state.
    bool shownNow = false;
    if (edge && edge->gameObject().activeSelf() != show) {
        edge->gameObject().SetActive(show);
        shownNow |= show;
    }
    if (over && over->gameObject().activeSelf() != overShown) {
        over->gameObject().SetActive(overShown);
        shownNow |= overShown;
    }
    if (shownNow) Ui::ForceRebuildLayoutImmediate(show ? *edge : *over);
    if (show) {
        edge->transform().SetPosition(edgeAt);
        edge->transform().SetLocalRotation(QuatFromEuler({0, 0, edgeAngle}));
    }
    if (overShown) over->transform().SetPosition(overAt);
}

}  // namespace pw
