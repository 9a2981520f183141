/*
 * Checks materials, meshes, renderer bounds and visibility, camera projection and the procedurally
 * posed character through their state and geometry, without comparing drawn pixels. Tests that
 * need a scene use a fixture that owns an engine: they create objects or load scene text, read
 * results back through the components, and step the engine where a change needs time to show. The
 * tests of plain materials and meshes use no engine and work on the values directly. Log echo and
 * screen size are set through static calls and outlive a test body, so a test that changes them
 * restores them before it ends.
 */
#include <gtest/gtest.h>

#include "support/Expect.h"

#include "platform/Animator.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Render.h"
#include "platform/Screen.h"

using namespace pw;

namespace {
// GoogleTest constructs a new fixture for each test, so the engine, its scene and its renderer and
// camera lists start afresh. Tests that expect an empty list or a certain main camera depend on
// that.
struct RenderFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/render-test"}};
    RenderWorld& world() { return engine.System<RenderWorld>(); }

    // Sets no mesh name, so callers get the renderer's default mesh. The visibility cases count on
    // that being a box of unit size, which makes `scale` the box's edge lengths.
    MeshRenderer* AddBox(const char* name, Vec3 pos, Vec3 scale = Vec3(1.f)) {
        SceneObject* o = engine.scene().Create({.name = name, .localPosition = pos, .localScale = scale});
        return o->AddComponent<MeshRenderer>();
    }
    // The default tag makes the new camera a candidate for Camera::main(); pass another tag to
    // test the fallback to an untagged camera.
    Camera* AddCamera(Vec3 pos, Vec3 euler = Vec3(0.f), const char* tag = "MainCamera") {
        SceneObject* o =
            engine.scene().Create({.name = "Cam", .localPosition = pos, .localEulerAngles = euler, .tag = tag});
        return o->AddComponent<Camera>();
    }
};

}  // namespace

TEST_F(RenderFixture, MaterialInstancesStartFromTheAssetAndStayIndependent) {
    // A takes two materials by name and no colour, while B shares A's first material but overrides
    // its colour. That lets one scene show both plain inheritance from the asset and an authored
    // override.
    const char* text = R"({"objects": [
        {"name": "A", "components": [{"type": "MeshRenderer", "mesh": "box", "materials": ["PrintedPart", "Metal"]}]},
        {"name": "B", "components": [{"type": "MeshRenderer", "mesh": "box", "materials": ["PrintedPart"],
                                      "color": "#FF8800"}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(text, "mats.json"));
    auto* a = engine.scene().Find("A")->GetComponent<MeshRenderer>();
    auto* b = engine.scene().Find("B")->GetComponent<MeshRenderer>();
    const Material* asset = MaterialLibrary::Find("PrintedPart");
    ASSERT_NE(asset, nullptr);

    ASSERT_EQ(a->materials().size(), 2u);
    EXPECT_EQ(a->sharedMaterial(), "PrintedPart");
    EXPECT_EQ(a->materials()[0].name(), "PrintedPart");
    EXPECT_EQ(a->materials()[0].shader(), "LitClip");
    EXPECT_EQ(a->materials()[0].GetVector("_ClippingCentre"), asset->GetVector("_ClippingCentre"));
    EXPECT_EQ(a->materials()[0].color(), asset->color());
    EXPECT_EQ(a->materials()[1].shader(), "Lit");
    // The hex pair 88 is 136, so the green channel is 136 / 255, about 0.533; the alpha missing
    // from the text becomes 1.
    EXPECT_EQ(b->material().color(), Color(1.f, 0x88 / 255.f, 0.f, 1.f)) << "the authored colour sets _Color";

    // Writing through A must reach neither B, which was made from the same asset, nor the asset
    // itself. The asset is looked up again below so that the comparison covers what the library
    // hands out now.
    a->material().SetVector("_ClippingCentre", {0, -3, 0, 0});
    a->material().SetColor(Color(0, 1, 0, 1));
    EXPECT_EQ(b->material().GetVector("_ClippingCentre"), asset->GetVector("_ClippingCentre"));
    EXPECT_EQ(MaterialLibrary::Find("PrintedPart")->color(), asset->color());
    EXPECT_NE(b->material().color(), a->material().color());

    // A copy of an object copies its instances; changes to the copy stay with the copy.
    SceneObject* c = engine.scene().Instantiate(engine.scene().Find("A")->transform().gameObject());
    auto* cr = c->GetComponent<MeshRenderer>();
    EXPECT_EQ(cr->material().GetVector("_ClippingCentre"), Vec4(0, -3, 0, 0));
    // The write now goes the other way, from copy to original. Together with the check above it
    // shows that the values were copied once and are not linked afterwards.
    cr->material().SetVector("_ClippingCentre", {0, 5, 0, 0});
    EXPECT_EQ(a->material().GetVector("_ClippingCentre"), Vec4(0, -3, 0, 0));
}

TEST(Material, PropertiesRoundTripWithoutGrowingOnUpdate) {
    Material m("Transparent");
    m.SetColor("_EmissionColor", Color(0.1f, 0.2f, 0.3f, 0.4f));
    m.SetFloat("_Glossiness", 0.75f);
    m.SetInt("_SrcBlend", int(BlendFactor::One));
    m.SetVector("_ClippingCentre", {1, 2, 3, 0});
    EXPECT_EQ(m.GetColor("_EmissionColor"), Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_FLOAT_EQ(m.GetFloat("_Glossiness"), 0.75f);
    EXPECT_EQ(m.GetInt("_SrcBlend"), 1);
    EXPECT_EQ(m.GetVector("_ClippingCentre"), Vec4(1, 2, 3, 0));
    EXPECT_TRUE(m.HasProperty("_Glossiness"));
    EXPECT_FALSE(m.HasProperty("_Missing"));
    // A property that was not set reads as black or zero instead of failing, so callers that must
    // tell "absent" from "zero" need HasProperty or Find.
    EXPECT_EQ(m.GetColor("_Missing"), Color::Black());
    EXPECT_EQ(m.GetFloat("_Missing"), 0.f);
    // Related kinds read each other, as shader properties do.
    EXPECT_FLOAT_EQ(m.GetFloat("_SrcBlend"), 1.f);
    EXPECT_EQ(m.GetVector("_EmissionColor"), Vec4(0.1f, 0.2f, 0.3f, 0.4f));

    // Taken after the properties used below exist, so the writes that follow are pure updates. A
    // new name added after this point would be free to grow the storage and would break the
    // pointer comparison.
    const size_t count = m.properties().size();
    const auto* storage = m.properties().data();
    const uint32_t version = m.version();
    // The last pass writes i = 99, which is the y value read back below, so the loop also shows
    // that the latest write wins.
    for (int i = 0; i < 100; ++i) m.SetVector("_ClippingCentre", {0, float(i), 0, 0});
    m.SetColor("_EmissionColor", Color::White());
    EXPECT_EQ(m.properties().size(), count);
    EXPECT_EQ(m.properties().data(), storage) << "updating an existing property must not reallocate";
    // The version has to rise so that a reader holding an old number can notice the change; the
    // test asks for no particular step size.
    EXPECT_GT(m.version(), version);
    EXPECT_EQ(m.GetVector("_ClippingCentre").y, 99.f);

    // Looking up by id gives a pointer to the stored property, or null when this material does not
    // have it. A name can have an id without being set on the material, as "_NeverSet" shows.
    const int id = Material::PropertyId("_ClippingCentre");
    ASSERT_NE(m.Find(id), nullptr);
    EXPECT_EQ(m.Find(id)->value.y, 99.f);
    EXPECT_EQ(m.Find(Material::PropertyId("_NeverSet")), nullptr);
}

TEST(Material, KeywordsToggle) {
    Material m;
    EXPECT_FALSE(m.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
    m.EnableKeyword("_ALPHAPREMULTIPLY_ON");
    m.EnableKeyword("_ALPHAPREMULTIPLY_ON");
    m.EnableKeyword("_EMISSION");
    EXPECT_TRUE(m.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
    EXPECT_EQ(m.keywordCount(), 2u) << "enabling twice keeps one entry";
    m.DisableKeyword("_ALPHAPREMULTIPLY_ON");
    m.DisableKeyword("_ALPHATEST_ON");  // not enabled: no effect
    EXPECT_FALSE(m.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
    EXPECT_TRUE(m.IsKeywordEnabled("_EMISSION"));
    // On again, as a reused copy's Start does: one entry, after those still on.
    m.EnableKeyword("_TILES");
    m.EnableKeyword("_ALPHAPREMULTIPLY_ON");
    ASSERT_EQ(m.keywordCount(), 3u);
    EXPECT_EQ(m.keyword(0), "_EMISSION");
    EXPECT_EQ(m.keyword(1), "_TILES");
    EXPECT_EQ(m.keyword(2), "_ALPHAPREMULTIPLY_ON");
    m.DisableKeyword("_TILES");
    EXPECT_EQ(m.keyword(1), "_ALPHAPREMULTIPLY_ON") << "the order of the others stays";
    // The version is noted before the copy is made and edited, so the last check shows that
    // disabling a keyword on the copy leaves the original's version alone as well as its keywords.
    const uint32_t version = m.version();
    Material copy = m;
    EXPECT_TRUE(copy.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
    copy.DisableKeyword("_EMISSION");
    EXPECT_TRUE(m.IsKeywordEnabled("_EMISSION")) << "a copy has keywords of its own";
    EXPECT_EQ(m.version(), version);
}

TEST(Material, KeywordsBeyondTheInlineRoomAreRefusedWithAnError) {
    // Echo is off because the errors below are expected, and the log is cleared so that the search
    // for "keywords" cannot match a message from an earlier test.
    Log::SetEcho(false);
    Log::Clear();
    Material m;
    // Goes two past the limit: with room for N keywords, _K0 to _K(N-1) are kept, while _K(N) and
    // _K(N+1) are refused. The keywords already held stay as they are.
    for (size_t i = 0; i < Material::kMaxKeywords + 2; ++i) m.EnableKeyword("_K" + std::to_string(i));
    EXPECT_EQ(m.keywordCount(), Material::kMaxKeywords);
    EXPECT_TRUE(m.IsKeywordEnabled("_K0"));
    EXPECT_FALSE(m.IsKeywordEnabled("_K" + std::to_string(Material::kMaxKeywords)));
    EXPECT_TRUE(Log::Contains("keywords"));
    // Uses the name that was refused above, so the refusal must leave no trace: once _K0 frees a
    // place, the same name can be enabled normally.
    m.DisableKeyword("_K0");
    m.EnableKeyword("_K" + std::to_string(Material::kMaxKeywords));
    EXPECT_TRUE(m.IsKeywordEnabled("_K" + std::to_string(Material::kMaxKeywords))) << "room again after one goes";
    Log::Clear();
    Log::SetEcho(true);
}

TEST(MaterialLibrary, ParsesAssetsAndReportsBadFields) {
    Material m;
    std::string error;
    ASSERT_TRUE(MaterialLibrary::Parse(R"({"shader": "Transparent", "renderQueue": 3000,
        "colors": {"_Color": [0.5, 0.5, 1, 0.3]}, "floats": {"_Glossiness": 0.2}, "ints": {"_ZWrite": 1},
        "vectors": {"_ClippingCentre": [0, 1.5, 0, 0]}, "keywords": ["_ALPHAPREMULTIPLY_ON"]})",
                                       "ok.json", m, error))
        << error;
    EXPECT_EQ(m.shader(), "Transparent");
    EXPECT_EQ(m.renderQueue(), 3000);
    EXPECT_EQ(m.color(), Color(0.5f, 0.5f, 1.f, 0.3f));
    EXPECT_EQ(m.GetInt("_ZWrite"), 1);
    EXPECT_EQ(m.GetVector("_ClippingCentre").y, 1.5f);
    EXPECT_TRUE(m.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));

    // `field` is the text expected right after the file name in the error. Nested entries use a
    // dotted path such as colors._Color, and text that is not JSON at all is reported as (file).
    struct Bad {
        const char* json;
        const char* field;
    };
    // Covers broken JSON, an unknown shader, wrong value types, a malformed colour and an unknown
    // key. The last one, "colour", shows that a misspelt section is an error and is not silently
    // skipped.
    const Bad cases[] = {
        {"{", "(file)"},
        {R"({"shader": "Toon"})", "shader"},
        {R"({"renderQueue": 2.5})", "renderQueue"},
        {R"({"colors": {"_Color": "#12345"}})", "colors._Color"},
        {R"({"ints": {"_ZWrite": "on"}})", "ints._ZWrite"},
        {R"({"vectors": {"_ClippingCentre": [0, "y"]}})", "vectors._ClippingCentre"},
        {R"({"keywords": "_EMISSION"})", "keywords"},
        {R"({"colour": {}})", "colour"},
    };
    for (const Bad& b : cases) {
        // A fresh material and error string for each case keep one failure's message from
        // satisfying the next check.
        Material out;
        std::string err;
        EXPECT_FALSE(MaterialLibrary::Parse(b.json, "bad.json", out, err)) << b.json;
        EXPECT_NE(err.find(std::string("bad.json: ") + b.field), std::string::npos) << err;
    }
}

TEST_F(RenderFixture, MissingAssetsFallBackAndAreReported) {
    Log::SetEcho(false);
    Log::Clear();
    MeshRenderer* r = AddBox("R", {0, 0, 0});
    r->SetMaterials({"NoSuchMaterial"});
    EXPECT_TRUE(Log::Contains("NoSuchMaterial"));
    // An unknown material still leaves the renderer with a usable one, built from "Default". An
    // unknown mesh has no such substitute: the mesh becomes null and the renderer stops counting
    // as drawn.
    EXPECT_EQ(r->material().shader(), MaterialLibrary::Find("Default")->shader());
    r->SetMesh("pyramid");
    EXPECT_EQ(r->sharedMesh(), nullptr);
    EXPECT_FALSE(r->isDrawn());
    EXPECT_TRUE(Log::Contains("unknown mesh \"pyramid\""));
    Log::SetEcho(true);
}

TEST(Meshes, PrimitivesHaveTheirDocumentedBounds) {
    struct Case {
        const char* name;
        Vec3 size;
    };
    // The sizes are for unscaled meshes. The capsule is twice as tall as it is wide, the quad is
    // flat on Z and the plane is flat on Y, so those two have a zero extent.
    const Case cases[] = {{"box", {1, 1, 1}},      {"rounded_box", {1, 1, 1}}, {"sphere", {1, 1, 1}},
                          {"cylinder", {1, 1, 1}}, {"capsule", {1, 2, 1}},     {"quad", {1, 1, 0}},
                          {"plane", {1, 0, 1}}};
    for (const Case& c : cases) {
        auto m = Meshes::Get(c.name);
        ASSERT_NE(m, nullptr) << c.name;
        pw::ExpectVec3Near(m->bounds().center, Vec3(0.f), 1e-4f);
        pw::ExpectVec3Near(m->bounds().size(), c.size, 1e-4f);
        // Compares addresses, not contents: a second request must return the same mesh object.
        EXPECT_EQ(Meshes::Get(c.name).get(), m.get()) << "built once and shared";
        // Every triangle faces out: its geometric normal agrees with its vertices' normals.
        const auto& v = m->vertices();
        const auto& idx = m->indices();
        int inward = 0;
        for (size_t i = 0; i < idx.size(); i += 3) {
            // The cross product of two edges gives the side the winding faces. Its dot product
            // with the sum of the corner normals is negative when the two disagree. The small
            // tolerance lets triangles of zero area pass, since their cross product is zero and
            // has no direction.
            const Vec3 g =
                glm::cross(v[idx[i + 1]].position - v[idx[i]].position, v[idx[i + 2]].position - v[idx[i]].position);
            if (glm::dot(g, v[idx[i]].normal + v[idx[i + 1]].normal + v[idx[i + 2]].normal) < -1e-9f) ++inward;
        }
        EXPECT_EQ(inward, 0) << c.name;
    }
}

TEST(Meshes, ParsesObjAndRejectsBrokenFiles) {
    std::string error;
    // The second face uses negative indices, which count back from the newest vertex: with four
    // vertices, -4, -1 and -2 mean vertices 1, 4 and 3. It also names no normals, so the upward
    // normals checked below must be worked out for it. The two usemtl lines produce the two
    // submeshes.
    auto m = Meshes::ParseObj(
        "# a unit square in the XZ plane, two groups\n"
        "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nvt 0 0\nvt 1 1\nvn 0 1 0\n"
        "usemtl a\nf 1/1/1 3/2/1 2/2/1\nusemtl b\nf -4 -1 -2\n",
        "square.obj", &error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->submeshes().size(), 2u);
    EXPECT_EQ(m->indices().size(), 6u);
    pw::ExpectVec3Near(m->bounds().min(), {-1, 0, 0}, 1e-4f);  // mirrored on X into the engine's space
    pw::ExpectVec3Near(m->bounds().max(), {0, 0, 1}, 1e-4f);
    for (const Vertex& v : m->vertices()) pw::ExpectVec3Near(v.normal, {0, 1, 0}, 1e-4f);
    // The faces keep facing up after the mirror (winding reversed with it).
    const auto& v = m->vertices();
    // Mirroring one axis turns a triangle's winding over, so without reversing the index order
    // these cross products would point down although the stored normals point up.
    const auto& i = m->indices();
    for (size_t k = 0; k < i.size(); k += 3)
        EXPECT_GT(glm::cross(v[i[k + 1]].position - v[i[k]].position, v[i[k + 2]].position - v[i[k]].position).y, 0.f);

    // In order: a vertex with two coordinates, a face with two corners, a face index past the last
    // vertex, vertices without any face, and corners that are not numbers. Each must give null and
    // a message.
    const char* bad[] = {"v 0 0\n", "v 0 0 0\nv 1 0 0\nf 1 2\n", "v 0 0 0\nf 1 2 3\n", "v 0 0 0\n", "f a b c\n"};
    for (const char* text : bad) {
        std::string err;
        EXPECT_EQ(Meshes::ParseObj(text, "bad.obj", &err), nullptr) << text;
        EXPECT_FALSE(err.empty());
    }
}

TEST_F(RenderFixture, WorldBoundsFollowTheTransform) {
    SceneObject* parent = engine.scene().Create({.name = "P", .localPosition = {10, 0, 0}, .localScale = {2, 2, 2}});
    SceneObject* child = engine.scene().Create({.name = "C",
                                                .parent = &parent->transform(),
                                                .localPosition = {1, 0, 0},
                                                .localEulerAngles = {0, 45, 0},
                                                .localScale = {1, 3, 1}});
    auto* r = child->AddComponent<MeshRenderer>();
    // The parent's scale applies to the child's offset, so the centre is 10 + 2 × 1 = 12 on X. The
    // scales multiply to 2 × 6 × 2 for the default unit mesh.
    const Bounds b = r->bounds();
    pw::ExpectVec3Near(b.center, {12, 0, 0}, 1e-4f);
    // A 2 × 6 × 2 box turned 45° about Y spans 2√2 on X and Z.
    pw::ExpectVec3Near(b.size(), {2 * std::sqrt(2.f), 6, 2 * std::sqrt(2.f)}, 1e-4f);
    // Only the parent moves, yet the child's bounds must follow without a step: the centre becomes
    // 0 + 2 × 1 = 2 on X and takes the parent's 5 on Y.
    parent->transform().SetPosition({0, 5, 0});
    pw::ExpectVec3Near(r->bounds().center, {2, 5, 0}, 1e-4f);
}

TEST_F(RenderFixture, VisibilityAgainstTheViewVolume) {
    // Camera at the origin looking along +Z, 60° vertical, square aspect, clip 0.3 .. 100.
    Camera* cam = AddCamera({0, 0, 0});
    // Fixed by hand so that the horizontal limits equal the vertical ones and the cases do not
    // depend on the screen size.
    cam->SetAspect(1.f);
    cam->farClipPlane = 100.f;
    struct Case {
        const char* what;
        Vec3 position;
        Vec3 scale;
        bool visible;
    };
    // The edge cases turn on half the box size. At z = 100.2 the near face is at 99.7, just inside
    // the far plane. At x = 6.2 the left face is at 5.7, just inside the 5.77 edge. The tiny box
    // ends at z = 0.125, before the near plane at 0.3.
    const Case cases[] = {
        {"straight ahead", {0, 0, 10}, {1, 1, 1}, true},
        {"behind", {0, 0, -10}, {1, 1, 1}, false},
        {"beyond the far plane", {0, 0, 120}, {1, 1, 1}, false},
        {"straddling the far plane", {0, 0, 100.2f}, {1, 1, 1}, true},
        {"off to the left", {-20, 0, 10}, {1, 1, 1}, false},
        {"above the top edge", {0, 12, 10}, {1, 1, 1}, false},
        {"poking in from the right", {6.2f, 0, 10}, {1, 1, 1}, true},  // edge at x ≈ 5.77 at z = 10
        {"huge, around the camera", {0, 0, 0}, {50, 50, 50}, true},
        {"inside the near plane", {0, 0, 0.1f}, {0.05f, 0.05f, 0.05f}, false},
    };
    for (const Case& c : cases) {
        // Boxes from earlier cases stay in the scene, which does no harm here because IsVisible is
        // asked about one renderer at a time and nothing in these cases is expected to hide
        // another.
        MeshRenderer* r = AddBox(c.what, c.position, c.scale);
        EXPECT_EQ(IsVisible(*r, *cam), c.visible) << c.what;
    }
    // Turning the camera round brings the one behind into view.
    MeshRenderer* behind = AddBox("behind2", {0, 0, -10});
    cam->transform().SetEulerAngles({0, 180, 0});
    EXPECT_TRUE(IsVisible(*behind, *cam));
}

TEST_F(RenderFixture, ScreenPointsAndRaysAgree) {
    Screen::Set(800, 600, 160.f);
    // Resets the screen in its destructor, so the size set above is undone however the test body
    // is left.
    struct Restore {
        ~Restore() { Screen::Reset(); }
    } restore;
    Camera* cam = AddCamera({1, 2, -5}, {10, 20, 0});
    // No aspect was set on this camera, so it must come from the screen.
    EXPECT_FLOAT_EQ(cam->aspect(), 800.f / 600.f);
    const Vec3 p{3, 1, 4};
    const Vec3 s = cam->WorldToScreenPoint(p);
    EXPECT_GT(s.z, 0.f);
    // The ray through the projected pixel has to pass through the original point. A dot product
    // above 0.99999 allows about a quarter of a degree between the two directions.
    const Ray ray = cam->ScreenPointToRay({s.x, s.y});
    const Vec3 toP = glm::normalize(p - ray.origin);
    EXPECT_GT(glm::dot(toP, ray.direction), 0.99999f);
    // The z of a screen point is its distance along the camera's forward axis, not a 0 to 1 depth
    // value; the check with 7 units below pins that down. This is why the unmodified screen point
    // is enough to get the world point back.
    pw::ExpectVec3Near(cam->ScreenToWorldPoint(s), p, 1e-3f);
    // The view centre is the camera's forward axis; the bottom-left corner is (0, 0).
    const Vec3 ahead = cam->transform().position() + cam->transform().forward() * 7.f;
    const Vec3 c = cam->WorldToScreenPoint(ahead);
    EXPECT_NEAR(c.x, 400.f, 1e-2f);
    EXPECT_NEAR(c.y, 300.f, 1e-2f);
    EXPECT_NEAR(c.z, 7.f, 1e-4f);
    const Vec3 up = cam->WorldToScreenPoint(ahead + cam->transform().up());
    EXPECT_GT(up.y, c.y) << "screen y grows upwards";
    const Vec3 right = cam->WorldToScreenPoint(ahead + cam->transform().right());
    EXPECT_GT(right.x, c.x);
}

TEST_F(RenderFixture, WorldListsFollowEnableActiveAndDestroy) {
    MeshRenderer* a = AddBox("A", {});
    MeshRenderer* b = AddBox("B", {});
    auto listed = [&](MeshRenderer* r) {
        const auto& l = world().renderers();
        return std::find(l.begin(), l.end(), r) != l.end();
    };
    EXPECT_TRUE(listed(a) && listed(b));
    a->SetEnabled(false);
    EXPECT_FALSE(listed(a));
    EXPECT_TRUE(listed(b));
    a->SetEnabled(true);
    b->gameObject().SetActive(false);
    EXPECT_TRUE(listed(a));
    EXPECT_FALSE(listed(b));
    // The list is checked after one step, which gives the destruction time to take effect. B is
    // still inactive at that point, so no renderer is left to list.
    engine.scene().Destroy(&a->gameObject());
    engine.Step(1);
    EXPECT_TRUE(world().renderers().empty());

    // The untagged camera is created first so that the tagged one must win by its tag and not by
    // its place in the list. Disabling the tagged one then brings the fallback back.
    Camera* first = AddCamera({}, {}, "Untagged");
    EXPECT_EQ(Camera::main(), first) << "no camera tagged MainCamera: the first one";
    Camera* tagged = AddCamera({});
    EXPECT_EQ(Camera::main(), tagged);
    tagged->SetEnabled(false);
    EXPECT_EQ(Camera::main(), first);
    // A copy of a disabled camera is not listed until it is enabled.
    SceneObject* copy = engine.scene().Instantiate(tagged->gameObject());
    // The one listed camera is the untagged one, as both the tagged original and its copy are
    // disabled. Enabling the copy makes it the main camera, so the copy must have kept the tag
    // too.
    EXPECT_EQ(world().cameras().size(), 1u);
    copy->GetComponent<Camera>()->SetEnabled(true);
    EXPECT_EQ(Camera::main(), copy->GetComponent<Camera>());
}

TEST_F(RenderFixture, ProceduralCharacterIsPosedFromAnimatorParameters) {
    // The parameter types match the setters used below: 0 goes with SetBool, 1 with SetFloat and 2
    // with SetInteger.
    const char* text = R"({"objects": [
        {"name": "Worker", "components": [
            {"type": "Animator", "parameters": [{"name": "Move", "type": 0}, {"name": "MoveSpeed", "type": 1},
                                                {"name": "CarrySize", "type": 2}]},
            {"type": "ProceduralCharacter", "height": 2}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(text, "worker.json"));
    SceneObject* worker = engine.scene().Find("Worker");
    auto* rig = worker->GetComponent<ProceduralCharacter>();
    auto* anim = worker->GetComponent<Animator>();
    // The limbs must exist right after loading, before the test steps the engine.
    ASSERT_NE(rig->leftLeg(), nullptr);
    std::vector<MeshRenderer*> parts;
    worker->GetComponentsInChildren(parts);
    EXPECT_GE(parts.size(), 6u) << "body, head, arms and legs are drawn";
    // Standing: the rig's top is at the authored height.
    Bounds all = parts.front()->bounds();
    for (MeshRenderer* r : parts) all.Encapsulate(r->bounds());
    EXPECT_NEAR(all.max().y, 2.f, 0.1f);
    EXPECT_NEAR(all.min().y, 0.f, 0.05f);

    // Walking swings the legs in opposite directions.
    anim->SetBool("Move", true);
    anim->SetFloat("MoveSpeed", 1.f);
    float widest = 0;
    for (int i = 0; i < 40; ++i) {
        engine.Step(1);
        // A leg hangs along its local -Y, so rotating that vector gives the direction it points
        // in; z is then the sine of the forward or backward swing.
        const Vec3 l = rig->leftLeg()->localRotation() * Vec3(0, -1, 0);
        const Vec3 r = rig->rightLeg()->localRotation() * Vec3(0, -1, 0);
        // Opposite swings give z values of opposite sign and a product at or below zero. The
        // tolerance covers the moment when both legs pass through the middle.
        EXPECT_LE(l.z * r.z, 1e-6f) << "legs swing opposite ways";
        widest = std::max(widest, std::abs(l.z));
    }
    EXPECT_GT(widest, 0.3f) << "a full-speed stride swings the legs visibly";

    // Carrying swings both arms back (-Z of the worker), towards the load on its back, wherever
    // the worker faces; a bigger load takes them further.
    worker->transform().SetEulerAngles({0, 90, 0});
    float back[2] = {};
    // The integer division size / 3 turns the sizes 1 and 3 into the indices 0 and 1 of `back`.
    for (int size : {1, 3}) {
        anim->SetInteger("CarrySize", size);
        engine.Step(30);
        for (Transform* arm : {rig->leftArm(), rig->rightArm()}) {
            // Uses the arm's world rotation, unlike the leg check, because it is compared with the
            // worker's world forward after the worker has turned 90°. A value below -0.5 puts the
            // arm more than 30° behind hanging straight down.
            const Vec3 dir = arm->rotation() * Vec3(0, -1, 0);
            EXPECT_LT(glm::dot(dir, worker->transform().forward()), -0.5f);
        }
        back[size / 3] = -glm::dot(rig->leftArm()->rotation() * Vec3(0, -1, 0), worker->transform().forward());
    }
    EXPECT_GT(back[1], back[0] + 0.1f);
    // A character that holds its load in front reaches forward instead.
    rig->carryInFront = true;
    // CarrySize is still 3 from the loop above, so the flag alone is what moves the arms from the
    // back to the front.
    engine.Step(30);
    for (Transform* arm : {rig->leftArm(), rig->rightArm()})
        EXPECT_GT(glm::dot(arm->rotation() * Vec3(0, -1, 0), worker->transform().forward()), 0.8f);
    // Cleared before the load is put down, so the rest pose and the copy made later start from the
    // default way of carrying.
    rig->carryInFront = false;

    // Stopping and putting the load down settles into the rest pose.
    anim->SetBool("Move", false);
    anim->SetInteger("CarrySize", 0);
    engine.Step(60);
    EXPECT_NEAR((rig->leftLeg()->localRotation() * Vec3(0, -1, 0)).y, -1.f, 1e-3f);
    // The arms hang, held a few degrees out and breathing with the chest.
    EXPECT_LT((rig->leftArm()->localRotation() * Vec3(0, -1, 0)).y, -0.98f);

    // A copy poses its own copied rig, not the original's.
    SceneObject* copy = engine.scene().Instantiate(*worker);
    auto* copyRig = copy->GetComponent<ProceduralCharacter>();
    ASSERT_NE(copyRig->leftLeg(), nullptr);
    // Guards against the copy keeping pointers into the original's rig, in which case animating
    // one character would move the other's limbs.
    EXPECT_TRUE(copyRig->leftLeg()->IsChildOf(&copy->transform()));
    std::vector<MeshRenderer*> copyParts;
    copy->GetComponentsInChildren(copyParts);
    EXPECT_EQ(copyParts.size(), parts.size()) << "no second rig is built on the copy";
}

// One full turn in radians, the length after which walkPhase wraps to its start.
constexpr float kTurn = 6.28318530717959f;

TEST_F(RenderFixture, WalkCycleRunsAtTheRateOfMoveSpeedAndTheLoadSwaysOnlyWhileWalking) {
    const char* text = R"({"objects": [
        {"name": "Worker", "components": [
            {"type": "Animator", "parameters": [{"name": "Move", "type": 0}, {"name": "MoveSpeed", "type": 1},
                                                {"name": "CarrySize", "type": 2}]},
            {"type": "ProceduralCharacter", "stepsPerSecond": 2, "carryPivot": "Worker/CarryPoint"}],
         "children": [{"name": "CarryPoint", "position": [0, 1.1, 0.45]}]}]})";
    ASSERT_TRUE(engine.LoadSceneText(text, "worker.json"));
    SceneObject* worker = engine.scene().Find("Worker");
    auto* rig = worker->GetComponent<ProceduralCharacter>();
    auto* anim = worker->GetComponent<Animator>();
    Transform& carry = worker->transform().Find("CarryPoint")->gameObject().transform();
    anim->SetBool("Move", true);
    // Phase advanced over `steps` posing steps of 1/50 s once the blend has settled on the speed.
    auto advance = [&](float speed, int steps) {
        // Fifty poses of 0.02 s give the blend one second to reach the new speed before measuring
        // starts; otherwise the ramp from the previous speed would distort the total.
        anim->SetFloat("MoveSpeed", speed);
        for (int i = 0; i < 50; ++i) rig->Pose(0.02f);
        EXPECT_NEAR(rig->moveBlend(), speed, 1e-4f);
        float total = 0, last = rig->walkPhase();
        for (int i = 0; i < steps; ++i) {
            rig->Pose(0.02f);
            // The phase wraps, so a negative difference means that a turn was completed: from 6.2
            // to 0.1 gives -6.1, and adding a turn gives about 0.18. This holds while one pose
            // advances less than a full turn; at full speed it is about 0.25.
            float d = rig->walkPhase() - last;
            if (d < 0) d += kTurn;
            total += d;
            last = rig->walkPhase();
        }
        return total;
    };
    // The rig keeps its phase and blend between these calls, which run from left to right, so each
    // call settles again and measures only differences.
    const float full = advance(1.f, 100), half = advance(0.5f, 100), slow = advance(0.1f, 100);
    // One step is one whole turn of phase. 100 poses of 0.02 s are 2 s, and 2 steps per second
    // make 4 turns, about 25.13.
    EXPECT_NEAR(full, 2.f * 2.f * kTurn, 1e-2f) << "2 steps per second for 2 seconds";
    EXPECT_NEAR(half / full, 0.5f, 1e-3f);
    // Speed 0.1 would give a tenth if cadence simply followed speed. The floor of a quarter gives
    // one turn in the 2 s instead of 0.4.
    EXPECT_NEAR(slow / full, 0.25f, 1e-3f) << "the slowest cadence is a quarter, so a step always finishes";

    // Walking, the load tips and bobs; standing, it returns to where it was authored.
    advance(1.f, 10);
    float tilt = 0;
    // One second at full speed spans two steps, so the largest tilt is caught wherever in the
    // cycle the loop begins.
    for (int i = 0; i < 50; ++i) {
        rig->Pose(0.02f);
        // The y of the rotated up axis is the cosine of the tilt. Rounding can push it slightly
        // past 1, where acos would give NaN, hence the clamp.
        tilt = std::max(tilt, std::acos(std::clamp((carry.localRotation() * Vec3(0, 1, 0)).y, -1.f, 1.f)) * kRad2Deg);
    }
    EXPECT_GT(tilt, 2.f);
    anim->SetBool("Move", false);
    // MoveSpeed stays at 1 here, so clearing Move alone must bring the load to rest, within 60 ×
    // 0.02 = 1.2 s.
    for (int i = 0; i < 60; ++i) rig->Pose(0.02f);
    ExpectVec3Near(carry.localPosition(), Vec3(0, 1.1f, 0.45f), 1e-5f);
    EXPECT_NEAR((carry.localRotation() * Vec3(0, 1, 0)).y, 1.f, 1e-6f);
}
