/*
 * Turns game events into interstitial requests and passes advertising calls on as log lines and
 * records. CheckInterstitial applies the chosen pacing rule to the state in Global, and
 * RequestInterstitial then asks Global::canShowAd, so the pacing state moves on even when ads are
 * off. The analytics component at the end hooks the SDK's initialised event and the application's
 * pause event, and lets go of both when disabled.
 */
#include "services/ManagerAds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Device.h"
#include "services/Global.h"
#include "services/LocalAdsStandIn.h"
#include "services/Maintainer.h"
#include "util/UtilScript.h"

namespace pw {
namespace {
// The shortest text that reads back as the same double, written plainly between 1e-5 and 1e15
// and as "1.5E-07" / "1E+15" outside: "40", "39.5", "0.1".
std::string ShortestDouble(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // Also catches negative zero, and keeps zero away from log10 below, which has no finite result
    // for it.
    if (v == 0) return "0";
    char buf[64];
    int prec = 1;
    // Tries one more significant digit each time until the text reads back as v. 17 digits are
    // enough for every double, so that count needs no test. 39.5 fails with one and two digits and
    // stops at 3.95e+01 with prec 3.
    for (; prec < 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*e", prec - 1, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    const int exp10 = int(std::floor(std::log10(std::fabs(v))));
    if (exp10 >= -5 && exp10 < 15) {
        // The decimals are the significant digits left after the integer part: 39.5 has prec 3 and
        // exp10 1, giving 3 - 1 - 1 = 1; 40 has prec 1, giving -1, which is raised to 0.
        std::snprintf(buf, sizeof buf, "%.*f", std::max(0, prec - 1 - exp10), v);
        if (std::strtod(buf, nullptr) == v) return buf;
    }
    // Mantissa digits, then the exponent with a sign and at least two digits.
    std::snprintf(buf, sizeof buf, "%.*e", prec - 1, v);
    std::string s = buf;
    const size_t e = s.find('e');
    std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
    const char sign = exponent[0] == '-' ? '-' : '+';
    // The sign is split off so that leading zeros can be trimmed from the digits alone: 1.5e-07
    // gives the digits 07 and ends as 1.5E-07.
    exponent = exponent.substr(exponent[0] == '-' || exponent[0] == '+' ? 1 : 0);
    while (exponent.size() > 2 && exponent[0] == '0') exponent.erase(0, 1);
    return mantissa + "E" + sign + exponent;
}

const char* TrueFalse(bool b) { return b ? "True" : "False"; }
}  // namespace

void ManagerAds::CheckInterstitial(CheckType checkType) {
    GlobalFields& g = Global::fields();
    switch (checkType) {
        case CheckType::EveryTime:
            RequestInterstitial();
            break;
        case CheckType::GameCount:
            // With adPerGame 3 the first two games return, and the third resets the counter and
            // requests. With 0 each game gets through here, and canShowAd refuses the request.
            g.gameCount += 1;
            if (g.gameCount < g.adPerGame) return;
            g.gameCount = 0;
            RequestInterstitial();
            break;
        case CheckType::Date: {
            const DateTime now = Device::Now();
            const double seconds = now.SecondsSince(g.lastInterstitialShownDate);
            UtilScript::Log(logTag, "Passed Seconds Between Two Ad: " + ShortestDouble(seconds));
            // With the default of 40, a gap of 39.5 seconds returns and exactly 40 goes on. The
            // stamp moves only when the rule passes, so early checks do not lengthen the wait.
            if (seconds < double(g.minInterstitialAdSeconds)) return;
            g.lastInterstitialShownDate = now;
            RequestInterstitial();
            break;
        }
        default:
            break;
    }
}

void ManagerAds::RequestInterstitial() {
    if (!Global::canShowAd()) return;
    UtilScript::Log(logTag, "RequestInterstitial");
    LocalAdsStandIn::Record("RequestInterstitial");
}

void ManagerAds::LoadRewardBasedVideo() {
    UtilScript::Log(logTag, "LoadRewardBasedVideo");
    LocalAdsStandIn::Record("LoadRewardBasedVideo");
}

void ManagerAds::Setup(const std::string&) { LoadRewardBasedVideo(); }

void ManagerAds::SetRBVideoSourceAndShow(std::string source) {
    rewardVideoSource_ = std::move(source);
    hasRewardedShowWanted_ = true;
}

void ManagerAds::BannerVisibility(bool willOpen) {
    UtilScript::Log(logTag, std::string("BannerVisibility. willOpen?: ") + TrueFalse(willOpen));
    LocalAdsStandIn::Record(std::string("BannerVisibility ") + TrueFalse(willOpen));
}

void ManagerAds::LoadInterstitial() {
    if (!Global::canShowAd()) return;
    UtilScript::Log(logTag, "LoadInterstitial");
    LocalAdsStandIn::Record("LoadInterstitial");
}

void ManagerAds::RewardBasedVideoRewarded() {
    UtilScript::Log(logTag, "RewardBasedVideoRewarded, Source: " + rewardVideoSource_);
    if (Maintainer* m = Maintainer::Instance()) m->Loading(false);
    LoadRewardBasedVideo();
}

void ManagerAds::BannerDestroy() {
    UtilScript::Log(logTag, "BannerDestroy");
    BannerVisibility(false);
}

PW_COMPONENT(ManagerAds);
PW_METHOD(ManagerAds, CheckInterstitial);
PW_METHOD(ManagerAds, RequestInterstitial);
PW_METHOD(ManagerAds, Setup);
PW_METHOD(ManagerAds, SetRBVideoSourceAndShow);
PW_METHOD(ManagerAds, BannerVisibility);

// ---- ManagerAnalytics ------------------------------------------------------------------------
void ManagerAnalytics::Awake() {
    if (!LocalAdsStandIn::IsInitialized())
        initializedHook_ = LocalAdsStandIn::AddInitializedHandler([this] { OnVoskInitialized(); });
}

void ManagerAnalytics::Start() {
    // Only a root object can outlive a scene load.
    if (!transform().parent()) gameObject().dontDestroyOnLoad = true;
    LocalAdsStandIn::SetAnalyticsEnabled(true);
    LocalAdsStandIn::SetDeviceStatsEnabled(true);
}

void ManagerAnalytics::OnEnable() {
    if (!pauseHook_) pauseHook_ = Device::applicationPause().Add([this](bool paused) { OnApplicationPause(paused); });
}

void ManagerAnalytics::OnDisable() {
    // Both handlers capture this, so they must be removed before the component goes. The zeroed
    // pause id lets OnEnable add that handler again, while a non-zero one keeps it from being
    // added twice.
    if (initializedHook_) LocalAdsStandIn::RemoveInitializedHandler(initializedHook_);
    initializedHook_ = 0;
    if (pauseHook_) Device::applicationPause().Remove(pauseHook_);
    pauseHook_ = 0;
}

void ManagerAnalytics::OnVoskInitialized() { UtilScript::Log(logTag, "OnVoskInitialized"); }

void ManagerAnalytics::OnApplicationPause(bool paused) {
    UtilScript::Log(logTag, std::string("OnApplicationPause. Has Paused?: ") + TrueFalse(paused));
}

PW_COMPONENT(ManagerAnalytics);
PW_COMPONENT(PushNotifications);

}  // namespace pw
