#pragma once
// Flies a widget, or a burst of copies of it, to a target widget and then raises OnComplete
// (coins flying to a counter). The target's world position is read when each flight starts.
#include <functional>
#include <utility>

#include "platform/Ease.h"
#include "platform/Scene.h"
#include "platform/Sequence.h"
#include "platform/Ui.h"

namespace pw {

class UIMover final : public Component {
public:
    float flyDuration = 2.f;  // seconds per flight
    Ref<RectTransform> targetRectTransform;
    Ease moveEase = Ease::OutCubic;
    Binding OnComplete;                      // authored handler
    bool isSingleMode = true;                // one flight instead of a burst
    bool cloneThisObject = false;            // single mode: fly a copy, leave the widget in place
    bool destroyCloneAfterComplete = false;  // destroy what flew on arrival; a burst sets it
    int totalObjectCount = 2;                // copies in a burst
    float delayBetweenToMove = 0.2f;         // seconds between two copies of a burst

    UIMover() = default;
    UIMover(const UIMover& o);

    void Visit(Fields& f) override;
    void Start() override;

    // Starts the flight or the burst. A second call during a burst starts another, independent one.
    void Fly();
    // Flies one node: stops its tweens and moves it to the target's world position.
    void MoveObject(SceneObject& movingObject);
    // Adds a handler in code, raised after the authored OnComplete on every arrival.
    void AddCompleteListener(std::function<void()> f) { onComplete_.AddListener(std::move(f)); }

private:
    Task Burst();
    SceneObject* MakeCopy(Transform* parent);
    void RaiseComplete();

    void MakeWait();
    UiEvent onComplete_;      // handlers added in code; a copy starts without them
    float burstWait_ = 0.2f;  // delayBetweenToMove as it was at start (or at the first Fly before it)
    bool waitMade_ = false;
};

}  // namespace pw
