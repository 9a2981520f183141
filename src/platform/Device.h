#pragma once
// The device and the application around the game: system memory, the quality level, the system
// language, the run settings the host applies (frame rate, running in the background, multi-touch,
// screen sleep), local and UTC time, the low-memory and pause/focus events, and the vibrator.
//
// The window host (or a test) raises the events and may install a rumble hook; without one the
// device reports no vibrator and vibration calls only keep their bookkeeping (in the browser
// build the backend then sends them to navigator.vibrate where the browser has it). Tests can pin the
// memory, the language and the clock. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pw {

// A wall-clock instant: microseconds since 1970-01-01 00:00 on the clock of its zone (local time
// or UTC; the two differ by the zone's offset).
struct DateTime {
    int64_t microseconds = 0;
    double SecondsSince(const DateTime& earlier) const { return double(microseconds - earlier.microseconds) * 1e-6; }
    DateTime AddSeconds(double s) const { return {microseconds + int64_t(s * 1e6)}; }
    bool operator==(const DateTime&) const = default;
};

// Handlers added and removed by the id that Add returns. A raise walks a copy of the list, so a
// handler may add or remove handlers (itself included) while it runs.
template <class... Args>
class DeviceHooks {
public:
    using Handler = std::function<void(Args...)>;
    int Add(Handler h) {
        handlers_.emplace_back(++lastId_, std::move(h));
        return lastId_;
    }
    void Remove(int id) {
        for (size_t i = 0; i < handlers_.size(); ++i)
            if (handlers_[i].first == id) {
                handlers_.erase(handlers_.begin() + long(i));
                return;
            }
    }
    void Raise(Args... args) {
        const auto copy = handlers_;
        for (const auto& [id, h] : copy)
            if (Contains(id)) h(args...);
    }
    size_t size() const { return handlers_.size(); }
    void Clear() { handlers_.clear(); }

private:
    bool Contains(int id) const {
        for (const auto& e : handlers_)
            if (e.first == id) return true;
        return false;
    }
    std::vector<std::pair<int, Handler>> handlers_;
    int lastId_ = 0;
};

// What only the system can tell, as the backend provides it (platform/backend/DeviceServices.cpp).
// Any entry may be null. Without a backend the device reports no battery, the processor count of
// the standard library and the language of the environment, and has no vibrator of its own.
struct DeviceBackend {
    int (*batteryPercent)();             // 0..100, or -1: no battery or unknown
    int (*processorCount)();             // logical processors
    std::string (*preferredLanguage)();  // a locale such as "tr_TR" or "tr-TR"; "" for none
    bool (*hasVibrator)();               // a vibrator besides the rumble hook (a page's navigator.vibrate)
    void (*vibrate)(int milliseconds);   // milliseconds, Device::kRumbleUntilStopped, or 0 to stop
};

class Device {
public:
    // Installed once at start-up by the backend (nullptr: none); ResetForTests keeps it.
    static void SetBackend(const DeviceBackend* backend);

    // ---- memory ------------------------------------------------------------------------------
    // Physical memory in MB (mebibytes).
    static int SystemMemoryMB();
    static void SetSystemMemoryOverride(std::optional<int> mb);

    // Battery charge in percent (0..100), or -1 when the device has no battery or cannot tell.
    static int BatteryPercent();
    static int ProcessorCount();

    // ---- quality presets ---------------------------------------------------------------------
    // 0 "Low", 1 "Medium" (the game's normal look), 2 "High"; what each draws is the preset table
    // in platform/Quality.h. A fresh process starts at 2.
    static constexpr int kQualityLevelCount = 3;
    static int QualityLevel();
    static const char* QualityLevelName(int level);
    // Clamped to the presets. `applyExpensiveChanges` asks the renderer to rebuild its targets now
    // rather than at the next natural point; the level is the same either way.
    static void SetQualityLevel(int level, bool applyExpensiveChanges = true);
    // Bumps on every change of the level, so the renderer can notice it cheaply.
    static uint32_t qualityVersion();

    // ---- language ----------------------------------------------------------------------------
    // ISO 639-1 code of the system language in lower case ("en", "tr"), or "" when the system
    // reports none.
    static std::string SystemLanguage();
    static void SetSystemLanguageOverride(std::optional<std::string> code);

    // ---- run settings (the host reads and applies them) --------------------------------------
    static int targetFrameRate();  // frames per second; -1: the platform's default
    static void SetTargetFrameRate(int fps);
    static bool runInBackground();
    static void SetRunInBackground(bool run);
    static bool multiTouchEnabled();
    static void SetMultiTouchEnabled(bool enabled);
    static bool screenNeverSleeps();
    static void SetScreenNeverSleeps(bool never);

    // ---- time --------------------------------------------------------------------------------
    static DateTime Now();  // local time
    static DateTime UtcNow();
    // Stops the clock at `utc` with local time `utcOffsetSeconds` ahead; AdvanceClock moves it.
    static void FreezeClock(DateTime utc, int utcOffsetSeconds = 0);
    static void AdvanceClock(double seconds);
    static void UnfreezeClock();

    // ---- events (raised by the host, or by tests) ---------------------------------------------
    static DeviceHooks<>& lowMemory();
    static DeviceHooks<bool>& applicationPause();  // true: paused
    static DeviceHooks<bool>& applicationFocus();  // true: has focus
    static void RaiseLowMemory() { lowMemory().Raise(); }
    static void RaiseApplicationPause(bool paused) { applicationPause().Raise(paused); }
    static void RaiseApplicationFocus(bool focused) { applicationFocus().Raise(focused); }

    // ---- vibration ---------------------------------------------------------------------------
    // The hook receives a duration in milliseconds, kRumbleUntilStopped for a vibration that runs
    // until the next call, or 0 to stop.
    static constexpr int kRumbleUntilStopped = -1;
    using RumbleHook = std::function<void(int milliseconds)>;
    static void SetRumbleHook(RumbleHook hook);
    static bool HasVibrator();  // a rumble hook is installed (in a page also: the browser can vibrate)
    // Vibrates for `milliseconds` (ignored when not positive); stops a continuous vibration.
    static void Vibrate(int milliseconds);
    // Vibrates until StopVibration or the next Vibrate.
    static void VibrateContinuous();
    static void StopVibration();
    static bool continuousVibration();
    // Bookkeeping for tests and the debug overlay: timed vibrations asked for, and the last length.
    static int vibrationCount();
    static int lastVibrationMs();

    // Back to a fresh process: overrides, settings, hooks, counters and the clock.
    static void ResetForTests();
};

}  // namespace pw
