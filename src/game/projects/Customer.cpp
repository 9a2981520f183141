#include "game/projects/Customer.h"

#include "game/frame/ObjectPool.h"
#include "game/production/ProductPart.h"
#include "game/projects/CustomerManager.h"
#include "game/projects/Product.h"
#include "platform/Animator.h"
#include "platform/Random.h"
#include "platform/Render.h"
#include "platform/Tweens.h"

namespace pw {

PW_COMPONENT(Customer);

void Customer::Visit(Fields& f) {
    f("models", models);
    f("carryPoint", carryPoint);
}

void Customer::Start() {
    animator = gameObject().GetComponent<Animator>();
    PickRandomModel();
    GoToSalesDesk();
}

void Customer::MakeRoomToCarry() {
    SceneObject* hold = carryPoint.Get();
    Transform& t = hold ? hold->transform() : transform();
    t.ReserveChildren(t.children().size() + 1);
}

void Customer::PickRandomModel() {
    if (models.empty()) return;  // bad scene data: keep the look the template has
    for (Ref<SceneObject>& m : models)
        if (SceneObject* o = m.Get()) o->SetActive(false);
    // Two customers in a row never share a look: draw among the others than the last one.
    CustomerManager* cm = CustomerManager::Instance();
    const int n = int(models.size());
    const int last = cm ? cm->lastModel() : -1;
    int pick;
    if (n > 1 && last >= 0 && last < n) {
        pick = Random::Range(0, n - 1);
        if (pick >= last) ++pick;
    } else {
        pick = Random::Range(0, n);
    }
    if (cm) cm->RememberModel(pick);
    if (SceneObject* o = models[size_t(pick)].Get()) o->SetActive(true);
}

void Customer::BuildLooks() {
    for (Ref<SceneObject>& m : models)
        if (SceneObject* o = m.Get())
            if (ProceduralCharacter* pc = o->GetComponent<ProceduralCharacter>()) pc->BuildRig();
}

void Customer::SetMove(bool move) {
    if (Animator* a = animator.Get()) a->SetBool("Move", move);
}

void Customer::SetCarrySize(int size) {
    if (Animator* a = animator.Get()) a->SetInteger("CarrySize", size);
}

void Customer::GoToSalesDesk() {
    CustomerManager* cm = CustomerManager::Instance();
    SceneObject* desk = cm ? cm->salesDeskPoint.Get() : nullptr;
    if (!desk) return;
    const Vec3 deskPos = desk->transform().position();
    SetMove(true);
    transform().LookAt(deskPos);
    Tweens::Get().Move(&gameObject(), deskPos, kWalkInDuration).Owner(this).OnComplete([this] {
        SetMove(false);
        Tweens::Get().LookAt(&gameObject(), Vec3(0.f, 0.f, 1.f), kTurnDuration);
    });
}

void Customer::BuyProduct(Product* _product) {
    if (!_product) return;
    SceneObject* hold = carryPoint.Get();
    Transform* holdT = hold ? &hold->transform() : &transform();
    _product->transform().SetParent(holdT, true);
    Ref<SceneObject> productObj = &_product->gameObject();
    Tweens::Get().LocalMove(productObj, _product->carryLocalPosition, kTakeDuration);
    Tweens::Get().LocalRotate(productObj, _product->carryLocalEuler, kTakeDuration, RotateMode::Fast);

    CustomerManager* cm = CustomerManager::Instance();
    if (cm) cm->CustomerLeft(this);
    SetCarrySize(int(_product->productSize) + 1);
    StartSequence(BuySequence());
}

Task Customer::BuySequence() {
    co_await Wait(kWaitBeforeLeaving);
    // The exit is the world point opposite to the customer's facing, not a point behind it.
    const Vec3 exit = -kWalkOutDistance * transform().forward();
    Tweens::Get().Move(&gameObject(), exit, kWalkOutDuration).Owner(this).OnComplete([this] { Leave(); });
    Tweens::Get().Rotate(&gameObject(), Vec3(0.f, 180.f, 0.f), kTurnDuration);
    SetMove(true);
}

void Customer::Leave() {
    // The product goes with the customer (its parts and itself back to the pool when the pool
    // made them, else destroyed); the customer itself goes back to the pool with the animation
    // parameters of a new one. By index: what is parked leaves the list, what is destroyed stays
    // in it until the end of the frame.
    if (SceneObject* hold = carryPoint.Get()) {
        const auto& held = hold->transform().children();
        for (size_t i = 0; i < held.size();) {
            SceneObject& o = held[i]->gameObject();
            const size_t before = held.size();
            ProductPart::GiveBackParts(o);
            ObjectPool::Give(&o);
            if (held.size() == before) ++i;
        }
    }
    SetMove(false);
    SetCarrySize(0);
    StopAllSequences();
    ObjectPool::Give(&gameObject());
    RestartWhenEnabled();  // taken again, it starts anew like a new copy
}

}  // namespace pw
