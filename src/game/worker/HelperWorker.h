#pragma once
// A hired helper: walks by the navigation between the material machine and the printers, takes
// blocks at the machine and drops them into the printer that needs them most. It keeps the
// worker's take and drop intervals, its own carrying capacity and speed (the helper upgrade
// table), and has no trigger volume: it never sets off the project desk, the assembly table, the
// sales desk, the money or any upgrade pad.
#include <vector>

#include "platform/Roomy.h"
#include "platform/Scene.h"

namespace pw {

class Animator;
class NavAgent;
class Printer;
class SceneObject;

enum class HelperState : int { ToMachine = 0, Taking = 1, ToPrinter = 2, Dropping = 3 };

class HelperWorker final : public Component {
public:
    Ref<SceneObject> carryPoint;  // the bottom of the carried stack
    float arriveDistance = 0.3f;  // units of path left that count as arrived
    float machineWait = 1.5f;     // seconds at an empty machine before leaving with what it has
    static constexpr float kStackSpacing = 0.25f;

    void Visit(Fields& f) override;
    void Awake() override;
    void FixedUpdate() override;
    void OnDestroy() override;

    // Speed in units per second and blocks per trip; the manager sets them on hire and upgrade.
    void SetProperties(float speed, int capacity);

    HelperState state() const { return state_; }
    int carried() const { return int(carried_.size()); }
    const std::vector<Ref<SceneObject>>& carriedBlocks() const { return carried_; }
    int capacity() const { return capacity_; }
    Printer* targetPrinter() const;
    // Blocks this helper is bringing to `printer` and has not dropped yet.
    int PromisedTo(const Printer& printer) const;

private:
    void Go(Vec3 to);
    bool Arrived() const;
    void TakeStep(float dt);
    void DropStep(float dt);
    bool ChooseTarget();
    void StackBlocks();

    Ref<NavAgent> agent_;
    Ref<Animator> animator_;
    Ref<Printer> target_;
    // [0] is the bottom block. Room from the making on: a pooled helper is first woken when hired.
    RoomyVector<Ref<SceneObject>, 16> carried_;
    HelperState state_ = HelperState::ToMachine;
    float speed_ = 3.f;
    int capacity_ = 2;
    float takeTimer_ = 0, dropTimer_ = 0, idleTimer_ = 0;
    bool going_ = false;
};

}  // namespace pw
