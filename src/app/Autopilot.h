#pragma once
// The autopilot: plays the real loop through the same inputs a person uses. It reads the scene's
// managers to decide what to do next, walks the worker with the gamepad stick (which feeds the
// same joystick axes as a drag or the keys), stands still in zones, and presses UI buttons with
// pointer taps at their screen rectangles. It never calls a game operation directly, so whatever
// it achieves a player can achieve.
//
// Policy, in order: collect money lying on the floor; sell a complete product; bring a carried
// part to the merge area; pick up finished parts (after unloading blocks into printers); start a
// project when none runs; buy the next printer or an upgrade when the wallet allows; otherwise
// fetch material and feed the printers that can print what the project still needs.
#include <string>
#include <vector>

#include "platform/Navigation.h"
#include "platform/Scene.h"

namespace pw {

class Button;
class Printer;
class SceneObject;

class Autopilot final : public Component {
public:
    // How long (seconds of game time) a plan may go without progress before it is dropped.
    float patience = 6.f;

    void Start() override;
    void Update() override;

    // What the autopilot is doing, for logs and tests.
    const char* activity() const { return activity_; }
    int clicks() const { return clicks_; }

private:
    struct Target {
        Ref<SceneObject> zone;
        bool stand = false;  // stand still once inside (panels, selling, buying, the bin)
    };

    void Decide();
    bool HandlePanels();
    bool HandleLevelResult();
    void Walk();
    void SetStick(Vec2 stick);
    bool InZone(const SceneObject& zone) const;
    Vec3 ApproachPoint(const SceneObject& zone);
    void Go(SceneObject* zone, bool stand, const char* why);
    bool Click(Button* b);
    bool ButtonReady(const Button* b) const;
    bool WantsUpgrade(float money, SceneObject** zoneOut);
    Printer* HungryPrinter(bool needsWork);
    bool ProjectNeedsSize(int size) const;

    Target target_;
    const char* activity_ = "starting";
    NavPath path_;
    std::vector<Vec3> corners_;
    size_t corner_ = 0;
    Vec3 pathGoal_{0.f};
    double pathTime_ = -1;
    double lastProgressTime_ = 0;
    Vec3 lastPos_{0.f};
    double decideTime_ = -1;
    // Pointer taps take two frames (down, then up); the press waits here.
    Ref<Button> pressing_;
    int pressFrames_ = 0;
    double panelOpenedAt_ = -1;
    Ref<SceneObject> lastPanel_;
    double nextClickAt_ = 0;
    int clicks_ = 0;
    int upgradeClicksThisVisit_ = 0;
    bool trace_ = false;  // PW_AUTOPILOT_TRACE=1 logs every change of activity
    const char* tracedActivity_ = nullptr;
    bool leaveZone_ = false;  // step out of the zone (re-entry collects money laid later)
};

}  // namespace pw
