/*
 * Holds the process-wide settings, sorts the device into classes and gives access to the stored
 * player preferences. The first call to Global::fields runs Initialise, which fills in defaults,
 * reads the screen and memory, may lower the resolution, and then runs the shape tests on the
 * final size. The settings asset is loaded separately on first request, and its outcome, good or
 * bad, is kept. Preferences such as level and sound go through SecuredPrefs, which depends on that
 * asset. Number formatting is pinned to the classic locale when an engine is created.
 */
#include "services/Global.h"

#include <clocale>
#include <cmath>
#include <locale>
#include <optional>
#include <string>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Record.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "services/Maintainer.h"
#include "services/SecuredPrefs.h"
#include "util/UtilScript.h"

namespace pw {
namespace {
struct GlobalStatics {
    bool initialised = false;
    bool initialising = false;
    GlobalFields fields;
    std::optional<GlobalScriptableObject> asset;
    bool assetFailed = false;  // reported once; not retried until ResetForTests
};
// A function-local static is built on first use, so this also works when called from another
// file's static initialiser.
GlobalStatics& G() {
    static GlobalStatics g;
    return g;
}

const char* TrueFalse(bool b) { return b ? "True" : "False"; }

void Initialise(GlobalFields& f) {
    // 1-2: defaults.
    f = GlobalFields{};
    f.defaultLanguage = "";
    f.tempLanguage = "";
    f.overYResolutionIncreaseRatio = 0.47f;
    // Copied here once: changes to buildDefaults must be made before the first call to fields() to
    // count.
    f.lowerResolutionOnLowMemoryDevice = Global::buildDefaults().lowerResolutionOnLowMemoryDevice;
    f.lowerQualityOnLowMemory = Global::buildDefaults().lowerQualityOnLowMemory;
    f.adKeywords = {"game", "hypercasual", "xxx", "xxx", "xxx game"};
    f.adTestDevices = {};
    f.rcCrossPromote = "";
    f.platform = "";
    f.adPerGame = 3;
    f.minInterstitialAdSeconds = 40.f;
    f.lastInterstitialShownDate = Device::Now();
    f.languages = {"en", "tr"};
    f.netCheckURLs = {"http://connectivitycheck.gstatic.com/generate_204",
                      "http://www.msftconnecttest.com/connecttest.txt"};
    f.halfOpacityColor = Color(1.f, 1.f, 1.f, 0.5f);
    f.popScaleDown = 0.85f;
    f.gameCount = 0;
    // 3-4.
    f.defaultLanguage = Device::SystemLanguage() == "tr" ? f.languages[1] : f.languages[0];
    f.platform = "android";
    // 5-6.
    f.screenWidth = Screen::width();
    f.screenHeight = Screen::height();
    f.isLowMemoryDevice = DeviceProfile::IsLowMemoryDevice();
    // 7-8.
    if (f.isLowMemoryDevice && f.lowerResolutionOnLowMemoryDevice) {
        // The cast drops fractions. Were the divisor 1.5, 1080 x 1920 would become 720 x 1280.
        const int w = int(float(f.screenWidth) / Global::lowMemoryDeviceNegMultiplier);
        const int h = int(float(f.screenHeight) / Global::lowMemoryDeviceNegMultiplier);
        Screen::Set(w, h, Screen::dpi());
        // The shape tests and the log below read these fields, so they must hold the reduced size.
        f.screenWidth = w;
        f.screenHeight = h;
        UtilScript::Log(Global::logTag, "Low Memory Device Detected. New Resolution Setting. Width: " +
                                            std::to_string(w) + ", Height: " + std::to_string(h));
        DeviceProfile::SetQualityLevel(0);
    } else if (Device::QualityLevel() != 1) {
        // Also reached by a low-memory device whose resolution lowering is turned off. A device
        // already at level 1 is left alone.
        DeviceProfile::SetQualityLevel(1);
    }
    // 9-10.
    f.isOverYPhone = DeviceProfile::IsOverYPhone();
    f.isTablet = DeviceProfile::IsTablet();
    UtilScript::Log(Global::logTag,
                    "Width: " + std::to_string(f.screenWidth) + ", Height: " + std::to_string(f.screenHeight) +
                        ", isOverYPhone: " + TrueFalse(f.isOverYPhone) + ", isTablet: " + TrueFalse(f.isTablet) +
                        ", isLowMemoryDevice: " + TrueFalse(f.isLowMemoryDevice));
}

void AssetProblem(const std::string& what) {
    UtilScript::LogError(Global::logTag, "settings asset \"GlobalData\" (settings/GlobalData.json): " + what +
                                             "; secured preferences are off");
    G().assetFailed = true;
}
}  // namespace

// A nested call during initialisation returns the half-filled struct. Whatever a helper reads must
// therefore be set before Initialise calls that helper.
GlobalFields& Global::fields() {
    GlobalStatics& g = G();
    // The initialiser reads its own fields while it runs (the device tests read the screen size).
    if (!g.initialised && !g.initialising) {
        g.initialising = true;
        Initialise(g.fields);
        g.initialising = false;
        g.initialised = true;
    }
    return g.fields;
}

// Returns nullptr when the asset can't be used, so callers have to check. Both outcomes are
// remembered: a good asset is not read again, and a bad one is not tried again.
const GlobalScriptableObject* Global::globalScriptableObject() {
    fields();
    GlobalStatics& g = G();
    if (g.asset) return &*g.asset;
    if (g.assetFailed) return nullptr;
    std::string error;
    auto text = Resources::LoadSettings("GlobalData", &error);
    if (!text) {
        AssetProblem(error);
        return nullptr;
    }
    GlobalScriptableObject asset;
    RecordReadResult r = FromJson(*text, asset);
    if (!r) {
        AssetProblem(r.error.empty() ? "not a JSON object" : r.error);
        return nullptr;
    }
    if (asset.securePrefPassword.empty()) {
        AssetProblem("securePrefPassword is missing or empty");
        return nullptr;
    }
    // size() counts bytes, not characters: in UTF-8 a letter outside ASCII takes two or more of
    // the 15.
    if (asset.securePrefSalt.size() != GlobalScriptableObject::kSaltLength) {
        AssetProblem("securePrefSalt must be exactly 15 bytes");
        return nullptr;
    }
    // Stored after all the checks have passed, so callers never see a partly valid asset. The
    // pointer stays good until ResetForTests.
    g.asset = std::move(asset);
    return &*g.asset;
}

// Every secured operation fetches the asset, which runs the initialiser first.
int Global::level() { return SecuredPrefs::GetInt("level", 0); }
void Global::SetLevel(int value) { SecuredPrefs::SetInt("level", value); }

int Global::vibration() { return SecuredPrefs::GetInt("vibration", 0); }
void Global::SetVibration(int value) {
    // Stored before the switch is updated, so an update that reads the preference gets the new
    // value.
    SecuredPrefs::SetInt("vibration", value);
    if (Maintainer* m = Maintainer::Instance()) m->UpdateSwitchVibration();
}

// With nothing stored this is 1, unlike vibration and adsRemoved, which fall back to 0.
int Global::sound() { return SecuredPrefs::GetInt("sound", 1); }
void Global::SetSound(int value) {
    SecuredPrefs::SetInt("sound", value);
    if (Maintainer* m = Maintainer::Instance()) m->UpdateSwitchSound();
}

int Global::adsRemoved() { return SecuredPrefs::GetInt("adsRemoved", 0); }
void Global::SetAdsRemoved(int value) { SecuredPrefs::SetInt("adsRemoved", value); }

// Until a language has been stored, the one chosen from the system language applies: "tr" on a
// Turkish device, otherwise "en".
std::string Global::language() { return SecuredPrefs::GetString("lang", fields().defaultLanguage); }
void Global::SetLanguage(std::string_view value) {
    fields().tempLanguage = std::string(value);
    SecuredPrefs::SetString("lang", value);
}

// An adPerGame of 0 turns ads off for players who have not removed them, too.
bool Global::canShowAd() { return adsRemoved() == 0 && fields().adPerGame != 0; }

bool Global::isLowDevice() {
    const int battery = Device::BatteryPercent();
    // One sign is enough. A negative battery reading is ignored instead of counting as empty; 19
    // percent counts as low, 20 does not.
    return (battery >= 0 && battery < 20) || Device::SystemMemoryMB() < 1000 || Device::ProcessorCount() < 2;
}

GlobalBuildDefaults& Global::buildDefaults() {
    static GlobalBuildDefaults d;
    return d;
}

// Clears the fields, the asset and the remembered failure, so the next access starts over.
// Pointers from globalScriptableObject() must not be used after this; buildDefaults keeps its
// values.
void Global::ResetForTests() { G() = GlobalStatics{}; }

// ---------------------------------------------------------------------------------------------
bool DeviceProfile::IsLowMemoryDevice() {
    const int mb = Device::SystemMemoryMB();
    UtilScript::Log(logTag, "Device Memory: " + std::to_string(mb));
    return IsLowMemory(mb);
}

bool DeviceProfile::IsOverYPhone() {
    const GlobalFields& f = Global::fields();
    return IsOverYPhone(f.screenWidth, f.screenHeight, f.overYResolutionIncreaseRatio);
}

bool DeviceProfile::IsTablet() {
    const GlobalFields& f = Global::fields();
    return IsTablet(f.screenWidth, f.screenHeight, Screen::dpi());
}

bool DeviceProfile::IsTablet(int width, int height, float dpi) {
    // Guards the divisions below; the negated comparison also turns away a NaN dpi.
    if (!(dpi > 0) || width <= 0 || height <= 0) return false;
    // Pixels over dots per inch give inches: 1600 x 2560 at 320 dpi is 5 x 8, a diagonal of about
    // 9.4, which passes the 6.5 test.
    const float w = float(width) / dpi, h = float(height) / dpi;
    const float diagonal = std::sqrt(w * w + h * h);
    if (!(diagonal > 6.5f)) return false;
    const int longSide = std::max(width, height), shortSide = std::min(width, height);
    // Integer division, so the test means that the long side is less than twice the short one:
    // 2560 / 1600 gives 1 and passes, 2400 / 1080 gives 2 and fails.
    return longSide / shortSide < 2;
}

void DeviceProfile::SetQualityLevel(int level) {
    UtilScript::Log(logTag, "Current Quality Level: " + std::to_string(Device::QualityLevel()) +
                                ", Setting to: " + std::to_string(level));
    Device::SetQualityLevel(level, true);
}

void DeviceProfile::ClearRAM() {
    UtilScript::Log(logTag, "Clearing RAM. Collecting Garbage, unloading unused assets");
    Resources::UnloadUnused();
}

// ---------------------------------------------------------------------------------------------
void FixCultureRuntime::FixCulture() {
    // Under a locale with a decimal comma, such as Turkish, C functions would write 1.5 as "1,5"
    // and stop reading "1.5" at the point. The next line does the same for C++ streams created
    // from then on.
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(std::locale::classic());
}

namespace {
// Runs FixCulture when an engine is created, which is before its first scene can load.
class FixCultureAtStartup final : public EngineSystem {
public:
    explicit FixCultureAtStartup(Engine&) {
        // The static's initialiser runs once per process, however many engines are created.
        static const bool once = (FixCultureRuntime::FixCulture(), true);
        (void)once;
    }
};
PW_ENGINE_SYSTEM(FixCultureAtStartup, -1000);
}  // namespace

}  // namespace pw
