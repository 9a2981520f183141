// One whole cycle on the shipped factory, driven only through input (the autopilot walks with the
// stick, stands in zones and taps buttons): choose a project, fetch material, feed the printer,
// carry every part to the product, sell it and collect the money stack. Once the last piece has
// arrived, the wallet is higher by exactly the product's price.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/App.h"
#include "app/Autopilot.h"
#include "game/frame/MoneyManager.h"
#include "game/projects/Product.h"
#include "game/projects/ProductManager.h"
#include "game/worker/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Log.h"

using namespace pw;

TEST(FullCycle, TheFirstSaleAddsExactlyTheProductsPriceOnceEveryPieceHasArrived) {
    Engine engine{
        EngineConfig{.dataDir = ::testing::TempDir() + "/full-cycle-" + std::to_string(getpid()), .seed = 21}};
    ASSERT_TRUE(engine.LoadScene(DefaultScenePath()).ok);
    engine.scene().Create({.name = "Autopilot"})->AddComponent<Autopilot>();
    engine.Step(2);
    MoneyManager* money = MoneyManager::Instance();
    ProductManager* pm = ProductManager::Instance();
    ASSERT_TRUE(money && pm);
    const float before = money->GetTotalMoney();

    // Note the price of the project once it is chosen; run until it is sold.
    float price = -1;
    Log::Clear();
    for (int frame = 0; frame < 60 * 240; ++frame) {
        engine.RunFrame(1.f / 60.f);
        if (Product* p = pm->currentProduct(); p && price < 0) price = p->price();
        if (PlayerController::Instance()->productsSold() >= 1) break;
    }
    ASSERT_EQ(PlayerController::Instance()->productsSold(), 1) << "no sale within four minutes";
    ASSERT_GT(price, 0);
    EXPECT_TRUE(Log::Contains("PRODUCT COMPLETE!!!"));
    // Nothing the factory sells costs less than the first product pays, so no purchase interferes.
    // Run until the stack is laid and every piece has flown in.
    for (int frame = 0; frame < 60 * 20; ++frame) {
        engine.RunFrame(1.f / 60.f);
        std::vector<Money*> pieces;
        engine.scene().FindAll(pieces, false);
        if (pm->moneys().empty() && pieces.empty() && money->GetTotalMoney() > before) break;
    }
    std::vector<Money*> left;
    engine.scene().FindAll(left, false);
    EXPECT_TRUE(left.empty()) << "money pieces still lying or flying";
    EXPECT_FLOAT_EQ(money->GetTotalMoney(), before + price);
}
