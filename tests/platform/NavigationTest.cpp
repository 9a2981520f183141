/*
 * Puts up walls as box colliders, asks Navigation for paths between points on the floor, and
 * checks status, corners, length and clearance. A path query works from the colliders as they
 * stand at the call, so tests add, move and clear walls between queries without stepping a frame.
 * The last test needs frames, because a NavAgent computes its path and walks it in its updates.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Engine.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"

using namespace pw;

namespace {

struct NavigationFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/navigation-test"}};
    // Initialised from `engine`, so it has to be declared after it.
    Scene& scene = engine.scene();

    // A solid box with its footprint from (x0, z0) to (x1, z1).
    SceneObject* Wall(float x0, float z0, float x1, float z1, const std::string& name = "Wall") {
        // For the footprint (4.8, -10) to (5.2, 1) this gives the centre (5, 0, -4.5) and the size
        // (0.4, 2, 11). The box is centred on y = 0, so it stands across the plane the paths run
        // in.
        SceneObject* w = scene.Create({.name = name, .localPosition = {(x0 + x1) / 2, 0, (z0 + z1) / 2}});
        w->AddComponent<BoxCollider>()->size = {x1 - x0, 2, z1 - z0};
        return w;
    }
    // Four walls 0.4 thick around the square of half size `h` at (cx, cz).
    void Room(float cx, float cz, float h) {
        // The first two walls extend 0.4 past the square on both sides and the other two fit
        // between them, so the corners have no gap.
        Wall(cx - h - 0.4f, cz - h - 0.4f, cx + h + 0.4f, cz - h);
        Wall(cx - h - 0.4f, cz + h, cx + h + 0.4f, cz + h + 0.4f);
        Wall(cx - h - 0.4f, cz - h, cx - h, cz + h);
        Wall(cx + h, cz - h, cx + h + 0.4f, cz + h);
    }
};

// Every point of every segment keeps (nearly) the clearance: the grid's cells may cut a little.
void ExpectClear(const NavPath& path, float radius) {
    for (size_t i = 1; i < path.corners.size(); ++i) {
        const Vec3 a = path.corners[i - 1], b = path.corners[i];
        // Samples about every 0.05 units, roughly 200 steps for a segment of 10. At least one step
        // is taken, so a very short segment does not divide by zero, and both ends are included.
        const int n = std::max(1, int(glm::length(b - a) / 0.05f));
        for (int k = 0; k <= n; ++k) {
            const Vec3 p = a + (b - a) * (float(k) / float(n));
            ASSERT_TRUE(Navigation::IsClear(p, radius - 0.03f))
                << "segment " << i << " touches a wall at " << p.x << ", " << p.z;
        }
    }
}

}  // namespace

TEST_F(NavigationFixture, PathsGoAroundWallsAndTellWhenTheTargetCannotBeReached) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything and receive the fixture
        // as an argument.
        void (*build)(NavigationFixture&);
        Vec3 from, to;
        NavPathStatus status;
        float endNearTo;  // the end's largest distance from the target (0: exactly the target)
    };
    const Case cases[] = {
        {"open floor is one straight line",
         [](NavigationFixture&) {},
         {0, 0, 0},
         {10, 0, 0},
         NavPathStatus::Complete,
         0},
        {"around the end of a wall",
         [](NavigationFixture& f) { f.Wall(4.8f, -10, 5.2f, 1); },
         {0, 0, 0},
         {10, 0, 0},
         NavPathStatus::Complete,
         0},
        {"through a door in a room",
         [](NavigationFixture& f) {
             f.Wall(2.6f, -3, 3, -0.8f);  // the west wall of a room around (5, 0), with a door at z = 0
             // The door is 1.6 wide, from z = -0.8 to 0.8. With a radius of 0.5 kept on both
             // sides, a strip of 0.6 is left for the path's centre line.
             f.Wall(2.6f, 0.8f, 3, 3);
             f.Wall(2.6f, -3.4f, 7.4f, -3);
             f.Wall(2.6f, 3, 7.4f, 3.4f);
             f.Wall(7, -3, 7.4f, 3);
         },
         {-5, 0, 4},
         {5, 0, 0},
         NavPathStatus::Complete,
         0},
        {"target walled in gives a partial path",
         [](NavigationFixture& f) { f.Room(10, 0, 1.5f); },
         {0, 0, 0},
         {10, 0, 0},
         NavPathStatus::Partial,
         2.8f},
        {"target inside a solid gives a partial path",
         [](NavigationFixture& f) { f.Wall(8, -2, 12, 2); },
         {0, 0, 0},
         {10, 0, 0},
         NavPathStatus::Partial,
         2.8f},
        {"start walled in reaches only its room",
         [](NavigationFixture& f) { f.Room(0, 0, 1.5f); },
         {0, 0, 0},
         {10, 0, 0},
         NavPathStatus::Partial,
         9.3f},
        {"start buried in a solid is invalid",
         [](NavigationFixture& f) { f.Wall(-4, -4, 4, 4); },
         {0, 0, 0},
         {10, 0, 0},
         NavPathStatus::Invalid,
         0},
    };
    const float radius = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.build(*this);
        NavPath path;
        // A partial path still counts as found; only Invalid returns false, and it leaves no
        // corners.
        const bool found = Navigation::CalculatePath(c.from, c.to, radius, path);
        EXPECT_EQ(path.status, c.status);
        EXPECT_EQ(found, c.status != NavPathStatus::Invalid);
        if (c.status == NavPathStatus::Invalid) {
            EXPECT_TRUE(path.corners.empty());
        } else {
            ASSERT_GE(path.corners.size(), 2u);
            EXPECT_EQ(path.corners.front(), c.from);
            const float endDist = glm::length(path.corners.back() - c.to);
            // The bounds for partial paths are the nearest reachable distance plus slack for the
            // grid. The room's outer face is 1.9 from the target, plus the radius 0.5 makes 2.4,
            // under 2.8. The solid gives 2 + 0.5 = 2.5. From inside the start room the path gets
            // to x = 1, so 9 remain, under 9.3.
            if (c.endNearTo == 0)
                EXPECT_NEAR(endDist, 0.f, 1e-5f);
            else
                EXPECT_LT(endDist, c.endNearTo);
            ExpectClear(path, radius);
            // The word "open" in a case's name selects the straight-line checks, so renaming a
            // case can change what is expected of it.
            if (c.status == NavPathStatus::Complete && std::string(c.name).find("open") == std::string::npos) {
                EXPECT_GT(path.corners.size(), 2u) << "it had to turn";
                EXPECT_GT(path.Length(), glm::length(c.to - c.from));
            }
            if (std::string(c.name).find("open") != std::string::npos) {
                EXPECT_EQ(path.corners.size(), 2u);
            }
        }
        // The cases share one scene, so walls left standing would block the next case.
        scene.Clear();
    }
}

TEST_F(NavigationFixture, StringPulledCornersHugTheObstacle) {
    // A wall from z = -10 to z = 1 at x = 5: the shortest way passes its end at (5, 1) with the
    // radius as clearance, so the path is close to the taut string around that corner.
    Wall(4.8f, -10, 5.2f, 1);
    NavPath path;
    ASSERT_TRUE(Navigation::CalculatePath({0, 0, 0}, {10, 0, 0}, 0.5f, path));
    const float taut = 2 * std::sqrt(25.f + 1.5f * 1.5f);  // via (5, 1.5), the corner pushed out by the radius
    // The taut length is about 10.44, against 10 for the blocked straight line, so the path may be
    // at most about 10.79 long.
    EXPECT_LT(path.Length(), taut + 0.35f) << "no detour beyond the grid's coarseness";
    for (const Vec3& c : path.corners) EXPECT_EQ(c.y, 0.f);
}

TEST_F(NavigationFixture, TheGridFollowsWallsThatAppearAndMove) {
    Wall(4.8f, -10, 5.2f, 1);
    NavPath first;
    ASSERT_TRUE(Navigation::CalculatePath({0, 0, 0}, {10, 0, 0}, 0.5f, first));
    ASSERT_EQ(first.status, NavPathStatus::Complete);

    // A second wall closes the way round the end of the first; the way is now round the far side.
    SceneObject* block = Wall(4.8f, 1, 5.2f, 4, "Block");
    NavPath second;
    ASSERT_TRUE(Navigation::CalculatePath({0, 0, 0}, {10, 0, 0}, 0.5f, second));
    EXPECT_EQ(second.status, NavPathStatus::Complete);
    ExpectClear(second, 0.5f);
    bool passesNorth = false;
    // The two walls now form one from z = -10 to 4, and a corner beyond z = 4 shows that the path
    // went round its northern end.
    for (const Vec3& c : second.corners) passesNorth |= c.z > 4;
    EXPECT_TRUE(passesNorth);

    // Moved far away, the block no longer counts.
    block->transform().SetPosition({50, 0, 50});
    // No frame has run since the move, so the query itself has to notice it.
    NavPath third;
    ASSERT_TRUE(Navigation::CalculatePath({0, 0, 0}, {10, 0, 0}, 0.5f, third));
    EXPECT_NEAR(third.Length(), first.Length(), 0.3f);
    for (const Vec3& c : third.corners) EXPECT_LT(c.z, 2.5f);

    // Bounds: a target outside them is partial, a start outside them invalid.
    Navigation::SetBounds({-2, 0, -12}, {8, 0, 12});
    // The target at x = 10 lies beyond the bound of x = 8, so the path has to end short of that
    // edge.
    NavPath bounded;
    EXPECT_TRUE(Navigation::CalculatePath({0, 0, 0}, {10, 0, 0}, 0.5f, bounded));
    EXPECT_EQ(bounded.status, NavPathStatus::Partial);
    EXPECT_LT(bounded.corners.back().x, 8.f);
    EXPECT_FALSE(Navigation::CalculatePath({-5, 0, 0}, {5, 0, 0}, 0.5f, bounded));
    EXPECT_EQ(bounded.status, NavPathStatus::Invalid);
    // Cleared before the last query, so that the bounds play no part in its failure: a target
    // merely outside them would still give a partial path and return true.
    Navigation::ClearBounds();
    EXPECT_FALSE(Navigation::CalculatePath({0, 0, 0}, {NAN, 0, 0}, 0.5f, bounded)) << "not a point";
}

TEST_F(NavigationFixture, AgentComputesOnItsNextUpdateWalksAroundAndStops) {
    Wall(4.8f, -10, 5.2f, 1);
    SceneObject* o = scene.Create({.name = "Customer"});
    auto* agent = o->AddComponent<NavAgent>();
    agent->speed = 4;
    agent->stoppingDistance = 0.2f;
    o->AddComponent<BoxCollider>()->size = {0.8f, 2, 0.8f};  // its own body is no wall to itself
    engine.Step(1);

    ASSERT_TRUE(agent->SetDestination({10, 0, 0}));
    // Until the next update there is only a request. The infinite remaining distance keeps a
    // waiting agent from looking as if it had arrived.
    EXPECT_TRUE(agent->pathPending());
    EXPECT_FALSE(agent->hasPath());
    EXPECT_EQ(agent->remainingDistance(), Physics::kInfinity);
    engine.Step(1);
    EXPECT_FALSE(agent->pathPending());
    ASSERT_TRUE(agent->hasPath());
    EXPECT_EQ(agent->pathStatus(), NavPathStatus::Complete);
    EXPECT_TRUE(agent->pathValid());
    EXPECT_GT(agent->corners().size(), 2u);
    const float total = agent->path().Length();
    // The update that computes the path also walks it: speed 4 for 1/60 s is about 0.067 units.
    EXPECT_NEAR(agent->remainingDistance(), total - 4.f / 60.f, 1e-3f) << "it walked one frame";

    float last = agent->remainingDistance();
    // The frame limit makes an agent that never stops fail the distance checks below instead of
    // looping forever.
    for (int frame = 0; frame < 600 && agent->velocity() != Vec3(0.f); ++frame) {
        engine.Step(1);
        ASSERT_TRUE(Navigation::IsClear(o->transform().position(), 0.45f)) << "frame " << frame;
        ASSERT_LE(agent->remainingDistance(), last + 1e-4f);
        last = agent->remainingDistance();
    }
    // The agent stops 0.2 short of the target. Distance along the path and straight distance agree
    // here because the last leg is straight.
    EXPECT_NEAR(agent->remainingDistance(), 0.2f, 1e-3f);
    EXPECT_NEAR(glm::length(o->transform().position() - Vec3(10, 0, 0)), 0.2f, 1e-3f);
    EXPECT_TRUE(agent->hasPath()) << "arrived agents keep their path";
    const Vec3 fwd = o->transform().forward();
    const Vec3 lastLeg = glm::normalize(agent->corners().back() - agent->corners()[agent->corners().size() - 2]);
    // A dot product of 0.99 allows about 8 degrees between the two directions.
    EXPECT_GT(glm::dot(fwd, lastLeg), 0.99f) << "faces the way it walked";

    agent->ResetPath();
    EXPECT_FALSE(agent->hasPath());
    EXPECT_EQ(agent->remainingDistance(), Physics::kInfinity);
    // Takes effect at once, with no frame in between.
    agent->Warp({0, 0, 5});
    EXPECT_EQ(o->transform().position(), Vec3(0, 0, 5));
}
