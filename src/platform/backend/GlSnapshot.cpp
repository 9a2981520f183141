#include "platform/backend/GlSnapshot.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/Render.h"
#include "platform/RenderTexture.h"
#include "platform/Scene.h"
#include "platform/backend/GlRenderer.h"

namespace pw {

namespace {
// Halves an image with a 2 × 2 box filter in straight alpha: colours are weighted by their
// coverage, so the transparent background does not darken the model's edges.
Image Half(const Image& src) {
    Image out(src.width() / 2, src.height() / 2);
    uint8_t* d = out.MutableData();
    const uint8_t* s = src.data();
    const size_t stride = size_t(src.width()) * 4;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            float rgb[3] = {0, 0, 0}, a = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const uint8_t* p = s + size_t(2 * y + dy) * stride + size_t(2 * x + dx) * 4;
                    const float w = float(p[3]) / 255.f;
                    for (int c = 0; c < 3; ++c) rgb[c] += float(p[c]) * w;
                    a += w;
                }
            uint8_t* q = d + (size_t(y) * size_t(out.width()) + size_t(x)) * 4;
            for (int c = 0; c < 3; ++c) q[c] = a > 0 ? uint8_t(std::lround(std::clamp(rgb[c] / a, 0.f, 255.f))) : 0;
            q[3] = uint8_t(std::lround(a / 4.f * 255.f));
        }
    return out;
}
}  // namespace

ModelSnapshot::Renderer GlSnapshotRenderer(GlRenderer& renderer) {
    // One render texture for every snapshot of this renderer, made on first use.
    auto target = std::make_shared<RenderTexture>();
    return [&renderer, target](SceneObject& root, const SnapshotDesc& desc) -> std::optional<Image> {
        RenderWorld* world = RenderWorld::Current();
        if (!world || !renderer.initialized() || desc.size < 4) return std::nullopt;
        std::vector<MeshRenderer*> meshes;
        root.GetComponentsInChildren(meshes);
        std::vector<Vec3> corners;
        for (MeshRenderer* m : meshes) {
            if (!m->isDrawn()) continue;
            const Bounds b = m->bounds();
            for (int i = 0; i < 8; ++i)
                corners.push_back({(i & 1) ? b.max().x : b.min().x, (i & 2) ? b.max().y : b.min().y,
                                   (i & 4) ? b.max().z : b.min().z});
        }
        if (corners.empty()) return std::nullopt;

        // Frame the model: centre its extent across the view and back off until its larger side
        // spans `fill` of the image at the model's nearest depth.
        const Quat q = QuatFromEuler(desc.viewEuler);
        const Vec3 right = q * Vec3(1, 0, 0), up = q * Vec3(0, 1, 0), fwd = q * Vec3(0, 0, 1);
        Vec3 lo(1e30f), hi(-1e30f);
        for (const Vec3& c : corners) {
            const Vec3 v{glm::dot(c, right), glm::dot(c, up), glm::dot(c, fwd)};
            lo = glm::min(lo, v);
            hi = glm::max(hi, v);
        }
        const float halfFov = std::clamp(desc.fieldOfView, 5.f, 90.f) * 0.5f * kDeg2Rad;
        const float half =
            std::max(0.5f * std::max(hi.x - lo.x, hi.y - lo.y), 1e-3f) / std::clamp(desc.fill, 0.1f, 1.f);
        const Vec3 aim = right * (0.5f * (lo.x + hi.x)) + up * (0.5f * (lo.y + hi.y)) + fwd * lo.z;
        const float dist = half / std::tan(halfFov);
        const float depth = hi.z - lo.z;

        Scene& scene = root.scene();
        SceneObject* holder = scene.Create({.name = "SnapshotCamera", .active = false});
        holder->transform().SetPosition(aim - fwd * dist);
        holder->transform().SetRotation(q);
        // On an inactive object the camera never joins the world's list, so no frame draws with it.
        Camera* cam = holder->AddComponent<Camera>();
        cam->fieldOfView = desc.fieldOfView;
        cam->nearClipPlane = std::max(0.02f, dist * 0.5f);
        cam->farClipPlane = dist + depth + 0.5f;
        cam->backgroundColor = {0.5f, 0.5f, 0.5f, 0.f};
        cam->SetAspect(1.f);

        const int px = desc.size * 2;
        std::optional<Image> result;
        std::string why;
        if ((target->valid() && target->width() == px) || target->Create(px, px, &why)) {
            // Shadows over the model's own size only, so the shadow map's texels are fine on it.
            const float shadowDistance = renderer.settings.shadowDistance;
            renderer.settings.shadowDistance = dist + depth + 1.f;
            renderer.Prepare(*world, *cam, px, px);
            renderer.Submit(target.get(), true);
            renderer.settings.shadowDistance = shadowDistance;
            Image pixels;
            if (target->ReadPixels(pixels) && pixels.width() == px && pixels.height() == px) result = Half(pixels);
        } else {
            Log::Error("ModelSnapshot: no render texture: " + why);
        }
        scene.Destroy(holder);
        return result;
    };
}

}  // namespace pw
