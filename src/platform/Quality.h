#pragma once
// The governor that lowers the engine's quality level (Device::QualityLevel, 0..2) by itself when
// frames stay slow. The renderer reads the level each frame: 0 draws no shadows, 1 (the game's
// phone default) a shadow map of half the configured size, 2 the full size.
//
// The governor is fed one frame time per frame. When the average over a window of
// `holdSeconds` of real time stays above `budgetMs`, it drops the level by one (never below 0)
// and starts a fresh window, so a long stall costs one level per window, not all of them. It
// never raises the level: a game that got slow once would otherwise oscillate. A forced level
// (--quality N) turns the governor off and holds that level against anything else that sets it.
#include <cstdint>

namespace pw {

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
