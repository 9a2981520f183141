#pragma once
// The settings asset of the studio services, shipped as the resource "GlobalData"
// (assets/settings/GlobalData.json). Plain data.
//
// The secured-preference password and salt live here and nowhere in code: a build without the
// asset (or with an unusable one) has no secured preferences, and says so once.
#include <string>

#include "platform/Fields.h"

namespace pw {

struct GlobalScriptableObject {
    std::string securePrefPassword;
    // Exactly 15 bytes: the stored format reserves that many for it in every secured text.
    std::string securePrefSalt;

    // Service identifiers: stored for the deployment, read by nothing in the game.
    std::string pushNotificationProjectId;  // a UUID text
    std::string attributionKey;             // 32 capital letters and digits
    std::string adNetwork1AndroidAppId, adNetwork1AndroidBannerId, adNetwork1AndroidInterstitialId,
        adNetwork1AndroidRewardedId;
    std::string adNetwork1IosAppId, adNetwork1IosBannerId, adNetwork1IosInterstitialId, adNetwork1IosRewardedId;
    std::string adNetwork2AndroidAppId, adNetwork2AndroidBannerId = "banner",
                                        adNetwork2AndroidInterstitialId = "interstitial",
                                        adNetwork2AndroidRewardedId = "rewarded";
    std::string adNetwork2IosAppId, adNetwork2IosBannerId = "banner", adNetwork2IosInterstitialId = "interstitial",
                                    adNetwork2IosRewardedId = "rewarded";

    static constexpr size_t kSaltLength = 15;

    void Visit(Fields& f) {
        f("securePrefPassword", securePrefPassword);
        f("securePrefSalt", securePrefSalt);
        f("pushNotificationProjectId", pushNotificationProjectId);
        f("attributionKey", attributionKey);
        f("adNetwork1AndroidAppId", adNetwork1AndroidAppId);
        f("adNetwork1AndroidBannerId", adNetwork1AndroidBannerId);
        f("adNetwork1AndroidInterstitialId", adNetwork1AndroidInterstitialId);
        f("adNetwork1AndroidRewardedId", adNetwork1AndroidRewardedId);
        f("adNetwork1IosAppId", adNetwork1IosAppId);
        f("adNetwork1IosBannerId", adNetwork1IosBannerId);
        f("adNetwork1IosInterstitialId", adNetwork1IosInterstitialId);
        f("adNetwork1IosRewardedId", adNetwork1IosRewardedId);
        f("adNetwork2AndroidAppId", adNetwork2AndroidAppId);
        f("adNetwork2AndroidBannerId", adNetwork2AndroidBannerId);
        f("adNetwork2AndroidInterstitialId", adNetwork2AndroidInterstitialId);
        f("adNetwork2AndroidRewardedId", adNetwork2AndroidRewardedId);
        f("adNetwork2IosAppId", adNetwork2IosAppId);
        f("adNetwork2IosBannerId", adNetwork2IosBannerId);
        f("adNetwork2IosInterstitialId", adNetwork2IosInterstitialId);
        f("adNetwork2IosRewardedId", adNetwork2IosRewardedId);
    }
};

}  // namespace pw
