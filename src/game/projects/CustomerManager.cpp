/*
 * Copies the customer template at the spawn point's position and rotation and remembers the copy
 * in currentCustomer, which makes further calls do nothing until Customer::BuyProduct clears it.
 */
#include "game/projects/CustomerManager.h"

namespace pw {

PW_COMPONENT(CustomerManager);

void CustomerManager::SpawnCustomer() {
    if (currentCustomer) return;
    Customer* tmpl = customer.Get();
    SceneObject* spawn = customerSpawnPoint.Get();
    if (!tmpl || !spawn) return;  // scene without a customer set-up: nobody comes
    const Vec3 pos = spawn->transform().position();
    const Quat rot = spawn->transform().rotation();
    SceneObject* copy =
        scene().Instantiate(tmpl->gameObject(), {.parent = nullptr, .position = &pos, .rotation = &rot});
    currentCustomer = copy->GetComponent<Customer>();
}

}  // namespace pw
