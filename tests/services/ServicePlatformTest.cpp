// The engine pieces the services stand on: resource names, the localisation table, device
// hooks, the mixer and the service log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Audio.h"
#include "platform/Device.h"
#include "platform/Engine.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "services/TestDirs.h"
#include "util/UtilScript.h"

using namespace pw;
namespace fs = std::filesystem;

// Both checks run on every row, so a name one accepts and the other refuses fails the test. The
// refused rows cover an empty name, a leading slash, parent steps at the start and in the middle,
// empty segments, a lone dot and a backslash.
TEST(Resources, NamesStayInsideTheAssetsFolder) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"settings/GlobalData.json", true},
        {"a", true},
        {"", false},
        {"/etc/passwd", false},
        {"../secret", false},
        {"settings/../../x", false},
        {"settings//x", false},
        {"settings/", false},
        {"./x", false},
        {"a\\b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Resources::IsValidName(c.name), c.valid) << c.name;
        EXPECT_EQ(Resources::PathOf(c.name).has_value(), c.valid) << c.name;
    }
    // One string takes the message of each failing load, and the searches below look for part of
    // the text rather than the whole wording.
    std::string error;
    EXPECT_EQ(Resources::LoadText("../CMakeLists.txt", &error), nullptr);
    EXPECT_NE(error.find("not a name inside the assets folder"), std::string::npos);
    EXPECT_EQ(Resources::LoadSettings("x/../GlobalData", &error), nullptr);
    auto shipped = Resources::LoadSettings("GlobalData");
    ASSERT_NE(shipped, nullptr);
    // This compares the pointers, not the contents: a second load has to hand back the same
    // object.
    EXPECT_EQ(Resources::LoadSettings("GlobalData"), shipped) << "cached and shared";
    EXPECT_EQ(Resources::LoadText("settings/missing.json", &error), nullptr);
    EXPECT_NE(error.find("settings/missing.json"), std::string::npos);
}

TEST(Localization, FallsBackToTheDefaultLanguageThenTheKey) {
    pw::test::ScopedTempDir dir{"localization-assets"};
    const std::string assets = dir.path;
    fs::create_directories(assets + "/localization");
    // Each stream is a temporary that is destroyed at the end of its statement, so the file is
    // flushed and closed before Reload reads it.
    std::ofstream(assets + "/localization/en.json")
        << R"({"texts": {"a": "A", "b": "B"}, "textures": {"t": "t_en.png"}})";
    std::ofstream(assets + "/localization/tr.json") << R"({"texts": {"a": "Ä"}})";
    std::ofstream(assets + "/localization/de.json") << R"({"texts": {"a": 5}})";  // bad: left out
    // The folder has to be set before Reload, which reads the tables from it. Clearing the log
    // first means the de.json message can only come from this reload.
    Resources::SetAssetsDir(assets);
    Log::Clear();
    Localization::Reload();
    EXPECT_EQ(Localization::Languages(), (std::vector<std::string>{"en", "tr"}));
    EXPECT_TRUE(Log::Contains("de.json: texts.a: expected a string"));

    EXPECT_EQ(Localization::CurrentLanguage(), "en");
    // A refused language leaves the current one in place, so the next check still sees en.
    EXPECT_FALSE(Localization::SetLanguage("de"));
    EXPECT_EQ(Localization::CurrentLanguage(), "en");
    ASSERT_TRUE(Localization::SetLanguage("tr"));
    EXPECT_EQ(Localization::GetText("a"), "Ä");
    EXPECT_EQ(Localization::GetText("b"), "B") << "missing in tr: the default language's";
    EXPECT_EQ(Localization::GetText("zzz"), "zzz") << "missing everywhere: the key itself";
    EXPECT_EQ(Localization::GetTextureName("t"), "t_en.png");
    EXPECT_EQ(Localization::GetTextureName("none"), "");
    EXPECT_FALSE(Localization::HasTexture("none"));

    // These settings are reached through static calls and would outlive this test within the same
    // process. They are put back here, before dir's destructor deletes the folder they point to.
    Resources::SetAssetsDir("");
    Localization::SetLanguage("en");
    Localization::Reload();
    EXPECT_TRUE(Localization::HasLanguage("tr")) << "the shipped tables";
}

TEST(Device, HooksSurviveChangesWhileRaised) {
    Device::ResetForTests();
    std::vector<std::string> calls;
    // Declared ahead of the first hook, which captures it by reference. The id is filled in only
    // when the second Add returns, but the hook reads it later, when the event is raised.
    int second = 0;
    const int first = Device::lowMemory().Add([&] {
        calls.push_back("first");
        Device::lowMemory().Remove(second);  // removed before its turn: not called
    });
    second = Device::lowMemory().Add([&] { calls.push_back("second"); });
    Device::RaiseLowMemory();
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    // The second hook went during the first raise and the first goes here, so the next raise finds
    // neither and the count stays at 1.
    Device::lowMemory().Remove(first);
    Device::RaiseLowMemory();
    EXPECT_EQ(calls.size(), 1u);

    std::vector<int> rumble;
    Device::SetRumbleHook([&](int ms) { rumble.push_back(ms); });
    Device::VibrateContinuous();
    EXPECT_TRUE(Device::continuousVibration());
    Device::Vibrate(50);  // a later call stops the continuous one
    EXPECT_FALSE(Device::continuousVibration());
    Device::VibrateContinuous();
    Device::StopVibration();
    Device::Vibrate(0);  // ignored
    // In order: the first continuous start, the 50 ms buzz, the second continuous start, then 0
    // from StopVibration. Vibrate(0) adds no entry, and of all these calls only Vibrate(50) raises
    // the vibration count.
    EXPECT_EQ(rumble, (std::vector<int>{Device::kRumbleUntilStopped, 50, Device::kRumbleUntilStopped, 0}));
    EXPECT_EQ(Device::vibrationCount(), 1);

    // The clock starts at 1,000,000 microseconds, and 1.5 s more makes 2,500,000. The second
    // argument is the local offset in seconds, so Now runs 7200 s ahead of UtcNow.
    Device::FreezeClock(DateTime{1'000'000}, 7200);
    Device::AdvanceClock(1.5);
    EXPECT_EQ(Device::UtcNow().microseconds, 2'500'000);
    EXPECT_DOUBLE_EQ(Device::Now().SecondsSince(Device::UtcNow()), 7200.0);
    Device::ResetForTests();
}

TEST(Audio, MixerFollowsTheListenerAndTheNullDeviceAdvances) {
    pw::test::ScopedTempDir dir{"audio-mix"};
    // Declared after dir, so the engine is destroyed first and its data folder is removed only
    // afterwards.
    Engine engine{EngineConfig{.dataDir = dir.path}};
    for (const char* name : {"pickup", "drop", "print_done", "sale", "coin", "purchase", "button"}) {
        const AudioClip* c = Audio::FindClip(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_GT(c->length(), 0.02f) << name;
    }
    EXPECT_EQ(Audio::FindClip("nope"), nullptr);
    AudioSource* source = engine.scene().Create({.name = "S"})->AddComponent<AudioSource>();
    const AudioClip* clip = Audio::FindClip("print_done");

    // Mixes the next frames, two floats to a frame, and returns the loudest absolute sample. Every
    // call also moves the playing voices on, so the order and size of the calls matter.
    auto peak = [](int frames) {
        std::vector<float> buf(size_t(frames) * 2);
        Audio::Mix(buf.data(), frames);
        float p = 0;
        for (float v : buf) p = std::max(p, std::abs(v));
        return p;
    };
    source->PlayOneShot(clip);
    EXPECT_GT(peak(2000), 0.05f);
    Audio::SetListenerVolume(0);
    EXPECT_EQ(peak(2000), 0.f) << "volume 0 silences";
    Audio::SetListenerVolume(1);
    Audio::SetMuted(true);
    EXPECT_EQ(peak(2000), 0.f) << "mute silences";
    Audio::SetMuted(false);
    // Three calls have already used 6000 frames, two of them silenced. This one hears frames 6000
    // to 8000, so the clip must still be sounding there.
    EXPECT_GT(peak(2000), 0.f) << "the voice went on meanwhile";

    // Two overlapping one-shots, then the null device plays them out in real time.
    source->PlayOneShot(clip);
    // The voice from the first PlayOneShot is still going, and a new one-shot joins it instead of
    // replacing it.
    EXPECT_EQ(Audio::ActiveVoices(), 2);
    EXPECT_TRUE(source->isPlaying());
    // The extra 0.1 s lets the voice started last, which has its whole length to go, run out too.
    engine.RunFor(clip->length() + 0.1);
    EXPECT_EQ(Audio::ActiveVoices(), 0);

    source->PlayOneShot(clip);
    source->SetEnabled(false);
    EXPECT_EQ(Audio::ActiveVoices(), 0) << "disabling the source stops it";
    source->PlayOneShot(clip);
    EXPECT_EQ(Audio::ActiveVoices(), 0) << "a disabled source plays nothing";
}

// The music is made half a second a frame once it is asked for, so that the first frame does not
// wait for all of it: a voice playing it waits where the making has got to, and the slices join
// without a seam (a slice that started its notes at the wrong phase or place would click).
TEST(Audio, TheMusicIsMadeOverTheFirstFramesAndItsSlicesJoinWithoutASeam) {
    pw::test::ScopedTempDir dir{"audio-music"};
    Engine engine{EngineConfig{.dataDir = dir.path}};
    const AudioClip* music = Audio::FindClip("music");
    ASSERT_NE(music, nullptr);
    EXPECT_NEAR(music->length(), 19.2f, 0.01f) << "full length from the start";
    AudioSource* source = engine.scene().Create({.name = "M"})->AddComponent<AudioSource>();
    source->clip = "music";
    source->loop = true;
    source->Play();
    auto peak = [](int frames) {
        std::vector<float> buf(size_t(frames) * 2);
        Audio::Mix(buf.data(), frames);
        float p = 0;
        for (float v : buf) p = std::max(p, std::abs(v));
        return p;
    };
    EXPECT_EQ(peak(4410), 0.f) << "nothing made yet";
    EXPECT_TRUE(source->isPlaying()) << "the voice waits";
    // The first step only registers the request and the second makes the first slice. The 8820
    // silent frames mixed around it do not move the voice, which is why it then starts at the
    // beginning.
    engine.Step(1);
    EXPECT_EQ(peak(4410), 0.f) << "nothing in the frame that asked for it";
    engine.Step(1);
    EXPECT_GT(peak(4410), 0.01f) << "the first slice plays from the start";
    // 19.2 s in half-second slices is 39 slices, so 40 more steps are enough to finish the track.
    engine.Step(40);

    const std::vector<float>& s = music->samples;
    const size_t slice = Audio::kSampleRate / 2;
    float inside = 0, across = 0;
    // Finds the largest jump between neighbouring samples, kept apart by whether i is the first
    // sample of a slice. The conditional picks which of the two variables is assigned. Starting at
    // 1 gives each sample a predecessor.
    for (size_t i = 1; i < s.size(); ++i)
        (i % slice == 0 ? across : inside) = std::max(i % slice == 0 ? across : inside, std::abs(s[i] - s[i - 1]));
    // Without this an all-silent track would pass the seam checks below as 0 <= 0.
    EXPECT_GT(inside, 0.f);
    // The music's own steepest step is the limit, so no fixed threshold is needed.
    EXPECT_LE(across, inside) << "a step where two slices meet";
    // When looping, the last sample is followed by the first, a join the loop above does not
    // visit.
    EXPECT_LE(std::abs(s.front() - s.back()), inside) << "the loop's seam";
    float lastSecond = 0;
    // The subtraction is unsigned and needs at least kSampleRate samples, which the length checked
    // above ensures.
    for (size_t i = s.size() - Audio::kSampleRate; i < s.size(); ++i) lastSecond = std::max(lastSecond, std::abs(s[i]));
    EXPECT_GT(lastSecond, 0.01f) << "made to the end";
}

TEST(ServiceLogLines, WritesTaggedLines) {
    // Starts from an empty capture, so the lines below can be addressed by index.
    Log::Clear();
    UtilScript::Log("Global", "hello");
    UtilScript::Log("Global", "tinted", Color(0, 1, 0));
    UtilScript::LogError("Maintainer", "bad");
    const auto& lines = Log::Captured();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "#Global: hello");
    EXPECT_EQ(lines[0].level, LogLevel::Info);
    // Each colour channel becomes two hex digits, so (0, 1, 0) gives 00FF00. A tinted line also
    // carries three # marks before its tag where a plain one has a single mark.
    EXPECT_EQ(lines[1].text, "<color=#00FF00>###Global: tinted</color>") << "the colour it was given";
    EXPECT_EQ(lines[2].text, "#Maintainer: bad");
    EXPECT_EQ(lines[2].level, LogLevel::Error);
}
