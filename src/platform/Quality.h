#pragma once
// What the engine's quality levels (Device::QualityLevel, 0..2) draw, and the governor that
// lowers the level by itself when frames stay slow.
//
// The renderer and the particle system read the current level's preset every frame, so a change
// (the governor's, --quality, the game's start-up choice) shows on the next frame:
//   level        shadows                  3D resolution  particles (live, share born)  surfaces
//   0 Low        none                     half           512, half of each emission     flat
//   1 Medium     half-size map, 4 taps    full           2048, all                      detailed
//   2 High       full-size map, 9 taps    full           4096, all                      detailed
// Level 1 is the game's own choice at start-up (its normal look); level 0 is the fallback for a
// software renderer or a weak phone: a quarter of the 3D pixels and no shadow pass, while the UI
// keeps the window's full resolution. "Detailed" surfaces add specular highlights, the rim light,
// floor tiles and mottled lawns; flat ones are lit by the same light without them.
//
// The governor is fed one frame time per frame. When the average over a window of
// `holdSeconds` of real time stays above `budgetMs`, it drops the level by one (never below 0)
// and starts a fresh window, so a long stall costs one level per window, not all of them. It
// never raises the level: a game that got slow once would otherwise oscillate. A forced level
// (--quality N) turns the governor off and holds that level against anything else that sets it.
#include <cstdint>

namespace pw {

struct QualityPreset {
    int shadowMapDivisor = 1;   // 0: no shadows; else the configured shadow map size is divided by it
    bool softShadows = true;    // nine filtered shadow taps rather than four
    float renderScale = 1.f;    // the 3D view's pixels per window pixel, on each axis (0 < scale <= 1)
    int particleBudget = 4096;  // live particles at most (births beyond it are refused)
    float particleShare = 1.f;  // share (0..1) of each emission that is born
    bool surfaceDetail = true;  // specular highlights, rim light, floor tiles, mottled lawns
};

// The preset of `level`, clamped to the levels there are.
const QualityPreset& QualityPresetFor(int level);
// The preset of Device::QualityLevel().
const QualityPreset& CurrentQualityPreset();

class QualityGovernor {
public:
    explicit QualityGovernor(double budgetMs = 1000.0 / 30.0, double holdSeconds = 3.0)
        : budgetMs_(budgetMs), holdSeconds_(holdSeconds) {}

    // Holds `level` (clamped to the presets) from now on; a negative level lets the governor run.
    void Force(int level);
    bool forced() const { return forced_ >= 0; }

    // One frame that took `frameMs` of real time. Applies the forced level, or drops the level
    // when frames stayed slow; returns true when it changed Device's level.
    bool OnFrame(double frameMs);

    int drops() const { return drops_; }

private:
    double budgetMs_, holdSeconds_;
    int forced_ = -1;
    double windowMs_ = 0;  // real time summed over the current window
    uint32_t windowFrames_ = 0;
    uint32_t seenVersion_ = 0;  // Device::qualityVersion when the window started
    int drops_ = 0;
};

}  // namespace pw
