#pragma once
// Calls one customer per completed product to the sales desk. The waiting customer is
// `currentCustomer` until it buys; one walking out is no longer current, so the next product can
// call the next customer while the previous one is still leaving.
#include "game/frame/Singleton.h"
#include "game/projects/Customer.h"

namespace pw {

class CustomerManager final : public Singleton<CustomerManager> {
public:
    Ref<SceneObject> salesDeskPoint;      // where the customer stands at the desk
    Ref<SceneObject> customerSpawnPoint;  // where a customer appears, and its first orientation
    Ref<Customer> customer;               // template copied for each sale
    Ref<Customer> currentCustomer;        // waiting for the current product, or none. Not authored.
    int lastModel = -1;                   // index of the last customer's look. Not authored.

    void Visit(Fields& f) override {
        f("salesDeskPoint", salesDeskPoint);
        f("customerSpawnPoint", customerSpawnPoint);
        f("customer", customer);
    }

    // Creates a customer at the spawn point (no parent) unless one is already waiting.
    void SpawnCustomer();
};

}  // namespace pw
