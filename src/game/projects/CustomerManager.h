#pragma once
// Calls one customer per completed product to the sales desk. The waiting customer is
// `currentCustomer()` until it buys; one walking out is no longer current, so the next product can
// call the next customer while the previous one is still leaving.
#include "game/frame/Singleton.h"
#include "game/projects/Customer.h"

namespace pw {

class CustomerManager final : public Singleton<CustomerManager> {
public:
    Ref<SceneObject> salesDeskPoint;      // where the customer stands at the desk
    Ref<SceneObject> customerSpawnPoint;  // where a customer appears, and its first orientation
    Ref<Customer> customer;               // template copied for each sale

    void Visit(Fields& f) override {
        f("salesDeskPoint", salesDeskPoint);
        f("customerSpawnPoint", customerSpawnPoint);
        f("customer", customer);
    }

    // Registers, then builds every look of the customer template once, so that a customer copy
    // (made or taken from the pool) never builds a look when it first shows it.
    void Awake() override;
    // Creates a customer at the spawn point (no parent) unless one is already waiting.
    void SpawnCustomer();
    // A customer that took its product walks out: it is no longer the one waiting, so the next
    // sale calls a new one. Any other customer changes nothing.
    void CustomerLeft(const Customer* c);
    // The look a new customer drew, so that the next one draws among the others.
    void RememberModel(int index) { lastModel_ = index; }

    // Runtime state, read-only outside (the scene file never holds it).
    Customer* currentCustomer() const;            // waiting for the current product, or none
    int lastModel() const { return lastModel_; }  // index of the last customer's look; -1: none yet

private:
    Ref<Customer> currentCustomer_;
    int lastModel_ = -1;
};

}  // namespace pw
