#pragma once
// Game time for the running engine. deltaTime is scaled by timeScale; inside FixedUpdate (and the
// physics step) it reads fixedDeltaTime. Real time is the host's unscaled clock; a headless run
// advances it by the simulated frame time, so a replay is exact.
#include <cstdint>

namespace pw {

class Time {
public:
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();  // 0.02 s of game time
    static float timeScale();
    static void SetTimeScale(float scale);  // clamped to >= 0
    static double time();                   // game seconds since start
    static double unscaledTime();
    static double realtimeSinceStartup();
    static uint64_t frameCount();
    static bool inFixedStep();
};

struct TimeState {
    float deltaTime = 0, unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1;
    double time = 0, unscaledTime = 0, realtime = 0, fixedTime = 0;
    uint64_t frameCount = 0, fixedStepCount = 0;
    bool inFixedStep = false;
    double fixedAccumulator = 0;
};

}  // namespace pw
