/*
 * Keeps one process-wide record of an initialised flag, numbered handlers, a bounded call log and
 * two switches, all behind static methods. Initialize sets the flag and runs the handlers; Record
 * appends to the log that calls() returns.
 */
#include "services/LocalAdsStandIn.h"

namespace pw {
namespace {
struct StandIn {
    bool initialized = false;
    std::vector<std::pair<int, std::function<void()>>> handlers;
    int lastId = 0;
    std::vector<std::string> calls;
    bool analytics = false;
    bool deviceStats = false;
};
StandIn& S() {
    static StandIn s;
    return s;
}
constexpr size_t kMaxCalls = 256;  // a long session keeps only the recent calls
}  // namespace

bool LocalAdsStandIn::IsInitialized() { return S().initialized; }

void LocalAdsStandIn::Initialize() {
    // The flag goes up first, so a handler that asks IsInitialized gets true.
    S().initialized = true;
    const auto handlers = S().handlers;  // a handler may unsubscribe itself
    for (const auto& [id, h] : handlers)
        if (h) h();
}

int LocalAdsStandIn::AddInitializedHandler(std::function<void()> handler) {
    // Ids start at 1, which leaves 0 free for callers to mean no subscription.
    S().handlers.emplace_back(++S().lastId, std::move(handler));
    return S().lastId;
}

void LocalAdsStandIn::RemoveInitializedHandler(int id) {
    auto& hs = S().handlers;
    for (size_t i = 0; i < hs.size(); ++i)
        if (hs[i].first == id) {
            hs.erase(hs.begin() + long(i));
            return;
        }
}

size_t LocalAdsStandIn::initializedHandlerCount() { return S().handlers.size(); }

void LocalAdsStandIn::Record(std::string call) {
    auto& c = S().calls;
    // At 256 entries the oldest 128 go in one erase, so the log holds 129 after this append.
    if (c.size() >= kMaxCalls) c.erase(c.begin(), c.begin() + kMaxCalls / 2);
    c.push_back(std::move(call));
}

const std::vector<std::string>& LocalAdsStandIn::calls() { return S().calls; }

bool LocalAdsStandIn::analyticsEnabled() { return S().analytics; }
void LocalAdsStandIn::SetAnalyticsEnabled(bool enabled) { S().analytics = enabled; }
bool LocalAdsStandIn::deviceStatsEnabled() { return S().deviceStats; }
void LocalAdsStandIn::SetDeviceStatsEnabled(bool enabled) { S().deviceStats = enabled; }

void LocalAdsStandIn::ResetForTests() { S() = StandIn{}; }

}  // namespace pw
