/*
 * Maps a quality level to a fixed row of settings and steps the level down when frames average too
 * slow. The level itself lives in Device, which CurrentQualityPreset reads and the governor
 * writes. Force and OnFrame share one timing window, which either may restart.
 */
#include "platform/Quality.h"

#include <algorithm>

#include "platform/Device.h"

namespace pw {
namespace {
// Indexed by level, so row order matters; a level added without a row would silently get the
// struct's default member values.
constexpr QualityPreset kPresets[Device::kQualityLevelCount] = {
    {.shadowMapDivisor = 0,
     .softShadows = false,
     .renderScale = 0.5f,
     .particleBudget = 512,
     .particleShare = 0.5f,
     .surfaceDetail = false},
    {.shadowMapDivisor = 2,
     .softShadows = false,
     .renderScale = 1.f,
     .particleBudget = 2048,
     .particleShare = 1.f,
     .surfaceDetail = true},
    {.shadowMapDivisor = 1,
     .softShadows = true,
     .renderScale = 1.f,
     .particleBudget = 4096,
     .particleShare = 1.f,
     .surfaceDetail = true},
};
}  // namespace

const QualityPreset& QualityPresetFor(int level) {
    return kPresets[std::clamp(level, 0, Device::kQualityLevelCount - 1)];
}

const QualityPreset& CurrentQualityPreset() { return QualityPresetFor(Device::QualityLevel()); }

void QualityGovernor::Force(int level) {
    // Any negative level is stored as -1, which leaves Device's level where it was.
    forced_ = level < 0 ? -1 : std::clamp(level, 0, Device::kQualityLevelCount - 1);
    if (forced_ >= 0) Device::SetQualityLevel(forced_, true);
    windowMs_ = 0;
    windowFrames_ = 0;
}

bool QualityGovernor::OnFrame(double frameMs) {
    if (forced_ >= 0) {
        // The game picks its own default at start-up; a forced level wins over it.
        if (Device::QualityLevel() == forced_) return false;
        Device::SetQualityLevel(forced_, true);
        return true;
    }
    // A level set by someone else (the game, a settings screen) starts a fresh window.
    if (Device::qualityVersion() != seenVersion_) {
        seenVersion_ = Device::qualityVersion();
        windowMs_ = 0;
        windowFrames_ = 0;
    }
    // Negated so that NaN is skipped too, not only negative times.
    if (!(frameMs >= 0)) return false;
    windowMs_ += frameMs;
    ++windowFrames_;
    if (windowMs_ < holdSeconds_ * 1000.0) return false;
    // With the defaults, 60 frames of 50 ms fill the 3000 ms window and average 50, above 33.3, so
    // the level drops.
    const bool slow = windowMs_ / double(windowFrames_) > budgetMs_;
    windowMs_ = 0;
    windowFrames_ = 0;
    const int level = Device::QualityLevel();
    if (!slow || level <= 0) return false;
    Device::SetQualityLevel(level - 1, true);
    seenVersion_ = Device::qualityVersion();
    ++drops_;
    return true;
}

}  // namespace pw
