#pragma once
// A customer: called to the sales desk when a product completes, takes the product at the sale
// and walks off with it, vanishing together with the product.
//
//   spawned → walking in (1 s) → waiting at the desk facing the world point (0, 0, 1)
//   → bought (carrying; no longer the manager's current customer) → after 1 s walking out (5 s)
//   → gone with the product (both parked by the object pool; taken again, the customer starts
//   anew and the product is reset as a new copy).
#include <vector>

#include "platform/Scene.h"

namespace pw {

class Animator;
class Product;

class Customer final : public Component {
public:
    std::vector<Ref<SceneObject>> models;  // alternative looks; exactly one is active
    Ref<SceneObject> carryPoint;           // where the bought product is held
    Ref<Animator> animator;                // taken from the customer's own object at start

    void Visit(Fields& f) override;
    void Start() override;
    // The carry point has room for the bought product from now on, in the copies too.
    void MakeRoomToCarry();

    // Activates one of `models` at random (all the others inactive).
    void PickRandomModel();
    // Builds the character rig of every look now (the manager does it on the template at load),
    // so that the copies carry every look ready to show instead of building it when first drawn.
    void BuildLooks();
    // Walks to the manager's desk point over 1 s, then turns to face the world point (0, 0, 1).
    void GoToSalesDesk();
    // Takes the product into its hands and, 1 s later, walks out to −20 × its forward direction
    // (a world point) over 5 s, where it goes with the product.
    void BuyProduct(Product* _product);

    // Seconds of each leg of the visit.
    static constexpr float kWalkInDuration = 1.f;
    static constexpr float kTurnDuration = 0.1f;
    static constexpr float kTakeDuration = 0.2f;
    static constexpr float kWaitBeforeLeaving = 1.f;
    static constexpr float kWalkOutDuration = 5.f;
    static constexpr float kWalkOutDistance = 20.f;  // scene units from the world origin

private:
    // Animation parameters: "Move" (walking) and "CarrySize" (0 empty-handed, else the carried
    // product's size + 1).
    void SetMove(bool move);
    void SetCarrySize(int size);
    Task BuySequence();
    // At the exit: the product is destroyed and the customer parked for the next sale.
    void Leave();
};

}  // namespace pw
