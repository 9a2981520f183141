#pragma once
// Small helpers on scene nodes, positions, colours, numbers, strings, lists, rigid bodies,
// cameras, navigation agents and scroll views, a path mover, and the timing helpers built on the
// engine's sequences. Static and stateless; main thread only.
//
// Random picks draw from the engine's one seeded source (pw::Random), so a run replays from its
// seed. Picks from an empty list throw std::out_of_range with the messages below; a draw whose
// exclusions leave no candidate throws std::invalid_argument instead of looping for ever.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Math.h"
#include "platform/Random.h"
#include "platform/Scene.h"
#include "platform/Sequence.h"
#include "platform/Tweens.h"

namespace pw {

class Camera;
class MeshRenderer;
class NavAgent;
class RectTransform;
class Rigidbody;
class RenderTexture;
class ScrollRect;
struct Bounds;

class Extensions {
public:
    // ---- node and position helpers -------------------------------------------------------
    static void SetLocalX(Transform& t, float x);
    static void SetLocalY(Transform& t, float y);
    static void SetLocalZ(Transform& t, float z);
    static void AddLocalX(Transform& t, float dx);
    static void AddLocalY(Transform& t, float dy);
    static void AddLocalZ(Transform& t, float dz);
    // World coordinates.
    static void SetX(Transform& t, float x);
    static void SetY(Transform& t, float y);
    static void SetZ(Transform& t, float z);
    static void AddX(Transform& t, float dx);
    static void AddY(Transform& t, float dy);
    static void AddZ(Transform& t, float dz);
    static Vec3 SetX(Vec3 p, float x) { return {x, p.y, p.z}; }
    static Vec3 SetY(Vec3 p, float y) { return {p.x, y, p.z}; }
    static Vec3 SetZ(Vec3 p, float z) { return {p.x, p.y, z}; }
    static Vec3 ResetX(Vec3 p) { return {0.f, p.y, p.z}; }
    static Vec3 ResetY(Vec3 p) { return {p.x, 0.f, p.z}; }
    static Vec3 ResetZ(Vec3 p) { return {p.x, p.y, 0.f}; }
    // Adds `amount` on axis 0 (x), 1 (y) or 2 (z); any other axis returns `p` unchanged.
    static Vec3 IncreaseOnAxis(Vec3 p, int axis, float amount);
    // The world rotation that looks from the node's position toward `target`, world up kept up.
    // Identity when the target is the node's own position.
    static Quat GetLookAtRotation(const Transform& node, Vec3 target);
    // Turns the node toward `point` with the height difference ignored.
    static void LookAtY(Transform& node, Vec3 point);
    static Transform* GetLastChild(const Transform& node) { return node.lastChild(); }
    // The rotation whose +Z points along `direction`, world up kept up (+Z as up when the direction
    // is vertical); identity for a zero direction.
    static Quat LookRotation(Vec3 direction);

    // ---- numbers, strings and colours ----------------------------------------------------
    static bool IsEven(int v) { return (v & 1) == 0; }
    static bool Between(int num, int lower, int upper, bool inclusive = true) {
        return inclusive ? lower <= num && num <= upper : lower < num && num < upper;
    }
    static bool IsNumberBetweenRange(float number, float bound1, float bound2);
    // (value + 9) / 10 * 10 with truncating division: the multiple of ten at or above a
    // non-negative value.
    static int RoundUp(int value);
    // The number with thousands grouped by "." and no decimals, rounded half away from zero:
    // "1234567" -> "1.234.567". "0" stays "0". Text that is not a decimal number comes back
    // unchanged.
    static std::string FormatAsDotted(std::string_view numericText);
    // Thousands grouped by ",": 1234567 -> "1,234,567".
    static std::string FormatAsComma(int value);
    // A space before every capital A-Z, a leading one included: "MaxSpeed" -> " Max Speed".
    static std::string AddSpacesToSentence(std::string_view text);
    static bool IsNullOrEmpty(const char* text) { return text == nullptr || *text == '\0'; }
    static bool IsNullOrEmpty(std::string_view text) { return text.empty(); }
    static Color SetAlpha(Color c, float alpha) { return {c.r, c.g, c.b, alpha}; }
    static Color WithAlpha(Color c, float alpha) { return SetAlpha(c, alpha); }

    // ---- lists ---------------------------------------------------------------------------
    template <class T>
    static const T& RandomItem(const std::vector<T>& list) {
        if (list.empty()) throw std::out_of_range("Cannot select a random item from an empty list");
        return list[size_t(Random::Range(0, int(list.size())))];
    }
    template <class T>
    static T RemoveRandom(std::vector<T>& list) {
        if (list.empty()) throw std::out_of_range("Cannot remove a random item from an empty list");
        const size_t i = size_t(Random::Range(0, int(list.size())));
        T item = std::move(list[i]);
        list.erase(list.begin() + std::ptrdiff_t(i));
        return item;
    }
    // Fisher-Yates: for n from the count down to 2, swap element n - 1 with a random one of [0, n).
    template <class T>
    static void Shuffle(std::vector<T>& list) {
        for (int n = int(list.size()); n > 1; --n) {
            const int k = Random::Range(0, n);
            using std::swap;
            swap(list[size_t(k)], list[size_t(n - 1)]);
        }
    }

    // ---- scene and rendering -------------------------------------------------------------
    // False without a renderer; otherwise whether its world bounds touch the camera's view volume.
    static bool IsRendererVisible(const Camera& camera, const MeshRenderer* renderer);
    // The bounds enclosing every renderer on the node and below it, inactive ones included.
    // False (and `out` untouched) when there is none.
    static bool GetWorldBound(const SceneObject& node, Bounds& out);
    // Whether the object's layer is in `mask`, computed on signed 32 bits as layer masks are:
    // layer 31 is the sign bit, so it never counts.
    static bool IsInLayerMask(const SceneObject& object, int32_t mask);
    // Adds a component of the same type to `destination` and copies every authored field (the
    // type's Visit list) from `component`. References are copied as they are. Returns the new
    // component, or nullptr when the type cannot be created.
    static Component* CopyComponent(SceneObject& destination, const Component& component);
    template <class T>
    static T* CopyComponent(SceneObject& destination, const T& component) {
        return static_cast<T*>(CopyComponent(destination, static_cast<const Component&>(component)));
    }

    // Clears the render texture's colour and depth to `color` and restores the render target
    // that was active before. Needs the GL context the texture was made in.
    static void SetRenderTextureColor(const RenderTexture& texture, Color color);

    // ---- physics and navigation ----------------------------------------------------------
    // Adds the launch velocity of MathsAndPhysics::GetThrowForceFromAtoB (from the node's world
    // position, gravity -9.81) to the node's Rigidbody as an instant velocity change. Nothing
    // happens when the node has no Rigidbody.
    static void Throw2D(SceneObject& node, Vec3 target, float maxHeight);
    // The same with Get3DThrowForceFromAtoB (x and z).
    static void Throw3D(SceneObject& node, Vec3 target, float maxHeight);
    // Throw2D on the given body, measured from `node`.
    static void Throw(SceneObject& node, Rigidbody& body, Vec3 target, float maxHeight);
    // Where the ray from the camera through the mouse pointer hits a collider of `layerMask`
    // within 500 units; the zero position when nothing is hit or no mouse pointer is down.
    static Vec3 MousePosition(const Camera& camera, int32_t layerMask);
    static constexpr float kMouseRayLength = 500.f;
    // -1 while the path is being computed, when it is invalid or has no corners; otherwise the
    // length of the whole path, corner to corner.
    static float GetPathRemainingDistance(const NavAgent& agent);
    // Moves the node along a smooth curve from its position through `path` (world points) over
    // `duration` seconds, advanced on the fixed step with the default ease. The node keeps facing
    // along the curve, upright. `onCompleteJobs` runs on arrival. The motion ends silently if the
    // node dies first.
    static Tween MoveOnPath(SceneObject& node, const std::vector<Vec3>& path, float duration,
                            std::function<void()> onCompleteJobs = {});

    // ---- UI ------------------------------------------------------------------------------
    // Scrolls `content` so that `item` sits at the view's edge: with c and i the content's and the
    // item's positions in the scroll view's local space, the content's anchored x becomes
    // c.x - i.x - the item's width (y with the height when !isX); the other coordinate is kept.
    static void SetSnapToChild(const ScrollRect& scrollView, RectTransform& content, const RectTransform& item,
                               bool isX);

    // ---- timing (sequences owned by `owner`: they end if it is destroyed first) -----------
    // Calls `action` after `delaySeconds` of real time (at least one frame).
    static SequenceHandle Delay(Component& owner, std::function<void()> action, float delaySeconds);
    // Runs `sequence` to its end, then calls `run`. A sequence that ends at once runs `run` at once.
    static SequenceHandle Then(Component& owner, Task sequence, std::function<void()> run);
};

}  // namespace pw
