// How the built-in widgets draw themselves through a UiPainter (platform/Ui.h): the painter's
// quad, the image (plain, sliced, linear and radial fills) and the label. The floating
// joystick's Draw is with the rest of it, in Joystick.cpp.
#include <algorithm>
#include <cmath>

#include "platform/Ui.h"

namespace pw {

void UiPainter::Quad(Vec2 p00, Vec2 p10, Vec2 p11, Vec2 p01, Vec2 uv00, Vec2 uv11, Vec4 color) {
    const Vertex a{p00, uv00, color}, b{p10, {uv11.x, uv00.y}, color}, c{p11, uv11, color},
        d{p01, {uv00.x, uv11.y}, color};
    Triangle(a, b, c);
    Triangle(a, c, d);
}

void Graphic::Draw(UiPainter&, const UiDrawState&) const {}

void UiImage::Draw(UiPainter& painter, const UiDrawState& state) const {
    const RectTransform& rt = state.rect;
    Vec4 tint = color.ToVec4();
    tint.a *= state.alpha;
    if (state.greyed) {
        // A button that cannot be pressed: its colour drained to a darker grey.
        const float lum = 0.3f * tint.r + 0.59f * tint.g + 0.11f * tint.b;
        tint = Vec4(glm::mix(Vec3(tint), Vec3(lum * 0.75f + 0.08f), 0.85f), tint.a);
    }
    if (tint.a <= 0.f) return;
    Vec3 c[4];
    rt.GetWorldCorners(c);  // bottom-left, top-left, top-right, bottom-right
    const Vec2 o(c[0]), ex = Vec2(c[3]) - o, ey = Vec2(c[1]) - o;
    // (u, v) in 0..1 over the rect, v up; sprite rows run from the top.
    auto at = [&](Vec2 uv) { return o + ex * uv.x + ey * uv.y; };
    auto tex = [](Vec2 uv) { return Vec2(uv.x, 1.f - uv.y); };
    painter.Begin(UiTexture::Of(sprite));
    if (imageType == ImageType::Sliced && sliceBorder > 0) {
        const Vec2 texSize = painter.SpriteSize(sprite);
        const UiRect r = rt.rect();
        if (texSize.x > 0 && r.width() > 0 && r.height() > 0) {
            // Border as a share of the rect (canvas units) and of the sprite (pixels).
            const float bx = std::min(0.5f, sliceBorder / r.width()), by = std::min(0.5f, sliceBorder / r.height());
            const float tx = std::min(0.5f, sliceBorder / texSize.x), ty = std::min(0.5f, sliceBorder / texSize.y);
            const float xs[4] = {0.f, bx, 1.f - bx, 1.f}, ys[4] = {0.f, by, 1.f - by, 1.f};
            const float us[4] = {0.f, tx, 1.f - tx, 1.f}, vs[4] = {0.f, ty, 1.f - ty, 1.f};
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
                    painter.Quad(at({xs[i], ys[j]}), at({xs[i + 1], ys[j]}), at({xs[i + 1], ys[j + 1]}),
                                 at({xs[i], ys[j + 1]}), tex({us[i], vs[j]}), tex({us[i + 1], vs[j + 1]}), tint);
                }
            return;
        }
    }
    const FillGeometry f = Fill();
    if (!f.radial || std::abs(f.sweepDegrees) >= 360.f) {
        const Vec2 lo = f.radial ? Vec2(0.f) : f.uvMin, hi = f.radial ? Vec2(1.f) : f.uvMax;
        if (hi.x <= lo.x || hi.y <= lo.y) return;
        painter.Quad(at(lo), at({hi.x, lo.y}), at(hi), at({lo.x, hi.y}), tex(lo), tex(hi), tint);
        return;
    }
    if (f.sweepDegrees == 0.f) return;
    // A pie from the centre: between consecutive boundary points (the sweep's ends and the
    // square's corners inside it) the boundary is straight, so each triangle is exact.
    const float a0 = std::min(f.startDegrees, f.startDegrees + f.sweepDegrees);
    const float a1 = std::max(f.startDegrees, f.startDegrees + f.sweepDegrees);
    auto boundary = [](float deg) {
        const float r = deg * kDeg2Rad;
        const Vec2 d(std::cos(r), std::sin(r));
        return Vec2(0.5f) + d * (0.5f / std::max(std::abs(d.x), std::abs(d.y)));
    };
    const Vec2 centre(0.5f);
    const UiPainter::Vertex vc{at(centre), tex(centre), tint};
    float prev = a0;
    for (float k = std::ceil((a0 - 45.f) / 90.f);; k += 1.f) {
        const float corner = 45.f + 90.f * k;
        const float next = corner < a1 ? corner : a1;
        if (next > prev) {
            const Vec2 p = boundary(prev), q = boundary(next);
            painter.Triangle(vc, {at(p), tex(p), tint}, {at(q), tex(q), tint});
        }
        prev = next;
        if (next >= a1) break;
    }
}

void Text::Draw(UiPainter& painter, const UiDrawState& state) const { painter.Label(*this, state.rect, state.alpha); }

}  // namespace pw
