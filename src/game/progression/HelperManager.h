#pragma once
// Hired helpers and what they earn while the game is closed.
//
// The hire pad opens a panel of three rows: hire one more helper (each hire has its price), and
// the helpers' speed and carrying capacity (an upgrade table like the others). Levels and the
// helper count are stored under keys of their own, so a save from before helpers existed loads
// as a player who has hired nobody.
//
// Away earnings: while helpers are hired, the wall clock is stored once a minute. When the
// game starts more than `awayMinSeconds` after it, the helpers' work of the pause (at most
// `awayCapSeconds`, at `awayRateFraction` of the live rate) waits in a panel until collected; the
// pending amount is stored at once, so a kill before collecting loses nothing and a restart
// credits nothing twice. A clock that went backwards credits nothing.
#include <cstdint>
#include <functional>
#include <vector>

#include "game/frame/Singleton.h"
#include "game/progression/UpgradeManager.h"

namespace pw {

class Button;
class HelperWorker;
class Printer;
class Text;

class HelperManager final : public Singleton<HelperManager> {
public:
    static constexpr const char* kCountKey = "HelperCount";
    static constexpr const char* kSpeedLevelKey = "HelperSpeedLevel";
    static constexpr const char* kCapacityLevelKey = "HelperCapacityLevel";
    static constexpr const char* kAwayClockKey = "AwayClock";      // wall-clock seconds, as text
    static constexpr const char* kAwayPendingKey = "AwayPending";  // money not yet collected

    Ref<SceneObject> helperPrefab;  // template with NavAgent, Animator and HelperWorker
    Ref<SceneObject> spawnPoint;
    Ref<SceneObject> machinePoint;  // where helpers stand to take blocks
    std::vector<float> hirePrices;  // [i]: price of helper i+1; the list's length is the most helpers
    // Speed (units/s) and capacity (blocks) per level, with their prices and the panel's rows.
    UpgradeProperties upgrade;
    Ref<SceneObject> panel;
    Ref<Button> hireButton;
    Ref<Text> hirePriceText, hireCountText;

    float awayIncomePerHelperMinute = 6.f;  // money per helper per minute at the first speed level
    float awayRateFraction = 0.5f;
    float awayMinSeconds = 60.f;
    float awayCapSeconds = 7200.f;
    float clockWriteInterval = 60.f;  // seconds of real time between stored readings (each one is a save)
    Ref<SceneObject> awayPanel;
    Ref<Text> awayText;
    std::string awayTextKey = "away.earned";  // localised, "{0}" is the amount

    void Visit(Fields& f) override;
    void Awake() override;
    void Start() override;
    void Update() override;

    // Panel buttons.
    void HireHelper();
    void UpgradeHelperSpeed();
    void UpgradeHelperCapacity();
    void CollectAwayEarnings();
    // Prices, counts and which buttons can be pressed; the wallet calls it after every change.
    void RefreshPanel();

    int helperCount() const { return count_; }
    int maxHelpers() const { return int(hirePrices.size()); }
    float HirePrice() const;  // negative when every helper is hired
    float helperSpeed() const { return upgrade.SpeedAt(upgrade.speedLevel); }
    int helperCapacity() const { return upgrade.CapacityAt(upgrade.capacityLevel); }
    float awayPending() const { return pending_; }
    const std::vector<Ref<HelperWorker>>& helpers() const { return helpers_; }

    // Blocks that helpers other than `except` are bringing to `printer`.
    int PromisedTo(const Printer& printer, const HelperWorker* except) const;
    // Blocks the unlocked printers can still take beyond what every helper but `except` brings.
    int BlocksWanted(const HelperWorker* except) const;
    Vec3 MachineStandPoint() const;
    // Money the helpers make in `seconds` of a pause (before the cap and the fraction).
    float AwayEarnings(double seconds) const;

    // Seconds since the epoch; tests replace it.
    static std::function<int64_t()>& WallClock();

private:
    void Spawn();
    void ApplyToHelpers();
    void CheckAway();
    void StoreClock();
    bool Spend(float price);

    std::vector<Ref<HelperWorker>> helpers_;
    int count_ = 0;
    float clockTimer_ = 0;
    float pending_ = 0;
};

}  // namespace pw
