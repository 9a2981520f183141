// The Camera component and the visibility test (platform/Render.h).
#include "platform/Render.h"

#include <algorithm>
#include <cmath>

#include "platform/Screen.h"

namespace pw {

// ============================================================================================
// Camera
// The copy is a new camera: it is listed when it is enabled, not because the original was.
Camera::Camera(const Camera& o)
    : Component(o),
      fieldOfView(o.fieldOfView),
      nearClipPlane(o.nearClipPlane),
      farClipPlane(o.farClipPlane),
      backgroundColor(o.backgroundColor),
      depth(o.depth),
      aspectOverride_(o.aspectOverride_) {}

// Takes the camera off the render world's list, so the list does not keep a pointer to a dead
// camera.
Camera::~Camera() { OnDisable(); }

void Camera::Visit(Fields& f) {
    f("fieldOfView", fieldOfView);
    f("nearClipPlane", nearClipPlane);
    f("farClipPlane", farClipPlane);
    f("backgroundColor", backgroundColor);
    f("depth", depth);
}

void Camera::OnEnable() {
    if (RenderWorld* w = RenderWorld::Current()) w->Add(this);
}

// Can run more than once for one camera, since OnDestroy and the destructor both come here, so
// Remove has to accept a camera that is no longer listed.
void Camera::OnDisable() {
    if (RenderWorld* w = RenderWorld::Current()) w->Remove(this);
}

void Camera::OnDestroy() { OnDisable(); }

int Camera::pixelWidth() const { return Screen::width(); }
int Camera::pixelHeight() const { return Screen::height(); }

// A positive override wins over the screen's shape; a screen of zero height gives 1 instead of a
// division by zero.
float Camera::aspect() const {
    if (aspectOverride_ > 0) return aspectOverride_;
    const int h = pixelHeight();
    return h > 0 ? float(pixelWidth()) / float(h) : 1.f;
}

Mat4 Camera::worldToCameraMatrix() const {
    const Transform& t = gameObject().transform();
    // Rigid part only: a scaled camera does not distort the view. The Z flip turns the camera's
    // +Z forward into OpenGL's -Z.
    const Mat4 rigid = glm::translate(Mat4(1.f), t.position()) * glm::mat4_cast(t.rotation());
    // The flip is applied after the inverse: a point 5 units ahead is at z = 5 in the camera's
    // rigid frame and ends at z = -5.
    return glm::scale(Mat4(1.f), Vec3(1, 1, -1)) * glm::inverse(rigid);
}

Mat4 Camera::projectionMatrix() const {
    const float n = std::max(nearClipPlane, 1e-4f);
    // Keeps far beyond near, as equal planes would divide by zero: near 0.1 with far 0.05 gives
    // far 0.1001.
    const float f = std::max(farClipPlane, n * 1.001f);
    const float fov = std::clamp(fieldOfView, 0.01f, 179.f);
    return glm::perspective(fov * kDeg2Rad, aspect(), n, f);
}

Mat4 Camera::viewProjectionMatrix() const {
    // The key must hold every input of the two matrices; one left out would let a stale product be
    // returned when only it changes.
    const ViewKey key{gameObject().transform().version(), aspect(), fieldOfView, nearClipPlane, farClipPlane};
    if (!viewValid_ || !(key == viewKey_)) {
        viewProjection_ = projectionMatrix() * worldToCameraMatrix();
        viewKey_ = key;
        viewValid_ = true;
    }
    return viewProjection_;
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    const Vec4 clip = viewProjectionMatrix() * Vec4(world, 1.f);
    const Transform& t = gameObject().transform();
    // Depth is the distance along the camera's forward axis in world units, negative behind it,
    // not the clip-space depth.
    const float z = glm::dot(world - t.position(), t.forward());
    // A point level with the camera has w near 0 and no projection, so it reports the centre of
    // the view.
    if (std::abs(clip.w) < 1e-12f) return {0.5f, 0.5f, z};
    return {clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f, z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    const Vec3 v = WorldToViewportPoint(world);
    return {v.x * float(pixelWidth()), v.y * float(pixelHeight()), v.z};
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
    const float w = float(std::max(1, pixelWidth())), h = float(std::max(1, pixelHeight()));
    const Vec2 ndc(screen.x / w * 2.f - 1.f, screen.y / h * 2.f - 1.f);
    const Mat4 inv = glm::inverse(viewProjectionMatrix());
    // Unprojects the pixel at both depth ends; the ray therefore starts on the near plane, not at
    // the camera.
    Vec4 a = inv * Vec4(ndc, -1.f, 1.f), b = inv * Vec4(ndc, 1.f, 1.f);
    a /= a.w;
    b /= b.w;
    return {Vec3(a), glm::normalize(Vec3(b) - Vec3(a))};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    const Ray r = ScreenPointToRay({screen.x, screen.y});
    const Transform& t = gameObject().transform();
    // screen.z is depth along forward, as WorldToScreenPoint returns it, so a slanted ray must go
    // further: depth 10 with along 0.5 travels 20 units.
    const float along = glm::dot(r.direction, t.forward());
    return t.position() + r.direction * (along > 1e-6f ? screen.z / along : screen.z);
}

// The first listed camera with the tag wins, then the first listed of any tag; null without a
// world or cameras.
Camera* Camera::main() {
    const RenderWorld* w = RenderWorld::Current();
    if (!w) return nullptr;
    for (Camera* c : w->cameras())
        if (c->gameObject().CompareTag("MainCamera")) return c;
    return w->cameras().empty() ? nullptr : w->cameras().front();
}

bool IsVisible(const MeshRenderer& renderer, const Camera& camera) {
    return camera.frustum().Intersects(renderer.bounds());
}

}  // namespace pw
