#pragma once
// The rendering data model: meshes, materials, mesh renderers, cameras and the visibility test.
//
// All of it is plain data that the game reads and writes in headless runs too; the GPU drawing
// (platform/backend/GlRenderer.h) only reads it. Conventions:
//  - Units are scene units; a camera looks along its transform's +Z, with +Y up.
//  - Screen points are in pixels with the origin at the bottom-left corner and y up; z is the
//    distance in front of the camera along its view axis.
//  - A renderer's materials are per-object instances copied from named material assets
//    (assets/materials/<name>.json), so changing one renderer's material never changes another's.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Scene.h"

namespace pw {

// ---------------------------------------------------------------------------------------------
// Axis-aligned bounds, centre and half extents.
struct Bounds {
    Vec3 center{0.f};
    Vec3 extents{0.f};

    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    Vec3 size() const { return extents * 2.f; }
    static Bounds FromMinMax(Vec3 lo, Vec3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
    void Encapsulate(Vec3 p);
    void Encapsulate(const Bounds& b);
    bool Contains(Vec3 p) const;
    bool Intersects(const Bounds& b) const;
    // The axis-aligned bounds of this box after the transform `m` (exact for affine m).
    Bounds Transformed(const Mat4& m) const;
};

struct Ray {
    Vec3 origin{0.f};
    Vec3 direction{0, 0, 1};  // unit length
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Six planes (left, right, bottom, top, near, far), each (normal, d) with the normal pointing
// inwards: a point p is inside when dot(normal, p) + d >= 0 for all six.
struct Frustum {
    Vec4 planes[6];
    // From a combined projection × view matrix (OpenGL clip conventions, z in -w..w).
    static Frustum FromMatrix(const Mat4& viewProjection);
    // False only when the box lies entirely outside one of the planes (conservative).
    bool Intersects(const Bounds& b) const;
};

// ---------------------------------------------------------------------------------------------
// Meshes: immutable, shared by name. A mesh is one vertex list and one or more submeshes (index
// ranges); material i of a renderer draws submesh min(i, submeshCount - 1).
struct Vertex {
    Vec3 position{0.f};
    Vec3 normal{0, 1, 0};
    Vec2 uv{0.f};
};

struct SubMesh {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

class Mesh {
public:
    // Checks the data: every index in range, a whole number of triangles. On failure returns
    // nullptr and says why in `error`.
    static std::shared_ptr<const Mesh> Create(std::string name, std::vector<Vertex> vertices,
                                              std::vector<uint32_t> indices, std::vector<SubMesh> submeshes,
                                              std::string* error = nullptr);

    const std::string& name() const { return name_; }
    const std::vector<Vertex>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    const std::vector<SubMesh>& submeshes() const { return submeshes_; }
    const Bounds& bounds() const { return bounds_; }  // local space
    // Unique for the process; GPU caches key on it.
    uint32_t id() const { return id_; }

    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

private:
    Mesh() = default;
    std::string name_;
    std::vector<Vertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<SubMesh> submeshes_;
    Bounds bounds_;
    uint32_t id_ = 0;
};

// The shared meshes by name. Built-in primitives, all centred on the origin:
//   "box"          1 × 1 × 1
//   "rounded_box"  1 × 1 × 1 with edges rounded by 0.1
//   "sphere"       diameter 1
//   "cylinder"     diameter 1, height 1, axis Y
//   "capsule"      diameter 1, height 2, axis Y
//   "rounded_cylinder" diameter 1, height 1, axis Y, both rims rounded by 0.12
//   "cone"         base diameter 1 at y -0.5, apex at y 0.5
//   "quad"         1 × 1 in the XY plane, facing -Z
//   "plane"        1 × 1 in the XZ plane, facing +Y
// Any other name ending in ".obj" is a Wavefront OBJ file under the assets folder (positions,
// normals, texture coordinates, polygon faces, "usemtl" groups as submeshes), named as a resource
// (platform/Resources.h). Each is built once.
class Meshes {
public:
    // The mesh, or nullptr with an error logged once per name when it is unknown or unreadable.
    static std::shared_ptr<const Mesh> Get(std::string_view name);
    // Parses OBJ text (used by Get; public for tests).
    static std::shared_ptr<const Mesh> ParseObj(std::string_view text, std::string name, std::string* error);
};

// ---------------------------------------------------------------------------------------------
// Blend factors, numbered as material assets and game code write them ("_SrcBlend" = 1 is One,
// "_DstBlend" = 10 is OneMinusSrcAlpha).
enum class BlendFactor : int {
    Zero = 0,
    One = 1,
    DstColor = 2,
    SrcColor = 3,
    OneMinusDstColor = 4,
    SrcAlpha = 5,
    OneMinusSrcColor = 6,
    DstAlpha = 7,
    OneMinusDstAlpha = 8,
    SrcAlphaSaturate = 9,
    OneMinusSrcAlpha = 10,
};

namespace RenderQueue {
constexpr int kBackground = 1000;
constexpr int kGeometry = 2000;  // opaque
constexpr int kAlphaTest = 2450;
constexpr int kTransparent = 3000;  // from here on: blended, drawn after opaque, back to front
constexpr int kOverlay = 4000;
}  // namespace RenderQueue

// A material: a shader by name, a property bag and keywords. Shaders the renderer knows:
//   "Lit"          directional light with shadows, ambient, specular (_Glossiness 0..1), and
//                  _EmissionColor added on top (black by default, so a light material only needs
//                  its colour set)
//   "LitClip"      Lit, and hides everything above the world height _ClippingCentre.y, with a
//                  bright cut edge; y = 100 shows all of a part
//   "Transparent"  Lit, blended with _SrcBlend/_DstBlend (premultiplied when _ALPHAPREMULTIPLY_ON)
//   "Unlit"        flat _Color
// Any shader draws blended when its render queue is kTransparent or later.
//
// Setting a property that exists never allocates; the first Set of a new name adds it. Getters of
// an absent property return a zero value (black for colours). A colour and a vector property of
// the same name read each other, and so do an int and a float.
class Material {
public:
    enum class PropertyKind : uint8_t { Color, Float, Int, Vector };

    Material();  // "Lit", white, queue 2000
    explicit Material(std::string_view shader);

    // The asset this instance was copied from ("" for one made in code).
    const std::string& name() const { return name_; }
    void SetName(std::string_view name) { name_.assign(name); }
    const std::string& shader() const { return shader_; }
    void SetShader(std::string_view shader);
    // Cheap comparison key for the shader name (interned).
    int shaderId() const { return shaderId_; }
    int renderQueue() const { return renderQueue_; }
    void SetRenderQueue(int queue);

    bool HasProperty(std::string_view name) const;
    Color GetColor(std::string_view name) const;
    void SetColor(std::string_view name, Color c);
    float GetFloat(std::string_view name) const;
    void SetFloat(std::string_view name, float v);
    int GetInt(std::string_view name) const;
    void SetInt(std::string_view name, int v);
    Vec4 GetVector(std::string_view name) const;
    void SetVector(std::string_view name, Vec4 v);

    // The main colour, "_Color".
    Color color() const { return GetColor("_Color"); }
    void SetColor(Color c) { SetColor("_Color", c); }

    // Keyword names are interned (one process-wide table, each name stored once) and a material
    // holds the ids of at most kMaxKeywords of them inline, so that turning keywords on and off
    // (on every reuse of a pooled copy) never allocates. One more than that is refused with an
    // error line.
    static constexpr size_t kMaxKeywords = 8;
    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    // The enabled keywords, in the order they were enabled.
    size_t keywordCount() const { return keywordCount_; }
    std::string_view keyword(size_t i) const;

    struct Property {
        std::string name;
        PropertyKind kind;
        Vec4 value;  // colours as (r, g, b, a); floats and ints in x
    };
    const std::vector<Property>& properties() const { return properties_; }

    // Bumps on every change; renderers and GPU caches compare it.
    uint32_t version() const { return version_; }

    // Property name interning: the renderer reads its few properties by id without string compares.
    static int PropertyId(std::string_view name);
    const Property* Find(int propertyId) const;

private:
    Property* FindMutable(std::string_view name);
    const Property* FindConst(std::string_view name) const;
    void Set(std::string_view name, PropertyKind kind, Vec4 v);

    std::string name_;
    std::string shader_ = "Lit";
    int shaderId_ = 0;
    int renderQueue_ = RenderQueue::kGeometry;
    std::vector<Property> properties_;
    std::vector<int> propertyIds_;  // parallel to properties_
    std::array<uint16_t, kMaxKeywords> keywordIds_{};
    uint8_t keywordCount_ = 0;
    uint32_t version_ = 1;
};

// Named material assets: every "materials/<name>.json" resource, loaded once on first use.
//
//   {"shader": "LitClip", "renderQueue": 2000,
//    "colors": {"_Color": "#FF8800", "_EmissionColor": [0, 0, 0, 1]},
//    "floats": {"_Glossiness": 0.5}, "ints": {"_ZWrite": 1},
//    "vectors": {"_ClippingCentre": [0, 100, 0, 0]}, "keywords": ["_EMISSION"]}
//
// A bad file is reported once with its path and field and left out of the library; a renderer
// that names a missing asset gets "Default" (or a plain Lit material) and the error is logged.
class MaterialLibrary {
public:
    // The asset, or nullptr when there is none by that name.
    static const Material* Find(std::string_view name);
    // A per-object copy of the named asset (the fallback described above when it is missing).
    static Material Instantiate(std::string_view name);
    // Parses one material asset's JSON text; false with `error` set ("file: field: what").
    static bool Parse(std::string_view json, const std::string& sourceName, Material& out, std::string& error);
    // Loads (or reloads) every file of a folder; returns the errors, one line each.
    static std::vector<std::string> LoadFolder(const std::string& dir);
    // Adds or replaces one asset in code (tests, procedural content).
    static void Add(std::string_view name, Material m);
    static std::vector<std::string> Names();
};

// ---------------------------------------------------------------------------------------------
class Camera;

// A mesh drawn with one or more materials. Authored:
//   {"type": "MeshRenderer", "mesh": "box", "materials": ["Metal", "Glow"],
//    "color": "#FF8800", "emission": "#000000", "castShadows": true}
// "color" and "emission" are conveniences that set "_Color" / "_EmissionColor" (and the
// _EMISSION keyword) on the first material instance when it is made.
class MeshRenderer final : public Component {
public:
    std::string mesh = "box";
    std::vector<std::string> materialNames{"Default"};
    Color colorOverride{-1, -1, -1, -1};     // negative: not authored
    Color emissionOverride{-1, -1, -1, -1};  // negative: not authored
    bool castShadows = true;

    MeshRenderer();
    MeshRenderer(const MeshRenderer& o);
    ~MeshRenderer() override;

    void Visit(Fields& f) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The shared mesh (resolved from `mesh` on first use), or nullptr when the name is unknown.
    const Mesh* sharedMesh() const;
    void SetMesh(std::string_view name);
    void SetMesh(std::shared_ptr<const Mesh> m);

    // Per-object material instances, made from `materialNames` on first access. The vector is
    // not resized afterwards unless SetMaterials is called, so pointers into it stay valid.
    std::vector<Material>& materials();
    const std::vector<Material>& materials() const;
    Material& material() { return materials().front(); }
    // Replaces the instances with fresh copies of the named assets.
    void SetMaterials(const std::vector<std::string>& assetNames);
    // The name of the asset the first instance was copied from.
    const std::string& sharedMaterial() const;

    // World-space bounds: the mesh's local bounds through the transform (empty at the object's
    // position when there is no mesh).
    Bounds bounds() const;
    Bounds localBounds() const;

    // Whether it is drawn: enabled, on an active object, with a mesh.
    bool isDrawn() const { return isActiveAndEnabled() && sharedMesh() != nullptr; }

private:
    friend class RenderWorld;
    void EnsureMaterials() const;
    mutable std::shared_ptr<const Mesh> mesh_;
    mutable bool meshResolved_ = false;
    mutable std::vector<Material> materials_;
    mutable bool materialsMade_ = false;
    int worldSlot_ = -1;  // index in RenderWorld's list while enabled
};

// A perspective camera looking along its transform's +Z. Authored:
//   {"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.3, "farClipPlane": 1000,
//    "backgroundColor": "#7FB2E5", "depth": 0}
class Camera final : public Component {
public:
    float fieldOfView = 60.f;    // vertical, degrees
    float nearClipPlane = 0.3f;  // scene units
    float farClipPlane = 1000.f;
    Color backgroundColor{0.49f, 0.70f, 0.90f, 1.f};
    int depth = 0;  // cameras draw in increasing depth

    Camera() = default;
    Camera(const Camera& o);
    ~Camera() override;

    void Visit(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Width / height of the screen (platform/Screen.h) unless overridden.
    float aspect() const;
    void SetAspect(float aspect) { aspectOverride_ = aspect; }
    void ResetAspect() { aspectOverride_ = 0; }
    int pixelWidth() const;
    int pixelHeight() const;

    // View matrix (OpenGL convention: the camera looks down -Z in view space).
    Mat4 worldToCameraMatrix() const;
    Mat4 projectionMatrix() const;
    // Cached until the transform, the aspect or a projection field changes: many callers ask for
    // it every frame (world labels, visibility tests, the renderer).
    Mat4 viewProjectionMatrix() const;
    Frustum frustum() const { return Frustum::FromMatrix(viewProjectionMatrix()); }

    // Pixels from the bottom-left; z is the distance in front of the camera (negative behind).
    Vec3 WorldToScreenPoint(Vec3 world) const;
    // 0..1 across the view from the bottom-left; z as above.
    Vec3 WorldToViewportPoint(Vec3 world) const;
    // The ray from the camera through a screen point (pixels from the bottom-left).
    Ray ScreenPointToRay(Vec2 screen) const;
    Vec3 ScreenToWorldPoint(Vec3 screen) const;

    // The first enabled camera tagged "MainCamera", else the first enabled camera, else nullptr.
    static Camera* main();

private:
    friend class RenderWorld;
    float aspectOverride_ = 0;
    bool listed_ = false;
    struct ViewKey {
        uint32_t transformVersion = 0;
        float aspect = 0, fov = 0, nearPlane = 0, farPlane = 0;
        bool operator==(const ViewKey&) const = default;
    };
    mutable ViewKey viewKey_;
    mutable Mat4 viewProjection_{1.f};
    mutable bool viewValid_ = false;
};

// Whether the renderer's world bounds touch the camera's view volume. It looks at bounds only,
// not at the renderer's enabled flag.
bool IsVisible(const MeshRenderer& renderer, const Camera& camera);

// ---------------------------------------------------------------------------------------------
class Animator;

// A stylised character built from primitives under this object (body, head, arms and legs on
// shoulder and hip pivots, facing +Z, feet at the object's origin), posed every frame from the
// Animator on this object, a parent or a child:
//   "Move" (bool) and "MoveSpeed" (0..1)  legs and arms swing, the body bobs and leans; the cycle
//                                         runs at stepsPerSecond × MoveSpeed (never below a
//                                         quarter, so a fading walk still finishes its step);
//   "CarrySize" (0..3)                    0 arms hang; 1..3 arms reach back to steady a load on
//                                         the back (or forward to hold it, with carryInFront),
//                                         further and wider for bigger sizes.
// Standing still, the torso breathes. The optional `carryPivot` (where the load is held) bobs and
// sways with the walk: purely visual, nothing in the game reads the pivot's rotation.
// Looks: `build` widens the torso, `hairStyle` is 0 none, 1 short, 2 bun, 3 long, 4 cap.
// Authored: {"type": "ProceduralCharacter", "bodyColor": "#2E6FD8", "skinColor": "#F1C27D",
//            "legColor": "#333A4A", "hairColor": "#4A3020", "hairStyle": 1, "build": 1, "carryInFront": false,
//            "height": 1.8, "carryPivot": "Worker/CarryPoint"}
// The parts live under a child named "CharacterRig"; a copy of a character reuses the copied rig.
class ProceduralCharacter final : public Component {
public:
    Color bodyColor{0.18f, 0.44f, 0.85f, 1.f};
    Color skinColor{0.95f, 0.76f, 0.49f, 1.f};
    Color legColor{0.2f, 0.23f, 0.29f, 1.f};
    Color hairColor{0.29f, 0.19f, 0.13f, 1.f};
    int hairStyle = 0;
    float build = 1.f;               // torso width and depth factor (0.7 .. 1.4 reads well)
    bool carryInFront = false;       // loads are held in front rather than carried on the back
    float height = 1.8f;             // scene units, feet to the top of the head
    float strideDegrees = 35.f;      // leg swing either way at full speed
    float stepsPerSecond = 2.4f;     // full swings per second at full speed
    float breathsPerSecond = 0.35f;  // idle breathing
    Ref<SceneObject> carryPivot;     // swayed with the walk; optional

    ProceduralCharacter() = default;
    ProceduralCharacter(const ProceduralCharacter& o);

    void Visit(Fields& f) override;
    void Awake() override;
    void LateUpdate() override;

    // The pivots being posed (null before Awake).
    Transform* leftLeg() const { return pivot(kLegL); }
    Transform* rightLeg() const { return pivot(kLegR); }
    Transform* leftArm() const { return pivot(kArmL); }
    Transform* rightArm() const { return pivot(kArmR); }
    Transform* body() const { return pivot(kBody); }
    // Radians of the walk cycle, in [0, 2π): one step per half turn.
    float walkPhase() const { return phase_; }
    // 0 standing .. 1 walking at full speed, eased towards the animator's "MoveSpeed".
    float moveBlend() const { return moveBlend_; }

    // Applies the pose for the animator's current values after `dt` seconds.
    void Pose(float dt);

    // Builds the rig now if the object has none yet (Awake builds it otherwise), even on an
    // inactive object or a template. A template's rig built once at load is carried by every
    // copy, so showing a copy's look for the first time creates nothing.
    void BuildRig() { Build(); }

private:
    enum Part { kBody, kTorso, kArmL, kArmR, kLegL, kLegR, kPartCount };
    Transform* pivot(Part p) const;
    void Build();
    void BuildHair(Transform* body, float h);
    Animator* FindAnimator() const;

    Ref<SceneObject> parts_[kPartCount];
    Ref<Animator> animator_;
    float phase_ = 0;       // radians of the walk cycle
    float breath_ = 0;      // radians of the idle breath
    float moveBlend_ = 0;   // 0 standing .. 1 walking at full speed, eased
    float carryBlend_ = 0;  // 0 arms down .. 1 arms forward, eased
    Vec3 torsoScale_{1.f};  // the torso's built scale, breathed around
    Vec3 pivotRest_{0.f};   // carryPivot's authored local position and rotation
    Vec3 pivotRestEuler_{0.f};
    bool pivotRestKnown_ = false;
};

// ---------------------------------------------------------------------------------------------
// The engine system that keeps the enabled renderers and cameras, registered by the components
// on enable and disable, so drawing and culling never scan the scene.
class RenderWorld final : public EngineSystem {
public:
    explicit RenderWorld(Engine&) {}

    // Enabled renderers on active objects (order not meaningful).
    const std::vector<MeshRenderer*>& renderers() const { return renderers_; }
    // Enabled cameras on active objects, in the order they were enabled.
    const std::vector<Camera*>& cameras() const { return cameras_; }

    // The scene's light and ambient, read by the GPU renderer. Light values are linear (the
    // shaders light in linear space and encode sRGB at the end); material colours are sRGB.
    Vec3 lightDirection{-0.4f, -0.82f, 0.4f};      // direction the light travels, world space
    Color lightColor{1.12f, 1.03f, 0.9f, 1.f};     // warm sun
    Color ambientColor{0.38f, 0.44f, 0.58f, 1.f};  // sky half of the hemisphere ambient
    Color groundColor{0.3f, 0.26f, 0.22f, 1.f};    // floor half: warm light bounced upwards

    // The RenderWorld of the running engine, or nullptr when no engine runs.
    static RenderWorld* Current();

    // Called as each renderer is made: the list has room for every renderer in existence, so
    // that enabling one (a pooled copy first taken in play) never grows it.
    void RoomForRenderers(size_t live);

private:
    friend class MeshRenderer;
    friend class Camera;
    void Add(MeshRenderer* r);
    void Remove(MeshRenderer* r);
    void Add(Camera* c);
    void Remove(Camera* c);

    std::vector<MeshRenderer*> renderers_;
    std::vector<Camera*> cameras_;
};

}  // namespace pw
