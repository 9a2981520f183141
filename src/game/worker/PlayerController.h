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
    Ref<ProductPart> carriedProductPart;
    Ref<Product> carriedProduct;
    Ref<JoystickMovement> joystickMovement;
    Ref<SceneObject> maxUI;  // full sign over the stack
    int capacity = 0;
    Ref<SceneObject> tutorialArrow;
    Ref<SceneObject> arrowTarget;
    Vec3 arrowTargetLookPos{0.f};
    bool showArrow = false;
    float materialTakeTime = 0;       // seconds between blocks taken from the machine
    float materialDropTime = 0;       // seconds between blocks dropped into a printer
    float materialRemoveTime = 0;     // seconds between blocks thrown into the bin
    float materialMoveLerpSpeed = 0;  // per second
    float materialTakeTimer = 0, materialDropTimer = 0, materialRemoveTimer = 0;
    Ref<SceneObject> carryPoint;
    std::vector<Ref<SceneObject>> carriedMaterials;  // [0] is the bottom block
    bool panelOpened = false;
    int productsSold = 0;  // sales since the scene loaded (not saved; for summaries)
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
    int carriedMaterialCount() const { return int(carriedMaterials.size()); }
    // Vibrates for `ms` milliseconds when the device supports it and the player allows it.
    static void Vibrate(int ms);

private:
    Ref<Animator> animator_;
};

}  // namespace pw
