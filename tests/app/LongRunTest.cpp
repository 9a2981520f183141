// A long headless run of the shipped factory under the autopilot: whatever is created for a printed
// part, a sale or a customer goes again when it is done (or waits in a pool for the next use), so
// the scene holds a steady number of objects while sales go on. The first stretch of play is left
// out: printers bought, upgrades taken and pools filling up to the larger stores add objects that
// stay for good.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "app/App.h"
#include "app/Autopilot.h"
#include "game/worker/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Log.h"

using namespace pw;

TEST(LongRun, TheObjectCountStaysBoundedWhileSalesGoOn) {
    Log::SetEcho(false);
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/long-run-" + std::to_string(getpid()), .seed = 7}};
    ASSERT_TRUE(engine.LoadScene(DefaultScenePath()).ok);
    constexpr float kFrame = 1.f / 30.f;
    struct Moment {
        size_t objects;
        int sales;
    };
    // Objects standing in the factory at a given moment (blocks in stores and in flight, money
    // laid out, a customer on the way) come and go; the fewest seen over the last ten minutes
    // before `seconds` is what stays.
    auto runTo = [&](double seconds) {
        size_t fewest = std::numeric_limits<size_t>::max();
        while (engine.time().time < seconds) {
            // A finished level's "Next" reloads the scene, and the autopilot with it.
            if (!engine.scene().FindFirst<Autopilot>())
                engine.scene().Create({.name = "Autopilot"})->AddComponent<Autopilot>();
            engine.RunFrame(kFrame);
            if (engine.time().time >= seconds - 600) fewest = std::min(fewest, engine.scene().objectCount());
        }
        return Moment{fewest, PlayerController::productsSoldThisRun()};
    };

    const Moment early = runTo(90 * 60);
    const Moment late = runTo(150 * 60);
    Log::SetEcho(true);

    ASSERT_GE(late.sales - early.sales, 100) << "too few sales between the two moments to show a leak";
    // Each sale used to leave about 4.7 objects behind. The factory itself still grows a little in
    // this stretch (capacity upgrades keep enlarging the stores, helpers are hired), so the bound
    // leaves room for that and catches a leak of a couple of objects per sale; tools/soak checks
    // the 10- and 100-hour figures.
    const double perSale = (double(late.objects) - double(early.objects)) / double(late.sales - early.sales);
    EXPECT_LT(perSale, 2.0) << early.objects << " objects after " << early.sales << " sales, " << late.objects
                            << " after " << late.sales;
    EXPECT_LE(double(late.objects), double(early.objects) * 1.25);
}
