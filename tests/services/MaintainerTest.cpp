/*
 * Runs a Maintainer inside a real engine and checks what its calls leave behind in the device,
 * audio, log, scene and localization state. The fixture first writes a small set of assets to a
 * temporary directory, resets the state that outlives a test, and only then starts the engine.
 * Load brings in a scene and steps one frame so that components can start, so a test that needs a
 * stored setting at start-up sets it before calling Load. Vibration is observed through a hook
 * that records durations, and the connectivity test talks to a local server over a real transport.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/Audio.h"
#include "platform/Device.h"
#include "platform/Engine.h"
#include "platform/Http.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/Render.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/Ui.h"
#include "platform/backend/Backend.h"
#include "services/Global.h"
#include "services/LanguageSetter.h"
#include "services/LocalHttpServer.h"
#include "services/Maintainer.h"
#include "services/ManagerSound.h"
#include "services/TestDirs.h"

using namespace pw;
namespace fs = std::filesystem;
using pw::test::LocalHttpServer;

namespace {
// Fields such as vibrationImage refer to other objects by name, so renaming an object here means
// changing the reference as well. Title and Hidden share a key but differ in being active, which
// lets a language change be checked on both. Free has a setter without a key.
const char* kScene = R"({"objects": [
  {"name": "Housekeeper", "components": [{"type": "Maintainer", "vibrationImage": "VibrationIcon",
     "soundImage": "SoundIcon", "loadingPopup": "Popup"}]},
  {"name": "Sound", "components": [{"type": "ManagerSound", "soundSource": "Sound"}, {"type": "AudioSource"}]},
  {"name": "VibrationIcon", "components": [{"type": "UiImage"}]},
  {"name": "SoundIcon", "components": [{"type": "UiImage"}]},
  {"name": "Popup"},
  {"name": "Title", "components": [{"type": "Text"}, {"type": "LanguageSetterText", "key": "title"}]},
  {"name": "Hidden", "active": false, "components": [{"type": "Text"}, {"type": "LanguageSetterText", "key": "title"}]},
  {"name": "Free", "components": [{"type": "Text"}, {"type": "LanguageSetterText"}]},
  {"name": "Flag", "components": [{"type": "UiImage"}, {"type": "LanguageSetterImage", "key": "flag"}]}]})";

// The engine is optional because it must start after the constructor body has prepared assets and
// globals, and because one test rebuilds it for every case. The directories are declared before
// it, so they are destroyed after it.
struct MaintainerTest : ::testing::Test {
    pw::test::ScopedTempDir data{"maintainer"};
    pw::test::ScopedTempDir assetsDir{"maintainer-assets"};
    std::string dir = data.path;
    std::string assets = assetsDir.path;
    std::optional<Engine> engine;
    std::vector<int> rumbles;  // what reached the vibrator

    // The order matters: tables are written before the asset directory is selected and reloaded,
    // and the globals are reset before the engine starts. Clearing the log last means that tests
    // see no lines from this setup.
    MaintainerTest() {
        // A small table with a texture key, next to the shipped settings asset.
        fs::create_directories(assets + "/settings");
        fs::create_directories(assets + "/localization");
        // This overload throws when the source is missing, so a lost settings asset fails the test
        // here and not later with odd defaults.
        fs::copy_file(std::string(PW_ASSETS_DIR) + "/settings/GlobalData.json", assets + "/settings/GlobalData.json");
        // The stream is a temporary that closes at the end of the statement, so the table is
        // complete on disk before Reload reads it.
        std::ofstream(assets + "/localization/en.json")
            << R"({"texts": {"title": "Printworks"}, "textures": {"flag": "ui/flag_en.png"}})";
        std::ofstream(assets + "/localization/tr.json")
            << R"({"texts": {"title": "Matbaa"}, "textures": {"flag": "ui/flag_tr.png"}})";
        Resources::SetAssetsDir(assets);
        Localization::SetLanguage("en");
        Localization::Reload();
        Device::ResetForTests();
        // Set after the device reset, so the reset cannot undo it. The hook captures this fixture
        // and is valid only while the fixture lives.
        Device::SetRumbleHook([this](int ms) { rumbles.push_back(ms); });
        Global::buildDefaults() = {};
        Global::ResetForTests();
        Http::SetReachabilityOverride(1);
        engine.emplace(EngineConfig{.dataDir = dir});
        Log::Clear();
    }
    // The engine goes first, while the assets and globals that its components may use are still in
    // place. The rest is static state that would otherwise leak into the next test in the same
    // process.
    ~MaintainerTest() override {
        engine.reset();
        Resources::SetAssetsDir("");
        Localization::SetLanguage("en");
        Localization::Reload();
        Device::ResetForTests();
        Global::buildDefaults() = {};
        Global::ResetForTests();
        Http::SetReachabilityOverride(-1);
        Screen::Reset();
    }

    // Uses EXPECT because ASSERT macros return without a value and so do not compile in a function
    // that returns a pointer.
    Maintainer* Load(const char* scene = kScene) {
        EXPECT_TRUE(engine->LoadSceneText(scene, "maintainer.json"));
        engine->Step(1);
        return Maintainer::Instance();
    }
    // Finds a component by the name of its object. Passing true includes inactive objects, which
    // the lookups of Hidden rely on. The first match wins, and an unknown name gives null.
    template <class T>
    T* Get(const char* name) {
        std::vector<T*> all;
        engine->scene().FindAll(all, true);
        for (T* c : all)
            if (c->gameObject().name == name) return c;
        return nullptr;
    }
    // Icon and Shown dereference the result directly, so the name must belong to an object in the
    // scene that carries the component.
    Color Icon(const char* name) { return Get<UiImage>(name)->color; }
    std::string Shown(const char* name) { return Get<Text>(name)->text(); }
};
}  // namespace

TEST_F(MaintainerTest, FreshInstallShowsSwitchesAndSetsTheApplicationUp) {
    Maintainer* m = Load();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Icon("VibrationIcon"), Global::halfOpacityColor()) << "vibration starts off";
    EXPECT_EQ(Icon("SoundIcon"), Color::White());
    EXPECT_EQ(Audio::ListenerVolume(), 1.f);
    // Find does not return an inactive object, so an empty result means hidden here, and
    // Loading(true) below makes the popup findable again.
    EXPECT_FALSE(engine->scene().Find("Popup")) << "the loading popup is hidden";
    EXPECT_TRUE(m->isVibrationSupporting());
    EXPECT_FALSE(m->isVibrationON());
    EXPECT_EQ(Device::targetFrameRate(), 60);
    EXPECT_TRUE(Device::runInBackground());
    EXPECT_TRUE(Device::multiTouchEnabled());
    EXPECT_TRUE(Device::screenNeverSleeps());
    // The device supports vibration at this point, so the player's switch is the only thing that
    // can hold these calls back.
    m->Vibrate(true);
    m->VibrateContinuous(true);
    EXPECT_TRUE(rumbles.empty()) << "no vibration until the player switches it on";
    EXPECT_FALSE(m->continuousVibrationRunning());
    m->Loading(true);
    EXPECT_TRUE(engine->scene().Find("Popup"));
}

TEST_F(MaintainerTest, VibrationSwitchGatesVibration) {
    Maintainer* m = Load();
    m->SwitchVibrate();
    EXPECT_EQ(Global::vibration(), 1);
    EXPECT_EQ(Icon("VibrationIcon"), Color::White());
    // The flag selects the length: true gives a 100 ms rumble and false gives 200 ms.
    m->Vibrate(true);
    m->Vibrate(false);
    EXPECT_EQ(rumbles, (std::vector<int>{100, 200}));
    m->SwitchVibrate();
    EXPECT_EQ(Global::vibration(), 0);
    EXPECT_EQ(Icon("VibrationIcon"), Global::halfOpacityColor());
    m->Vibrate(true);
    EXPECT_EQ(rumbles.size(), 2u);
}

TEST_F(MaintainerTest, WithoutAVibratorNothingVibrates) {
    // Without a hook the device counts as having no vibrator. The stored switch is independent of
    // that: it stays on below while support is reported as missing, and both conditions are needed
    // before anything vibrates.
    Device::SetRumbleHook(nullptr);
    Global::SetVibration(1);
    Maintainer* m = Load();
    EXPECT_FALSE(m->isVibrationSupporting());
    EXPECT_TRUE(m->isVibrationON());
    m->Vibrate(true);
    m->VibrateContinuous(true);
    // The device's own counter is checked because rumbles could not fill without the hook.
    EXPECT_EQ(Device::vibrationCount(), 0);
    EXPECT_FALSE(m->continuousVibrationRunning());
}

TEST_F(MaintainerTest, ContinuousVibrationPulsesUntilStopped) {
    Global::SetVibration(1);
    Maintainer* m = Load();
    // Taken as a baseline, since the loaded scene may already have sequences running. Two starts
    // must raise it by one, not two.
    const size_t before = engine->sequences().RunningCount();
    m->VibrateContinuous(true);
    m->VibrateContinuous(true);
    EXPECT_EQ(engine->sequences().RunningCount(), before + 1) << "a new start replaces the running one";
    // The wait before a pulse is 0.25 s, so 0.2 s ends just short of the first one.
    engine->RunFor(0.2);
    EXPECT_TRUE(rumbles.empty()) << "the first pulse comes after the first wait";
    engine->RunFor(0.85);  // 1.05 s in all: pulses at 0.25, 0.5, 0.75 and 1.0
    EXPECT_EQ(rumbles, (std::vector<int>{100, 100, 100, 100}));

    // Switched off, the call does nothing at all: not even a stop.
    Global::SetVibration(0);
    // The switch is tested before the argument, so a stop request is dropped while vibration is
    // off. The switch has to be on again for the stop below to work.
    m->VibrateContinuous(false);
    EXPECT_TRUE(m->continuousVibrationRunning());
    Global::SetVibration(1);
    m->VibrateContinuous(false);
    EXPECT_FALSE(m->continuousVibrationRunning());
    // A sequence that was still running would add four more pulses in this second, making eight.
    engine->RunFor(1.0);
    EXPECT_EQ(rumbles.size(), 4u);
}

TEST_F(MaintainerTest, SoundSwitchMutesAndDisablesTheClickSource) {
    Maintainer* m = Load();
    ManagerSound* sound = ManagerSound::Instance();
    ASSERT_NE(sound, nullptr);
    AudioSource* source = Get<AudioSource>("Sound");
    // The checks compare against this starting count, so plays from before do not matter.
    uint64_t plays = Audio::PlayCount();

    m->SwitchSound();
    EXPECT_EQ(Global::sound(), 0);
    EXPECT_EQ(Icon("SoundIcon"), Global::halfOpacityColor());
    EXPECT_EQ(Audio::ListenerVolume(), 0.f);
    // Switching sound off acts in two places: the listener volume drops to zero and the click
    // source itself is disabled.
    EXPECT_FALSE(source->enabled());
    sound->PlaySoundClick();
    EXPECT_EQ(Audio::PlayCount(), plays) << "a disabled source plays nothing";

    m->SwitchSound();
    EXPECT_EQ(Global::sound(), 1);
    EXPECT_EQ(Audio::ListenerVolume(), 1.f);
    EXPECT_TRUE(source->enabled());
    sound->PlaySoundClick();
    EXPECT_EQ(Audio::PlayCount(), plays + 1);
    EXPECT_EQ(Audio::LastPlayedClip(), "button");
    // A null clip is accepted and leaves the play count as it was.
    sound->PlaySound(nullptr);
    EXPECT_EQ(Audio::PlayCount(), plays + 1);

    // The stored switch is read again by the next scene's ManagerSound.
    m->SwitchSound();
    // The reload is only requested here and happens while the engine steps. The source is then
    // looked up again, because the earlier pointer belongs to the scene before the reload.
    engine->scene().RequestReload();
    engine->Step(2);
    EXPECT_FALSE(Get<AudioSource>("Sound")->enabled());
    EXPECT_EQ(Audio::ListenerVolume(), 0.f);
}

TEST_F(MaintainerTest, TallPhonesGetTheAdaptedFieldOfView) {
    // The height is about 2.17 times the width in the first two cases and 1.78 times in the third.
    // The field of view changes from 60 to 70 only when the screen is tall and the adapter is on.
    struct Case {
        int w, h;
        bool adapter;
        float want;
    } cases[] = {{1080, 2340, true, 70.f}, {1080, 2340, false, 60.f}, {1080, 1920, true, 60.f}};
    for (const Case& c : cases) {
        // The screen size is set before the scene loads, so the Maintainer finds it when it
        // starts. A new engine and reset globals keep one case from affecting the next.
        Screen::Set(c.w, c.h, 400);
        Global::ResetForTests();
        engine.reset();
        engine.emplace(EngineConfig{.dataDir = dir});
        // The first entry in SelectedCameras names no camera and must be skipped: its value of 50
        // must not reach Cam or stop the second entry from being applied.
        const std::string scene = std::string(R"({"objects": [
          {"name": "Cam", "components": [{"type": "Camera", "fieldOfView": 60}]},
          {"name": "Housekeeper", "components": [{"type": "Maintainer", "UseOverYFovAdapter": )") +
                                  (c.adapter ? "true" : "false") + R"(,
             "SelectedCameras": [{"OverYFov": 50}, {"Camera": "Cam", "OverYFov": 70}]}]}]})";
        Load(scene.c_str());
        EXPECT_EQ(Get<Camera>("Cam")->fieldOfView, c.want) << c.w << "x" << c.h << " adapter " << c.adapter;
    }
}

TEST_F(MaintainerTest, LowMemoryClearsAndMayLowerQuality) {
    // The constructor has just restored the build defaults, so the option has to be turned on
    // here, before the Maintainer loads.
    Global::buildDefaults().lowerQualityOnLowMemory = true;
    Load();
    ASSERT_EQ(Device::QualityLevel(), 1);
    Log::Clear();
    Device::RaiseLowMemory();
    EXPECT_TRUE(Log::Contains("#Maintainer: Low Memory Detected"));
    EXPECT_TRUE(Log::Contains("#UtilScript: Clearing RAM."));
    EXPECT_EQ(Device::QualityLevel(), 0);

    // The step lets the destruction take effect. Raising low memory afterwards would reach a dead
    // object if the handler were still registered.
    engine->scene().Destroy(&Maintainer::Instance()->gameObject());
    engine->Step(1);
    Log::Clear();
    Device::RaiseLowMemory();
    EXPECT_FALSE(Log::Contains("Low Memory Detected")) << "the handler leaves with the Maintainer";
}

TEST_F(MaintainerTest, ASecondCopyRemovesOnlyItself) {
    Maintainer* first = Load();
    SceneObject* extra = engine->scene().Create({.name = "Second"});
    // The copy is added to its own object, and that whole object is gone after the step. The
    // handler count of one shows that it left no subscription behind.
    extra->AddComponent<Maintainer>();
    engine->Step(1);
    EXPECT_EQ(Maintainer::Instance(), first);
    EXPECT_TRUE(first->IsAlive());
    EXPECT_EQ(engine->scene().Find("Second"), nullptr);
    EXPECT_EQ(Device::lowMemory().size(), 1u);
}

TEST_F(MaintainerTest, LanguageChangeReappliesEverySetter) {
    Maintainer* m = Load();
    EXPECT_EQ(Shown("Title"), "Printworks");
    EXPECT_EQ(Get<LanguageSetterImage>("Flag")->sprite(), "ui/flag_en.png");
    EXPECT_EQ(Get<UiImage>("Flag")->sprite, "ui/flag_en.png");
    Get<Text>("Free")->SetText("left alone");
    // The second argument decides whether the key is erased. With false the key stays, so the next
    // language change replaces "Score: 7" with the translation; with true, further down, the
    // literal text survives the change.
    Get<LanguageSetterText>("Title")->SetText("Score: 7", false);

    m->LanguageChanged("tr");
    EXPECT_TRUE(Log::Contains("#Maintainer: Language Changed To: tr"));
    EXPECT_EQ(Shown("Title"), "Matbaa") << "the key was kept";
    EXPECT_EQ(Shown("Hidden"), "Matbaa") << "inactive setters too";
    EXPECT_EQ(Shown("Free"), "left alone") << "an empty key never touches its text";
    EXPECT_EQ(Get<UiImage>("Flag")->sprite, "ui/flag_tr.png");

    Get<LanguageSetterText>("Title")->SetText("Score: 9", true);
    m->LanguageChanged("en");
    EXPECT_EQ(Shown("Title"), "Score: 9") << "an erased key keeps the literal text";
    EXPECT_EQ(Shown("Hidden"), "Printworks");

    // The sprite was last set by the change to "en", so it keeps the English flag although the
    // language becomes "tr". The missing key is reported in the log.
    Get<LanguageSetterImage>("Flag")->key = "nothing";
    Log::Clear();
    m->LanguageChanged("tr");
    EXPECT_EQ(Get<UiImage>("Flag")->sprite, "ui/flag_en.png") << "an image key without a texture changes nothing";
    EXPECT_TRUE(Log::Contains("#LanguageSetterImage: no texture for key \"nothing\""));
}

TEST_F(MaintainerTest, TheStoredLanguageIsShownFromTheStart) {
    // The fixture selected "en" in Localization, so the Turkish title can only come from the
    // stored choice being applied during loading.
    Global::SetLanguage("tr");
    Load();
    EXPECT_EQ(Localization::CurrentLanguage(), "tr");
    EXPECT_EQ(Shown("Title"), "Matbaa");
}

TEST_F(MaintainerTest, ConnectivityCheck) {
    // The check goes through the real web GET (the backend's curl transport) to a local server.
    backend::InstallHttpTransport();
    ASSERT_TRUE(Http::HasTransport());
    Maintainer* m = Load();
    // Runs one check to its end and returns the answer. An empty result means that the callback
    // never came, which differs from both true and false and so fails either expectation.
    auto check = [&](const std::string& url, bool reachable) -> std::optional<bool> {
        Global::fields().netCheckURLs = {url, "http://127.0.0.1:9/unused"};
        Global::fields().netCheckTimeoutSeconds = 0.3f;
        Http::SetReachabilityOverride(reachable ? 1 : 0);
        std::optional<bool> result;
        // The callback writes to a local of this lambda, so the loop below waits for it. The 10 s
        // limit is far above the 0.3 s request timeout and merely keeps a broken check from
        // hanging the test.
        m->IsConnectedToInternet([&](bool ok) { result = ok; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!result && std::chrono::steady_clock::now() < deadline) {
            engine->Step(1);
            // The transfer and the server thread run in real time, so stepping the engine without
            // a pause would only spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return result;
    };
    {
        // Each server lives for one block: its destructor stops the thread and closes the socket
        // before the next mode begins.
        LocalHttpServer server(LocalHttpServer::Mode::Empty204);
        std::optional<bool> immediate;
        Http::SetReachabilityOverride(0);
        // No engine step follows before the assertion, so the callback must have run inside the
        // call itself.
        m->IsConnectedToInternet([&](bool ok) { immediate = ok; });
        ASSERT_TRUE(immediate) << "no network: answered at once, in the same frame";
        EXPECT_FALSE(*immediate);
        EXPECT_EQ(server.connections(), 0) << "without any request";
        EXPECT_EQ(check(server.url(), true), std::optional<bool>(true));
        EXPECT_EQ(server.connections(), 1) << "only the first address is asked";
    }
    {
        LocalHttpServer server(LocalHttpServer::Mode::Body);
        EXPECT_EQ(check(server.url(), true), std::optional<bool>(true)) << "any answer without an error";
    }
    {
        // A complete answer still counts as no connection when its status is an error.
        LocalHttpServer server(LocalHttpServer::Mode::NotFound);
        EXPECT_EQ(check(server.url(), true), std::optional<bool>(false));
    }
    {
        // The server accepts and stays silent, so the false result comes from the 0.3 s timeout.
        LocalHttpServer server(LocalHttpServer::Mode::Hold);
        EXPECT_EQ(check(server.url(), true), std::optional<bool>(false)) << "timed out";
    }
    EXPECT_EQ(check(LocalHttpServer::RefusingUrl(), true), std::optional<bool>(false));
}
