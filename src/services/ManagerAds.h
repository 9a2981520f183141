#pragma once
// Interstitial pacing and the other advertising hooks. The pacing rules decide whether an
// interstitial request goes out: every time, every adPerGame-th game, or at least
// minInterstitialAdSeconds after the last one; the counter and time stamp live in Global for the
// life of the process. A request only logs (and is recorded by the local SDK stand-in) when
// Global::canShowAd() allows it; no ad is loaded or shown.
#include <string>
#include <string_view>

#include "platform/Singleton.h"

namespace pw {

class ManagerAds final : public Singleton<ManagerAds> {
public:
    static constexpr std::string_view logTag = "ManagerAds";
    enum class CheckType : int32_t { Date = 0, GameCount = 1, EveryTime = 2 };

    void CheckInterstitial(CheckType checkType);
    void RequestInterstitial();
    void Setup(const std::string& msg);
    void SetRBVideoSourceAndShow(std::string source);
    void BannerVisibility(bool willOpen);

    // Steps an advertising SDK's callbacks would reach.
    void Vosk120SecInterstitial() { CheckInterstitial(CheckType::EveryTime); }
    void LoadInterstitial();
    void ShowInterstitial() {}
    void RequestRewardBasedVideo() { hasRewardedShowWanted_ = true; }
    void RewardBasedVideoRewarded();
    void BannerDestroy();

    const std::string& rewardVideoSource() const { return rewardVideoSource_; }
    bool hasRewardedShowWanted() const { return hasRewardedShowWanted_; }

private:
    void LoadRewardBasedVideo();

    std::string rewardVideoSource_;       // caller-given label of the last rewarded request
    bool hasRewardedShowWanted_ = false;  // never reset
};

// Waits for the SDK to report that it is initialised, survives scene loads once started,
// switches the engine's analytics on and logs pauses. Not a singleton.
class ManagerAnalytics final : public Component {
public:
    static constexpr std::string_view logTag = "ManagerAnalytics";

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    void OnVoskInitialized();
    void OnApplicationPause(bool paused);

private:
    int initializedHook_ = 0;
    int pauseHook_ = 0;
};

// The push-notification hook: it has no behaviour of its own here.
class PushNotifications final : public Component {};

}  // namespace pw
