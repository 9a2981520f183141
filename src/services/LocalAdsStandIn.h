#pragma once
// A local stand-in for the publisher's advertising and analytics SDK and for the engine's
// built-in analytics switch: no network, no ads. It keeps the SDK's initialised flag and event,
// and records what the game asked for, so the hooks can be driven and checked without an SDK.
// A real SDK binding would replace this file and keep the same calls. Main thread only.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pw {

class LocalAdsStandIn {
public:
    // ---- the SDK's initialisation --------------------------------------------------------------
    static bool IsInitialized();
    // Marks the SDK initialised and raises its initialised event (a real SDK does this itself).
    static void Initialize();
    static int AddInitializedHandler(std::function<void()> handler);
    static void RemoveInitializedHandler(int id);
    static size_t initializedHandlerCount();

    // ---- what was asked of it (a log of calls, oldest first) -----------------------------------
    static void Record(std::string call);
    static const std::vector<std::string>& calls();

    // ---- the engine's built-in analytics switch ------------------------------------------------
    static bool analyticsEnabled();
    static void SetAnalyticsEnabled(bool enabled);
    static bool deviceStatsEnabled();
    static void SetDeviceStatsEnabled(bool enabled);

    static void ResetForTests();
};

}  // namespace pw
