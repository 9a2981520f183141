/*
 * Answers questions about the machine and keeps the run settings, event hooks and vibration
 * bookkeeping behind the static Device calls. Almost everything lives in one State object reached
 * through S(); the backend pointer stands apart so that a reset does not drop it. Memory, language
 * and clock queries look at their test override first, then ask the system. Settings are only
 * stored here, for the host to read back. Vibration calls update the bookkeeping, then go through
 * Rumble to a single receiver.
 */
#include "platform/Device.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace pw {
namespace {
constexpr int kDefaultQualityLevel = 2;

struct State {
    std::optional<int> memoryOverride;
    int qualityLevel = kDefaultQualityLevel;
    uint32_t qualityVersion = 1;
    std::optional<std::string> languageOverride;
    int targetFrameRate = -1;
    bool runInBackground = false;
    bool multiTouch = true;
    bool neverSleep = false;
    bool clockFrozen = false;
    DateTime frozenUtc;
    int frozenOffset = 0;
    DeviceHooks<> lowMemory;
    DeviceHooks<bool> pause, focus;
    Device::RumbleHook rumble;
    bool continuous = false;
    int vibrations = 0;
    int lastMs = 0;
};
// Built on first call, so code running during static initialisation of another source file can
// already use it.
State& S() {
    static State s;
    return s;
}

// "tr_TR.UTF-8", "tr-TR", "tr" -> "tr"; "C", "POSIX" and junk -> "".
std::string LanguageOf(std::string_view locale) {
    std::string code;
    for (char c : locale) {
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        code.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
    // The length test drops "C" (1 letter) and whole words such as "english" (7), while
    // three-letter codes such as "fil" pass.
    if (code.size() < 2 || code.size() > 3 || code == "c" || code == "posix") return {};
    return code;
}

// The device services of the backend (kept apart from State: ResetForTests leaves them).
const DeviceBackend* gBackend = nullptr;

// An installed hook takes the request alone; the backend is tried only without one, so a request
// is not played twice.
void Rumble(int ms) {
    if (S().rumble) {
        S().rumble(ms);
        return;
    }
    if (gBackend && gBackend->hasVibrator && gBackend->hasVibrator()) gBackend->vibrate(ms);
}
}  // namespace

int Device::SystemMemoryMB() {
    if (S().memoryOverride) return *S().memoryOverride;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 when it cannot tell, which becomes 0 MB here. The product is taken in 64
    // bits because long may have 32: 2097152 pages of 4096 bytes give 8192 MB.
    if (pages <= 0 || pageSize <= 0) return 0;
    return int((int64_t(pages) * int64_t(pageSize)) / (1024 * 1024));
}
int Device::BatteryPercent() { return gBackend && gBackend->batteryPercent ? gBackend->batteryPercent() : -1; }

int Device::ProcessorCount() {
    if (gBackend && gBackend->processorCount) return std::max(1, gBackend->processorCount());
    // hardware_concurrency may return 0 for unknown; callers get at least 1.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

void Device::SetBackend(const DeviceBackend* backend) { gBackend = backend; }

void Device::SetSystemMemoryOverride(std::optional<int> mb) { S().memoryOverride = mb; }

int Device::QualityLevel() { return S().qualityLevel; }
const char* Device::QualityLevelName(int level) {
    switch (level) {
        case 0:
            return "Low";
        case 1:
            return "Medium";
        case 2:
            return "High";
        default:
            return "";
    }
}
void Device::SetQualityLevel(int level, bool /*applyExpensiveChanges*/) {
    level = std::clamp(level, 0, kQualityLevelCount - 1);
    // Compared after clamping, so asking for 7 while at 2 leaves the version alone and triggers no
    // needless rebuild.
    if (level == S().qualityLevel) return;
    S().qualityLevel = level;
    ++S().qualityVersion;
}
uint32_t Device::qualityVersion() { return S().qualityVersion; }

std::string Device::SystemLanguage() {
    if (S().languageOverride) return LanguageOf(*S().languageOverride);
    // The backend asks the system first (SDL: the browser's languages in the web build, LANGUAGE /
    // LC_ALL / LC_MESSAGES / LANG on Linux).
    if (gBackend && gBackend->preferredLanguage)
        if (std::string code = LanguageOf(gBackend->preferredLanguage()); !code.empty()) return code;
    // The first variable that is set and not empty decides, even when it yields "": with LC_ALL=C,
    // LANG is not consulted.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return LanguageOf(v);
    return {};
}
void Device::SetSystemLanguageOverride(std::optional<std::string> code) { S().languageOverride = std::move(code); }

int Device::targetFrameRate() { return S().targetFrameRate; }
void Device::SetTargetFrameRate(int fps) { S().targetFrameRate = fps > 0 ? fps : -1; }
bool Device::runInBackground() { return S().runInBackground; }
void Device::SetRunInBackground(bool run) { S().runInBackground = run; }
bool Device::multiTouchEnabled() { return S().multiTouch; }
void Device::SetMultiTouchEnabled(bool enabled) { S().multiTouch = enabled; }
bool Device::screenNeverSleeps() { return S().neverSleep; }
void Device::SetScreenNeverSleeps(bool never) { S().neverSleep = never; }

DateTime Device::UtcNow() {
    if (S().clockFrozen) return S().frozenUtc;
    using namespace std::chrono;
    return {duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()};
}

DateTime Device::Now() {
    if (S().clockFrozen) return S().frozenUtc.AddSeconds(S().frozenOffset);
    const DateTime utc = UtcNow();
    const std::time_t secs = std::time_t(utc.microseconds / 1000000);
    std::tm local{};
    localtime_r(&secs, &local);
    // tm_gmtoff is the zone's offset in seconds at that instant, daylight saving included: 10800
    // for UTC+3.
    return utc.AddSeconds(double(local.tm_gmtoff));
}

void Device::FreezeClock(DateTime utc, int utcOffsetSeconds) {
    S().clockFrozen = true;
    S().frozenUtc = utc;
    S().frozenOffset = utcOffsetSeconds;
}
void Device::AdvanceClock(double seconds) {
    if (S().clockFrozen) S().frozenUtc = S().frozenUtc.AddSeconds(seconds);
}
void Device::UnfreezeClock() { S().clockFrozen = false; }

DeviceHooks<>& Device::lowMemory() { return S().lowMemory; }
DeviceHooks<bool>& Device::applicationPause() { return S().pause; }
DeviceHooks<bool>& Device::applicationFocus() { return S().focus; }

void Device::SetRumbleHook(RumbleHook hook) { S().rumble = std::move(hook); }
bool Device::HasVibrator() {
    if (gBackend && gBackend->hasVibrator && gBackend->hasVibrator()) return true;
    return bool(S().rumble);
}

void Device::Vibrate(int milliseconds) {
    // Must stay ahead of Rumble, where 0 means stop and -1 means run until stopped.
    if (milliseconds <= 0) return;
    S().continuous = false;
    ++S().vibrations;
    S().lastMs = milliseconds;
    Rumble(milliseconds);
}
void Device::VibrateContinuous() {
    S().continuous = true;
    Rumble(kRumbleUntilStopped);
}
void Device::StopVibration() {
    S().continuous = false;
    Rumble(0);
}
bool Device::continuousVibration() { return S().continuous; }
int Device::vibrationCount() { return S().vibrations; }
int Device::lastVibrationMs() { return S().lastMs; }

// Assigns in place, so references from lowMemory() and the like stay valid, but their handlers are
// gone and ids start again at 1. An id kept from before the reset could then remove someone else's
// handler.
void Device::ResetForTests() { S() = State{}; }

}  // namespace pw
