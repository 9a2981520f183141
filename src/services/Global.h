#pragma once
// Process-wide settings of the studio services, the device profile worked out once at the first
// touch, and the five user settings kept in the secured preferences.
//
// The first call of any member runs the static initialiser (on the main thread): it fills the
// defaults, reads the screen and the system memory, sets the quality level (lowering the
// resolution on a low-memory device when so configured) and logs the profile. Nothing re-runs it
// in a process; the profile stays fixed even if the screen changes later.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Device.h"
#include "platform/Math.h"
#include "services/GlobalScriptableObject.h"

namespace pw {

// The static fields of Global, in declaration order.
struct GlobalFields {
    bool isOverYPhone = false;  // width / height below overYResolutionIncreaseRatio
    bool isTablet = false;      // diagonal above 6.5 inches and long side below twice the short one
    std::string defaultLanguage;
    std::string tempLanguage;  // last value given to language; nothing reads it
    float overYResolutionIncreaseRatio = 0.47f;
    bool isLowMemoryDevice = false;
    bool lowerResolutionOnLowMemoryDevice = false;
    bool lowerQualityOnLowMemory = false;
    int screenWidth = 0;  // pixels at start, lowered with the resolution
    int screenHeight = 0;
    std::vector<std::string> adKeywords;
    std::vector<std::string> adTestDevices;  // deployment setting; none shipped
    std::string rcCrossPromote;
    std::string platform;
    int adPerGame = 3;                      // interstitial every this many games; 0: no ads
    float minInterstitialAdSeconds = 40.f;  // least seconds between two interstitials
    DateTime lastInterstitialShownDate;     // local time
    std::vector<std::string> languages;
    std::vector<std::string> netCheckURLs;  // [0]: answers every request with an empty 204
    float netCheckTimeoutSeconds = 10.f;    // time-out of the connectivity request
    Color halfOpacityColor{1.f, 1.f, 1.f, 0.5f};
    float popScaleDown = 0.85f;
    int gameCount = 0;  // games since the last interstitial
};

// The two switches whose value is a property of the build, not of the device. The initialiser
// copies them; a build (or a test) that wants them on sets them before Global is first touched.
struct GlobalBuildDefaults {
    bool lowerResolutionOnLowMemoryDevice = false;
    bool lowerQualityOnLowMemory = false;
};

class Global {
public:
    static constexpr std::string_view logTag = "Global";
    static constexpr int overYMaxMemoryLimit = 1256;  // MB; at most this is a low-memory device
    static constexpr float lowMemoryDeviceNegMultiplier = 1.4f;
    static constexpr int rcHardcodeWait = 8;
    static constexpr float continuousVibrateMS = 0.25f;  // seconds between continuous vibrations

    // The static fields; the first call runs the initialiser.
    static GlobalFields& fields();

    static bool isOverYPhone() { return fields().isOverYPhone; }
    static bool isTablet() { return fields().isTablet; }
    static bool isLowMemoryDevice() { return fields().isLowMemoryDevice; }
    static const Color& halfOpacityColor() { return fields().halfOpacityColor; }
    static float popScaleDown() { return fields().popScaleDown; }
    static const std::string& defaultLanguage() { return fields().defaultLanguage; }

    // ---- user settings, read from and written to the secured preferences at every access ---
    static int level();  // "level", default 0
    static void SetLevel(int value);
    static int vibration();               // "vibration", 1 = on, default 0
    static void SetVibration(int value);  // then the Maintainer's vibration switch
    static int sound();                   // "sound", 1 = on, default 1
    static void SetSound(int value);      // then the Maintainer's sound switch
    static int adsRemoved();              // "adsRemoved", non-zero = no ads, default 0
    static void SetAdsRemoved(int value);
    static std::string language();  // "lang", default defaultLanguage
    static void SetLanguage(std::string_view value);
    static bool canShowAd();  // adsRemoved is 0 and adPerGame is not 0

    // The settings asset "GlobalData", loaded on first use and kept. nullptr when the asset is
    // missing, unreadable, or has no password or a salt of the wrong length; that is reported
    // once, and the secured preferences then store nothing and read their defaults.
    static const GlobalScriptableObject* globalScriptableObject();

    // A rough "weak device" test: battery below 20 (percent), memory below 1000 MB, fewer than 2
    // processors. Graphics memory is not known to this engine and does not count.
    static bool isLowDevice();

    static GlobalBuildDefaults& buildDefaults();

    // Makes the next touch run the initialiser again and drops the cached asset (tests only).
    static void ResetForTests();
};

// Device tests and the log writers of the services. Their log lines name "UtilScript".
class DeviceProfile {
public:
    static constexpr std::string_view logTag = "UtilScript";

    // Logs "Device Memory: <MB>"; true at most overYMaxMemoryLimit MB.
    static bool IsLowMemoryDevice();
    // Global's screen size against its ratio.
    static bool IsOverYPhone();
    // Global's screen size at the screen's dots per inch.
    static bool IsTablet();
    // The same tests on given values.
    static bool IsLowMemory(int memoryMB) { return memoryMB <= Global::overYMaxMemoryLimit; }
    static bool IsOverYPhone(int width, int height, float ratio) { return float(width) / float(height) < ratio; }
    static bool IsTablet(int width, int height, float dpi);

    // Logs the change and sets the engine's quality preset, applying expensive changes at once.
    static void SetQualityLevel(int level);
    // Logs, then drops every cached resource that nothing holds.
    static void ClearRAM();
};

// Numbers are written and read with "." as the decimal point from the first scene on: the host
// calls FixCulture once before loading (the engine also does so when it is created).
class FixCultureRuntime {
public:
    static void FixCulture();
};

}  // namespace pw
