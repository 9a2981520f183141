#include "game/projects/CustomerManager.h"

#include "game/frame/ObjectPool.h"

namespace pw {

PW_COMPONENT(CustomerManager);

void CustomerManager::Awake() {
    if (!Register()) return;
    if (Customer* tmpl = customer.Get()) {
        tmpl->BuildLooks();
        tmpl->MakeRoomToCarry();
    }
}

Customer* CustomerManager::currentCustomer() const { return currentCustomer_.Get(); }

void CustomerManager::CustomerLeft(const Customer* c) {
    if (c && currentCustomer_ == c) currentCustomer_.Reset();
}

void CustomerManager::SpawnCustomer() {
    if (currentCustomer_) return;
    Customer* tmpl = customer.Get();
    SceneObject* spawn = customerSpawnPoint.Get();
    if (!tmpl || !spawn) return;  // scene without a customer set-up: nobody comes
    const Vec3 pos = spawn->transform().position();
    const Quat rot = spawn->transform().rotation();
    // A customer who walked out is parked by the pool and comes back as a new one (its Start
    // runs again), so a sale costs no allocation once a few customers have been made.
    SceneObject* copy =
        ObjectPool::Take(scene(), tmpl->gameObject(), {.parent = nullptr, .position = &pos, .rotation = &rot});
    currentCustomer_ = copy->GetComponent<Customer>();
}

}  // namespace pw
