#include "platform/Audio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "platform/Log.h"

// Sections: the mixer's state (voices, clips, the device backend); synthesis (tones, noise, the
// clip set and the music loop); voices and mixing (start, mix, advance on the null device);
// AudioSource; Audio (the static interface, the device); AudioSystem.

namespace pw {
// ---- the mixer's state --------------------------------------------------------------------------
namespace {
constexpr float kTwoPi = 6.28318530718f;

struct Voice {
    const AudioClip* clip = nullptr;
    double position = 0;  // next sample, fractional when the pitch is not 1
    float gain = 1;
    float pitch = 1;       // samples of the clip per output frame
    bool loop = false;     // wraps to the start instead of ending
    Handle source;         // the AudioSource that plays it (empty for none)
    uint64_t started = 0;  // play counter when it started, to find the oldest
};

struct Mixer {
    std::mutex mutex;  // the device's callback runs on its own thread
    std::array<Voice, Audio::kMaxVoices> voices{};
    std::vector<AudioClip> clips;
    float listenerVolume = 1;
    bool muted = false;
    uint64_t playCount = 0;
    std::string lastClip;
    float lastPitch = 1;
    const AudioDeviceBackend* backend = nullptr;
    bool deviceOpen = false;
    // The music while it is being made: its samples from musicMade on are not there yet.
    const AudioClip* music = nullptr;
    size_t musicMade = 0;
};
Mixer& M() {
    static Mixer m;
    return m;
}

// ---- synthesis ----------------------------------------------------------------------------------
struct Tone {
    float startHz, endHz;  // a linear glide
    float seconds;
    float amplitude;
    float decay;  // exponential decay rate, 1/s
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

// Adds one note into `buf` from `start` seconds: a sine with a few soft harmonics, a linear attack,
// an exponential decay and a linear release over its last `release` seconds. With `wrap` the
// note runs on from the start of the buffer, so a loop has no seam.
struct Note {
    double start;  // seconds
    float hz;
    float seconds;
    float amplitude;
    float attack = 0.005f;  // seconds
    float decay = 0.f;      // 1/s
    float release = 0.05f;  // seconds
    int harmonics = 2;      // 1: pure sine
    float detune = 0.f;     // a second voice this much higher (ratio - 1), for a wider pad
};

// Adds the note's samples `from` to `to` (counted from its start) to out[0], out[1], ...
void AddNotePart(const Note& n, long from, long to, float* out) {
    const int rate = Audio::kSampleRate;
    const long count = long(n.seconds * float(rate));
    const long attack = std::max(1L, long(n.attack * float(rate)));
    const long release = std::max(1L, long(n.release * float(rate)));
    // The partials and the envelope advance by a fixed rotation and factor a sample instead of a
    // sin and an exp each: the music alone has some ten million partial samples. Doubles keep the
    // phase exact to well under a sample over a note's few seconds; a part that starts inside
    // the note starts its rotations at that sample's phase.
    constexpr int kMaxVoices = 8;
    const int harmonics = std::clamp(n.harmonics, 1, kMaxVoices - 1);
    double re[kMaxVoices], im[kMaxVoices], stepRe[kMaxVoices], stepIm[kMaxVoices];
    float gain[kMaxVoices];
    float norm = 0, weight = 1;
    int voices = 0;
    auto voice = [&](double w, float g) {
        re[voices] = std::cos(w * double(from)), im[voices] = std::sin(w * double(from));
        stepRe[voices] = std::cos(w), stepIm[voices] = std::sin(w);
        gain[voices++] = g;
    };
    for (int h = 1; h <= harmonics; ++h) {
        voice(double(kTwoPi) * double(n.hz) * h / rate, weight);
        norm += weight;
        weight *= 0.35f;
    }
    if (n.detune > 0) {  // the second voice, over the same norm
        for (int v = 0; v < voices; ++v) gain[v] *= 0.6f;
        voice(double(kTwoPi) * double(n.hz) * (1.0 + double(n.detune)) / rate, 0.4f);
    }
    for (int v = 0; v < voices; ++v) gain[v] /= norm;
    const double envStep = std::exp(-double(n.decay) / rate);
    double env = std::exp(-double(n.decay) * double(from) / rate);
    for (long i = from; i < std::min(to, count); ++i) {
        float s = 0;
        for (int v = 0; v < voices; ++v) {
            s += gain[v] * float(im[v]);
            const double r = re[v] * stepRe[v] - im[v] * stepIm[v];
            im[v] = re[v] * stepIm[v] + im[v] * stepRe[v];
            re[v] = r;
        }
        float e = float(env);
        env *= envStep;
        if (i < attack) e *= float(i) / float(attack);
        if (count - i < release) e *= float(count - i) / float(release);
        out[i - from] += s * e * n.amplitude;
    }
}

// Adds what the note sounds in samples [a, b) of a clip of `size` samples to out[0..b-a). With
// `wrap` a note that rings past the end runs on from the start, so a loop has no seam.
void AddNoteWindow(const Note& n, long a, long b, long size, bool wrap, float* out) {
    if (size <= 0) return;
    const long first = long(n.start * Audio::kSampleRate);
    const long count = long(n.seconds * float(Audio::kSampleRate));
    for (long lap = 0; a + lap * size - first < count; ++lap) {
        const long from = std::max(0L, a + lap * size - first), to = std::min(count, b + lap * size - first);
        if (from < to) AddNotePart(n, from, to, out + (first + from - lap * size - a));
        if (!wrap) break;
    }
}

void AddNote(std::vector<float>& buf, const Note& n, bool wrap) {
    const long size = long(buf.size());
    AddNoteWindow(n, 0, size, size, wrap, buf.data());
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
    clips.push_back(
        Make("sale", {{660, 660, 0.07f, 0.4f, 10}, {880, 880, 0.07f, 0.4f, 10}, {1320, 1320, 0.2f, 0.45f, 9}}));
    clips.push_back(Make("coin", {{988, 988, 0.06f, 0.35f, 8, true}, {1319, 1319, 0.18f, 0.35f, 14, true}}));
    clips.push_back(Make("purchase", {{523, 523, 0.08f, 0.4f, 6},
                                      {659, 659, 0.08f, 0.4f, 6},
                                      {784, 784, 0.08f, 0.4f, 6},
                                      {1047, 1047, 0.22f, 0.45f, 7}}));
    clips.push_back(Make("button", {{1400, 900, 0.03f, 0.35f, 60}}));

    // A footstep: a short soft thud, quiet enough to repeat several times a second.
    AudioClip step;
    step.name = "step";
    AppendNoise(step.samples, 0.05f, 0.45f, 70);
    AppendTone(step.samples, {150, 90, 0.035f, 0.2f, 60});
    clips.push_back(std::move(step));

    // The printers' hum: 110 Hz and two overtones, breathing at 4 Hz. Every partial has a whole
    // number of cycles in the clip's one second, so it loops without a seam.
    AudioClip hum;
    hum.name = "print_hum";
    hum.samples.resize(size_t(Audio::kSampleRate));
    for (size_t i = 0; i < hum.samples.size(); ++i) {
        const float t = float(i) / float(Audio::kSampleRate);
        const float tone = 0.5f * std::sin(kTwoPi * 110.f * t) + 0.3f * std::sin(kTwoPi * 220.f * t) +
                           0.15f * std::sin(kTwoPi * 330.f * t + 0.5f);
        hum.samples[i] = tone * (0.75f + 0.25f * std::sin(kTwoPi * 4.f * t)) * 0.22f;
    }
    clips.push_back(std::move(hum));

    // An upgrade: a quick rising arpeggio with a high shimmer on top.
    AudioClip upgrade;
    upgrade.name = "upgrade";
    upgrade.samples.assign(size_t(0.75f * Audio::kSampleRate), 0.f);
    const float arp[] = {523.25f, 659.25f, 783.99f, 1046.5f};
    for (int i = 0; i < 4; ++i)
        AddNote(upgrade.samples, {.start = 0.065 * i, .hz = arp[i], .seconds = 0.4f, .amplitude = 0.3f, .decay = 7.f},
                false);
    AddNote(upgrade.samples,
            {.start = 0.26, .hz = 2093.f, .seconds = 0.45f, .amplitude = 0.12f, .decay = 6.f, .harmonics = 1}, false);
    clips.push_back(std::move(upgrade));

    // A finished product: a three-note pickup into a bright major chord.
    AudioClip fanfare;
    fanfare.name = "product_complete";
    fanfare.samples.assign(size_t(1.1f * Audio::kSampleRate), 0.f);
    const float lead[] = {392.f, 523.25f, 659.25f};
    for (int i = 0; i < 3; ++i)
        AddNote(fanfare.samples,
                {.start = 0.1 * i, .hz = lead[i], .seconds = 0.14f, .amplitude = 0.22f, .decay = 3.f, .harmonics = 3},
                false);
    const float chord[] = {523.25f, 659.25f, 783.99f, 1046.5f};
    for (float hz : chord)
        AddNote(fanfare.samples,
                {.start = 0.3,
                 .hz = hz,
                 .seconds = 0.78f,
                 .amplitude = 0.16f,
                 .attack = 0.01f,
                 .decay = 2.5f,
                 .release = 0.2f,
                 .harmonics = 3},
                false);
    clips.push_back(std::move(fanfare));
    return clips;
}

// The background music: eight bars at 100 beats a minute over C, A minor, F and G (twice), a
// slow pad, a plucked arpeggio in eighths and a soft bass on beats one and three. Notes that ring
// past the end wrap to the start, so the loop is seamless. About 19 s.
constexpr double kMusicSeconds = 8 * 4 * 0.6;

std::vector<Note> MusicNotes() {
    constexpr double kBeat = 0.6, kBar = 4 * kBeat;
    constexpr int kBars = 8;
    const float chords[4][3] = {
        {261.63f, 329.63f, 392.f}, {220.f, 261.63f, 329.63f}, {174.61f, 220.f, 261.63f}, {196.f, 246.94f, 293.66f}};
    const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    std::vector<Note> notes;
    for (int bar = 0; bar < kBars; ++bar) {
        const float* c = chords[bar % 4];
        const double t0 = bar * kBar;
        for (int i = 0; i < 3; ++i)
            notes.push_back({.start = t0,
                             .hz = c[i],
                             .seconds = float(kBar + 0.4),
                             .amplitude = 0.05f,
                             .attack = 0.5f,
                             .release = 0.7f,
                             .harmonics = 2,
                             .detune = 0.004f});
        for (int e = 0; e < 8; ++e)
            notes.push_back({.start = t0 + e * kBeat / 2,
                             .hz = c[pattern[e]] * 2.f,
                             .seconds = 0.55f,
                             .amplitude = 0.055f,
                             .attack = 0.004f,
                             .decay = 6.f,
                             .release = 0.1f,
                             .harmonics = 2});
        for (int b = 0; b < 4; b += 2)
            notes.push_back({.start = t0 + b * kBeat,
                             .hz = c[0] / 2.f,
                             .seconds = 1.1f,
                             .amplitude = 0.1f,
                             .attack = 0.01f,
                             .decay = 2.5f,
                             .release = 0.2f,
                             .harmonics = 2});
    }
    return notes;
}

// The music is made a slice at a time once it is first asked for (MakeMusic, from each frame's
// AudioSystem::Update), not all at once: it is some ten million partial samples, and the first
// frame should not wait for them. The clip has its full length from the start; a voice that
// plays it waits where the making has got to (Mixer::musicMade).
struct MusicMaker {
    std::vector<Note> notes = MusicNotes();
    AudioClip clip;
    size_t made = 0;  // samples final so far (the mixer's copy is read under its lock)
    std::vector<float> slice;
    bool waited = false;  // the frame that asks for the music makes none of it
};
MusicMaker* gMusic = nullptr;  // made on first request, by the main thread

const AudioClip& Music() {
    if (!gMusic) {
        gMusic = new MusicMaker;  // lives as long as the program: voices point at its clip
        gMusic->clip.name = "music";
        gMusic->clip.samples.assign(size_t(kMusicSeconds * Audio::kSampleRate), 0.f);
        Mixer& m = M();
        std::lock_guard lock(m.mutex);
        m.music = &gMusic->clip;
        m.musicMade = 0;
    }
    return gMusic->clip;
}

// Makes the next `samples` of the music, if it was asked for and is not finished. The slice is
// made outside the mixer's lock (the device's callback must not wait for it) and copied in.
void MakeMusic(size_t samples) {
    MusicMaker* mk = gMusic;
    if (!mk || mk->made >= mk->clip.samples.size()) return;
    if (!mk->waited) {
        mk->waited = true;
        return;
    }
    const long size = long(mk->clip.samples.size());
    const long a = long(mk->made), b = long(std::min(mk->made + samples, size_t(size)));
    mk->slice.assign(size_t(b - a), 0.f);
    for (const Note& n : mk->notes) AddNoteWindow(n, a, b, size, true, mk->slice.data());
    for (float& x : mk->slice) x = std::tanh(x * 1.2f) * 0.8f;  // a gentle limit on the peaks
    Mixer& m = M();
    std::lock_guard lock(m.mutex);
    std::copy(mk->slice.begin(), mk->slice.end(), mk->clip.samples.begin() + a);
    mk->made = size_t(b);
    m.musicMade = mk->made;
}

void EnsureClips() {
    Mixer& m = M();
    std::lock_guard lock(m.mutex);
    if (m.clips.empty()) m.clips = SynthesiseClips();
}

// ---- voices and mixing --------------------------------------------------------------------------
// Caller holds the lock.
void StartVoice(Mixer& m, const AudioClip* clip, float gain, Handle source, float pitch = 1, bool loop = false) {
    if (clip->samples.empty()) return;
    Voice* slot = nullptr;
    for (Voice& v : m.voices)
        if (!v.clip) {
            slot = &v;
            break;
        }
    if (!slot) {
        // All busy: the oldest one-shot makes room; loops (music, hums) are kept.
        for (Voice& v : m.voices)
            if (!v.loop && (!slot || v.started < slot->started)) slot = &v;
        if (!slot) return;
    }
    const float p = std::isfinite(pitch) ? std::clamp(pitch, 0.25f, 4.f) : 1.f;
    *slot = Voice{clip, 0, gain, p, loop, source, ++m.playCount};
    m.lastClip = clip->name;
    m.lastPitch = p;
}

void MixLocked(Mixer& m, float* out, int frames) {
    std::fill(out, out + size_t(frames) * 2, 0.f);
    const float master = m.muted ? 0.f : m.listenerVolume;
    for (Voice& v : m.voices) {
        if (!v.clip) continue;
        const std::vector<float>& s = v.clip->samples;
        const double size = double(s.size());
        const float g = v.gain * master;
        // A clip still being made plays up to where it is made, and waits there.
        const size_t made = v.clip == m.music ? m.musicMade : s.size();
        for (int i = 0; i < frames; ++i) {
            if (v.position >= size) {
                if (!v.loop) break;
                v.position -= size;
            }
            // Linear interpolation between neighbours (the next one wraps for loops).
            const size_t k = size_t(v.position);
            if (made < s.size() && k + 1 >= made) break;
            const float frac = float(v.position - double(k));
            const float a = s[k];
            const float b = k + 1 < s.size() ? s[k + 1] : (v.loop ? s[0] : 0.f);
            const float x = (a + (b - a) * frac) * g;
            out[2 * i] += x;
            out[2 * i + 1] += x;
            v.position += v.pitch;
        }
        if (!v.loop && v.position >= size) v.clip = nullptr;
    }
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
}

// Caller holds the lock. What mixing `frames` would do to the voices, without producing sound:
// the null device has nobody listening, so only the positions move on.
void AdvanceLocked(Mixer& m, int frames) {
    for (Voice& v : m.voices) {
        if (!v.clip) continue;
        v.position += double(frames) * v.pitch;
        const double size = double(v.clip->samples.size());
        if (v.clip == m.music && m.musicMade < v.clip->samples.size()) {
            v.position = std::min(v.position, double(m.musicMade));  // waits for the making
            continue;
        }
        if (v.position < size) continue;
        if (v.loop)
            v.position = std::fmod(v.position, size);
        else
            v.clip = nullptr;
    }
}

}  // namespace

float AudioClip::length() const { return float(samples.size()) / float(Audio::kSampleRate); }

// ---- AudioSource --------------------------------------------------------------------------------
void AudioSource::Visit(Fields& f) {
    f("clip", clip);
    f("volume", volume);
    f("mute", mute);
    f("pitch", pitch);
    f("loop", loop);
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::PlayOneShot(const AudioClip* c, float volumeScale, float pitch) {
    if (!c || !isActiveAndEnabled()) return;
    Mixer& m = M();
    std::lock_guard lock(m.mutex);
    StartVoice(m, c, mute ? 0.f : std::clamp(volume, 0.f, 1.f) * std::max(0.f, volumeScale), handle(), pitch);
}

void AudioSource::Play() {
    Stop();
    const AudioClip* c = Audio::FindClip(clip);
    if (!c || !isActiveAndEnabled()) return;
    Mixer& m = M();
    std::lock_guard lock(m.mutex);
    StartVoice(m, c, mute ? 0.f : std::clamp(volume, 0.f, 1.f), handle(), pitch, loop);
}

void AudioSource::SetVolume(float v) {
    volume = std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f;
    Mixer& m = M();
    std::lock_guard lock(m.mutex);
    for (Voice& voice : m.voices)
        if (voice.clip && voice.loop && voice.source == handle()) voice.gain = mute ? 0.f : volume;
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

// ---- Audio --------------------------------------------------------------------------------------
const AudioClip* Audio::FindClip(std::string_view name) {
    if (name == "music") return &Music();
    EnsureClips();
    for (const AudioClip& c : M().clips)
        if (c.name == name) return &c;
    return nullptr;
}

std::vector<std::string> Audio::ClipNames() {
    EnsureClips();
    std::vector<std::string> names;
    for (const AudioClip& c : M().clips) names.push_back(c.name);
    names.push_back("music");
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

bool Audio::DeviceOpen() { return M().deviceOpen; }

void Audio::SetDeviceBackend(const AudioDeviceBackend* backend) { M().backend = backend; }

bool Audio::OpenDevice() {
    Mixer& m = M();
    if (m.deviceOpen) return true;
    std::string why = "no audio backend in this program";
    if (!m.backend || !m.backend->open(why)) {
        Log::Info("audio: no audio device (" + why + "), sound is mixed silently");
        return false;
    }
    m.deviceOpen = true;
    return true;
}

void Audio::CloseDevice() {
    Mixer& m = M();
    if (!m.deviceOpen) return;
    m.backend->close();  // waits for a running callback
    m.deviceOpen = false;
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

float Audio::LastPlayedPitch() {
    std::lock_guard lock(M().mutex);
    return M().lastPitch;
}

void Audio::Mix(float* out, int frames) {
    if (frames <= 0) return;
    std::lock_guard lock(M().mutex);
    MixLocked(M(), out, frames);
}

// ---- AudioSystem --------------------------------------------------------------------------------
AudioSystem::AudioSystem(Engine& engine) : wantDevice_(!engine.config().headless) {
    {
        Mixer& m = M();
        std::lock_guard lock(m.mutex);
        m.listenerVolume = 1;
        m.muted = false;
        for (Voice& v : m.voices) v.clip = nullptr;
    }
}

void AudioSystem::Update(float, float unscaledDeltaTime) {
    // Frame 1 draws as soon as it can; frame 2 makes the clips, frame 3 opens the device.
    if (updates_ < 3) {
        ++updates_;
        if (updates_ == 2) EnsureClips();
        if (updates_ == 3 && wantDevice_) Audio::OpenDevice();
    }
    // Half a second of music a frame: made far faster than it plays, in slices a frame absorbs.
    MakeMusic(Audio::kSampleRate / 2);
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
