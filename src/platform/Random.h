#pragma once
// One seeded random source for everything in the game, so a whole play-through replays exactly
// from its seed (--seed). Not thread-safe: main thread only.
#include <cstdint>

namespace pw {

class Random {
public:
    static void Seed(uint64_t seed);
    static uint64_t CurrentSeed();

    // A float in the closed range [min, max]. min > max is allowed and swaps the bounds.
    static float Range(float min, float max);
    // An integer in the half-open range [min, max); returns min when max <= min.
    static int Range(int min, int max);
    // A float in [0, 1].
    static float Value();
    // 64 raw bits.
    static uint64_t Next();

    // A float in [min, max] from a second stream, reseeded by Seed, for effects that must not
    // shift the game's sequence (shakes, punches): a run plays the same with or without them.
    static float EffectRange(float min, float max);
};

}  // namespace pw
