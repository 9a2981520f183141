/*
 * Checks the device profile, which is worked out once per process from screen, memory and build
 * defaults, together with the stored user settings and the device operations. Each test fakes a
 * device through overrides, drops the cached profile and lets the first access to the fields work
 * it out again. The results are read from the fields, from the quality level and screen size, and
 * from the captured log. These are all process-wide, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Device.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "services/Global.h"
#include "services/TestDirs.h"

using namespace pw;

namespace {
struct GlobalTest : ::testing::Test {
    pw::test::ScopedTempDir dir{"global"};
    Engine engine{EngineConfig{.dataDir = dir.path}};

    GlobalTest() { Reset(); }
    ~GlobalTest() override {
        Reset();
        // Reset() leaves the screen alone, so the size set by Boot is undone here; otherwise it
        // would carry over into later tests.
        Screen::Reset();
    }
    static void Reset() {
        Device::ResetForTests();
        Global::buildDefaults() = {};
        Global::ResetForTests();
        Log::Clear();
    }
    // A fresh process on this device.
    static void Boot(int w, int h, float dpi, int memoryMB, const char* language = "en") {
        // The overrides come first because the profile reads them only once, at the first fields()
        // call after a reset. The log is cleared just before that call, so what it then holds
        // comes from the initialiser.
        Screen::Set(w, h, dpi);
        Device::SetSystemMemoryOverride(memoryMB);
        Device::SetSystemLanguageOverride(std::string(language));
        Global::ResetForTests();
        Log::Clear();
        Global::fields();
    }
    static std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (const auto& l : Log::Captured()) out.push_back(l.text);
        return out;
    }
};
}  // namespace

TEST_F(GlobalTest, ProfileIsWorkedOutOnceAndLogged) {
    Boot(1080, 2340, 400, 3000);
    const std::vector<std::string> want = {
        "#UtilScript: Device Memory: 3000",
        "#UtilScript: Current Quality Level: 2, Setting to: 1",
        "#Global: Width: 1080, Height: 2340, isOverYPhone: True, isTablet: False, isLowMemoryDevice: False",
    };
    EXPECT_EQ(Lines(), want);
    EXPECT_EQ(Device::QualityLevel(), 1);
    EXPECT_EQ(Global::fields().screenWidth, 1080);

    Screen::Set(2340, 1080, 400);  // a later rotation changes nothing
    Log::Clear();
    EXPECT_TRUE(Global::isOverYPhone());
    EXPECT_EQ(Global::fields().screenWidth, 1080);
    EXPECT_TRUE(Lines().empty()) << "the initialiser ran once";
}

TEST_F(GlobalTest, DeviceClassesFromScreenAndMemory) {
    // Tall means width / height below 0.47. The tablet check uses the screen diagonal and a
    // whole-number division of the longer side by the shorter, so 2400 / 1200 = 2 fails while 2048
    // / 1536 = 1 passes. The last two rows bracket the memory limit: 1256 MB is still low, 1257 MB
    // no longer is.
    struct Case {
        int w, h;
        float dpi;
        int memoryMB;
        bool tallPhone, tablet, lowMemory;
    } cases[] = {
        {1080, 2340, 400, 4000, true, false, false},   // 0.4615
        {1080, 1920, 400, 4000, false, false, false},  // 0.5625, 5.5 inches
        {47, 100, 10, 4000, false, false, false},      // exactly 0.47 is not tall
        {1536, 2048, 264, 4000, false, true, false},   // 9.7 inches, 2048 / 1536 = 1
        {1200, 2400, 300, 4000, false, false, false},  // 8.9 inches, but 2400 / 1200 = 2
        {2048, 1536, 264, 4000, false, true, false},   // landscape counts too
        {1080, 1920, 400, 1256, false, false, true},  {1080, 1920, 400, 1257, false, false, false},
    };
    for (const Case& c : cases) {
        Boot(c.w, c.h, c.dpi, c.memoryMB);
        const std::string what =
            std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.memoryMB) + " MB";
        EXPECT_EQ(Global::isOverYPhone(), c.tallPhone) << what;
        EXPECT_EQ(Global::isTablet(), c.tablet) << what;
        EXPECT_EQ(Global::isLowMemoryDevice(), c.lowMemory) << what;
        EXPECT_EQ(Device::QualityLevel(), 1) << "the resolution switch is off by default: " << what;
        EXPECT_EQ(Screen::width(), c.w) << what;
    }
}

TEST_F(GlobalTest, ABuildThatLowersResolutionDoesSoOnLowMemoryDevices) {
    // Has to be set before Boot, which works out the profile. Boot doesn't clear it, so the switch
    // is still on for the 4096 MB device below, and only the memory size keeps that one untouched.
    Global::buildDefaults().lowerResolutionOnLowMemoryDevice = true;
    Boot(1080, 2340, 400, 1024);
    // Both sides fit a division by 1.4 with the fraction dropped: 1080 / 1.4 = 771.4 and 2340 /
    // 1.4 = 1671.4.
    EXPECT_EQ(Screen::width(), 771);
    EXPECT_EQ(Screen::height(), 1671);
    EXPECT_EQ(Global::fields().screenWidth, 771);
    EXPECT_EQ(Device::QualityLevel(), 0);
    EXPECT_TRUE(Log::Contains("#Global: Low Memory Device Detected. New Resolution Setting. Width: 771, Height: 1671"));
    EXPECT_TRUE(Log::Contains("#Global: Width: 771, Height: 1671, isOverYPhone: True"));

    Boot(1080, 2340, 400, 4096);  // not a low-memory device: untouched
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Device::QualityLevel(), 1);
}

TEST_F(GlobalTest, DefaultLanguageFollowsTheSystemUntilOneIsStored) {
    for (const char* lang : {"tr", "tr_TR.UTF-8", "en", "de", ""}) {
        Boot(1080, 1920, 400, 4000, lang);
        // rfind with position 0 is a starts-with test, so "tr_TR.UTF-8" counts as Turkish.
        const bool turkish = std::string(lang).rfind("tr", 0) == 0;
        EXPECT_EQ(Global::language(), turkish ? "tr" : "en") << "'" << lang << "'";
    }
    Global::SetLanguage("en");
    EXPECT_EQ(Global::language(), "en");
    EXPECT_EQ(Global::fields().tempLanguage, "en");
}

TEST_F(GlobalTest, UserSettingsStartAtTheirDefaultsAndPersist) {
    EXPECT_EQ(Global::sound(), 1);
    EXPECT_EQ(Global::vibration(), 0);
    EXPECT_EQ(Global::adsRemoved(), 0);
    EXPECT_EQ(Global::level(), 0);
    EXPECT_TRUE(Global::canShowAd());

    Global::SetLevel(12);
    Global::SetAdsRemoved(1);
    Global::SetSound(0);  // no Maintainer in this scene: nothing else to update
    EXPECT_EQ(Global::level(), 12);
    EXPECT_EQ(Global::sound(), 0);
    EXPECT_FALSE(Global::canShowAd());

    // Put back first, so that only adPerGame can block the ad.
    Global::SetAdsRemoved(0);
    Global::fields().adPerGame = 0;
    EXPECT_FALSE(Global::canShowAd()) << "no ads when adPerGame is 0, whatever adsRemoved holds";
}

TEST_F(GlobalTest, DeviceOperationsLogUnderUtilScript) {
    Device::SetSystemMemoryOverride(512);
    EXPECT_TRUE(Global::isLowDevice());
    Device::SetSystemMemoryOverride(8192);
    // With plenty of memory the answer rests on the machine running the test, so the expected
    // value is computed from its processor count and battery; a negative battery reading doesn't
    // count as low.
    EXPECT_EQ(Global::isLowDevice(),
              Device::ProcessorCount() < 2 || (Device::BatteryPercent() >= 0 && Device::BatteryPercent() < 20));

    auto held = Resources::LoadSettings("GlobalData");
    // The returned text is dropped at the end of this statement, so nothing here holds it when the
    // RAM is cleared.
    ASSERT_TRUE(Resources::LoadText("localization/en.json"));
    Log::Clear();
    DeviceProfile::ClearRAM();
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"#UtilScript: Clearing RAM. Collecting Garbage, unloading unused assets"});
    EXPECT_EQ(Resources::CachedCount(), 1u) << "only the text still held survives";

    Global::fields();  // the profile sets level 1
    Log::Clear();
    DeviceProfile::SetQualityLevel(0);
    EXPECT_EQ(Lines(), std::vector<std::string>{"#UtilScript: Current Quality Level: 1, Setting to: 0"});
    EXPECT_EQ(Device::QualityLevel(), 0);
}
