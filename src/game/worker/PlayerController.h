#pragma once
// The worker's brain: the stack of blocks on its back that trails it, what it holds in its hands
// (a printed part or the finished product), the guide arrow, and the dispatch of every zone of
// the floor that its trigger volume enters, stays in and leaves. Timers advance by the fixed
// step's duration per stay report.
#include <vector>

#include "game/frame/Singleton.h"

namespace pw {

class Animator;
class JoystickMovement;
class ProductPart;
class Product;
class Printer;
class MaterialProductor;
class Collider;

class PlayerController final : public Singleton<PlayerController> {
public:
    Ref<SceneObject> maxUI;  // full sign over the stack
    Ref<SceneObject> tutorialArrow;
    float materialTakeTime = 0;       // seconds between blocks taken from the machine
    float materialDropTime = 0;       // seconds between blocks dropped into a printer
    float materialRemoveTime = 0;     // seconds between blocks thrown into the bin
    float materialMoveLerpSpeed = 0;  // per second
    Ref<SceneObject> carryPoint;
    // Sales since the program started, across scene reloads (not saved; for summaries).
    static int productsSoldThisRun();

    static constexpr float kStackSpacing = 0.25f;

    void Visit(Fields& f) override {
        f("maxUI", maxUI);
        f("tutorialArrow", tutorialArrow);
        f("materialTakeTime", materialTakeTime);
        f("materialDropTime", materialDropTime);
        f("materialRemoveTime", materialRemoveTime);
        f("materialMoveLerpSpeed", materialMoveLerpSpeed);
        f("carryPoint", carryPoint);
    }
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    void SetProperties();
    void TakeMaterial();
    void DropMaterial(Printer& printer);
    void RemoveMaterial(SceneObject& bin);
    void MoveMaterials();
    void OpenMaxUI();
    void UpdateMaxUIPos();
    void SetCarryAnimation(int carrySize);

    void TakeProductPart(Printer& printer);
    void PlaceCarriedProductPart();
    void SellProductPart();
    void TakeProduct(Product& product);
    void SellProduct();
    void SetCarriedProductPart(ProductPart* part);
    ProductPart* GetCarriedProductPart() const;
    void OpenTutorialArrow(SceneObject* at);
    void CloseTurorialArrow();
    void MoveTutorialArrow();

    bool IsMoving() const;
    int carriedMaterialCount() const { return int(carriedMaterials_.size()); }

    // Runtime state, read-only outside (the scene file never holds it).
    ProductPart* carriedProductPart() const;
    Product* carriedProduct() const;
    JoystickMovement* joystickMovement() const;
    int capacity() const { return capacity_; }  // blocks the back holds, from the upgrade level
    SceneObject* arrowTarget() const { return arrowTarget_.Get(); }
    Vec3 arrowTargetLookPos() const { return arrowTargetLookPos_; }
    bool showArrow() const { return showArrow_; }
    const std::vector<Ref<SceneObject>>& carriedMaterials() const { return carriedMaterials_; }  // [0] is the bottom
    bool panelOpened() const { return panelOpened_; }   // an upgrade or selection panel is open
    int productsSold() const { return productsSold_; }  // sales since the scene loaded (not saved; for summaries)

    // Puts a block on top of the back's stack, as taking one from the machine does.
    void CarryMaterial(SceneObject* block);
    // Empties the back at once: the blocks stay where they are, neither thrown away nor counted.
    void ClearCarriedMaterials() { carriedMaterials_.clear(); }
    // Vibrates for `ms` milliseconds when the device supports it and the player allows it.
    static void Vibrate(int ms);

private:
    Ref<Animator> animator_;
    Ref<ProductPart> carriedProductPart_;
    Ref<Product> carriedProduct_;
    Ref<JoystickMovement> joystickMovement_;
    int capacity_ = 0;
    Ref<SceneObject> arrowTarget_;
    Vec3 arrowTargetLookPos_{0.f};
    bool showArrow_ = false;
    float materialTakeTimer_ = 0, materialDropTimer_ = 0, materialRemoveTimer_ = 0;  // seconds
    std::vector<Ref<SceneObject>> carriedMaterials_;
    bool panelOpened_ = false;
    int productsSold_ = 0;
};

}  // namespace pw
