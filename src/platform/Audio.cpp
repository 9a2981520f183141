#include "platform/Audio.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "platform/Log.h"

namespace pw {
namespace {
constexpr float kTwoPi = 6.28318530718f;

struct Voice {
    const AudioClip* clip = nullptr;
    size_t position = 0;  // next sample
    float gain = 1;
    Handle source;        // the AudioSource that plays it (empty for none)
    uint64_t started = 0; // play counter when it started, to find the oldest
};

struct Mixer {
    std::mutex mutex;  // the SDL callback runs on its own thread
    std::array<Voice, Audio::kMaxVoices> voices{};
    std::vector<AudioClip> clips;
    float listenerVolume = 1;
    bool muted = false;
    uint64_t playCount = 0;
    std::string lastClip;
    SDL_AudioDeviceID device = 0;
};
Mixer& M() {
    static Mixer m;
    return m;
}

// ---- synthesis ---------------------------------------------------------------------------
struct Tone {
    float startHz, endHz;  // a linear glide
    float seconds;
    float amplitude;
    float decay;           // exponential decay rate, 1/s
    bool square = false;
};

void AppendTone(std::vector<float>& out, const Tone& t) {
    const int n = int(t.seconds * Audio::kSampleRate);
    const int attack = std::min(n / 4, Audio::kSampleRate / 400);  // 2.5 ms: no click at the start
    float phase = 0;
    for (int i = 0; i < n; ++i) {
        const float u = float(i) / float(n);
        const float hz = t.startHz + (t.endHz - t.startHz) * u;
        phase += kTwoPi * hz / float(Audio::kSampleRate);
        if (phase > kTwoPi) phase -= kTwoPi;
        float s = std::sin(phase);
        if (t.square) s = s >= 0 ? 0.6f : -0.6f;
        float env = std::exp(-t.decay * float(i) / float(Audio::kSampleRate));
        if (i < attack) env *= float(i) / float(attack);
        const int tail = n - i;
        if (tail < attack) env *= float(tail) / float(attack);  // and none at the end
        out.push_back(s * env * t.amplitude);
    }
}

void AppendNoise(std::vector<float>& out, float seconds, float amplitude, float decay) {
    uint32_t x = 0x9E3779B9u;  // fixed seed: the clip is the same in every run
    const int n = int(seconds * Audio::kSampleRate);
    float low = 0;
    for (int i = 0; i < n; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        const float white = float(x) / 4294967295.f * 2.f - 1.f;
        low += (white - low) * 0.15f;  // a soft, low thud rather than hiss
        out.push_back(low * amplitude * std::exp(-decay * float(i) / float(Audio::kSampleRate)));
    }
}

AudioClip Make(const char* name, std::initializer_list<Tone> tones) {
    AudioClip c;
    c.name = name;
    for (const Tone& t : tones) AppendTone(c.samples, t);
    return c;
}

std::vector<AudioClip> SynthesiseClips() {
    std::vector<AudioClip> clips;
    clips.push_back(Make("pickup", {{520, 880, 0.08f, 0.5f, 12}}));
    AudioClip drop;
    drop.name = "drop";
    AppendNoise(drop.samples, 0.12f, 0.9f, 30);
    AppendTone(drop.samples, {180, 110, 0.06f, 0.4f, 40});
    clips.push_back(std::move(drop));
    clips.push_back(Make("print_done", {{784, 784, 0.12f, 0.45f, 6}, {1175, 1175, 0.25f, 0.45f, 8}}));
    clips.push_back(Make("sale", {{660, 660, 0.07f, 0.4f, 10}, {880, 880, 0.07f, 0.4f, 10}, {1320, 1320, 0.2f, 0.45f, 9}}));
    clips.push_back(Make("coin", {{988, 988, 0.06f, 0.35f, 8, true}, {1319, 1319, 0.18f, 0.35f, 14, true}}));
    clips.push_back(Make("purchase", {{523, 523, 0.08f, 0.4f, 6}, {659, 659, 0.08f, 0.4f, 6}, {784, 784, 0.08f, 0.4f, 6},
                                      {1047, 1047, 0.22f, 0.45f, 7}}));
    clips.push_back(Make("button", {{1400, 900, 0.03f, 0.35f, 60}}));
    return clips;
}

void EnsureClips() {
    Mixer& m = M();
    std::lock_guard lock(m.mutex);
    if (m.clips.empty()) m.clips = SynthesiseClips();
}

// Caller holds the lock.
void StartVoice(Mixer& m, const AudioClip* clip, float gain, Handle source) {
    Voice* slot = nullptr;
    for (Voice& v : m.voices)
        if (!v.clip) {
            slot = &v;
            break;
        }
    if (!slot) {
        slot = &m.voices[0];
        for (Voice& v : m.voices)
            if (v.started < slot->started) slot = &v;
    }
    *slot = Voice{clip, 0, gain, source, ++m.playCount};
    m.lastClip = clip->name;
}

void MixLocked(Mixer& m, float* out, int frames) {
    std::fill(out, out + size_t(frames) * 2, 0.f);
    const float master = m.muted ? 0.f : m.listenerVolume;
    for (Voice& v : m.voices) {
        if (!v.clip) continue;
        const std::vector<float>& s = v.clip->samples;
        const size_t n = std::min(size_t(frames), s.size() - std::min(s.size(), v.position));
        const float g = v.gain * master;
        for (size_t i = 0; i < n; ++i) {
            const float x = s[v.position + i] * g;
            out[2 * i] += x;
            out[2 * i + 1] += x;
        }
        v.position += n;
        if (v.position >= s.size()) v.clip = nullptr;
    }
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
}

// Caller holds the lock. What mixing `frames` would do to the voices, without producing sound:
// the null device has nobody listening, so only the positions move on.
void AdvanceLocked(Mixer& m, int frames) {
    for (Voice& v : m.voices) {
        if (!v.clip) continue;
        v.position += size_t(frames);
        if (v.position >= v.clip->samples.size()) v.clip = nullptr;
    }
}

void SdlCallback(void*, Uint8* stream, int bytes) {
    Mixer& m = M();
    std::lock_guard lock(m.mutex);
    MixLocked(m, reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
}
}  // namespace

float AudioClip::length() const { return float(samples.size()) / float(Audio::kSampleRate); }

// ---- AudioSource ---------------------------------------------------------------------------
void AudioSource::Visit(Fields& f) {
    f("clip", clip);
    f("volume", volume);
    f("mute", mute);
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::PlayOneShot(const AudioClip* c, float volumeScale) {
    if (!c || !isActiveAndEnabled()) return;
    Mixer& m = M();
    std::lock_guard lock(m.mutex);
    StartVoice(m, c, mute ? 0.f : std::clamp(volume, 0.f, 1.f) * std::max(0.f, volumeScale), handle());
}

void AudioSource::Play() {
    Stop();
    PlayOneShot(Audio::FindClip(clip));
}

void AudioSource::Stop() {
    Mixer& m = M();
    std::lock_guard lock(m.mutex);
    for (Voice& v : m.voices)
        if (v.clip && v.source == handle()) v.clip = nullptr;
}

bool AudioSource::isPlaying() const {
    Mixer& m = M();
    std::lock_guard lock(m.mutex);
    for (const Voice& v : m.voices)
        if (v.clip && v.source == handle()) return true;
    return false;
}
PW_COMPONENT(AudioSource);

// ---- Audio ---------------------------------------------------------------------------------
const AudioClip* Audio::FindClip(std::string_view name) {
    EnsureClips();
    for (const AudioClip& c : M().clips)
        if (c.name == name) return &c;
    return nullptr;
}

std::vector<std::string> Audio::ClipNames() {
    EnsureClips();
    std::vector<std::string> names;
    for (const AudioClip& c : M().clips) names.push_back(c.name);
    return names;
}

void Audio::SetListenerVolume(float volume) {
    std::lock_guard lock(M().mutex);
    M().listenerVolume = std::isfinite(volume) ? std::clamp(volume, 0.f, 1.f) : 1.f;
}
float Audio::ListenerVolume() {
    std::lock_guard lock(M().mutex);
    return M().listenerVolume;
}
void Audio::SetMuted(bool muted) {
    std::lock_guard lock(M().mutex);
    M().muted = muted;
}
bool Audio::Muted() {
    std::lock_guard lock(M().mutex);
    return M().muted;
}

bool Audio::DeviceOpen() { return M().device != 0; }

bool Audio::OpenDevice() {
    Mixer& m = M();
    if (m.device) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Info(std::string("audio: no audio device (") + SDL_GetError() + "), sound is mixed silently");
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = SdlCallback;
    m.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!m.device) {
        Log::Info(std::string("audio: no audio device (") + SDL_GetError() + "), sound is mixed silently");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(m.device, 0);
    return true;
}

void Audio::CloseDevice() {
    Mixer& m = M();
    if (!m.device) return;
    SDL_CloseAudioDevice(m.device);  // waits for a running callback
    m.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int Audio::ActiveVoices() {
    std::lock_guard lock(M().mutex);
    int n = 0;
    for (const Voice& v : M().voices) n += v.clip != nullptr;
    return n;
}

uint64_t Audio::PlayCount() {
    std::lock_guard lock(M().mutex);
    return M().playCount;
}

std::string Audio::LastPlayedClip() {
    std::lock_guard lock(M().mutex);
    return M().lastClip;
}

void Audio::Mix(float* out, int frames) {
    if (frames <= 0) return;
    std::lock_guard lock(M().mutex);
    MixLocked(M(), out, frames);
}

// ---- AudioSystem ---------------------------------------------------------------------------
AudioSystem::AudioSystem(Engine& engine) {
    EnsureClips();
    {
        Mixer& m = M();
        std::lock_guard lock(m.mutex);
        m.listenerVolume = 1;
        m.muted = false;
        for (Voice& v : m.voices) v.clip = nullptr;
    }
    if (!engine.config().headless) Audio::OpenDevice();
}

void AudioSystem::Update(float, float unscaledDeltaTime) {
    if (Audio::DeviceOpen()) return;
    // The null device: consume what a device would have played in this frame's real time.
    pendingFrames_ += double(std::max(0.f, unscaledDeltaTime)) * double(Audio::kSampleRate);
    const int frames = int(pendingFrames_);
    pendingFrames_ -= frames;
    if (frames <= 0) return;
    Mixer& m = M();
    std::lock_guard lock(m.mutex);
    AdvanceLocked(m, frames);
}

void AudioSystem::Shutdown() { Audio::CloseDevice(); }

PW_ENGINE_SYSTEM(AudioSystem, 60);

}  // namespace pw
