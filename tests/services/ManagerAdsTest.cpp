/*
 * Checks when ManagerAds requests an interstitial, what its other hooks log, and how
 * ManagerAnalytics subscribes to the SDK and to application pauses. Time comes from a frozen clock
 * that the tests move by hand, so the gaps between ads are exact. Results are read mainly from
 * captured log lines and from LocalAdsStandIn, which takes the place of the ad SDK. The ads
 * component is created directly in the engine's scene, and the analytics test loads a scene of its
 * own, since it has to survive a reload.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Device.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "services/Global.h"
#include "services/LocalAdsStandIn.h"
#include "services/ManagerAds.h"
#include "services/TestDirs.h"

using namespace pw;
using CheckType = ManagerAds::CheckType;

namespace {
// The engine is a member, so it already exists when the constructor body resets the device and
// globals and adds the component. The scene owns that component; ads is only a pointer to it.
struct ManagerAdsTest : ::testing::Test {
    pw::test::ScopedTempDir dir{"manager-ads"};
    Engine engine{EngineConfig{.dataDir = dir.path}};
    ManagerAds* ads = nullptr;

    ManagerAdsTest() {
        Device::ResetForTests();
        // Must come before the first use of Global::fields(), which starts the pacing clock: the
        // gaps tested below are measured from this frozen moment.
        Device::FreezeClock(DateTime{1'700'000'000'000'000}, 3 * 3600);
        Global::ResetForTests();
        Global::fields();  // the pacing clock starts now
        LocalAdsStandIn::ResetForTests();
        ads = engine.scene().Create({.name = "Ads"})->AddComponent<ManagerAds>();
        Log::Clear();
    }
    // These are static and would carry the frozen clock, counters and handlers into the next test.
    ~ManagerAdsTest() override {
        Device::ResetForTests();
        Global::ResetForTests();
        LocalAdsStandIn::ResetForTests();
    }
    // Compares whole lines, so a line ending in 40 is not confused with one ending in 40.5. A true
    // comparison adds one.
    static int Count(std::string_view line) {
        int n = 0;
        for (const auto& l : Log::Captured()) n += l.text == line;
        return n;
    }
    static int Requests() { return Count("#ManagerAds: RequestInterstitial"); }
};
}  // namespace

TEST_F(ManagerAdsTest, GameCountRequestsEveryNthGame) {
    struct Case {
        int adPerGame;
        int adsRemoved;
        const char* pattern;  // one character per call: R requested and logged, s counted but silent
    } cases[] = {
        {3, 0, "..R..R..R"},
        {1, 0, "RRRR"},
        {0, 0, "ssss"},    // 1 is not below 0: passes every time, but canShowAd is false
        {3, 1, "..s..s"},  // ads removed: still counts and resets, never logs
    };
    // With adPerGame 3, two calls only count, and the third reaches the limit, requests an ad and
    // returns gameCount to 0, giving "..R".
    for (const Case& c : cases) {
        Global::fields().adPerGame = c.adPerGame;
        Global::fields().gameCount = 0;
        Global::SetAdsRemoved(c.adsRemoved);
        std::string got;
        for (size_t i = 0; c.pattern[i]; ++i) {
            const int before = Requests();
            ads->CheckInterstitial(CheckType::GameCount);
            const bool reset = Global::fields().gameCount == 0;
            // A new log line means R. Without one, a counter back at 0 shows that the rule passed
            // but the ad was withheld.
            got += Requests() > before ? 'R' : reset ? 's' : '.';
        }
        EXPECT_EQ(got, c.pattern) << "adPerGame " << c.adPerGame << ", adsRemoved " << c.adsRemoved;
    }
    // Three R in the first case and four in the second make seven.
    EXPECT_EQ(LocalAdsStandIn::calls().size(), 7u) << "only logged requests reach the SDK stand-in";
}

TEST_F(ManagerAdsTest, DatePassesAfterTheMinimumGapAndStampsThen) {
    // The gap is 40 s and the limit is inclusive: 39.5 s fails, and another 0.5 s makes exactly 40
    // and passes.
    Device::AdvanceClock(39.5);
    ads->CheckInterstitial(CheckType::Date);
    EXPECT_EQ(Count("#ManagerAds: Passed Seconds Between Two Ad: 39.5"), 1);
    EXPECT_EQ(Requests(), 0) << "the first check passes only 40 s after start";

    Device::AdvanceClock(0.5);
    ads->CheckInterstitial(CheckType::Date);
    EXPECT_EQ(Count("#ManagerAds: Passed Seconds Between Two Ad: 40"), 1);
    EXPECT_EQ(Requests(), 1);
    EXPECT_EQ(Global::fields().lastInterstitialShownDate, Device::Now());

    // Measured from the stamp of the request just made; from the start it would read 52.25. This
    // failed check leaves the stamp alone.
    Device::AdvanceClock(12.25);
    ads->CheckInterstitial(CheckType::Date);
    EXPECT_EQ(Count("#ManagerAds: Passed Seconds Between Two Ad: 12.25"), 1) << "seconds since the last request";
    EXPECT_EQ(Requests(), 1);

    // Ads removed: the rule still stamps, silently.
    Global::SetAdsRemoved(1);
    Device::AdvanceClock(40);
    const DateTime stamp = Device::Now();
    ads->CheckInterstitial(CheckType::Date);
    EXPECT_EQ(Requests(), 1);
    EXPECT_EQ(Global::fields().lastInterstitialShownDate, stamp);
}

TEST_F(ManagerAdsTest, EveryTimeAndTheOtherHooks) {
    ads->CheckInterstitial(CheckType::EveryTime);
    ads->CheckInterstitial(CheckType(7));  // unknown: nothing
    EXPECT_EQ(Requests(), 1);
    ads->BannerVisibility(true);
    ads->BannerDestroy();
    ads->Setup("ignored");
    ads->SetRBVideoSourceAndShow("shop");
    EXPECT_EQ(ads->rewardVideoSource(), "shop");
    EXPECT_TRUE(ads->hasRewardedShowWanted());
    ads->RewardBasedVideoRewarded();  // no Maintainer in this scene: the popup step is skipped
    // The order is checked too, and one hook can write several lines: the last call,
    // RewardBasedVideoRewarded, logs its source and then another load.
    const std::vector<std::string> want = {
        "#ManagerAds: RequestInterstitial",  "#ManagerAds: BannerVisibility. willOpen?: True",
        "#ManagerAds: BannerDestroy",        "#ManagerAds: BannerVisibility. willOpen?: False",
        "#ManagerAds: LoadRewardBasedVideo", "#ManagerAds: RewardBasedVideoRewarded, Source: shop",
        "#ManagerAds: LoadRewardBasedVideo",
    };
    std::vector<std::string> got;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test that drops lines from other components.
    for (const auto& l : Log::Captured())
        if (l.text.rfind("#ManagerAds", 0) == 0) got.push_back(l.text);
    EXPECT_EQ(got, want);
}

TEST_F(ManagerAdsTest, AnalyticsWaitsForTheSdkAndSurvivesReloads) {
    ASSERT_TRUE(engine.LoadSceneText(
        R"({"objects": [{"name": "Analytics", "components": [{"type": "ManagerAnalytics"}]}]})", "analytics.json"));
    // No frame has been stepped yet, so the subscription happens while the scene loads and does
    // not wait for the start code.
    EXPECT_EQ(LocalAdsStandIn::initializedHandlerCount(), 1u) << "subscribed at creation while not initialised";
    engine.Step(1);
    EXPECT_TRUE(LocalAdsStandIn::analyticsEnabled());
    EXPECT_TRUE(LocalAdsStandIn::deviceStatsEnabled());
    EXPECT_TRUE(engine.scene().Find("Analytics")->dontDestroyOnLoad);

    LocalAdsStandIn::Initialize();
    EXPECT_EQ(Count("#ManagerAnalytics: OnVoskInitialized"), 1);
    Device::RaiseApplicationPause(true);
    Device::RaiseApplicationPause(false);
    EXPECT_EQ(Count("#ManagerAnalytics: OnApplicationPause. Has Paused?: True"), 1);
    EXPECT_EQ(Count("#ManagerAnalytics: OnApplicationPause. Has Paused?: False"), 1);

    // The first object is kept across the reload by dontDestroyOnLoad, and the scene text creates
    // another beside it.
    engine.scene().RequestReload();
    engine.Step(1);
    std::vector<ManagerAnalytics*> all;
    engine.scene().FindAll(all);
    EXPECT_EQ(all.size(), 2u) << "the survivor and the reloaded copy: nothing guards against a second one";
    EXPECT_EQ(LocalAdsStandIn::initializedHandlerCount(), 1u) << "the new copy found the SDK initialised";

    // The handler count falls from one to zero below, so the object found here is the one that had
    // subscribed before initialisation.
    engine.scene().Find("Analytics")->GetComponent<ManagerAnalytics>()->SetEnabled(false);
    Log::Clear();
    Device::RaiseApplicationPause(true);
    EXPECT_EQ(Count("#ManagerAnalytics: OnApplicationPause. Has Paused?: True"), 1) << "only the enabled copy";
    EXPECT_EQ(LocalAdsStandIn::initializedHandlerCount(), 0u) << "disabling unsubscribes";
}
