#include "platform/Random.h"

#include <utility>

namespace pw {
namespace {
// xoshiro256** seeded through splitmix64: small, fast, and the same on every platform.
struct State {
    uint64_t s[4];
    uint64_t seed;
};
State gState;
bool gSeeded = false;
uint64_t gEffectState = 0;  // the effects' own stream, reseeded with the game's

uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
void EnsureSeeded() {
    if (!gSeeded) Random::Seed(1);
}
}  // namespace

void Random::Seed(uint64_t seed) {
    uint64_t x = seed;
    for (auto& v : gState.s) v = SplitMix(x);
    gState.seed = seed;
    gSeeded = true;
    gEffectState = seed ^ 0x5DEECE66Dull;
}

float Random::EffectRange(float min, float max) {
    EnsureSeeded();
    if (min > max) std::swap(min, max);
    return min + (max - min) * (float(SplitMix(gEffectState) >> 40) / float((1u << 24) - 1));
}

uint64_t Random::CurrentSeed() {
    EnsureSeeded();
    return gState.seed;
}

uint64_t Random::Next() {
    EnsureSeeded();
    uint64_t* s = gState.s;
    const uint64_t result = Rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
}

float Random::Value() {
    // 24 random bits over 2^24 - 1 so that both 0 and 1 can come out (closed range).
    return float(Next() >> 40) / float((1u << 24) - 1);
}

float Random::Range(float min, float max) {
    if (min > max) std::swap(min, max);
    return min + (max - min) * Value();
}

int Random::Range(int min, int max) {
    if (max <= min) return min;
    const uint64_t span = uint64_t(int64_t(max) - int64_t(min));
    return int(int64_t(min) + int64_t(Next() % span));
}

}  // namespace pw
