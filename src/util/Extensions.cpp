/*
 * Carries out the scene, text, physics, UI and timing helpers, mostly by reading a value from an
 * engine object, computing a new one and handing it back in the same call. Nothing is kept between
 * calls; what must live on, such as a tween's last position or a delayed action, is held by the
 * tween or sequence. Copying a component takes two passes over its Visit list: one recorder
 * gathers the values, then one player writes them into the new component in the same order. The
 * throw helpers leave the ballistics to MathsAndPhysics and only apply the resulting velocity.
 */
#include "util/Extensions.h"

#include <variant>

#include "platform/Assert.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/RenderTexture.h"
#include "platform/Tweens.h"
#include "platform/Ui.h"
#include "util/MathsAndPhysics.h"

namespace pw {

// ---- node and position helpers -----------------------------------------------------------
void Extensions::SetLocalX(Transform& t, float x) {
    const Vec3 p = t.localPosition();
    t.SetLocalPosition({x, p.y, p.z});
}
void Extensions::SetLocalY(Transform& t, float y) {
    const Vec3 p = t.localPosition();
    t.SetLocalPosition({p.x, y, p.z});
}
void Extensions::SetLocalZ(Transform& t, float z) {
    const Vec3 p = t.localPosition();
    t.SetLocalPosition({p.x, p.y, z});
}
void Extensions::AddLocalX(Transform& t, float d) { t.SetLocalPosition(t.localPosition() + Vec3(d, 0, 0)); }
void Extensions::AddLocalY(Transform& t, float d) { t.SetLocalPosition(t.localPosition() + Vec3(0, d, 0)); }
void Extensions::AddLocalZ(Transform& t, float d) { t.SetLocalPosition(t.localPosition() + Vec3(0, 0, d)); }
// The inner call is the Vec3 overload, chosen by its argument type, so this does not call itself.
void Extensions::SetX(Transform& t, float x) { t.SetPosition(SetX(t.position(), x)); }
void Extensions::SetY(Transform& t, float y) { t.SetPosition(SetY(t.position(), y)); }
void Extensions::SetZ(Transform& t, float z) { t.SetPosition(SetZ(t.position(), z)); }
void Extensions::AddX(Transform& t, float d) { t.SetPosition(t.position() + Vec3(d, 0, 0)); }
void Extensions::AddY(Transform& t, float d) { t.SetPosition(t.position() + Vec3(0, d, 0)); }
void Extensions::AddZ(Transform& t, float d) { t.SetPosition(t.position() + Vec3(0, 0, d)); }

Vec3 Extensions::IncreaseOnAxis(Vec3 p, int axis, float amount) {
    // The range check keeps the index inside the vector's three coordinates; `p` is a copy, so the
    // caller's vector stays as it was.
    if (axis >= 0 && axis <= 2) p[axis] += amount;
    return p;
}

Quat Extensions::LookRotation(Vec3 dir) {
    // The test is on the squared length, so anything shorter than about 1e-6 counts as zero.
    // Normalizing such a vector could divide by zero and fill the rotation with NaN.
    if (glm::dot(dir, dir) < 1e-12f) return Quat(1, 0, 0, 0);
    dir = glm::normalize(dir);
    // Straight up or down: world up cannot be kept, so keep +Z as up (the engine's LookAt does too).
    const Vec3 up = std::abs(dir.y) > 0.9999f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    // The left-handed form is the one that turns +Z toward `dir`; the right-handed one would turn
    // -Z there. It expects a unit vector, hence the normalize above.
    return glm::quatLookAtLH(dir, up);
}

Quat Extensions::GetLookAtRotation(const Transform& node, Vec3 target) {
    return LookRotation(target - node.position());
}

// Giving the target the node's own height makes the direction level, so the node neither pitches
// up nor down.
void Extensions::LookAtY(Transform& node, Vec3 point) { node.LookAt({point.x, node.position().y, point.z}); }

// ---- numbers and strings -----------------------------------------------------------------
bool Extensions::IsNumberBetweenRange(float number, float bound1, float bound2) {
    // Taking the min and max lets the bounds come in either order, and both ends count: 5 lies
    // between 10 and 1, and so does 10.
    return std::min(bound1, bound2) <= number && number <= std::max(bound1, bound2);
}

// Adding 9 before the truncating division lifts all but exact multiples to the next ten: 21 gives
// 30 / 10 * 10 = 30, while 20 gives 29 / 10 * 10 = 20.
int Extensions::RoundUp(int value) {
    // 64-bit so that values near the top of the range do not overflow on the way.
    return int((int64_t(value) + 9) / 10 * 10);
}

namespace {
// Groups the digits of a non-negative integer text by threes from the right.
std::string GroupDigits(std::string_view digits, char separator) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    // The length of the short group at the left. For "1234567" it is 1, so separators go in before
    // indexes 1 and 4. For six digits it is 0, and the `i != 0` test below stops a separator from
    // opening the text.
    const size_t lead = digits.size() % 3;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (i % 3) == lead) out.push_back(separator);
        out.push_back(digits[i]);
    }
    return out;
}

// Unlike std::isspace, this does not depend on the locale and accepts negative char values.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

// Splits the text into sign, whole part and fraction, rounds the whole part as a string of digits,
// then groups it and puts the sign back: "-1234.5" becomes "1235", then "1.235", then "-1.235".
std::string Extensions::FormatAsDotted(std::string_view text) {
    if (text == "0") return "0";
    // Read as a decimal number: blanks around, an optional sign, digits with an optional "."
    // fraction. Done on the text itself so that any length rounds exactly.
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    std::string_view s = text.substr(b, e - b);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    const size_t dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    auto allDigits = [](std::string_view d) {
        for (char c : d)
            if (c < '0' || c > '9') return false;
        return true;
    };
    // Rejects empty text, a lone sign and a lone ".", but lets "5." and ".5" through. A second "."
    // ends up in the fraction and fails the digit test. The caller gets the untrimmed input back.
    if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction)) return std::string(text);

    std::string digits(whole);
    if (digits.empty()) digits = "0";
    // The first decimal alone decides, since 5 or more there means at least a half. The sign is
    // already off, so negative numbers round by magnitude too.
    if (!fraction.empty() && fraction[0] >= '5') {  // half away from zero
        // Carries by hand: trailing nines become zeros and the digit before them goes up by one,
        // so "1299" turns into "1300". When every digit was a nine, `i` reaches 0 and a new
        // leading 1 is needed: "999" turns into "1000".
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    // Leading zeros must go before grouping, or they would be counted as digits: "0001234" would
    // come out as "0.001.234".
    const size_t firstNonZero = digits.find_first_not_of('0');
    digits = firstNonZero == std::string::npos ? "0" : digits.substr(firstNonZero);
    std::string out = GroupDigits(digits, '.');
    // The sign is dropped when the number rounds to zero, so "-0.4" gives "0" and not "-0".
    if (negative && digits != "0") out.insert(out.begin(), '-');
    return out;
}

std::string Extensions::FormatAsComma(int value) {
    if (value == 0) return "0";
    const int64_t v = value;  // INT_MIN has no positive int
    // Only the magnitude is grouped and the sign is added afterwards; otherwise "-" would count as
    // a digit and -123456 would get a comma right after it.
    std::string out = GroupDigits(std::to_string(v < 0 ? -v : v), ',');
    if (v < 0) out.insert(out.begin(), '-');
    return out;
}

std::string Extensions::AddSpacesToSentence(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        // Each capital is split off on its own, so "HUD" becomes " H U D". Bytes outside A-Z,
        // those of UTF-8 letters included, pass through unchanged.
        if (c >= 'A' && c <= 'Z') out.push_back(' ');
        out.push_back(c);
    }
    return out;
}

// ---- scene and rendering -----------------------------------------------------------------
bool Extensions::IsRendererVisible(const Camera& camera, const MeshRenderer* renderer) {
    return renderer != nullptr && IsVisible(*renderer, camera);
}

bool Extensions::GetWorldBound(const SceneObject& node, Bounds& out) {
    std::vector<MeshRenderer*> renderers;
    node.GetComponentsInChildren(renderers, /*includeInactive=*/true);
    if (renderers.empty()) return false;
    // Starts from a real renderer's box instead of a default one, so the result encloses nothing
    // but renderers.
    Bounds b = renderers.front()->bounds();
    for (size_t i = 1; i < renderers.size(); ++i) b.Encapsulate(renderers[i]->bounds());
    out = b;
    return true;
}

bool Extensions::IsInLayerMask(const SceneObject& object, int32_t mask) {
    // Shift counts wrap at 32 as on the 32-bit masks they model; the bit is then read as signed.
    const int32_t bit = int32_t(uint32_t(1) << (uint32_t(object.layer) & 31u));
    // For layer 3 the bit is 8, and a mask holding it gives 8 > 0. For layer 31 the bit is the
    // lowest int32_t, so the result is negative or zero and the test fails.
    return (mask & bit) > 0;
}

// ---- physics and navigation --------------------------------------------------------------
void Extensions::Throw2D(SceneObject& node, Vec3 target, float maxHeight) {
    if (auto* body = node.GetComponent<Rigidbody>()) Throw(node, *body, target, maxHeight);
}

void Extensions::Throw3D(SceneObject& node, Vec3 target, float maxHeight) {
    auto* body = node.GetComponent<Rigidbody>();
    if (!body) return;
    const Vec3 v = MathsAndPhysics::Get3DThrowForceFromAtoB(node.transform().position(), target, maxHeight,
                                                            MathsAndPhysics::kGravity);
    // The formula yields a velocity, not a force, so it must go in as VelocityChange. It adds to
    // the motion the body already has, so the computed arc holds for a body at rest.
    body->AddForce(v, ForceMode::VelocityChange);
}

void Extensions::Throw(SceneObject& node, Rigidbody& body, Vec3 target, float maxHeight) {
    const Vec3 v = MathsAndPhysics::GetThrowForceFromAtoB(node.transform().position(), target, maxHeight,
                                                          MathsAndPhysics::kGravity);
    body.AddForce(v, ForceMode::VelocityChange);
}

Vec3 Extensions::MousePosition(const Camera& camera, int32_t layerMask) {
    const PointerState* mouse = Input::State().FindPointer(Input::kMouseId);
    if (!mouse) return Vec3(0.f);
    const Ray ray = camera.ScreenPointToRay(mouse->position);
    RaycastHit hit;
    // The zero vector also stands for "no hit", so a caller cannot tell a miss from a hit exactly
    // at the world origin.
    if (!Physics::Raycast(ray.origin, ray.direction, kMouseRayLength, layerMask, &hit)) return Vec3(0.f);
    return hit.point;
}

float Extensions::GetPathRemainingDistance(const NavAgent& agent) {
    // The -1 cannot be mistaken for a length, which is never negative, so callers should test for
    // a negative result before comparing distances.
    if (agent.pathPending() || !agent.pathValid() || agent.corners().empty()) return -1.f;
    return agent.path().Length();
}

Tween Extensions::MoveOnPath(SceneObject& node, const std::vector<Vec3>& path, float duration,
                             std::function<void()> onCompleteJobs) {
    // The engine's path tween fits a Catmull-Rom curve through the node's position and the points
    // and walks it at constant speed, so the tween's fraction is the fraction of the length.
    // The facing follows the direction of each step's motion, which is the curve's tangent.
    Ref<SceneObject> ref = &node;
    Tween t = Tweens::Get().Path(ref, std::span<const Vec3>(path.data(), path.size()), duration);
    t.UpdateOnFixed();
    // `last` starts at the position held before the first step and lives inside the callback,
    // which is why the lambda is mutable. The node is looked up through `ref` on each update
    // because it may be destroyed while the tween still runs.
    t.OnUpdate([ref, last = node.transform().position()]() mutable {
        SceneObject* o = ref.Get();
        if (!o) return;
        const Vec3 now = o->transform().position();
        const Vec3 step = now - last;
        // Steps shorter than about 1e-6 keep the present facing. Without this test LookRotation
        // would return identity for them and the node would snap round.
        if (glm::dot(step, step) > 1e-12f) o->transform().SetRotation(LookRotation(step));
        last = now;
    });
    if (onCompleteJobs) t.OnComplete(std::move(onCompleteJobs));
    return t;
}

// ---- UI ----------------------------------------------------------------------------------
void Extensions::SetSnapToChild(const ScrollRect& scrollView, RectTransform& content, const RectTransform& item,
                                bool isX) {
    Ui::System().EnsureLayout();  // positions of widgets made or moved this frame
    const Transform& view = scrollView.transform();
    // Both positions are brought into the view's space so that they can be subtracted. With c.x =
    // 50, i.x = 300 and an item 100 wide, the new anchored x is 50 - 300 - 100 = -350.
    const Vec3 c = view.InverseTransformPoint(content.transform().position());
    const Vec3 i = view.InverseTransformPoint(item.transform().position());
    const Vec2 old = content.anchoredPosition();
    if (isX)
        content.SetAnchoredPosition({c.x - i.x - item.rect().width(), old.y});
    else
        content.SetAnchoredPosition({old.x, c.y - i.y - item.rect().height()});
}

// ---- copying a component -----------------------------------------------------------------
namespace {
using FieldValue = std::variant<bool, int32_t, int64_t, float, double, std::string, Vec2, Vec3, Vec4, Color, Handle,
                                Binding, size_t /* list size */, std::monostate /* record */>;

// Records every field of a component in Visit order.
class FieldRecorder final : public Fields {
public:
    // Position in this list is all that identifies a value, as field names are not kept. The
    // variant alternative follows the exact type of each field, which is what the player later
    // checks.
    std::vector<FieldValue> values;
    FieldRecorder() : Fields(Mode::Inspect) {}
    void Scalar(const char*, bool& v) override { values.emplace_back(v); }
    void Scalar(const char*, int32_t& v) override { values.emplace_back(v); }
    void Scalar(const char*, int64_t& v) override { values.emplace_back(v); }
    void Scalar(const char*, float& v) override { values.emplace_back(v); }
    void Scalar(const char*, double& v) override { values.emplace_back(v); }
    void Scalar(const char*, std::string& v) override { values.emplace_back(v); }
    void Scalar(const char*, Vec2& v) override { values.emplace_back(v); }
    void Scalar(const char*, Vec3& v) override { values.emplace_back(v); }
    void Scalar(const char*, Vec4& v) override { values.emplace_back(v); }
    void Scalar(const char*, Color& v) override { values.emplace_back(v); }
    void Reference(const char*, Handle& h, RefKind) override { values.emplace_back(h); }
    void Bind(const char*, Binding& b) override { values.emplace_back(b); }
    bool BeginRecord(const char*) override {
        // A placeholder without data. It marks where a record begins, so a differing structure
        // shows up on playback even if the fields around it have matching types.
        values.emplace_back(std::monostate{});
        return true;
    }
    void EndRecord() override {}
    bool BeginList(const char*, size_t& size) override {
        // The size goes in ahead of the elements, so on playback it is handed out before the
        // elements are visited.
        values.emplace_back(size);
        return true;
    }
    void EndList() override {}
};

// Plays the recorded values back into another component of the same type. The Visit order of
// one type is fixed, so the values line up; a mismatch (a Visit that branches on its own
// values) stops the copy instead of writing a value into the wrong field.
class FieldPlayer final : public Fields {
public:
    explicit FieldPlayer(const std::vector<FieldValue>& values) : Fields(Mode::Read), values_(values) {}
    bool failed() const { return failed_; }

    void Scalar(const char*, bool& v) override { Take(v); }
    void Scalar(const char*, int32_t& v) override { Take(v); }
    void Scalar(const char*, int64_t& v) override { Take(v); }
    void Scalar(const char*, float& v) override { Take(v); }
    void Scalar(const char*, double& v) override { Take(v); }
    void Scalar(const char*, std::string& v) override { Take(v); }
    void Scalar(const char*, Vec2& v) override { Take(v); }
    void Scalar(const char*, Vec3& v) override { Take(v); }
    void Scalar(const char*, Vec4& v) override { Take(v); }
    void Scalar(const char*, Color& v) override { Take(v); }
    void Reference(const char*, Handle& h, RefKind) override { Take(h); }
    void Bind(const char*, Binding& b) override { Take(b); }
    bool BeginRecord(const char*) override {
        std::monostate m;
        return Take(m);
    }
    void EndRecord() override {}
    bool BeginList(const char*, size_t& size) override { return Take(size); }
    void EndList() override {}

private:
    // Hands out the next value only if it has exactly the type asked for. Failure is lasting:
    // after floats and an int were recorded, a request for a string in the int's place fails, and
    // that field and all later ones keep what they had. Fields taken before the mismatch stay
    // written.
    template <class T>
    bool Take(T& out) {
        if (failed_ || next_ >= values_.size() || !std::holds_alternative<T>(values_[next_])) {
            failed_ = true;
            return false;
        }
        out = std::get<T>(values_[next_++]);
        return true;
    }
    // A reference, not a copy, so the recorder that owns the values must outlive the player.
    const std::vector<FieldValue>& values_;
    size_t next_ = 0;
    bool failed_ = false;
};
}  // namespace

void Extensions::SetRenderTextureColor(const RenderTexture& texture, Color color) { texture.Clear(color); }

Component* Extensions::CopyComponent(SceneObject& destination, const Component& component) {
    const ComponentTypeInfo* info = ComponentTypes::Get(component.typeId());
    // Checked before anything is added, so a type that cannot be created leaves `destination`
    // untouched.
    if (!info || !info->create) return nullptr;
    FieldRecorder recorder;
    // The cast is needed because one Visit serves both reading and writing and so is not const.
    // The source is recorded in full before the new component is added, even if both sit on the
    // same object.
    const_cast<Component&>(component).Visit(recorder);  // Inspect mode reads only
    Component* copy = destination.AddComponentOfType(component.typeId());
    if (!copy) return nullptr;
    FieldPlayer player(recorder.values);
    copy->Visit(player);
    PW_ASSERT(!player.failed() && "component Visit lists differ between two objects of one type");
    return copy;
}

// ---- timing ------------------------------------------------------------------------------
namespace {
// The parameters are taken by value because a coroutine keeps its own copies across the wait;
// references could dangle once the caller has returned.
Task DelayTask(std::function<void()> action, float delaySeconds) {
    co_await WaitRealtime(delaySeconds);
    // Calling an empty std::function would throw, so an empty action just lets the delay end.
    if (action) action();
}

Task ThenTask(SequenceHandle inner, std::function<void()> run) {
    // Asks only whether `inner` is still running, not how it came to an end.
    co_await WaitUntil([inner] { return !CurrentSequences().IsRunning(inner); });
    if (run) run();
}
}  // namespace

SequenceHandle Extensions::Delay(Component& owner, std::function<void()> action, float delaySeconds) {
    return owner.StartSequence(DelayTask(std::move(action), delaySeconds));
}

SequenceHandle Extensions::Then(Component& owner, Task sequence, std::function<void()> run) {
    // The inner sequence has to start first, since its handle is what the second one waits on.
    // Both belong to `owner`, and the handle returned is that of the waiting sequence, not of
    // `sequence`.
    const SequenceHandle inner = owner.StartSequence(std::move(sequence));
    return owner.StartSequence(ThenTask(inner, std::move(run)));
}

}  // namespace pw
