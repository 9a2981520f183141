#pragma once
// Sound: a small mixer of mono clips into a stereo output, the clips the game uses (synthesised
// when the audio system starts), audio sources on scene objects, and the listener's volume and
// mute that scale everything.
//
// Output goes to the backend's audio device when one opens (windowed runs; the SDL device of
// platform/backend/AudioDevice.cpp); otherwise (headless runs, tests, machines without sound) to
// a null device that still consumes the mix at the frame's real time, so voices end when they
// would have been heard to the end. Playing allocates nothing: the mixer has a fixed set of
// voices, and a new sound when all are busy takes the oldest one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Engine.h"
#include "platform/Scene.h"

namespace pw {

struct AudioClip {
    std::string name;
    std::vector<float> samples;  // mono, -1..1, at Audio::kSampleRate
    float length() const;        // seconds
};

// Plays clips from a scene object. Disabling or destroying the source stops what it plays.
// Authored: {"type": "AudioSource", "clip": "button", "volume": 1, "mute": false, "pitch": 1,
//            "loop": false}
class AudioSource final : public Component {
public:
    std::string clip;  // the clip Play() plays, by name
    float volume = 1;  // 0..1
    bool mute = false;
    float pitch = 1;    // playback rate of Play(): 2 is an octave up (0.25..4)
    bool loop = false;  // Play() repeats the clip until Stop() (music, machine hums)

    void Visit(Fields& f) override;
    void OnDisable() override;

    // Plays `clip` once over whatever this source is already playing; nothing when the source is
    // not active and enabled, or the clip is null.
    // `pitch` is the playback rate (a rising chain of coins plays each a little higher).
    void PlayOneShot(const AudioClip* clip, float volumeScale = 1.f, float pitch = 1.f);
    // Plays `clip` by name with this source's pitch, looping when `loop` is set.
    void Play();
    // Changes the volume, also of the loop this source is playing (a hum that swells).
    void SetVolume(float volume);
    void Stop();
    bool isPlaying() const;
};

// The sound card, as the backend provides it. `open` starts a stereo float device at
// Audio::kSampleRate whose callback calls Audio::Mix, or returns false with the reason; `close`
// stops it and returns once no callback runs.
struct AudioDeviceBackend {
    bool (*open)(std::string& why);
    void (*close)();
};

class Audio {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kMaxVoices = 24;

    // The synthesised clips: "pickup", "drop", "print_done", "sale", "coin", "purchase",
    // "button", "step", "print_hum" (a seamless loop), "upgrade", "product_complete", and
    // "music" (a soft loop of about 19 s, made on first request). nullptr for an unknown name.
    static const AudioClip* FindClip(std::string_view name);
    static std::vector<std::string> ClipNames();

    // The listener: volume 0..1 scales every voice; mute silences without losing the volume.
    static void SetListenerVolume(float volume);
    static float ListenerVolume();
    static void SetMuted(bool muted);
    static bool Muted();

    // Installed once at start-up by the backend (nullptr: none, the null device only).
    static void SetDeviceBackend(const AudioDeviceBackend* backend);
    // True while the backend's audio device takes the output.
    static bool DeviceOpen();
    // Opens the system's audio device; false (staying on the null device) when there is none.
    static bool OpenDevice();
    static void CloseDevice();

    static int ActiveVoices();
    // Sounds started since the process began (tests and the debug overlay).
    static uint64_t PlayCount();
    static std::string LastPlayedClip();
    static float LastPlayedPitch();

    // Mixes `frames` stereo frames (interleaved left, right) into `out`, advancing every voice:
    // what the devices call. Tests call it to hear the mix.
    static void Mix(float* out, int frames);
};

// The engine system: synthesises the clips, opens the device in windowed runs and, on the
// null device, advances the mix with the frame's real time.
class AudioSystem final : public EngineSystem {
public:
    explicit AudioSystem(Engine& engine);
    void Update(float deltaTime, float unscaledDeltaTime) override;
    void Shutdown() override;

private:
    double pendingFrames_ = 0;
    // The clips are made and the device opened a frame or two after the first frame, which
    // needs neither (a sound asked for sooner makes the clips then; the device would play it
    // silently until a touch unlocks the page's audio anyway).
    int updates_ = 0;
    bool wantDevice_ = false;
};

}  // namespace pw
