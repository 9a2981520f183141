// The JavaScript inside EM_JS keeps its own syntax, which the C++ formatter would break.
// clang-format off
// What the device model (platform/Device.h) asks the system: battery, processors and the
// preferred language through SDL, and in the browser build the page's vibrator.
#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#include <string>

#include "platform/Device.h"
#include "platform/backend/Backend.h"

namespace pw {
namespace {

int BatteryPercent() {
    int seconds = -1, percent = -1;
    const SDL_PowerState state = SDL_GetPowerInfo(&seconds, &percent);
    if (state == SDL_POWERSTATE_NO_BATTERY || state == SDL_POWERSTATE_UNKNOWN) return -1;
    return percent;
}

int ProcessorCount() { return SDL_GetCPUCount(); }

// SDL needs no initialised subsystem for this.
std::string PreferredLanguage() {
#if SDL_VERSION_ATLEAST(2, 0, 14)
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        std::string code = locales[0].language ? locales[0].language : "";
        SDL_free(locales);
        return code;
    }
#endif
    return {};
}

#ifdef __EMSCRIPTEN__
// The page's vibrator: navigator.vibrate where the browser offers it (phones; not Safari).
// Vibration calls made before the first tap are ignored by the browser.
EM_JS(int, pw_device_browser_has_vibrator, (), {
    return typeof navigator !== "undefined" && typeof navigator.vibrate === "function" ? 1 : 0;
});
EM_JS(void, pw_device_browser_vibrate, (int ms), {
    try { navigator.vibrate(ms); } catch (e) {}
});
// navigator.vibrate has no "until stopped": a long pulse that StopVibration cuts short.
constexpr int kBrowserLongestMs = 5000;

bool HasVibrator() { return pw_device_browser_has_vibrator() != 0; }
void Vibrate(int ms) { pw_device_browser_vibrate(ms == Device::kRumbleUntilStopped ? kBrowserLongestMs : ms); }
constexpr DeviceBackend kServices{&BatteryPercent, &ProcessorCount, &PreferredLanguage, &HasVibrator, &Vibrate};
#else
constexpr DeviceBackend kServices{&BatteryPercent, &ProcessorCount, &PreferredLanguage, nullptr, nullptr};
#endif

}  // namespace

void backend::InstallDeviceServices() { Device::SetBackend(&kServices); }

}  // namespace pw
// clang-format on
