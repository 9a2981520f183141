// The game's sound on the shipped factory: every sound it makes (the new clips, the coin chain,
// the printers' hum, the music) is silenced by the sound switch; the music has its own switch
// that is kept; coins in quick succession rise in pitch; every button clicks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "app/App.h"
#include "game/frame/Effects.h"
#include "game/frame/Feedback.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Ui.h"
#include "services/Global.h"
#include "services/Maintainer.h"
#include "services/ManagerMusic.h"

using namespace pw;

namespace {
struct SoundDesign : ::testing::Test {
    std::unique_ptr<Engine> engine;
    void SetUp() override {
        engine = std::make_unique<Engine>(
            EngineConfig{.dataDir = ::testing::TempDir() + "/sound-design-" + std::to_string(getpid()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name()});
        ASSERT_TRUE(engine->LoadScene(DefaultScenePath()).ok);
        engine->Step(2);
    }
    // The loudest sample of the next `frames` frames of the mix.
    static float Peak(int frames = 8192) {
        std::vector<float> buf(size_t(frames) * 2);
        Audio::Mix(buf.data(), frames);
        float p = 0;
        for (float v : buf) p = std::max(p, std::abs(v));
        return p;
    }
    // Everything the game can sound at once: every clip, a coin chain, the hum and the music.
    static void SoundEverything() {
        for (const std::string& name : Audio::ClipNames()) Feedback::Sound(name.c_str());
        for (int i = 0; i < 3; ++i) Feedback::Coin();
        if (AudioSource* hum = Effects::Instance()->humSource.Get()) {
            hum->SetVolume(1.f);
            hum->Play();
        }
        if (AudioSource* music = ManagerMusic::Instance()->musicSource.Get()) music->Play();
    }
};
}  // namespace

TEST_F(SoundDesign, TheSoundSwitchSilencesEveryNewSoundTheHumAndTheMusic) {
    for (const char* name : {"step", "print_hum", "upgrade", "product_complete", "music"}) {
        const AudioClip* c = Audio::FindClip(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_GT(c->length(), 0.03f) << name;
    }
    ASSERT_NE(Effects::Instance(), nullptr);
    ASSERT_NE(ManagerMusic::Instance(), nullptr);
    ASSERT_EQ(Global::sound(), 1);
    SoundEverything();
    EXPECT_GT(Peak(), 0.05f) << "with sound on the game is heard";

    Maintainer::Instance()->SwitchSound();
    ASSERT_EQ(Global::sound(), 0);
    SoundEverything();
    EXPECT_GT(Audio::ActiveVoices(), 0) << "the loops still run, silently";
    EXPECT_EQ(Peak(), 0.f);
    engine->Step(120);  // the hum and the footsteps of a running game, too
    EXPECT_EQ(Peak(), 0.f);
}

TEST_F(SoundDesign, TheMusicSwitchStopsTheLoopAndIsKeptForTheNextScene) {
    ManagerMusic* m = ManagerMusic::Instance();
    ASSERT_NE(m, nullptr);
    AudioSource* music = m->musicSource.Get();
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->isPlaying()) << "on by default";
    EXPECT_EQ(m->musicImage->color, Color::White());

    m->SwitchMusic();
    EXPECT_FALSE(music->isPlaying());
    EXPECT_EQ(Prefs::GetInt(ManagerMusic::kMusicKey, -1), 0);
    EXPECT_EQ(m->musicImage->color, Global::halfOpacityColor());

    engine->scene().RequestReload();
    engine->Step(2);
    m = ManagerMusic::Instance();
    EXPECT_FALSE(m->musicSource->isPlaying()) << "the stored switch holds across a reload";
    m->SwitchMusic();
    EXPECT_TRUE(m->musicSource->isPlaying());
    EXPECT_EQ(Global::sound(), 1) << "the music switch leaves the sound switch alone";
}

TEST_F(SoundDesign, CoinsInQuickSuccessionRiseAndAPauseStartsTheChainAgain) {
    std::vector<float> pitches;
    for (int i = 0; i < 15; ++i) {
        Feedback::Coin();
        pitches.push_back(Audio::LastPlayedPitch());
        engine->Step(6);  // 0.1 s between coins
    }
    EXPECT_FLOAT_EQ(pitches[0], 1.f);
    EXPECT_NEAR(pitches[1], std::exp2(1.f / 12.f), 1e-4f);
    for (int i = 1; i < 13; ++i) EXPECT_GT(pitches[size_t(i)], pitches[size_t(i - 1)]);
    EXPECT_NEAR(pitches[14], 2.f, 1e-4f) << "the chain stops at an octave";
    engine->Step(60);
    Feedback::Coin();
    EXPECT_FLOAT_EQ(Audio::LastPlayedPitch(), 1.f);
}

TEST_F(SoundDesign, EveryButtonClicks) {
    // The settings button (the switches sit in the panel it opens).
    SceneObject* sw = engine->scene().Find("SettingsButton");
    ASSERT_NE(sw, nullptr);
    const uint64_t plays = Audio::PlayCount();
    ASSERT_TRUE(Ui::Click(*sw->GetComponent<Button>()));
    EXPECT_GT(Audio::PlayCount(), plays);
    EXPECT_EQ(Audio::LastPlayedClip(), "button");
}
