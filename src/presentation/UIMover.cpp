/*
 * Flies this object, or copies of it, to a target's position with move tweens. In single mode Fly
 * launches one object and the end of its tween raises completion. Otherwise Fly starts the Burst
 * coroutine, which launches copies at intervals and raises completion itself, once, after a last
 * wait.
 */
#include "presentation/UIMover.h"

#include "platform/Tweens.h"

namespace pw {

PW_COMPONENT(UIMover);
PW_METHOD(UIMover, Fly);

UIMover::UIMover(const UIMover& o)
    : Component(o),
      flyDuration(o.flyDuration),
      targetRectTransform(o.targetRectTransform),
      moveEase(o.moveEase),
      OnComplete(o.OnComplete),
      isSingleMode(o.isSingleMode),
      cloneThisObject(o.cloneThisObject),
      destroyCloneAfterComplete(o.destroyCloneAfterComplete),
      totalObjectCount(o.totalObjectCount),
      delayBetweenToMove(o.delayBetweenToMove) {}

void UIMover::Visit(Fields& f) {
    f("flyDuration", flyDuration);
    f("targetRectTransform", targetRectTransform);
    f("moveEase", moveEase);
    f("OnComplete", OnComplete);
    f("isSingleMode", isSingleMode);
    f("cloneThisObject", cloneThisObject);
    f("destroyCloneAfterComplete", destroyCloneAfterComplete);
    f("totalObjectCount", totalObjectCount);
    f("delayBetweenToMove", delayBetweenToMove);
}

void UIMover::Start() { MakeWait(); }

void UIMover::MakeWait() {
    // The launch interval is fixed by Start or the first burst, whichever comes first; later
    // changes to delayBetweenToMove leave it as it is.
    if (waitMade_) return;
    waitMade_ = true;
    burstWait_ = delayBetweenToMove;
}

void UIMover::RaiseComplete() {
    if (OnComplete) OnComplete.Invoke();
    onComplete_.Invoke();
}

SceneObject* UIMover::MakeCopy(Transform* parent) {
    const Transform& own = transform();
    const Vec3 position = own.position();
    const Quat rotation = own.rotation();
    SceneObject* copy =
        scene().Instantiate(gameObject(), {.parent = parent, .position = &position, .rotation = &rotation});
    // The copy only flies: it must not fly copies of its own.
    if (UIMover* mover = copy->GetComponent<UIMover>()) scene().Destroy(mover);
    return copy;
}

void UIMover::Fly() {
    if (isSingleMode) {
        if (cloneThisObject)
            MoveObject(*MakeCopy(&transform()));
        else
            MoveObject(gameObject());
        return;
    }
    MakeWait();
    StartSequence(Burst());
}

Task UIMover::Burst() {
    // Overwrites the authored flag, so each copy is destroyed when its own flight ends.
    destroyCloneAfterComplete = true;
    for (int i = 0; i < totalObjectCount; ++i) {
        MoveObject(*MakeCopy(transform().parent()));
        co_await Wait(burstWait_);
    }
    // The loop also waits after the last launch. With 3 copies, flyDuration 1 and a delay of 0.2,
    // launches come at about 0, 0.2 and 0.4, the last landing at 1.4 and completion at 1.8.
    co_await Wait(flyDuration + delayBetweenToMove);
    RaiseComplete();
}

void UIMover::MoveObject(SceneObject& movingObject) {
    const RectTransform* target = targetRectTransform.Get();
    if (!target) return;
    Ref<SceneObject> node = &movingObject;
    // Must come before the new Move: it ends a flight still running on the same node, as when Fly
    // is called again without cloning.
    Tweens::Get().Kill(node);
    Tweens::Get()
        .Move(node, target->transform().position(), flyDuration)
        .Ease(moveEase)
        .Owner(this)
        .OnComplete([this, node] {
            if (destroyCloneAfterComplete) scene().Destroy(node);
            if (isSingleMode) RaiseComplete();
        });
}

}  // namespace pw
